#pragma once
// Shared set-up for the AI tests: the real command table, the real secret
// store of the test session, and the provider stand-in on the loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ai/providers.h"
#include "app/services.h"
#include "platform/secret_store.h"
#include "tests/support/provider_standin.h"

#if !defined(TALLYLEAF_TEST_HOOKS)
#error "the AI tests need a build with TALLYLEAF_TEST_HOOKS=ON (they must never reach real providers)"
#endif

namespace tl::testing {

class RecordingSink : public EventSink {
 public:
  void emit(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(event, payload);
    changed_.notify_all();
  }
  std::vector<std::pair<std::string, Json>> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& [name, _] : all()) out.push_back(name);
    return out;
  }
  std::vector<Json> payloads(const std::string& name) const {
    std::vector<Json> out;
    for (const auto& [n, p] : all())
      if (n == name) out.push_back(p);
    return out;
  }
  // Waits until `count` events of this name have arrived.
  bool wait_for(const std::string& name, std::size_t count = 1,
                std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      std::size_t n = 0;
      for (const auto& [e, _] : events_) n += e == name;
      return n >= count;
    });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::pair<std::string, Json>> events_;
};

class AiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    standin_ = new ProviderStandin();
    setenv("TALLYLEAF_TEST_PROVIDER_BASE", standin_->base().c_str(), 1);
    // Without a Secret Service every key test fails for the wrong reason.
    auto probe = platform::secret_store("app.tallyleaf.test-probe", "api-key", "probe", "probe");
    ASSERT_TRUE(probe) << "no usable secret store (run the tests through scripts/run-tests.sh): "
                       << probe.error();
    (void)platform::secret_clear("app.tallyleaf.test-probe", "api-key");
  }
  static void TearDownTestSuite() {
    delete standin_;
    standin_ = nullptr;
  }
  void SetUp() override {
    standin_->reset();
    clear_all_keys();
  }
  void TearDown() override { clear_all_keys(); }

  static void clear_all_keys() {
    for (const auto& p : ai::provider_table()) (void)platform::secret_clear(p.keychain_service, "api-key");
  }
  static void store_key(const std::string& provider, const std::string& key) {
    auto p = ai::find_provider(provider);
    ASSERT_TRUE(p);
    ASSERT_TRUE(platform::secret_store((*p)->keychain_service, "api-key", "test key", key));
  }
  static std::optional<std::string> stored_key(const std::string& provider) {
    return platform::secret_lookup((*ai::find_provider(provider))->keychain_service, "api-key");
  }

  Result<Json> call(const std::string& cmd, const Json& args) { return services_.registry().call(cmd, args); }
  // Worker commands block; run them beside the test so it can cancel.
  std::future<Result<Json>> call_async(const std::string& cmd, const Json& args) {
    return std::async(std::launch::async, [this, cmd, args] { return call(cmd, args); });
  }

  static Json user(const std::string& text) { return Json{{"role", "user"}, {"content", text}}; }
  static Json chat_args(const std::vector<std::string>& ids, const Json& messages, const std::string& context = "",
                        const std::string& request_id = "req-1") {
    return Json{{"providerIds", ids}, {"requestId", request_id}, {"messages", messages}, {"context", context}};
  }
  // The provider requests of one route the stand-in received, oldest first.
  static std::vector<Json> requests(const std::string& route) {
    std::vector<Json> out;
    for (const auto& r : standin_->log())
      if (r["route"] == route) out.push_back(r);
    return out;
  }

  static inline ProviderStandin* standin_ = nullptr;
  RecordingSink sink_;
  Services services_{sink_};
};

}  // namespace tl::testing
