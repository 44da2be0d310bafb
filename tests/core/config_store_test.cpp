// The configuration record: parsing, the file's exact form, patching.
#include "core/config_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/temp_dir.h"

namespace tl {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Points the per-user configuration folder at a temporary one.
class ConfigFile : public ::testing::Test {
 protected:
  // Runs before each test, and the 1 overwrites an existing value. That also undoes the
  // redirection a test may have made for itself.
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1); }
  // Only builds the path. The folder and the file don't exist until a test writes them or a save
  // creates them.
  std::filesystem::path file() const { return dir_.path() / "app.tallyleaf.desktop" / "config.json"; }
  TempDir dir_;
};

// Compared byte for byte, so key order, the two-space indent, null for unset values and the
// missing final newline are all part of the expected form.
constexpr const char* kDefaultsText = R"({
  "schemaVersion": 1,
  "workspaceDir": null,
  "setupComplete": false,
  "tutorialComplete": false,
  "tutorialChaptersSeen": [],
  "folderIcons": {},
  "theme": "light",
  "terminalEnabled": true,
  "terminalNoticeSeen": false,
  "arcadeGame": "climb",
  "arcadeSkin": "press",
  "lastSeenVersion": null,
  "aiChoice": null,
  "aiOrder": []
})";

// Fixes the layout of the written file, so that saving the same settings twice gives the same
// bytes.
TEST(ConfigRecord, WrittenWithFixedKeyOrderAndSortedIcons) {
  EXPECT_EQ(serialize_config(Config{}), kDefaultsText);

  Config c;
  c.workspaceDir = "/home/s/Tallyleaf";
  // Added in the order b, B, a but expected as B, a, b. Keys are sorted by byte value, where upper
  // case letters come before lower case ones.
  c.folderIcons["b"] = Json{{"kind", "emoji"}, {"value", "📘"}};
  c.folderIcons["B"] = 1;
  c.folderIcons["a"] = nullptr;
  // This list is not in alphabetical order, so the text check below would notice if it were sorted
  // like the icons.
  c.aiOrder = {"groq", "gemini"};
  std::string text = serialize_config(c);
  EXPECT_LT(text.find("\"B\""), text.find("\"a\""));
  EXPECT_LT(text.find("\"a\""), text.find("\"b\""));
  // The closing brace in the searched text also shows that aiOrder is the last key.
  EXPECT_NE(text.find("\"aiOrder\": [\n    \"groq\",\n    \"gemini\"\n  ]\n}"), std::string::npos) << text;
  EXPECT_NE(text.back(), '\n');
  auto back = parse_config(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(serialize_config(*back), text);
}

// Unknown keys and missing keys are accepted, but a known key with a wrong type, a key given twice
// or text after the object is refused.
TEST(ConfigRecord, ParsingRejectsWhatTheRecordCannotHold) {
  struct Case {
    std::string text;
    bool ok;
    std::string error_part;
  };
  // Rows that succeed have an empty error part. For the others a piece of the message is enough,
  // mostly the name of the field at fault. Note that 1.0 is refused for schemaVersion although it
  // is a whole number, because it is written as a floating-point value.
  const std::vector<Case> cases = {
      {"{}", true, ""},
      {R"({"theme": "dark", "unknownKey": [1, 2]})", true, ""},
      {R"({"lastSeenVersion": null, "aiChoice": "free"})", true, ""},
      {"  {\"setupComplete\": true}  \n", true, ""},
      {R"({"theme": "dark", "theme": "light"})", false, "duplicate field `theme`"},
      {R"({"folderIcons": {"a": 1, "a": 2}})", false, "duplicate field `a`"},
      {R"({"setupComplete": "yes"})", false, "setupComplete: invalid type: string \"yes\", expected a boolean"},
      {R"({"theme": null})", false, "theme: invalid type: null"},
      {R"({"schemaVersion": -1})", false, "schemaVersion"},
      {R"({"schemaVersion": 4294967296})", false, "schemaVersion"},
      {R"({"schemaVersion": 1.0})", false, "schemaVersion"},
      {R"({"aiOrder": ["groq", 3]})", false, "aiOrder"},
      {R"({"folderIcons": []})", false, "folderIcons"},
      {R"({} {})", false, "parse error"},
      {R"([])", false, "expected struct Config"},
      {"{\"theme\": \"\xff\"}", false, "parse error"},
      {"", false, "parse error"},
  };
  for (const auto& c : cases) {
    auto r = parse_config(c.text);
    EXPECT_EQ(bool(r), c.ok) << c.text;
    // Looks at the message only when the failure was expected. A wrong outcome has already been
    // reported by the line above.
    if (!r && !c.ok) {
      EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.text << " -> " << r.error();
    }
  }
  // The largest 32-bit value is accepted, while the table refuses 4294967296, the next one up.
  EXPECT_EQ(parse_config(R"({"schemaVersion": 4294967295})")->schemaVersion, 4294967295u);
}

// Loading never fails outwardly: a file that can't be used counts as default settings. It isn't
// overwritten at that point, so the user can still rescue its text.
TEST_F(ConfigFile, UnusableFileGivesDefaultsAndIsLeftUntilTheNextSave) {
  // Broken syntax, a key given twice and bytes that aren't UTF-8. The second would parse in a
  // lenient reader and give "dark", so expecting the defaults shows that the whole file is
  // rejected.
  for (std::string bad : {"{not json", R"({"theme":"dark","theme":"dark"})", "\xff\xfe"}) {
    write_file(file(), bad);
    Config loaded = load_config();
    EXPECT_EQ(serialize_config(loaded), kDefaultsText);
    EXPECT_EQ(read_file(file()), bad);
  }
  ConfigState state(load_config());
  auto r = patch_config(state, Json{{"theme", "dark"}});
  ASSERT_TRUE(r) << r.error();
  Config expected;
  expected.theme = "dark";
  // The save replaces the unusable file with the defaults plus the patch.
  EXPECT_EQ(read_file(file()), serialize_config(expected));
}

TEST_F(ConfigFile, LoadingKeepsValuesAndDropsUnknownKeysOnSave) {
  write_file(file(), R"({"setupComplete": true, "legacyThing": 5})");
  ConfigState state(load_config());
  EXPECT_TRUE(state.get().setupComplete);
  EXPECT_EQ(read_file(file()), R"({"setupComplete": true, "legacyThing": 5})");
  // Even an empty patch rewrites the file, and since the record has no place for unknown keys,
  // they disappear at that moment.
  ASSERT_TRUE(patch_config(state, Json::object()));
  std::string text = read_file(file());
  EXPECT_EQ(text.find("legacyThing"), std::string::npos);
  EXPECT_NE(text.find("\"setupComplete\": true"), std::string::npos);
}

// Each given key replaces its old value whole, so an empty folderIcons object clears the icons and
// isn't merged into them. One bad value refuses the entire patch.
TEST_F(ConfigFile, PatchIsShallowAndAllOrNothing) {
  struct Case {
    Json patch;
    bool ok;
    // Called only for rows that succeed, which is why the failing rows can leave it null.
    std::function<void(const Config&)> check;
  };
  Config start;
  start.lastSeenVersion = "0.4.0";
  start.folderIcons["Math"] = Json{{"kind", "emoji"}, {"value", "📐"}};
  start.aiOrder = {"groq"};
  const std::vector<Case> cases = {
      {Json{{"lastSeenVersion", nullptr}}, true, [](const Config& c) { EXPECT_FALSE(c.lastSeenVersion); }},
      {Json{{"folderIcons", Json::object()}}, true, [](const Config& c) { EXPECT_TRUE(c.folderIcons.empty()); }},
      {Json{{"aiOrder", {"mistral", "gemini"}}}, true,
       [](const Config& c) { EXPECT_EQ(c.aiOrder, (std::vector<std::string>{"mistral", "gemini"})); }},
      {Json{{"noSuchKey", 1}}, true, [&](const Config& c) { EXPECT_EQ(serialize_config(c), serialize_config(start)); }},
      {Json::array({1, 2}), true, [&](const Config& c) { EXPECT_EQ(serialize_config(c), serialize_config(start)); }},
      // A patch of workspaceDir only stores the text.
      {Json{{"workspaceDir", "/nowhere/ws"}}, true,
       [](const Config& c) { EXPECT_EQ(c.workspaceDir, "/nowhere/ws"); }},
      {Json{{"theme", nullptr}}, false, nullptr},
      {Json{{"setupComplete", "yes"}, {"theme", "dark"}}, false, nullptr},
  };
  for (const auto& c : cases) {
    // Removing the file first means that its presence afterwards proves a save, and its absence
    // proves that none took place.
    std::filesystem::remove(file());
    // A fresh state from the same start keeps the rows independent of each other.
    ConfigState state(start);
    auto r = patch_config(state, c.patch);
    ASSERT_EQ(bool(r), c.ok) << c.patch.dump();
    if (c.ok) {
      c.check(*r);
      EXPECT_EQ(serialize_config(state.get()), serialize_config(*r));
      EXPECT_EQ(read_file(file()), serialize_config(*r)) << "the file is rewritten";
    } else {
      // In the last row the theme is valid and only setupComplete is wrong, so this also shows
      // that the good half isn't applied.
      EXPECT_EQ(serialize_config(state.get()), serialize_config(start)) << c.patch.dump();
      EXPECT_FALSE(std::filesystem::exists(file())) << c.patch.dump();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "nowhere"));
}

// The slash in "Chem 101/Labs" is part of one flat key and doesn't create a nested entry. An icon
// of null removes the key.
TEST_F(ConfigFile, FolderIconsAreSetAndRemovedByExactKey) {
  ConfigState state;
  Json icon = {{"kind", "emoji"}, {"value", "🧪"}};
  auto r = set_folder_icon(state, "Chem 101/Labs", icon);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->folderIcons.at("Chem 101/Labs"), icon);
  // Removing a key that isn't there succeeds and leaves the other icon in place.
  r = set_folder_icon(state, "not there", Json(nullptr));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->folderIcons.size(), 1u);
  r = set_folder_icon(state, "Chem 101/Labs", Json(nullptr));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->folderIcons.empty());
  // With its only icon removed, the file is again identical to the defaults.
  EXPECT_EQ(read_file(file()), serialize_config(Config{}));
}

// A refused patch changes nothing, but a failed save is different: the caller gets the error while
// the new value stays in effect in memory.
TEST_F(ConfigFile, SaveFailureKeepsTheChangeInMemory) {
  // The configuration folder cannot be created below a plain file.
  write_file(dir_ / "blocker", "x");
  ::setenv("XDG_CONFIG_HOME", (dir_ / "blocker").c_str(), 1);
  ConfigState state;
  auto r = patch_config(state, Json{{"theme", "dark"}});
  ASSERT_FALSE(r);
  // Error 20 is ENOTDIR, since a path component is a plain file.
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
  EXPECT_EQ(state.get().theme, "dark");
}

TEST_F(ConfigFile, SaveKeepsTheFilesPermissions) {
  ConfigState state;
  // This first save creates the file, so that there is something whose permissions can be changed.
  ASSERT_TRUE(patch_config(state, Json::object()));
  ::chmod(file().c_str(), 0600);
  ASSERT_TRUE(patch_config(state, Json{{"theme", "dark"}}));
  struct stat st{};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // The second save must carry over 0600. A replacement file with default permissions could make
  // the settings readable to other users.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file().parent_path()), {}), 1);
}

}  // namespace
}  // namespace tl
