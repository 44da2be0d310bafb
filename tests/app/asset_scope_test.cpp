#include "app/asset_scope.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using tl::app::AssetScope;
using tl::testing::TempDir;
using tl::testing::write_file;

namespace {

// A workspace and, beside it, folders and files the scope must never reach.
struct Layout {
  TempDir tmp;
  fs::path ws = tmp / "ws";
  Layout() {
    write_file(ws / "Biology" / "cell.png", "png");
    write_file(ws / "a b" / "ü%20.txt", "text");
    write_file(tmp / "secret.txt", "secret");
    write_file(tmp / "ws2" / "neighbour.txt", "neighbour");
    fs::create_symlink(tmp / "secret.txt", ws / "link-out.txt");
    fs::create_symlink(ws / "Biology" / "cell.png", ws / "link-in.png");
    fs::create_directory_symlink(tmp / "ws2", ws / "dir-link-out");
    fs::create_directory_symlink(ws, tmp / "ws-link");
  }
};

TEST(AssetScope, ServesOnlyCanonicalPathsInsideAllowedRoots) {
  Layout l;
  AssetScope scope;
  scope.allow(l.ws);
  const fs::path canonical_ws = fs::canonical(l.ws);
  struct Case {
    std::string path;
    bool allowed;
  } cases[] = {
      {(l.ws / "Biology/cell.png").string(), true},
      {(l.ws / "a b/ü%20.txt").string(), true},
      {(l.ws / "Biology/../Biology/cell.png").string(), true},
      {(l.ws / "link-in.png").string(), true},
      {(l.tmp / "ws-link/Biology/cell.png").string(), true},  // reached through a link to the root
      {(l.ws / "../secret.txt").string(), false},
      {(l.ws / "Biology/../../secret.txt").string(), false},
      {(l.ws / "link-out.txt").string(), false},
      {(l.ws / "dir-link-out/neighbour.txt").string(), false},
      {(l.tmp / "ws2/neighbour.txt").string(), false},  // shares the root's name as a prefix
      {"/etc/passwd", false},
      {(l.ws / "missing.png").string(), false},
      {"Biology/cell.png", false},  // relative
  };
  for (const auto& c : cases) {
    auto r = scope.resolve(c.path);
    EXPECT_EQ(r.has_value(), c.allowed) << c.path << (r ? "" : ": " + r.error());
    if (r) {
      EXPECT_TRUE(r->string().starts_with(canonical_ws.string() + "/")) << *r;
    }
  }
}

TEST(AssetScope, NothingIsServedUntilARootIsAllowedAndWideningAddsRoots) {
  Layout l;
  AssetScope scope;
  EXPECT_FALSE(scope.resolve((l.ws / "Biology/cell.png").string()));
  scope.allow(l.tmp / "does-not-exist");
  EXPECT_FALSE(scope.resolve((l.ws / "Biology/cell.png").string()));

  scope.allow(l.ws);
  scope.allow(l.tmp / "ws2");
  EXPECT_TRUE(scope.resolve((l.ws / "Biology/cell.png").string()));
  EXPECT_TRUE(scope.resolve((l.tmp / "ws2/neighbour.txt").string()));
  EXPECT_FALSE(scope.resolve((l.tmp / "secret.txt").string()));
}

TEST(AssetPath, DecodesPercentEscapesAndRefusesWhatIsNotAnAbsolutePath) {
  using tl::app::decode_asset_path;
  EXPECT_EQ(decode_asset_path("/home/a%20b/%C3%BC.png"), "/home/a b/ü.png");
  EXPECT_EQ(decode_asset_path("/%2E%2E/etc/passwd"), "/../etc/passwd");  // decoded; the scope judges it
  EXPECT_EQ(decode_asset_path("/x%zz%4"), "/x%zz%4");
  EXPECT_EQ(decode_asset_path("%2Fetc%2Fpasswd"), "/etc/passwd");
  EXPECT_EQ(decode_asset_path("/etc/passwd%00.png"), std::nullopt);
  EXPECT_EQ(decode_asset_path("relative/x"), std::nullopt);
  EXPECT_EQ(decode_asset_path(""), std::nullopt);
}

TEST(AssetRange, ReadsSingleByteRanges) {
  using tl::app::parse_range;
  using tl::app::RangeKind;
  struct Case {
    const char* header;
    std::uint64_t size;
    RangeKind kind;
    std::uint64_t start, end;
  } cases[] = {
      {"bytes=0-99", 1000, RangeKind::Satisfiable, 0, 99},
      {"bytes=100-", 1000, RangeKind::Satisfiable, 100, 999},
      {"bytes=-500", 1000, RangeKind::Satisfiable, 500, 999},
      {"bytes=-5000", 1000, RangeKind::Satisfiable, 0, 999},
      {"bytes=900-5000", 1000, RangeKind::Satisfiable, 900, 999},
      {" Bytes=1-1 ", 10, RangeKind::Satisfiable, 1, 1},
      {"bytes=1000-", 1000, RangeKind::Unsatisfiable, 0, 0},
      {"bytes=0-", 0, RangeKind::Unsatisfiable, 0, 0},
      {"bytes=-0", 1000, RangeKind::Unsatisfiable, 0, 0},
      {"bytes=5-1", 1000, RangeKind::None, 0, 0},
      {"bytes=0-1,5-6", 1000, RangeKind::None, 0, 0},
      {"items=0-1", 1000, RangeKind::None, 0, 0},
      {"bytes=a-b", 1000, RangeKind::None, 0, 0},
      {"", 1000, RangeKind::None, 0, 0},
  };
  for (const auto& c : cases) {
    auto r = parse_range(c.header, c.size);
    EXPECT_EQ(r.kind, c.kind) << c.header;
    if (c.kind == RangeKind::Satisfiable && r.kind == RangeKind::Satisfiable) {
      EXPECT_EQ(r.range.start, c.start) << c.header;
      EXPECT_EQ(r.range.end, c.end) << c.header;
    }
  }
}

TEST(AssetContentType, FollowsTheExtensionWhateverItsCase) {
  using tl::app::content_type_for;
  EXPECT_EQ(content_type_for("/a/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("x.PDF"), "application/pdf");
  EXPECT_EQ(content_type_for("song.mp3"), "audio/mpeg");
  EXPECT_EQ(content_type_for("clip.webm"), "video/webm");
  EXPECT_EQ(content_type_for("font.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("/dir.d/noext"), "application/octet-stream");
  EXPECT_EQ(content_type_for("archive.unknown"), "application/octet-stream");
}

}  // namespace
