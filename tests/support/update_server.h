#pragma once
// Runs tests/support/update_server.py (a local HTTPS server playing the
// update service) over a folder of the test's files, for the life of the object.
#include <filesystem>
#include <string>

#include "tests/support/python_server.h"

namespace tl::testing {

class UpdateServer {
 public:
  // Serves `root`; its certificate goes into `cert_dir`.
  UpdateServer(const std::filesystem::path& root, const std::filesystem::path& cert_dir);

  // "127.0.0.1:PORT", and the certificate to trust.
  const std::string& host() const { return server_.address(); }
  std::string ca_file() const { return (cert_dir_ / "cert.pem").string(); }

 private:
  PythonServer server_;
  std::filesystem::path cert_dir_;
};

}  // namespace tl::testing
