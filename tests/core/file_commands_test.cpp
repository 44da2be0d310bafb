// File commands against a real temporary workspace.
#include "core/file_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "core/file_copy.h"
#include "tests/support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Runs the file commands on a real temporary folder and checks three things: the returned values,
// the exact error strings and what is left on disk. Tests start from a workspace that holds only
// .tallyleaf, with a ConfigState pointing at it; things that must count as outside are made beside
// it, under tmp_. Later tests add pressure: a thread that exchanges a folder with a link, lowered
// file-size and open-file limits, and progress callbacks that ask for a stop. Those limits are
// process-wide, so a test that lowers one has to put it back before it can return.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // This also creates ws_ itself as the parent. Tests that compare the whole content of the
    // workspace expect .tallyleaf to be in it.
    fs::create_directories(ws_ / ".tallyleaf");
    Config c;
    c.workspaceDir = ws_.string();
    config_.set(c);
  }
  TempDir tmp_;
  // Initialised from tmp_, so it has to stay declared after it.
  fs::path ws_ = tmp_ / "ws";
  ConfigState config_;
};

TEST_F(Files, EveryCommandNeedsAWorkspace) {
  ConfigState none;
  const std::string kNone = "no workspace folder set";
  EXPECT_EQ(list_files(none).error(), kNone);
  EXPECT_EQ(read_text_file(none, "a").error(), kNone);
  EXPECT_EQ(read_file_base64(none, "a").error(), kNone);
  EXPECT_EQ(create_dir(none, "", "a").error(), kNone);
  EXPECT_EQ(create_text_file(none, "", "a", std::nullopt).error(), kNone);
  EXPECT_EQ(write_text_file(none, "a", "").error(), kNone);
  EXPECT_EQ(write_file_base64(none, "a", "").error(), kNone);
  EXPECT_EQ(rename_entry(none, "a", "b").error(), kNone);
  EXPECT_EQ(trash_entry(none, "a").error(), kNone);
  EXPECT_EQ(import_paths(none, "", {}).error(), kNone);
  // A stored workspace that is now a file counts as none.
  write_file(tmp_ / "plain", "x");
  Config c;
  c.workspaceDir = (tmp_ / "plain").string();
  ConfigState file_ws(c);
  EXPECT_EQ(list_files(file_ws).error(), kNone);
}

TEST_F(Files, ListFilesTree) {
  EXPECT_EQ(list_files(config_).value(), Json::array()) << "empty workspace; the data folder never shows";

  write_file(ws_ / "b.TXT", "12345");
  write_file(ws_ / "B folder/Slides.Deck.TLSLIDES", "");
  write_file(ws_ / "a", "x");
  // Four of these entries must be missing from the expected names below: .hidden, node_modules,
  // target and .git.
  write_file(ws_ / ".hidden", "x");
  write_file(ws_ / "node_modules/x.js", "x");
  write_file(ws_ / "target/x", "x");
  write_file(ws_ / ".git/HEAD", "x");
  write_file(ws_ / "file.", "x");
  // The byte 0xff can never occur in UTF-8. The listing must still be valid JSON text, so the name
  // comes back with the three bytes ef bf bd (U+FFFD) in its place.
  write_file(ws_ / std::string("bad\xff name.PDF"), "x");
  // The first byte of this name is 0xc3 in UTF-8, above all of ASCII, which puts it last in the
  // listing.
  fs::create_directories(ws_ / "Ünit");
  fs::create_symlink(ws_ / "B folder", ws_ / "link-to-dir");
  ::utimbuf times{1000, 1700000000};
  ::utime((ws_ / "b.TXT").c_str(), &times);

  auto tree = list_files(config_);
  ASSERT_TRUE(tree) << tree.error();
  std::vector<std::string> names;
  for (const auto& e : *tree) names.push_back(e["name"]);
  // Raw byte order: upper case first, folders and files mixed.
  EXPECT_EQ(names, (std::vector<std::string>{"B folder", "a", "b.TXT", "bad\xef\xbf\xbd name.PDF", "file.",
                                             "link-to-dir", "Ünit"}));

  const Json& folder = (*tree)[0];
  // The test does not set the times of these two entries, so they are taken from the result and
  // spliced into the expected text; everything else is compared literally. Parsing and dumping the
  // expected text again removes its line breaks and indentation.
  EXPECT_EQ(folder.dump(), Json::parse(R"({"children":[{"children":null,"ext":"tlslides","is_dir":false,
      "modified":)" + std::to_string(folder["children"][0]["modified"].get<std::uint64_t>()) +
                                       R"(,"name":"Slides.Deck.TLSLIDES","rel_path":"B folder/Slides.Deck.TLSLIDES","size":0}],
      "ext":"","is_dir":true,"modified":)" + std::to_string(folder["modified"].get<std::uint64_t>()) +
                                       R"(,"name":"B folder","rel_path":"B folder","size":0})")
                               .dump());
  const Json& b = (*tree)[2];
  EXPECT_EQ(b["ext"], "txt");
  EXPECT_EQ(b["size"], 5);
  EXPECT_EQ(b["modified"], 1700000000);
  EXPECT_TRUE(b["children"].is_null());
  EXPECT_EQ((*tree)[1]["ext"], "");
  EXPECT_EQ((*tree)[3]["ext"], "pdf");
  EXPECT_EQ((*tree)[4]["ext"], "");
  const Json& link = (*tree)[5];
  EXPECT_FALSE(link["is_dir"].get<bool>()) << "a link is never a folder";
  EXPECT_TRUE(link["children"].is_null());
  // The size of a symbolic link is the length of the path stored in it, and this link was created
  // with the absolute path of the folder.
  EXPECT_EQ(link["size"], (ws_ / "B folder").string().size()) << "a link's own size";
  EXPECT_EQ((*tree)[6]["children"], Json::array());
}

TEST_F(Files, ListFilesTextEscapesNamesAndKeepsMemberOrder) {
  const std::vector<std::string> odd = {"quote\"name", "back\\slash", "tab\tname", "new\nline", "bell\x07"};
  for (const auto& n : odd) write_file(ws_ / n, "");
  auto text = list_files_text(config_);
  ASSERT_TRUE(text);
  Json tree = Json::parse(*text);
  std::set<std::string> names;
  for (const auto& e : tree) names.insert(e["name"].get<std::string>());
  EXPECT_EQ(names, std::set<std::string>(odd.begin(), odd.end()));
  // rfind with position 0 can match only at the start, so this is a prefix test. It looks at the
  // raw text because member order and escaping are no longer visible once the text is parsed.
  // "back\slash" sorts first of the five names.
  EXPECT_EQ(text->rfind(R"([{"name":"back\\slash","rel_path":"back\\slash","is_dir":false,"ext":"","size":0,"modified":)", 0),
            0u)
      << *text;
}

TEST_F(Files, ListFilesReportsUnreadableFolders) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  fs::create_directories(ws_ / "locked");
  ::chmod((ws_ / "locked").c_str(), 0);
  // The mode is put back before the first assertion, because a failed ASSERT returns at once and
  // would leave the folder locked.
  auto r = list_files(config_);
  ::chmod((ws_ / "locked").c_str(), 0755);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Permission denied (os error 13)");
}

TEST_F(Files, ListingSkipsEntriesThatVanishDuringTheWalk) {
  write_file(ws_ / "keep/notes.md", "#");
  fs::create_directories(ws_ / "churn");
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  // Files and folders appear and go while the listings walk past them.
  std::thread churn([&] {
    while (!stop) {
      for (int i = 0; i < 50; ++i) {
        write_file(ws_ / ("churn/f" + std::to_string(i)), "x");
        fs::create_directories(ws_ / ("churn/d" + std::to_string(i) + "/inner"));
      }
      for (int i = 0; i < 50; ++i) {
        fs::remove(ws_ / ("churn/f" + std::to_string(i)));
        fs::remove_all(ws_ / ("churn/d" + std::to_string(i)));
      }
      ++rounds;
    }
  });
  int listings = 0;
  // Both conditions must be met: at least 200 listings, and at least 20 full rounds of creating
  // and removing, so that the listings really overlap with changes even if one side runs much
  // faster.
  while (listings < 200 || rounds < 20) {
    auto text = list_files_text(config_);
    if (!text) {
      ADD_FAILURE() << "listing " << listings << ": " << text.error();
      break;
    }
    Json tree = Json::parse(*text);
    ASSERT_EQ(tree.size(), 2u);
    // "churn" sorts before "keep", so index 1 is the folder that nobody touches; its content must
    // be complete in every listing.
    EXPECT_EQ(tree[1]["children"][0]["rel_path"], "keep/notes.md");
    ++listings;
  }
  stop = true;
  churn.join();
}

TEST_F(Files, ReadTextFile) {
  // The limit is inclusive: exactly 5 * 1024 * 1024 bytes are read, one byte more is refused. The
  // size in the message is rounded down to whole units of 1024 * 1024, so 5 MB plus 1 byte reports
  // 5 and 12 MB plus 5 bytes reports 12.
  write_file(ws_ / "exact", std::string(5 * 1024 * 1024, 'a'));
  write_file(ws_ / "over", std::string(5 * 1024 * 1024 + 1, 'a'));
  write_file(ws_ / "big", std::string(12 * 1024 * 1024 + 5, 'a'));
  write_file(ws_ / "latin1", "caf\xe9");
  write_file(ws_ / "ok.md", "# Héllo\n");
  fs::create_directories(ws_ / "dir");
  EXPECT_EQ(read_text_file(config_, "exact").value().size(), 5u * 1024 * 1024);
  EXPECT_EQ(read_text_file(config_, "over").error(), "file too large to preview (5 MB)");
  EXPECT_EQ(read_text_file(config_, "big").error(), "file too large to preview (12 MB)");
  EXPECT_EQ(read_text_file(config_, "latin1").error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(read_text_file(config_, "ok.md").value(), "# Héllo\n");
  EXPECT_EQ(read_text_file(config_, "dir").error(), "Is a directory (os error 21)");
  EXPECT_EQ(read_text_file(config_, "nope").error(), "No such file or directory (os error 2)");
}

TEST_F(Files, BinaryRoundTripAndBadBase64) {
  // The length is given because the data contains a zero byte, where a plain C string would end.
  // Ten bytes are three groups of three and one left over, hence the two "=" at the end of the
  // encoded form.
  std::string bytes("\x89PNG\r\n\x1a\n\0\xff", 10);
  write_file(ws_ / "img.png", bytes);
  auto b64 = read_file_base64(config_, "img.png");
  ASSERT_TRUE(b64);
  EXPECT_EQ(*b64, "iVBORw0KGgoA/w==");
  ASSERT_TRUE(write_file_base64(config_, "copy.png", *b64));
  EXPECT_EQ(read_file(ws_ / "copy.png"), bytes);

  write_file(ws_ / "keep.bin", "old");
  // In order: one padding character missing, unused low bits that are not zero, characters outside
  // the alphabet, and a space in the middle. In the second, the last byte 0xff needs "/w"; "w" is
  // 110000 and "x" is 110001, so "x" sets a bit that belongs to no byte. Each must leave an
  // existing target unchanged and a new one uncreated.
  for (const char* bad : {"iVBORw0KGgoA/w=", "iVBORw0KGgoA/x==", "not base64!", "iVBO Rw0K"}) {
    EXPECT_FALSE(write_file_base64(config_, "keep.bin", bad)) << bad;
    EXPECT_FALSE(write_file_base64(config_, "new.bin", bad)) << bad;
  }
  EXPECT_EQ(read_file(ws_ / "keep.bin"), "old");
  EXPECT_FALSE(fs::exists(ws_ / "new.bin"));
}

TEST_F(Files, WritesStayInPlaceAndInside) {
  write_file(ws_ / "doc.tldoc", "a much longer original content");
  ::chmod((ws_ / "doc.tldoc").c_str(), 0640);
  // Both names share one file. If a write made a new file and renamed it over doc.tldoc, the
  // second name would keep the old content.
  fs::create_hard_link(ws_ / "doc.tldoc", tmp_ / "hard-link");
  // The new text is shorter than the old on purpose of the check: without truncation the tail of
  // the original would remain after "short".
  ASSERT_TRUE(write_text_file(config_, "doc.tldoc", "short"));
  EXPECT_EQ(read_file(ws_ / "doc.tldoc"), "short");
  EXPECT_EQ(read_file(tmp_ / "hard-link"), "short") << "the file keeps its identity";
  struct stat st{};
  ::stat((ws_ / "doc.tldoc").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  write_file(tmp_ / "outside.txt", "outside");
  fs::create_symlink(tmp_ / "outside.txt", ws_ / "out-link");
  fs::create_symlink(tmp_ / "not-yet.txt", ws_ / "dangling");
  fs::create_symlink("doc.tldoc", ws_ / "in-link");
  fs::create_directories(ws_ / "folder");
  EXPECT_EQ(write_text_file(config_, "out-link", "x").error(), "path escapes workspace");
  // "eA==" is valid base64 for "x", so the refusal can only come from the path.
  EXPECT_EQ(write_file_base64(config_, "out-link", "eA==").error(), "path escapes workspace");
  // The link's target does not exist yet. A write that followed it would create not-yet.txt
  // outside the workspace, which is checked for at the end.
  EXPECT_FALSE(write_text_file(config_, "dangling", "x"));
  EXPECT_EQ(write_text_file(config_, "folder", "x").error(), "target is a folder");
  EXPECT_EQ(write_text_file(config_, "missing/x.txt", "x").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(write_text_file(config_, "../x.txt", "x").error(), "invalid path");
  // A link as such is not refused. This one resolves to doc.tldoc inside the workspace, so the
  // write goes through to that file.
  ASSERT_TRUE(write_text_file(config_, "in-link", "through the link"));
  EXPECT_EQ(read_file(ws_ / "doc.tldoc"), "through the link");
  EXPECT_EQ(read_file(tmp_ / "outside.txt"), "outside");
  EXPECT_FALSE(fs::exists(tmp_ / "not-yet.txt"));
  EXPECT_FALSE(fs::exists(tmp_ / "x.txt"));
}

TEST_F(Files, NamedPipesNeverHangACommand) {
  // A plain blocking open of a pipe waits until the other end is opened too, so a command would
  // never return here. Opened without blocking, the read side sees end of file at once, and the
  // write side fails with error 6 when there is no reader.
  ASSERT_EQ(::mkfifo((ws_ / "pipe").c_str(), 0644), 0);
  EXPECT_EQ(read_text_file(config_, "pipe").value(), "") << "no writer: nothing to read";
  EXPECT_EQ(read_file_base64(config_, "pipe").value(), "");
  EXPECT_EQ(write_text_file(config_, "pipe", "x").error(), "No such device or address (os error 6)");
  EXPECT_EQ(import_paths(config_, "", {(ws_ / "pipe").string()}).error(),
            "the source path is neither a regular file nor a symlink to a regular file");
}

TEST_F(Files, CreateFoldersAndFiles) {
  ASSERT_TRUE(create_dir(config_, "", "  Unit 3  "));
  EXPECT_TRUE(fs::is_directory(ws_ / "Unit 3"));
  // Slashes around the parent path are ignored, and it is still taken relative to the workspace,
  // not to the root of the file system.
  ASSERT_TRUE(create_dir(config_, "/Unit 3/", "Labs"));
  EXPECT_TRUE(fs::is_directory(ws_ / "Unit 3/Labs"));
  EXPECT_EQ(create_dir(config_, "", "Unit 3").error(), "already exists");
  EXPECT_EQ(create_dir(config_, "", "a/b").error(), "invalid name");
  EXPECT_EQ(create_dir(config_, "missing", "x").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(create_dir(config_, "..", "x").error(), "invalid path");

  // The contents argument also decides the name. With nullopt, a name without an extension gets
  // ".txt", while "essay.md" keeps its own; with a string, even an empty one, the name is used as
  // given, so "Notes" stays "Notes".
  ASSERT_TRUE(create_text_file(config_, "Unit 3", "Notes", std::nullopt));
  EXPECT_EQ(read_file(ws_ / "Unit 3/Notes.txt"), "");
  ASSERT_TRUE(create_text_file(config_, "Unit 3", "Notes", std::string()));
  EXPECT_TRUE(fs::is_regular_file(ws_ / "Unit 3/Notes"));
  ASSERT_TRUE(create_text_file(config_, "", "essay.md", std::nullopt));
  EXPECT_TRUE(fs::exists(ws_ / "essay.md"));
  ASSERT_TRUE(create_text_file(config_, "", "draft.tldoc", std::string("{\"kind\":\"tallyleaf/doc\"}")));
  EXPECT_EQ(read_file(ws_ / "draft.tldoc"), "{\"kind\":\"tallyleaf/doc\"}");
  EXPECT_EQ(create_text_file(config_, "", "essay.md", std::string("x")).error(), "already exists");
  EXPECT_EQ(read_file(ws_ / "essay.md"), "");
  fs::create_symlink(tmp_ / "nowhere", ws_ / "dangling");
  // The name is taken by a link to a missing file. Creating through it would put a file at
  // tmp_/nowhere, outside the workspace.
  EXPECT_FALSE(create_text_file(config_, "", "dangling", std::string("x")));
  EXPECT_FALSE(fs::exists(tmp_ / "nowhere"));
}

TEST_F(Files, RenameEntry) {
  write_file(ws_ / "a.txt", "a");
  write_file(ws_ / "b.txt", "b");
  write_file(ws_ / "dir/inner.txt", "i");
  fs::create_symlink("dir", ws_ / "shortcut");
  // A name that is already there is refused even when it is the entry's own, so renaming to the
  // same name is an error rather than a silent success.
  EXPECT_EQ(rename_entry(config_, "a.txt", "a.txt").error(), "a file with that name already exists");
  EXPECT_EQ(rename_entry(config_, "a.txt", "b.txt").error(), "a file with that name already exists");
  EXPECT_EQ(rename_entry(config_, "a.txt", "x/y").error(), "invalid name");
  EXPECT_EQ(rename_entry(config_, "missing", "x").error(), "No such file or directory (os error 2)");
  // An empty path stands for the workspace folder itself, which must not be renamed.
  EXPECT_FALSE(rename_entry(config_, "", "renamed-workspace"));
  EXPECT_EQ(read_file(ws_ / "b.txt"), "b");

  ASSERT_TRUE(rename_entry(config_, "a.txt", "  c.txt "));
  EXPECT_EQ(read_file(ws_ / "c.txt"), "a");
  // The second argument is a bare name, not a path: the entry stays in its own folder, so the
  // result is dir/Inner.TXT.
  ASSERT_TRUE(rename_entry(config_, "dir/inner.txt", "Inner.TXT"));
  EXPECT_TRUE(fs::exists(ws_ / "dir/Inner.TXT"));
  // Renaming a link renames the link, not the folder it points to.
  ASSERT_TRUE(rename_entry(config_, "shortcut", "renamed-shortcut"));
  EXPECT_TRUE(fs::is_symlink(ws_ / "renamed-shortcut"));
  EXPECT_TRUE(fs::is_directory(ws_ / "dir"));
}

TEST_F(Files, ImportNamingAndCopies) {
  write_file(tmp_ / "src/report.pdf", "pdf");
  write_file(tmp_ / "src/archive.tar.gz", "gz");
  write_file(tmp_ / "src/.env", "env");
  write_file(tmp_ / "src/Unit 3/.hidden", "h");
  write_file(tmp_ / "src/Unit 3/sub/notes.md", "n");
  ::chmod((tmp_ / "src/report.pdf").c_str(), 0600);
  write_file(ws_ / "report.pdf", "taken");
  write_file(ws_ / "report (1).pdf", "taken too");
  write_file(ws_ / "archive.tar.gz", "taken");
  write_file(ws_ / ".env", "taken");
  fs::create_directories(ws_ / "Unit 3");
  auto src = [&](const char* name) { return (tmp_ / "src" / name).string(); };

  // Six sources give five names, because "/" has no last component to use as a name and is passed
  // over. The final source ends in a slash but is still "Unit 3"; the copy made just before it
  // took "Unit 3 (1)", so it becomes "Unit 3 (2)".
  auto names = import_paths(config_, "/", {src("report.pdf"), src("archive.tar.gz"), src(".env"), src("Unit 3"),
                                           "/", (tmp_ / "src/Unit 3/").string()});
  ASSERT_TRUE(names) << names.error();
  EXPECT_EQ(*names, (std::vector<std::string>{"report (2).pdf", "archive.tar (1).gz", ".env (1)", "Unit 3 (1)",
                                              "Unit 3 (2)"}));
  EXPECT_EQ(read_file(ws_ / "report (2).pdf"), "pdf");
  struct stat st{};
  ::stat((ws_ / "report (2).pdf").c_str(), &st);
  // The copy takes over the 0600 mode set on the source.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file(ws_ / "Unit 3 (1)/.hidden"), "h");
  EXPECT_EQ(read_file(ws_ / "Unit 3 (1)/sub/notes.md"), "n");
  EXPECT_EQ(read_file(ws_ / "report.pdf"), "taken");

  EXPECT_EQ(import_paths(config_, "report.pdf", {src(".env")}).error(), "destination is not a folder");
  EXPECT_EQ(import_paths(config_, "../", {src(".env")}).error(), "invalid path");
  // A failure stops at once; earlier copies stay.
  auto r = import_paths(config_, "", {src(".env"), (tmp_ / "missing").string(), src("report.pdf")});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(fs::exists(ws_ / ".env (2)"));
  EXPECT_FALSE(fs::exists(ws_ / "report (3).pdf"));
}

// A large drop is copied on a worker: it tells how far it has come, and a
// stop (the window closing) ends it without leaving half a copy.
TEST_F(Files, ImportTellsItsProgressAndStopsWhenAsked) {
  write_file(tmp_ / "big/a.bin", std::string(20 << 20, 'a'));
  write_file(tmp_ / "big/sub/b.txt", "b");
  std::uint64_t told = 0;
  int calls = 0;
  // The callback receives the bytes copied since its last call, not a running total, and returns
  // true to go on. The sum is 20 * 1024 * 1024 for a.bin plus 1 for b.txt, or 20971521.
  auto names = import_paths(config_, "", {(tmp_ / "big").string()}, [&](std::uint64_t n) {
    told += n;
    ++calls;
    return true;
  });
  ASSERT_TRUE(names) << names.error();
  EXPECT_EQ(told, (20u << 20) + 1);
  EXPECT_GE(calls, 3);  // more than once per file for the large one

  // The callback says stop on call number stop_at: with 1 the first call already returns false,
  // with 4 three calls return true before it. "big" exists from the import above, so a leftover
  // would be called "big (1)".
  for (int stop_at : {1, 2, 4}) {
    int seen = 0;
    auto stopped = import_paths(config_, "", {(tmp_ / "big").string()}, [&](std::uint64_t) { return ++seen < stop_at; });
    ASSERT_FALSE(stopped) << stop_at;
    EXPECT_EQ(stopped.error(), kCopyStopped);
    EXPECT_FALSE(fs::exists(ws_ / "big (1)")) << stop_at;
  }
  // A single file stopped part-way leaves nothing either.
  auto one = import_paths(config_, "", {(tmp_ / "big/a.bin").string()}, [](std::uint64_t) { return false; });
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error(), kCopyStopped);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(ws_)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".tallyleaf", "big"})) << "after the stopped copies";

  // An import can note the epoch when it starts and compare it later. stop_all_imports affects the
  // epochs taken before it; one taken afterwards counts as not stopped, so new imports can run.
  const auto epoch = import_epoch();
  EXPECT_FALSE(import_stopped_since(epoch));
  stop_all_imports();
  EXPECT_TRUE(import_stopped_since(epoch));
  EXPECT_FALSE(import_stopped_since(import_epoch()));
}

TEST_F(Files, ImportRefusesEndlessCopies) {
  fs::create_directories(ws_ / "Class");
  // The destination lies inside the source, so the walk would keep meeting the copy it is making.
  auto r = import_paths(config_, "Class", {ws_.string()});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "cannot copy a folder into itself");

  write_file(tmp_ / "loop/file.txt", "x");
  fs::create_symlink(tmp_ / "loop", tmp_ / "loop/again");
  r = import_paths(config_, "", {(tmp_ / "loop").string()});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Too many levels of symbolic links (os error 40)");
}

TEST(NumberedName, UsualStemAndExtensionRule) {
  // The number goes before the last dot, unless that dot is the first character or there is none;
  // then it goes at the end. So ".env" counts as all stem, while ".config.json" splits into
  // ".config" and ".json".
  EXPECT_EQ(numbered_name("report.pdf", 1), "report (1).pdf");
  EXPECT_EQ(numbered_name("archive.tar.gz", 1), "archive.tar (1).gz");
  EXPECT_EQ(numbered_name(".env", 1), ".env (1)");
  EXPECT_EQ(numbered_name("Unit 3", 2), "Unit 3 (2)");
  EXPECT_EQ(numbered_name(".config.json", 3), ".config (3).json");
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A folder inside the workspace that another process keeps exchanging with a
// link to a folder outside, as fast as it can.
class Swapper {
 public:
  // Starts with swap as a real folder and swap-alt as the link. RENAME_EXCHANGE trades the two
  // names in one atomic step, so swap never goes missing in between: each lookup finds either the
  // folder or the link. The thread starts only after both entries exist.
  Swapper(const fs::path& ws, const fs::path& outside) : ws_(ws) {
    fs::create_directories(ws / "swap");
    fs::create_directory_symlink(outside, ws / "swap-alt");
    thread_ = std::thread([this] {
      while (!stop_) {
        ::renameat2(AT_FDCWD, (ws_ / "swap").c_str(), AT_FDCWD, (ws_ / "swap-alt").c_str(), RENAME_EXCHANGE);
        ++swaps_;
      }
    });
  }
  ~Swapper() { stop(); }
  // Can be called more than once: after the first join the thread is no longer joinable, so the
  // destructor's call does nothing further. Once it returns, the exchanging has ended.
  long stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return swaps_;
  }

 private:
  fs::path ws_;
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

TEST_F(Files, ASwappedInLinkNeverLeadsOut) {
  fs::create_directories(tmp_ / "outside");
  write_file(tmp_ / "outside/secret.txt", "secret");
  int writes = 0, reads = 0, refused = 0, read_outside = 0;
  long swaps = 0;
  {
    Swapper swapper(ws_, tmp_ / "outside");
    for (int i = 0; i < 3000; ++i) {
      ++writes;
      if (!write_text_file(config_, "swap/planted.txt", "planted")) ++refused;
      ++reads;
      // secret.txt exists only in the outside folder. While swap is the real folder the read
      // fails, so getting "secret" back means that the link was followed out of the workspace.
      if (auto r = read_text_file(config_, "swap/secret.txt"); r && *r == "secret") ++read_outside;
    }
    swaps = swapper.stop();
  }
  EXPECT_FALSE(fs::exists(tmp_ / "outside/planted.txt")) << "a write landed outside";
  EXPECT_EQ(read_outside, 0);
  std::printf("[ figures  ] %ld swaps, %d writes (%d refused), %d reads: 0 outside\n", swaps, writes, refused, reads);
}

TEST_F(Files, FailedWritesLeaveTheWorkspaceAsItWas) {
  write_file(tmp_ / "src/big.pdf", std::string(64 << 10, 'p'));
  write_file(tmp_ / "src/folder/small.txt", "s");
  write_file(tmp_ / "src/folder/big.bin", std::string(64 << 10, 'b'));
  const std::string big(64 << 10, 'x');
  {
    struct rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call returns an error that the commands can handle.
    auto handler = ::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays as it was, so the saved value can be
    // restored without special rights.
    struct rlimit lim = saved;
    lim.rlim_cur = 4096;  // the disk fills up after 4 KB
    ::setrlimit(RLIMIT_FSIZE, &lim);
    // Keep these checks non-fatal: an ASSERT that failed here would return with the limit still at
    // 4096 bytes and the signal ignored for the tests that follow.
    EXPECT_FALSE(create_text_file(config_, "", "essay.md", big));
    EXPECT_FALSE(import_paths(config_, "", {(tmp_ / "src/big.pdf").string()}));
    // small.txt fits under the limit and big.bin, at 65536 bytes, does not. Cleaning up has to
    // remove the whole new folder, including any file that was copied in full.
    EXPECT_FALSE(import_paths(config_, "", {(tmp_ / "src/folder").string()}));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, handler);
  }
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(ws_)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{".tallyleaf"})) << "no partial file, copy or folder";
  ASSERT_TRUE(create_text_file(config_, "", "essay.md", big)) << "the retry finds the name free";
  EXPECT_EQ(read_file(ws_ / "essay.md"), big);
}

TEST_F(Files, ImportCopiesLinksAsLinks) {
  write_file(tmp_ / "src/Class/notes.md", "n");
  fs::create_directory_symlink(ws_, tmp_ / "src/Class/back-to-workspace");
  fs::create_symlink("notes.md", tmp_ / "src/Class/relative");
  fs::create_symlink(tmp_ / "nowhere", tmp_ / "src/Class/dangling");
  auto names = import_paths(config_, "", {(tmp_ / "src/Class").string()});
  ASSERT_TRUE(names) << names.error();
  EXPECT_EQ(*names, std::vector<std::string>{"Class"});
  // read_symlink returns the stored text without following it, so this shows that absolute,
  // relative and dangling targets are all carried over unchanged.
  EXPECT_EQ(fs::read_symlink(ws_ / "Class/back-to-workspace"), ws_);
  EXPECT_EQ(fs::read_symlink(ws_ / "Class/relative"), "notes.md");
  EXPECT_EQ(fs::read_symlink(ws_ / "Class/dangling"), tmp_ / "nowhere");
  EXPECT_EQ(read_file(ws_ / "Class/notes.md"), "n");
  // One file and three links. Nothing from the workspace was pulled in through back-to-workspace.
  EXPECT_EQ(std::distance(fs::directory_iterator(ws_ / "Class"), fs::directory_iterator()), 4);
}

TEST_F(Files, ListingAnyDepthNeedsFewHandles) {
  // Deeper than the open-file limit allows handles.
  constexpr int kDepth = 600;
  // The chain is built one level at a time relative to the parent's handle. The child is opened
  // before the parent is closed, so this loop holds two handles at most.
  int fd = ::open(ws_.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0777), 0);
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  ::close(fd);
  struct rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  struct rlimit lim = saved;
  // Far below the 600 levels, so a walk that kept one handle open per level would run out. The
  // limit is restored right after the listing, before any assertion can return.
  lim.rlim_cur = 256;
  ::setrlimit(RLIMIT_NOFILE, &lim);
  auto text = list_files_text(config_);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(text) << text.error();
  std::string rel = "d";
  for (int i = 1; i < kDepth; ++i) rel += "/d";
  // rel is 600 times "d" joined by 599 slashes, the path of the deepest folder; finding it shows
  // that the walk reached the bottom.
  EXPECT_NE(text->find("\"rel_path\":\"" + rel + "\",\"is_dir\":true,\"ext\":\"\",\"size\":0"), std::string::npos);
  // The deepest folder ends in an empty children array, "[]}". Each of the 599 folders around it
  // adds "]}", and the last "]" closes the top-level array.
  std::string closing = "[]}";
  for (int i = 1; i < kDepth; ++i) closing += "]}";
  closing += "]";
  EXPECT_TRUE(text->ends_with(closing));
  // One array for the top level and one for the children of each folder make 601 of each bracket;
  // the name "d" adds none.
  EXPECT_EQ(std::count(text->begin(), text->end(), '['), kDepth + 1);
  EXPECT_EQ(std::count(text->begin(), text->end(), ']'), kDepth + 1);
}

}  // namespace
}  // namespace tl
