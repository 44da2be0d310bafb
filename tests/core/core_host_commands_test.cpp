// The core's commands through the real tallyleaf-core program: start-up,
// choosing a workspace, the trash, and the events they send.
#include <gtest/gtest.h>

#include "tests/support/core_host.h"
#include "tests/support/temp_dir.h"

namespace tl::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives the child process its own home, configuration and data folders inside a temporary one, so
// the tests never touch the real settings or the real trash.
class Host : public ::testing::Test {
 protected:
  // Only the home folder is made in advance. The configuration folder is left out, so saving has
  // to create it.
  void SetUp() override { fs::create_directories(tmp_ / "home"); }
  std::map<std::string, std::string> env() const {
    return {{"HOME", (tmp_ / "home").string()},
            {"XDG_CONFIG_HOME", (tmp_ / "config").string()},
            {"XDG_DATA_HOME", (tmp_ / "home/.local/share").string()}};
  }
  fs::path config_file() const { return tmp_ / "config/app.tallyleaf.desktop/config.json"; }
  TempDir tmp_;
};

// Follows one workspace from the first choice through to later failures. The host starts without a
// configuration file, so whatever appears in the workspace and in the configuration comes from
// set_workspace.
TEST_F(Host, ChoosingAWorkspacePreparesStoresWatchesAndAnnounces) {
  CoreHost host(env());
  auto ws = tmp_ / "home/Documents/Tallyleaf";
  // Backslashes are read as separators: the folder made is the one stored.
  std::string with_backslashes = (tmp_ / "home").string() + "\\Documents\\Tallyleaf";
  Json r = host.call("set_workspace", {{"path", with_backslashes}});
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  EXPECT_EQ(r["ok"]["workspaceDir"], ws.string());
  EXPECT_TRUE(fs::is_regular_file(ws / "CLAUDE.md"));
  EXPECT_EQ(read_file(ws / ".tallyleaf/todos.json"), "[]\n");
  // The stored path must be the normalised one with forward slashes, both in the answer and in the
  // file.
  EXPECT_NE(read_file(config_file()).find("\"workspaceDir\": \"" + ws.string() + "\""), std::string::npos);

  // The two announcements, file view first.
  ASSERT_TRUE(host.wait_event("fs-changed"));
  ASSERT_TRUE(host.wait_event("data-changed"));
  // The events are looked for as two adjacent lines, which proves their order and that nothing was
  // sent in between.
  EXPECT_NE(host.transcript().find(R"({"event":"fs-changed","payload":null})" "\n"
                                   R"({"event":"data-changed","payload":null})"),
            std::string::npos);

  // The new watcher reports outside changes.
  write_file(ws / "Math/hw1.md", "x");
  EXPECT_TRUE(host.wait_event("fs-changed"));
  // The listing puts CLAUDE.md ahead of the Math folder created just above.
  EXPECT_EQ(host.call("list_files")["ok"][0]["name"], "CLAUDE.md");

  Json bad = host.call("set_workspace", {{"path", "relative/folder"}});
  EXPECT_TRUE(bad.contains("err"));
  write_file(tmp_ / "plain", "x");
  bad = host.call("set_workspace", {{"path", (tmp_ / "plain").string()}});
  // Error 17 is EEXIST, because a plain file stands where the folder should be.
  EXPECT_EQ(bad["err"], "File exists (os error 17)");
  EXPECT_EQ(host.call("get_config")["ok"]["workspaceDir"], ws.string()) << "unchanged after a failure";
  EXPECT_EQ(host.finish(), 0);
}

// A stored workspace is opened as it is. Seeding files belongs to set_workspace, so an empty
// folder must still be empty after start-up.
TEST_F(Host, StartUpUsesAStoredWorkspaceAndCreatesNothing) {
  auto ws = tmp_ / "ws";
  fs::create_directories(ws);
  // Must be written before the host starts, because the configuration is read at start-up.
  write_file(config_file(), R"({"workspaceDir": ")" + ws.string() + R"(", "setupComplete": true})");
  CoreHost host(env());
  Json cfg = host.call("get_config")["ok"];
  EXPECT_EQ(cfg["setupComplete"], true);
  EXPECT_EQ(host.call("list_files")["ok"], Json::array());
  EXPECT_FALSE(fs::exists(ws / ".tallyleaf")) << "start-up never bootstraps";
  EXPECT_FALSE(fs::exists(ws / "CLAUDE.md"));
  // No set_workspace call was made, so an event for this file means that start-up itself set up
  // the watcher.
  write_file(ws / "outside-tool.txt", "x");
  EXPECT_TRUE(host.wait_event("fs-changed")) << "the watcher runs from the start";
  EXPECT_EQ(host.finish(), 0);
}

// Two bad starts in a row. The host must run in both cases and must neither recreate the missing
// folder nor overwrite the broken file.
TEST_F(Host, StartUpWithAGoneWorkspaceOrCorruptFile) {
  write_file(config_file(), R"({"workspaceDir": ")" + (tmp_ / "deleted").string() + R"("})");
  {
    CoreHost host(env());
    // A stored folder that no longer exists gives the same error as having none. Reading a data
    // document still answers with an empty array.
    EXPECT_EQ(host.call("list_files")["err"], "no workspace folder set");
    EXPECT_EQ(host.call("read_data_json", {{"name", "calendar"}})["ok"], Json::array());
    EXPECT_EQ(host.finish(), 0);
    EXPECT_FALSE(fs::exists(tmp_ / "deleted"));
  }
  write_file(config_file(), "{\"theme\": \"dark\",");
  CoreHost host(env());
  // The broken text does contain "dark", but nothing is salvaged from it, so the default theme
  // applies.
  EXPECT_EQ(host.call("get_config")["ok"]["theme"], "light");
  EXPECT_EQ(read_file(config_file()), "{\"theme\": \"dark\",") << "left alone until the next save";
  EXPECT_EQ(host.call("patch_config", {{"patch", {{"setupComplete", true}}}})["ok"]["theme"], "light");
  // Searching backwards from position 0 and expecting 0 is a "starts with" test. By now the patch
  // has replaced the broken text with a complete record.
  EXPECT_EQ(read_file(config_file()).rfind("{\n  \"schemaVersion\": 1,", 0), 0u);
  // Answers keep the record's fixed key order.
  EXPECT_NE(host.transcript().find(R"(,"ok":{"schemaVersion":1,"workspaceDir":null,"setupComplete":true,)"
                                   R"("tutorialComplete":false,"tutorialChaptersSeen":[],"folderIcons":{},"theme":"light",)"
                                   R"("terminalEnabled":true,"terminalNoticeSeen":false,"arcadeGame":"climb",)"
                                   R"("arcadeSkin":"press","lastSeenVersion":null,"aiChoice":null,"aiOrder":[]}})"),
            std::string::npos)
      << host.transcript();
  EXPECT_EQ(host.call("is_dev")["ok"], false);
  // The refusal follows from is_dev being false in this program.
  EXPECT_EQ(host.call("dev_reset")["err"], "dev builds only");
  EXPECT_EQ(host.finish(), 0);
}

// Trashing moves a file to files/ and writes a matching record to info/ with the original path,
// which a file manager needs to restore it.
TEST_F(Host, TrashKeepsTheOriginalPlaceForRestoring) {
  CoreHost host(env());
  auto ws = tmp_ / "ws";
  ASSERT_TRUE(host.call("set_workspace", {{"path", ws.string()}}).contains("ok"));
  write_file(ws / "Unit 1/old notes.md", "notes");
  write_file(ws / "Unit 1/keep.md", "keep");
  fs::create_symlink(ws / "Unit 1", ws / "shortcut");
  // The host numbers its calls from 1 and set_workspace was the first, so this answer has id 2. A
  // call added above this line would change the number.
  ASSERT_EQ(host.call("trash_entry", {{"relPath", "Unit 1/old notes.md"}}), Json::parse(R"({"id":2,"ok":null})"));
  auto trash = tmp_ / "home/.local/share/Trash";
  EXPECT_FALSE(fs::exists(ws / "Unit 1/old notes.md"));
  EXPECT_EQ(read_file(trash / "files/old notes.md"), "notes");
  std::string info = read_file(trash / "info/old notes.md.trashinfo");
  // The path is stored percent-encoded with its slashes kept, so "Unit 1/old notes.md" becomes
  // "Unit%201/old%20notes.md". The workspace part is made canonical because the temporary folder
  // may itself lie behind a link.
  EXPECT_NE(info.find("Path=" + fs::canonical(ws).string() + "/Unit%201/old%20notes.md\n"), std::string::npos)
      << info;

  // Trashing a link trashes the link only.
  ASSERT_TRUE(host.call("trash_entry", {{"relPath", "shortcut"}}).contains("ok"));
  EXPECT_TRUE(fs::is_symlink(trash / "files/shortcut"));
  // Following the link would have moved the real folder and this file along with it.
  EXPECT_EQ(read_file(ws / "Unit 1/keep.md"), "keep");

  EXPECT_EQ(host.call("trash_entry", {{"relPath", "missing"}})["err"], "No such file or directory (os error 2)");
  EXPECT_EQ(host.call("trash_entry", {{"relPath", "../x"}})["err"], "invalid path");
  // An empty relative path stands for the workspace itself, so accepting it would trash
  // everything.
  Json whole = host.call("trash_entry", {{"relPath", ""}});
  EXPECT_TRUE(whole.contains("err")) << "the workspace itself is never trashed";
  EXPECT_TRUE(fs::exists(ws / "CLAUDE.md"));
  EXPECT_EQ(host.finish(), 0);
}

// Sends arguments from outside the process to show that the checks on keys and types also hold for
// the real commands, with the same messages.
TEST_F(Host, ArgumentsAreTakenByKey) {
  CoreHost host(env());
  auto ws = tmp_ / "ws";
  ASSERT_TRUE(host.call("set_workspace", {{"path", ws.string()}}).contains("ok"));
  EXPECT_EQ(host.call("create_text_file", {{"relParent", ""}, {"name", "A"}})["ok"], nullptr);
  // A null for contents counts as leaving it out, as in the call above. In both cases the name
  // gets the ending .txt.
  EXPECT_EQ(host.call("create_text_file", {{"relParent", ""}, {"name", "B"}, {"contents", nullptr}})["ok"], nullptr);
  EXPECT_TRUE(fs::exists(ws / "A.txt"));
  EXPECT_TRUE(fs::exists(ws / "B.txt"));
  EXPECT_EQ(host.call("write_text_file", {{"relPath", "A.txt"}})["err"],
            "invalid args `contents` for command `write_text_file`: command write_text_file missing required key "
            "contents");
  EXPECT_EQ(host.call("read_text_file", {{"relPath", 7}})["err"],
            "invalid args `relPath` for command `read_text_file`: invalid type: integer `7`, expected a string");
  // One wrong element refuses the whole list. The message names the argument and the type of the
  // bad element, here the 3.
  EXPECT_EQ(host.call("import_paths", {{"relDest", ""}, {"paths", {"/etc/hostname", 3}}})["err"],
            "invalid args `paths` for command `import_paths`: invalid type: integer `3`, expected a string");
  EXPECT_EQ(host.call("write_data_json", {{"name", "todos"}})["err"],
            "invalid args `data` for command `write_data_json`: command write_data_json missing required key data");
  EXPECT_EQ(host.call("set_folder_icon", {{"relPath", "Math"}, {"icon", {{"kind", "emoji"}, {"value", "📐"}}}})["ok"]
                ["folderIcons"]["Math"]["value"],
            "📐");
  // Leaving icon out has the effect of null and removes the entry, so the map is empty again.
  EXPECT_EQ(host.call("set_folder_icon", {{"relPath", "Math"}})["ok"]["folderIcons"], Json::object());
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace tl::testing
