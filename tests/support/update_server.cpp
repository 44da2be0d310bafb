/*
 * Hands both folders to the server script as arguments and remembers where the certificate goes.
 */
#include "tests/support/update_server.h"

namespace tl::testing {

UpdateServer::UpdateServer(const std::filesystem::path& root, const std::filesystem::path& cert_dir)
    : server_(TALLYLEAF_UPDATE_SERVER, {root.string(), cert_dir.string()}, "127.0.0.1:", "the update server"),
      cert_dir_(cert_dir) {}

}  // namespace tl::testing
