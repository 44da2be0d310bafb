#pragma once
// Runs tests/support/provider_standin.py (a local HTTP server playing the AI
// providers) for the life of the object and talks to its control interface.
#include <string>

#include "base/json.h"
#include "tests/support/python_server.h"

namespace tl::testing {

class ProviderStandin {
 public:
  ProviderStandin();

  // "http://127.0.0.1:PORT": the value for TALLYLEAF_TEST_PROVIDER_BASE.
  const std::string& base() const { return server_.address(); }

  // Queues replies for a provider id (or "*") and route ("chat", "models" or "*").
  void script(const std::string& provider, const std::string& route, const Json& replies);
  void reset();
  // Every provider request received since the last reset, oldest first.
  Json log();

 private:
  std::string control(const std::string& path, const std::string* post_body);

  PythonServer server_;
};

}  // namespace tl::testing
