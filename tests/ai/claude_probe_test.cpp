// study_claude_found through the command table, with real login shells whose
// profiles do or do not put the stand-in `claude` on PATH.
#include <gtest/gtest.h>

#include <chrono>

#include "ai/claude_probe.h"
#include "app/services.h"
#include "tests/support/temp_dir.h"
#include "tests/terminal/pty_env.h"

namespace tl::testing {
namespace {

using namespace std::chrono_literals;

class NoEvents : public EventSink {
 public:
  void emit(const std::string&, const Json&) override {}
};

TEST(ClaudeProbe, FindsClaudeOnlyWhereTheLoginShellDoes) {
  struct Case {
    const char* shell;
    std::string profile_name;
    std::string profile;
    Json want;
  };
  const std::string on_path = "export PATH=\"" TALLYLEAF_CLAUDE_STANDIN_DIR ":$PATH\"\n";
  const std::vector<Case> cases = {
      {"/bin/bash", ".bash_profile", on_path, true},
      {"/bin/bash", ".bash_profile", "echo 'welcome'\n", false},
      // A profile that prints to standard error and fails still answers.
      {"/bin/bash", ".bash_profile", "echo oops >&2\nfalse\n", false},
      {"/bin/sh", ".profile", on_path, true},
      {"/no/such/shell", ".profile", on_path, false},
  };
  for (const auto& c : cases) {
    TempDir home;
    ScopedEnv env;
    env.set("SHELL", c.shell);
    env.set("HOME", home.path().string());
    env.set("XDG_CONFIG_HOME", (home / "config").string());
    write_file(home / c.profile_name, c.profile);
    NoEvents events;
    Services services{events};
    auto r = services.registry().call("study_claude_found", Json::object());
    ASSERT_TRUE(r) << c.shell << " " << c.profile << ": " << r.error();
    EXPECT_EQ(*r, c.want) << c.shell << " " << c.profile;
  }
}

TEST(ClaudeProbe, AShellThatNeverAnswersCountsAsNotFound) {
  TempDir home;
  ScopedEnv env;
  env.set("SHELL", "/bin/bash");
  env.set("HOME", home.path().string());
  write_file(home / ".bash_profile", "sleep 600\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(study::claude_found(300ms));
  // Ended with its group rather than waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
}

}  // namespace
}  // namespace tl::testing
