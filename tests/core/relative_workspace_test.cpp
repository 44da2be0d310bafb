// A relative workspace path, however it got into the configuration, names no
// workspace: nothing is read, created or watched under the working folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/services.h"
#include "tests/support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

class NoEvents : public EventSink {
 public:
  void emit(const std::string&, const Json&) override {}
};

std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(fs::relative(e.path(), root).string());
  return out;
}

class RelativeWorkspace : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", (tmp_ / "config").c_str(), 1);
    // The working folder holds a folder of that name, which must stay unused.
    write_file(tmp_ / "cwd/ws/notes.md", "mine");
    write_file(tmp_ / "cwd/ws/.tallyleaf/todos.json", "[1]");
    old_cwd_ = fs::current_path();
    fs::current_path(tmp_ / "cwd");
    before_ = tree(tmp_ / "cwd");
  }
  void TearDown() override { fs::current_path(old_cwd_); }

  // Every command that needs a workspace refuses, and the working folder is
  // left as it was.
  void expect_no_workspace(Services& services) {
    const std::vector<std::pair<std::string, Json>> calls = {
        {"list_files", Json::object()},
        {"read_text_file", {{"relPath", "notes.md"}}},
        {"write_text_file", {{"relPath", "new.md"}, {"contents", "x"}}},
        {"create_dir", {{"relParent", ""}, {"name", "made"}}},
        {"create_text_file", {{"relParent", ""}, {"name", "made.md"}}},
        {"write_data_json", {{"name", "calendar"}, {"data", Json::array()}}},
        {"pty_spawn", Json::object()},
    };
    for (const auto& [cmd, args] : calls) {
      SCOPED_TRACE(cmd);
      auto r = services.registry().call(cmd, args);
      ASSERT_FALSE(r) << r->dump();
      EXPECT_EQ(r.error(), "no workspace folder set");
    }
    // Without a workspace a data document reads as empty, not as the file
    // under the working folder.
    auto todos = services.registry().call("read_data_json", {{"name", "todos"}});
    ASSERT_TRUE(todos) << todos.error();
    EXPECT_EQ(*todos, Json::array());
    EXPECT_FALSE(services.watcher().folder());
    EXPECT_EQ(tree(tmp_ / "cwd"), before_);
  }

  TempDir tmp_;
  fs::path old_cwd_;
  std::set<std::string> before_;
  NoEvents events_;
};

TEST_F(RelativeWorkspace, FromAHandEditedFileAtStart) {
  write_file(tmp_ / "config/app.tallyleaf.desktop/config.json",
             R"({"workspaceDir": "ws", "terminalEnabled": true})");
  Services services(events_);
  services.startup();
  expect_no_workspace(services);
}

TEST_F(RelativeWorkspace, FromPatchConfig) {
  Services services(events_);
  services.startup();
  ASSERT_TRUE(services.registry().call("set_workspace", {{"path", (tmp_ / "real").string()}}));
  for (const char* path : {"ws", "./ws", "ws/../ws"}) {
    SCOPED_TRACE(path);
    auto patched = services.registry().call("patch_config", {{"patch", {{"workspaceDir", path}}}});
    ASSERT_TRUE(patched) << patched.error();
    // Watching the old folder from before is set_workspace's business; only
    // the commands are checked here.
    for (const char* cmd : {"list_files", "pty_spawn"}) {
      auto r = services.registry().call(cmd, Json::object());
      ASSERT_FALSE(r) << cmd;
      EXPECT_EQ(r.error(), "no workspace folder set") << cmd;
    }
    EXPECT_EQ(tree(tmp_ / "cwd"), before_);
  }
}

}  // namespace
}  // namespace tl
