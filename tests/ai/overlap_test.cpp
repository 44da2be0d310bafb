// Worker commands overlap: a key check answers while long chats still stream
// or wait, and ending the program ends every chat at its next check point.
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "tests/ai/ai_fixture.h"

namespace tl::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Answers of worker commands, by a name the test gives each.
class Answers {
 public:
  Services::Answer for_(const std::string& name) {
    return [this, name](Result<std::string> r) {
      std::lock_guard lock(mutex_);
      answers_.emplace(name, std::move(r));
      changed_.notify_all();
    };
  }
  bool wait(const std::string& name, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return answers_.contains(name); });
  }
  std::optional<Result<std::string>> get(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(name);
    if (it == answers_.end()) return std::nullopt;
    return it->second;
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Result<std::string>> answers_;
};

using AiOverlap = AiTest;

TEST_F(AiOverlap, KeyCheckAnswersWhileSixChatsRunAndEndingStopsThemAll) {
  store_key("mistral", "mistral-test-key-000001");
  store_key("gemini", "AIza-chat-key-0000001");
  // Five streams that never end and one chat waiting 20 s on a busy provider.
  standin_->script("mistral", "chat", Json::array({{{"kind", "forever"}, {"delay_ms", 50}, {"times", 5}}}));
  standin_->script("gemini", "chat", Json::array({{{"kind", "status"}, {"status", 503},
                                                   {"headers", {{"retry-after", "20"}}}}}));
  Answers answers;
  for (int i = 0; i < 5; ++i) {
    std::string id = "stream-" + std::to_string(i);
    services_.run_worker("ai_chat", chat_args({"mistral"}, Json::array({user("hi")}), "", id), answers.for_(id));
  }
  services_.run_worker("ai_chat", chat_args({"gemini"}, Json::array({user("hi")}), "", "waiting"),
                       answers.for_("waiting"));

  // All six are under way at once.
  ASSERT_TRUE(sink_.wait_for("ai-wait", 1, 20s));
  auto streaming = [&] {
    std::set<std::string> ids;
    for (const auto& p : sink_.payloads("ai-chunk")) ids.insert(p["id"].get<std::string>());
    return ids.size();
  };
  for (auto deadline = Clock::now() + 20s; streaming() < 5 && Clock::now() < deadline;)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(streaming(), 5u);

  services_.run_worker("ai_set_key", Json{{"providerId", "groq"}, {"key", "gsk_new_key_00000002"}},
                       answers.for_("key"));
  ASSERT_TRUE(answers.wait("key", 20s));
  auto key = *answers.get("key");
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(*key, "null");
  EXPECT_EQ(answers.count(), 1u) << "a chat ended before the key check answered";

  // The window closes: every chat ends at its next check point, keeping what
  // had arrived, and nothing new starts.
  auto closed_at = Clock::now();
  EXPECT_TRUE(services_.shutdown(closed_at + 10s));
  EXPECT_LT(Clock::now() - closed_at, 5s);
  for (const char* id : {"stream-0", "stream-1", "stream-2", "stream-3", "stream-4", "waiting"}) {
    auto r = answers.get(id);
    ASSERT_TRUE(r) << id;
    ASSERT_TRUE(*r) << id << ": " << r->error();
    EXPECT_EQ(**r, "null") << id;
  }
  services_.run_worker("ai_chat", chat_args({"mistral"}, Json::array({user("hi")}), "", "late"),
                       answers.for_("late"));
  auto late = answers.get("late");
  ASSERT_TRUE(late);
  ASSERT_FALSE(*late);
  EXPECT_EQ(late->error(), kProgramEnding);
}

}  // namespace
}  // namespace tl::testing
