// The terminal's commands as the window calls them: through the shared
// command table, with the argument checks and the workspace hook.
#include <gtest/gtest.h>

#include <thread>

#include "app/services.h"
#include "tests/support/temp_dir.h"
#include "tests/terminal/pty_env.h"
#include "tests/terminal/recorder.h"

namespace tl::testing {
namespace {

using namespace std::chrono_literals;

class PtyCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("SHELL", "/bin/bash");
    env.set("HOME", home.path().string());
    env.set("XDG_CONFIG_HOME", (home / "config").string());
    Config c;
    c.workspaceDir = workspace.path().string();
    services.config().set(c);
  }
  Result<Json> call(const std::string& cmd, const Json& args = Json::object()) {
    return services.registry().call(cmd, args);
  }
  std::uint32_t spawn() {
    auto r = call("pty_spawn");
    EXPECT_TRUE(r) << r.error();
    return r ? r->get<std::uint32_t>() : 0;
  }
  void run(std::uint32_t id, const std::string& marker) {
    auto r = call("pty_write", {{"id", id}, {"data", "echo " + marker.substr(0, 1) + "''" + marker.substr(1) + "\r"}});
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(events.wait_output(id, marker)) << events.output(id);
  }

  ScopedEnv env;
  TempDir home;
  TempDir workspace;
  Recorder events;
  Services services{events};
};

TEST_F(PtyCommands, BadArgumentsAndUnknownIdsLeaveSessionsAlone) {
  auto id = spawn();
  run(id, "READY");
  struct Case {
    const char* cmd;
    Json args;
    std::optional<std::string> err;  // none: answers null
  };
  const std::vector<Case> cases = {
      {"pty_write", {{"id", 999u}, {"data", "x"}}, {}},
      {"pty_resize", {{"id", 999u}, {"rows", 10u}, {"cols", 10u}}, {}},
      {"pty_close", {{"id", 999u}}, {}},
      {"pty_ack", {{"id", 999u}, {"bytes", 10u}}, {}},
      {"pty_write", {{"id", id}}, "invalid args `data` for command `pty_write`: command pty_write missing required key data"},
      {"pty_write", {{"id", "1"}, {"data", "x"}},
       "invalid args `id` for command `pty_write`: invalid type: string \"1\", expected u32"},
      {"pty_write", {{"id", -1}, {"data", "x"}},
       "invalid args `id` for command `pty_write`: invalid value: integer `-1`, expected u32"},
      {"pty_resize", {{"id", id}, {"rows", 70000u}, {"cols", 80u}},
       "invalid args `rows` for command `pty_resize`: invalid value: integer `70000`, expected u16"},
      {"pty_resize", {{"id", id}, {"rows", 24u}, {"cols", -5}},
       "invalid args `cols` for command `pty_resize`: invalid value: integer `-5`, expected u16"},
      {"pty_resize", {{"id", id}, {"rows", 2.5}, {"cols", 80u}},
       "invalid args `rows` for command `pty_resize`: invalid type: floating point `2.5`, expected u16"},
      {"pty_close", Json::object(), "invalid args `id` for command `pty_close`: command pty_close missing required key id"},
  };
  for (const auto& c : cases) {
    auto r = call(c.cmd, c.args);
    if (c.err) {
      ASSERT_FALSE(r) << c.cmd << " " << c.args.dump();
      EXPECT_EQ(r.error(), *c.err);
    } else {
      ASSERT_TRUE(r) << c.cmd << " " << r.error();
      EXPECT_TRUE(r->is_null());
    }
  }
  run(id, "STILL");
  EXPECT_EQ(events.exit_count(id), 0);
}

// The page skips undrawn output on Ctrl+C only where the terminal itself
// drops output on an interrupt; the mark counts every byte sent before it.
TEST_F(PtyCommands, InterruptMarkOnlyWhereTheTerminalDropsOutputOnCtrlC) {
  auto id = spawn();
  run(id, "READY");
  auto mark = [&] {
    auto r = call("pty_interrupt_mark", {{"id", id}});
    EXPECT_TRUE(r) << r.error();
    return r ? *r : Json();
  };
  // Asked while a program holds the terminal (`cat`), with the settings it
  // runs under; the shell's own line editor sets its own between commands.
  const struct {
    const char* stty;
    bool drops;
  } cases[] = {{"", true}, {"-isig", false}, {"noflsh", false}, {"intr ^G", false}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string marker = "STEP" + std::to_string(n++);
    const std::string line = std::string("stty sane ") + c.stty + "; echo " + marker.substr(0, 1) + "''" +
                             marker.substr(1) + "; cat\r";
    ASSERT_TRUE(call("pty_write", {{"id", id}, {"data", line}}));
    ASSERT_TRUE(events.wait_output(id, marker)) << events.output(id);
    std::this_thread::sleep_for(200ms);  // cat has the terminal
    const std::size_t seen = events.output(id).size();
    Json m = mark();
    ASSERT_TRUE(call("pty_write", {{"id", id}, {"data", "\x04"}}));  // cat ends
    if (!c.drops) {
      EXPECT_TRUE(m.is_null()) << c.stty << ": " << m.dump();
      continue;
    }
    ASSERT_TRUE(m.is_number_unsigned()) << c.stty << ": " << m.dump();
    // Everything the recorder has seen was sent before the mark was taken,
    // and nothing is counted that never arrives.
    EXPECT_GE(m.get<std::uint64_t>(), seen) << c.stty;
    auto until = std::chrono::steady_clock::now() + 5s;
    while (events.output(id).size() < m.get<std::uint64_t>() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(10ms);
    EXPECT_GE(events.output(id).size(), m.get<std::uint64_t>()) << c.stty;
  }
  auto unknown = call("pty_interrupt_mark", {{"id", 999u}});
  ASSERT_TRUE(unknown) << unknown.error();
  EXPECT_TRUE(unknown->is_null());
}

TEST_F(PtyCommands, ChoosingAWorkspaceClosesEverySession) {
  std::vector<std::uint32_t> ids = {spawn(), spawn()};
  for (auto id : ids) run(id, "UP");
  TempDir next;
  auto r = call("set_workspace", {{"path", next.path().string()}});
  ASSERT_TRUE(r) << r.error();
  for (auto id : ids) ASSERT_TRUE(events.wait_exit(id));
  // Their ids are gone; five new sessions fit, in the new folder.
  auto w = call("pty_write", {{"id", ids[0]}, {"data", "echo x\r"}});
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->is_null());
  std::uint32_t last = 0;
  for (int i = 0; i < 5; ++i) last = spawn();
  ASSERT_TRUE(call("pty_write", {{"id", last}, {"data", "pwd -P > where.txt\r"}}));
  run(last, "THERE");
  EXPECT_EQ(read_file(next / "where.txt"), std::filesystem::canonical(next.path()).string() + "\n");
}

}  // namespace
}  // namespace tl::testing
