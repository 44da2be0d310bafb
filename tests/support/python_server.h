#pragma once
// A test server written in Python, run for the life of the object. The
// server prints its address as its first line once it listens.
#include <string>
#include <vector>

namespace tl::testing {

class PythonServer {
 public:
  // Runs `script` with `args`; throws unless the first line starts with
  // `prefix` within a minute. `what` names the server in errors.
  PythonServer(const std::string& script, const std::vector<std::string>& args, const std::string& prefix,
               const std::string& what);
  ~PythonServer();
  PythonServer(const PythonServer&) = delete;
  PythonServer& operator=(const PythonServer&) = delete;

  // The first line, without its newline.
  const std::string& address() const { return address_; }

 private:
  int pid_ = -1;
  std::string address_;
};

}  // namespace tl::testing
