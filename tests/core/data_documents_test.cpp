// Data documents in the workspace's ".tallyleaf" folder.
#include "core/data_documents.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/workspace_bootstrap.h"
#include "tests/support/temp_dir.h"

namespace tl {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Gives each test a workspace folder and a configuration that points to it. The ".tallyleaf"
// folder is not made here, so tests can check when it appears.
class DataDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(ws_);
    Config c;
    c.workspaceDir = ws_.string();
    config_.set(c);
  }
  TempDir tmp_;
  // Built from tmp_, so it must stay declared after it, because members are initialised in the
  // order of declaration.
  std::filesystem::path ws_ = tmp_ / "ws";
  ConfigState config_;
};

// A document that was never written is no error, whatever its name. Without a workspace a read
// still gives an empty array, but a write fails, since otherwise the data would be lost unnoticed.
TEST_F(DataDocuments, NeverWrittenReadsAsEmptyArray) {
  for (const char* name : {"calendar", "todos", "quicklinks", "study"}) {
    auto r = read_data_json(config_, name);
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(*r, Json::array());
  }
  EXPECT_TRUE(std::filesystem::is_directory(ws_ / ".tallyleaf")) << "the data folder is made on use";
  ConfigState none;
  EXPECT_EQ(read_data_json(none, "calendar").value(), Json::array());
  auto w = write_data_json(none, "calendar", Json::array());
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error(), "no workspace folder set");
}

TEST_F(DataDocuments, MembersAreSortedAtEveryDepthAndNumbersKept) {
  // The value of "big" is 2^64 - 1, which a double can't hold exactly, so it would come back
  // changed if numbers passed through floating point.
  Json data = Json::parse(R"([{"title": "Exam", "id": "e1", "n": 3, "x": 2.5, "big": 18446744073709551615,
                                "neg": -7, "nested": {"zeta": [], "Alpha": {}, "beta": [{"b": 1, "a": 0}]}}])");
  // The spaces around the name are trimmed, so the document ends up in calendar.json.
  ASSERT_TRUE(write_data_json(config_, " calendar ", data));
  // Keys are in byte order at each level, which puts "Alpha" before "beta". The text has no final
  // newline.
  const std::string expected = R"([
  {
    "big": 18446744073709551615,
    "id": "e1",
    "n": 3,
    "neg": -7,
    "nested": {
      "Alpha": {},
      "beta": [
        {
          "a": 0,
          "b": 1
        }
      ],
      "zeta": []
    },
    "title": "Exam",
    "x": 2.5
  }
])";
  EXPECT_EQ(read_file(ws_ / ".tallyleaf/calendar.json"), expected);
  auto back = read_data_json(config_, "calendar");
  ASSERT_TRUE(back);
  // Compares the dumped text because the JSON library treats 3 and 3.0 as equal, and a change of
  // number type would slip through.
  EXPECT_EQ(back->dump(), Json::parse(expected).dump());
  EXPECT_TRUE((*back)[0]["n"].is_number_integer());
}

TEST_F(DataDocuments, AnyJsonValueRoundTrips) {
  // The top level needn't be an array or an object. A stored null must come back as null and not
  // as the empty array of a missing document.
  for (const Json& v : {Json(nullptr), Json(true), Json("text"), Json(12), Json::object(), Json::array()}) {
    ASSERT_TRUE(write_data_json(config_, "study", v));
    EXPECT_EQ(read_data_json(config_, "study").value(), v);
  }
}

// Names with separators, a colon or dots that climb upwards are refused, as are names that are
// empty or blank after trimming. The check comes before the data folder is made.
TEST_F(DataDocuments, BadNamesTouchNothing) {
  for (const char* name : {"a/b", "..", "", "  ", "x\\y", "c:d", "../../escape"}) {
    auto w = write_data_json(config_, name, Json::array());
    ASSERT_FALSE(w) << name;
    EXPECT_EQ(w.error(), "invalid name");
    auto r = read_data_json(config_, name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), "invalid name");
  }
  EXPECT_FALSE(std::filesystem::exists(ws_ / ".tallyleaf")) << "not even the data folder";
  // Taken from ws/.tallyleaf, "../../escape" would land exactly here.
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "escape.json"));
}

// A damaged document gives an error that says where it is broken, and the file keeps its bytes.
// Answering with an empty array would invite the next save to wipe the user's data.
TEST_F(DataDocuments, UnreadableDocumentsFailWithoutRepair) {
  struct Case {
    std::string contents;
    std::string error_part;
  };
  const std::vector<Case> cases = {
      {"[1, 2", "line 1, column 6"},
      {"[1]\n[2]", "line 2, column 1"},
      {"{\"a\": 1,}", "line 1"},
      {"\"\xff\"", "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    write_file(ws_ / ".tallyleaf/todos.json", c.contents);
    auto r = read_data_json(config_, "todos");
    ASSERT_FALSE(r) << c.contents;
    EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
    EXPECT_EQ(read_file(ws_ / ".tallyleaf/todos.json"), c.contents);
  }
  // A folder with a document's file name reaches the reading step and fails there with error 21,
  // EISDIR.
  std::filesystem::create_directories(ws_ / ".tallyleaf/folder.json");
  auto r = read_data_json(config_, "folder");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Is a directory (os error 21)");
}

// A link that points out of the workspace must stop reading, writing and bootstrapping alike,
// whether it replaces the data folder or a single document.
TEST_F(DataDocuments, LinksLeadingOutAreRefused) {
  namespace fs = std::filesystem;
  const std::string kEscapes = "path escapes workspace";
  struct Case {
    const char* what;
    std::function<void(const fs::path& ws, const fs::path& out)> make;
  };
  const std::vector<Case> cases = {
      {"data folder", [](const fs::path& ws, const fs::path& out) {
         fs::create_directory_symlink(out, ws / ".tallyleaf");
       }},
      {"document", [](const fs::path& ws, const fs::path& out) {
         fs::create_directories(ws / ".tallyleaf");
         fs::create_symlink(out / "todos.json", ws / ".tallyleaf/todos.json");
       }},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so that the links of one don't affect the next.
    TempDir tmp;
    const fs::path ws = tmp / "ws", out = tmp / "elsewhere";
    fs::create_directories(ws);
    write_file(out / "todos.json", R"({"token":"secret"})");
    c.make(ws, out);
    Config cfg;
    cfg.workspaceDir = ws.string();
    ConfigState config(cfg);

    auto r = read_data_json(config, "todos");
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), kEscapes) << c.what;
    auto w = write_data_json(config, "todos", Json::array());
    ASSERT_FALSE(w) << c.what;
    EXPECT_EQ(w.error(), kEscapes) << c.what;
    auto b = bootstrap_workspace(ws);
    ASSERT_FALSE(b) << c.what;
    EXPECT_EQ(b.error(), kEscapes) << c.what;
    EXPECT_EQ(read_file(out / "todos.json"), R"({"token":"secret"})") << c.what;
    std::size_t outside = std::distance(fs::directory_iterator(out), fs::directory_iterator());
    EXPECT_EQ(outside, 1u) << c.what << ": nothing seeded outside";
  }
}

TEST_F(DataDocuments, LinksInsideAreFollowedAndLegacyLinksOutAreNotImported) {
  namespace fs = std::filesystem;
  fs::create_directories(ws_ / ".tallyleaf");
  write_file(ws_ / "notes/todos.json", "[1]");
  fs::create_symlink("../notes/todos.json", ws_ / ".tallyleaf/todos.json");
  EXPECT_EQ(read_data_json(config_, "todos").value(), Json::parse("[1]"));
  ASSERT_TRUE(write_data_json(config_, "todos", Json::parse("[2]")));
  EXPECT_TRUE(fs::is_symlink(ws_ / ".tallyleaf/todos.json"));
  EXPECT_EQ(read_file(ws_ / "notes/todos.json"), "[\n  2\n]");

  write_file(tmp_ / "old/calendar.json", R"([{"id":"outside"}])");
  // An older data folder that is a link to the outside is passed over without an error.
  // Bootstrapping succeeds and seeds an empty calendar in place of the outside one.
  fs::create_directory_symlink(tmp_ / "old", ws_ / ".dashboard");
  ASSERT_TRUE(bootstrap_workspace(ws_));
  EXPECT_EQ(read_file(ws_ / ".tallyleaf/calendar.json"), "[]\n");
}

}  // namespace
}  // namespace tl
