#pragma once
// Runs tests/support/update_server.py (a local HTTPS server playing the
// update service) over a folder of the test's files, for the life of the object.
#include <filesystem>
#include <string>

namespace tl::testing {

class UpdateServer {
 public:
  // Serves `root`; its certificate goes into `cert_dir`.
  UpdateServer(const std::filesystem::path& root, const std::filesystem::path& cert_dir);
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  // "127.0.0.1:PORT", and the certificate to trust.
  const std::string& host() const { return host_; }
  std::string ca_file() const { return (cert_dir_ / "cert.pem").string(); }

 private:
  int pid_ = -1;
  std::string host_;
  std::filesystem::path cert_dir_;
};

}  // namespace tl::testing
