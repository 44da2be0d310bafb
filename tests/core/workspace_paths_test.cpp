// Keeping every path the interface sends inside the workspace.
#include "core/workspace_paths.h"

#include <gtest/gtest.h>

#include "core/base64.h"
#include "tests/support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Checks how text from the interface becomes something usable on disk: resolve_in_workspace for
// paths, validate_entry_name for single names, and the base64 pair for contents. The fixture
// builds a workspace whose links stay inside, lead out or point nowhere, next to a file that must
// stay out of reach. ExistingTargets and NewTargets run similar paths under two Target modes,
// where a leading "!" in the expected value marks an error text. Results are compared with root_,
// the canonical form of the folder, while the calls are given ws_.
class Resolve : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(ws_ / "notes/a.txt", "a");
    write_file(tmp_ / "secret.txt", "s");
    fs::create_symlink(tmp_ / "secret.txt", ws_ / "out-link");
    fs::create_symlink(tmp_.path(), ws_ / "out-dir");
    fs::create_symlink("notes/a.txt", ws_ / "in-link");
    fs::create_symlink(tmp_ / "nowhere.txt", ws_ / "dangling");
    // Comes last because canonical fails on a folder that does not exist yet; the writes above
    // make it.
    root_ = fs::canonical(ws_);
  }
  // Has to stay above ws_: members are initialised in the order of declaration, and ws_ is built
  // from tmp_.
  TempDir tmp_;
  fs::path ws_ = tmp_ / "ws";
  fs::path root_;
};

TEST_F(Resolve, ExistingTargets) {
  struct Case {
    std::string rel;
    std::string expect;  // path below root, or "!" + error
  };
  // A ".." part is refused even where the path would end inside, as in "notes/../notes/a.txt", and
  // a backslash separates parts like a slash. The last case gives its length, 14, because a plain
  // literal would end at the zero byte after 11 characters and name a file that exists.
  const std::vector<Case> cases = {
      {"notes/a.txt", "notes/a.txt"},
      {"notes/./a.txt", "notes/a.txt"},
      {"notes\\a.txt", "notes/a.txt"},
      {"notes//a.txt", "notes/a.txt"},
      {"", "."},
      {"in-link", "notes/a.txt"},
      {"notes/../notes/a.txt", "!invalid path"},
      {"..", "!invalid path"},
      {"notes\\..\\..\\secret.txt", "!invalid path"},
      {"out-link", "!path escapes workspace"},
      {"out-dir/secret.txt", "!path escapes workspace"},
      {"/etc/passwd", "!path escapes workspace"},
      {"missing.txt", "!No such file or directory (os error 2)"},
      {"dangling", "!No such file or directory (os error 2)"},
      {std::string("notes/a.txt\0/x", 14), "!invalid path"},
  };
  for (const auto& c : cases) {
    auto r = resolve_in_workspace(ws_, c.rel, Target::MustExist);
    if (c.expect[0] == '!') {
      ASSERT_FALSE(r) << c.rel << " -> " << r.value();
      EXPECT_EQ(r.error(), c.expect.substr(1)) << c.rel;
    } else {
      ASSERT_TRUE(r) << c.rel << ": " << r.error();
      // Paths compare part by part, so root_ / "." would not equal root_; the root needs its own
      // branch.
      EXPECT_EQ(*r, c.expect == "." ? root_ : root_ / c.expect) << c.rel;
    }
  }
  // An absolute path that lies inside is accepted.
  EXPECT_EQ(resolve_in_workspace(ws_, (root_ / "notes/a.txt").string(), Target::MustExist).value(),
            root_ / "notes/a.txt");
}

TEST_F(Resolve, NewTargets) {
  struct Case {
    std::string rel;
    std::string expect;
  };
  // Just the last part may be missing: "new-folder/new.txt" fails on its folder. "in-link" keeps
  // its own name instead of becoming "notes/a.txt", yet "out-link" is still refused for where it
  // leads. The empty path, accepted as the root above, is refused here.
  const std::vector<Case> cases = {
      {"notes/new.txt", "notes/new.txt"},
      {"notes/a.txt", "notes/a.txt"},
      {"in-link", "in-link"},
      {"new-folder/new.txt", "!No such file or directory (os error 2)"},
      {"out-link", "!path escapes workspace"},
      {"out-dir/new.txt", "!path escapes workspace"},
      {"dangling", "!No such file or directory (os error 2)"},
      {"", "!path escapes workspace"},
      {"/", "!no parent"},
      {"a/../b", "!invalid path"},
  };
  for (const auto& c : cases) {
    auto r = resolve_in_workspace(ws_, c.rel, Target::MayBeNew);
    if (c.expect[0] == '!') {
      ASSERT_FALSE(r) << c.rel;
      EXPECT_EQ(r.error(), c.expect.substr(1)) << c.rel;
    } else {
      ASSERT_TRUE(r) << c.rel << ": " << r.error();
      EXPECT_EQ(*r, root_ / c.expect) << c.rel;
    }
  }
  // A link is named as itself when the entry is meant, wherever it points.
  EXPECT_EQ(resolve_in_workspace(ws_, "out-link", Target::Entry).value(), root_ / "out-link");
  // Not following the link does not waive existence: the entry itself must be there.
  EXPECT_EQ(resolve_in_workspace(ws_, "gone", Target::Entry).error(), "No such file or directory (os error 2)");
}

TEST(EntryName, Validation) {
  // White space is trimmed at the ends, the no-break space included, but a tab inside a name
  // stays. " .. " shows that the check applies to the trimmed name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Notes", "Notes"},
      {"  Unit 3  ", "Unit 3"},
      {"\u00a0Ünïcødé.txt\t", "Ünïcødé.txt"},
      {"tab\there", "tab\there"},
      {".hidden", ".hidden"},
      {"", "!"},
      {"   ", "!"},
      {".", "!"},
      {" .. ", "!"},
      {"a/b", "!"},
      {"a\\b", "!"},
      {"c:d", "!"},
      {"a<b", "!"},
      {"a>b", "!"},
      {"a\"b", "!"},
      {"a|b", "!"},
      {"a?b", "!"},
      {"a*b", "!"},
      {std::string("a\0b", 3), "!"},
  };
  for (const auto& [in, out] : cases) {
    auto r = validate_entry_name(in);
    if (out == "!") {
      ASSERT_FALSE(r) << in;
      EXPECT_EQ(r.error(), "invalid name");
    } else {
      ASSERT_TRUE(r) << in;
      EXPECT_EQ(*r, out);
    }
  }
}

TEST(Base64, CanonicalFormOnly) {
  // The three raw bytes 00 ff fe split into the six-bit values 0, 15, 63 and 62, giving "AP/+",
  // which covers the two symbols that differ in the URL-safe alphabet.
  const std::vector<std::pair<std::string, std::string>> round = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const auto& [bytes, text] : round) {
    EXPECT_EQ(base64_encode(bytes), text);
    EXPECT_EQ(base64_decode(text).value(), bytes);
  }
  // "Zh==" has valid symbols and padding, but h is 33, binary 100001, and its low four bits belong
  // to no byte; the accepted "Zg==" has zeros there. "Zm9=" fails likewise on its two spare bits.
  for (const char* bad : {"Zg", "Zg=", "Zh==", "Zm9=", "Zm8", "Z===", "====", "Zg==Zg==", "Zm9v\n", "Zm 9v",
                          "Zm-v", "Zm_v", "Z", "Zm9vY"}) {
    auto r = base64_decode(bad);
    EXPECT_FALSE(r) << bad;
    if (!r) {
      EXPECT_FALSE(r.error().empty());
    }
  }
}

}  // namespace
}  // namespace tl
