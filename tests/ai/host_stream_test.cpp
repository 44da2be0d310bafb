// A fast reply through the real tallyleaf-core: every piece leaves as its own
// whole event line, in order, before the request's answer, while other
// commands' answers go out between them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "tests/ai/ai_fixture.h"
#include "tests/support/core_host.h"
#include "tests/support/temp_dir.h"

namespace tl::testing {
namespace {

using HostStream = AiTest;

TEST_F(HostStream, AFloodOfPiecesLeavesWholeAndInOrder) {
  constexpr int kPieces = 5000;
  store_key("mistral", "mistral-test-key-000001");
  standin_->script("mistral", "chat", Json::array({{{"kind", "stamped"}, {"count", kPieces}}}));
  TempDir home;
  CoreHost host({{"HOME", home.path().string()},
                 {"XDG_CONFIG_HOME", (home / ".config").string()},
                 {"TALLYLEAF_TEST_PROVIDER_BASE", standin_->base()}});

  host.send_line(Json{{"id", "chat"}, {"cmd", "ai_chat"}, {"args", chat_args({"mistral"}, Json::array({user("go")}))}}
                     .dump());
  for (int i = 0; i < 20; ++i)
    host.send_line(Json{{"id", i}, {"cmd", "ai_key_status"}, {"args", {{"providerId", "mistral"}}}}.dump());
  std::optional<Json> answer;
  for (int i = 0; i < 21; ++i) {
    auto next = host.next_answer(std::chrono::seconds(60));
    ASSERT_TRUE(next) << "answer " << i << " missing";
    if (next->at("id") == "chat") answer = next;
  }
  ASSERT_TRUE(answer && answer->contains("ok")) << (answer ? answer->dump() : "no chat answer");
  EXPECT_EQ(host.finish(), 0);

  std::istringstream lines(host.transcript());
  std::string line;
  long long last_stamp = 0;
  int pieces = 0, answers = 0;
  bool chat_answered = false;
  while (std::getline(lines, line)) {
    Json j = Json::parse(line, nullptr, false);
    ASSERT_TRUE(j.is_object()) << "not a whole line: " << line.substr(0, 200);
    if (j.contains("id")) {
      ++answers;
      chat_answered = chat_answered || j["id"] == "chat";
      continue;
    }
    ASSERT_EQ(j["event"], "ai-chunk") << line;
    EXPECT_FALSE(chat_answered) << "a piece after the answer";
    EXPECT_EQ(j["payload"]["id"], "req-1");
    EXPECT_EQ(j["payload"]["provider"], "Mistral");
    // Each piece is its send time: later pieces carry later stamps.
    long long stamp = std::stoll(j["payload"]["delta"].get<std::string>());
    EXPECT_GE(stamp, last_stamp);
    last_stamp = stamp;
    ++pieces;
  }
  EXPECT_EQ(pieces, kPieces);
  EXPECT_EQ(answers, 21);
}

}  // namespace
}  // namespace tl::testing
