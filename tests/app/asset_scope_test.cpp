#include "app/asset_scope.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "app/open_rules.h"
#include "app/origin.h"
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

// After a switch of workspace the one before is no longer served.
TEST(AssetScope, OnlyServesTheCurrentWorkspaceAfterASwitch) {
  Layout l;
  AssetScope scope;
  scope.only(l.ws);
  EXPECT_TRUE(scope.open((l.ws / "Biology/cell.png").string()));
  scope.only(l.tmp / "ws2");
  EXPECT_TRUE(scope.open((l.tmp / "ws2/neighbour.txt").string()));
  auto old = scope.open((l.ws / "Biology/cell.png").string());
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error(), "forbidden");
  // A folder that is gone leaves nothing served, not the one before.
  scope.only(l.tmp / "does-not-exist");
  EXPECT_FALSE(scope.open((l.tmp / "ws2/neighbour.txt").string()));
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

namespace {

using tl::app::AssetReply;
using tl::app::prepare_asset_reply;

std::string header(const AssetReply& r, const std::string& name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return "";
}

struct Served {
  AssetReply reply;
  ~Served() {
    if (reply.fd >= 0) ::close(reply.fd);
  }
};

TEST(AssetReply, AnswersRangesAndRefusalsWithTheNoScriptPolicy) {
  Layout l;
  write_file(l.ws / "clip.mp4", std::string(100, 'v'));
  AssetScope scope;
  scope.allow(l.ws);
  const std::string clip = (l.ws / "clip.mp4").string();

  Served whole{prepare_asset_reply(scope, clip, "GET", nullptr, "tallyleaf://localhost")};
  EXPECT_EQ(whole.reply.status, 200u);
  EXPECT_GE(whole.reply.fd, 0);
  EXPECT_EQ(whole.reply.length, 100u);
  EXPECT_EQ(header(whole.reply, "Content-Type"), "video/mp4");
  EXPECT_EQ(header(whole.reply, "Accept-Ranges"), "bytes");
  // The page reads files by fetch: only its own origin may see the bytes.
  EXPECT_EQ(header(whole.reply, "Access-Control-Allow-Origin"), "tallyleaf://localhost");
  EXPECT_EQ(header(whole.reply, "Access-Control-Expose-Headers"), "Content-Range");

  Served part{prepare_asset_reply(scope, clip, "GET", "bytes=10-19", "")};
  EXPECT_EQ(part.reply.status, 206u);
  EXPECT_EQ(part.reply.offset, 10u);
  EXPECT_EQ(part.reply.length, 10u);
  EXPECT_EQ(header(part.reply, "Content-Range"), "bytes 10-19/100");

  Served past{prepare_asset_reply(scope, clip, "GET", "bytes=100-", "")};
  EXPECT_EQ(past.reply.status, 416u);
  EXPECT_EQ(past.reply.fd, -1);
  EXPECT_EQ(header(past.reply, "Content-Range"), "bytes */100");

  struct Case {
    std::string path;
    std::string method;
    unsigned status;
  } refusals[] = {
      {"/etc/passwd", "GET", 403},
      {(l.ws / "link-out.txt").string(), "GET", 403},
      {(l.ws / "Biology").string(), "GET", 404},  // a folder
      {clip + "%00", "GET", 400},
      {clip, "PUT", 405},
  };
  for (const auto& c : refusals) {
    Served r{prepare_asset_reply(scope, c.path, c.method, nullptr, "tallyleaf://localhost")};
    EXPECT_EQ(r.reply.status, c.status) << c.path;
    EXPECT_EQ(r.reply.fd, -1) << c.path;
    // A refusal is not shared with the page either: its fetch fails outright.
    EXPECT_EQ(header(r.reply, "Access-Control-Allow-Origin"), "") << c.path;
    EXPECT_EQ(header(r.reply, "Content-Security-Policy"), tl::app::kAssetPolicy) << c.path;
  }
  // Every answer, refusals included, forbids script and any load from
  // elsewhere.
  for (const AssetReply* r : {&whole.reply, &part.reply, &past.reply})
    EXPECT_EQ(header(*r, "Content-Security-Policy"), tl::app::kAssetPolicy);
  const std::string policy(tl::app::kAssetPolicy);
  EXPECT_EQ(policy.rfind("default-src 'none'; ", 0), 0u);
  EXPECT_NE(policy.find("script-src 'none'"), std::string::npos);
  EXPECT_EQ(policy.find("http"), std::string::npos) << "nothing from the network";
}

TEST(AssetReply, ANamedPipeIsRefusedAtOnce) {
  Layout l;
  ASSERT_EQ(::mkfifo((l.ws / "pipe.mp3").c_str(), 0644), 0);
  AssetScope scope;
  scope.allow(l.ws);
  const std::string pipe = (l.ws / "pipe.mp3").string();
  auto answer = std::async(std::launch::async, [&] { return prepare_asset_reply(scope, pipe, "GET", nullptr, ""); });
  if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Free the hung call so the test can end, then fail.
    int writer = ::open(pipe.c_str(), O_WRONLY);
    ::close(writer);
    answer.wait();
    FAIL() << "opening a named pipe hung";
  }
  Served r{answer.get()};
  EXPECT_EQ(r.reply.status, 404u);
  EXPECT_EQ(r.reply.reason, "not a file");
  EXPECT_EQ(r.reply.fd, -1);
}

TEST(AssetScope, ASwappedInLinkNeverLeadsOut) {
  Layout l;
  write_file(l.ws / "swap/secret.txt", "inside");
  write_file(l.tmp / "outside/secret.txt", "outside");
  fs::create_directory_symlink(l.tmp / "outside", l.ws / "swap-alt");
  AssetScope scope;
  scope.allow(l.ws);
  std::atomic<bool> stop{false};
  long swaps = 0;
  std::thread swapper([&] {
    while (!stop) {
      ::renameat2(AT_FDCWD, (l.ws / "swap").c_str(), AT_FDCWD, (l.ws / "swap-alt").c_str(), RENAME_EXCHANGE);
      ++swaps;
    }
  });
  int opened = 0, outside = 0;
  const std::string path = (l.ws / "swap/secret.txt").string();
  for (int i = 0; i < 5000; ++i) {
    auto fd = scope.open(path);
    if (!fd) continue;
    ++opened;
    char buf[16] = {};
    if (::pread(fd->get(), buf, sizeof buf - 1, 0) > 0 && std::string(buf) == "outside") ++outside;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(outside, 0);
  std::printf("[ figures  ] %ld swaps, 5000 requests, %d served, %d from outside\n", swaps, opened, outside);
}

}  // namespace

namespace {

TEST(OpenPath, OnlyInsideTheWorkspaceAndNeverRun) {
  using tl::app::OpenHow;
  Layout l;
  write_file(l.ws / "notes.pdf", "pdf");
  write_file(l.ws / "run.sh", "#!/bin/sh\n");
  ::chmod((l.ws / "run.sh").c_str(), 0755);
  write_file(l.ws / "Evil.DESKTOP", "[Desktop Entry]\nExec=sh\n");
  write_file(l.ws / "launcher.txt", "[Desktop Entry]\n");
  fs::create_symlink(l.ws / "launcher.txt", l.ws / "via.desktop");
  write_file(l.tmp / "elsewhere.desktop", "[Desktop Entry]\n");
  struct Case {
    std::string path;
    std::optional<OpenHow> how;  // none: refused
  } cases[] = {
      {(l.ws / "notes.pdf").string(), OpenHow::Launch},
      {(l.ws / "Biology").string(), OpenHow::Launch},
      {(l.ws / "link-in.png").string(), OpenHow::Launch},
      {(l.ws / "run.sh").string(), OpenHow::Reveal},
      {(l.ws / "Evil.DESKTOP").string(), OpenHow::Reveal},
      {(l.ws / "via.desktop").string(), OpenHow::Reveal},
      {(l.tmp / "elsewhere.desktop").string(), std::nullopt},
      {(l.ws / "link-out.txt").string(), std::nullopt},
      {(l.ws / "../secret.txt").string(), std::nullopt},
      {"/bin/sh", std::nullopt},
      {"notes.pdf", std::nullopt},
      {(l.ws / "missing.pdf").string(), std::nullopt},
  };
  for (const auto& c : cases) {
    auto d = tl::app::decide_open_path(l.ws, c.path);
    ASSERT_EQ(d.has_value(), c.how.has_value()) << c.path << (d ? "" : ": " + d.error());
    if (d) {
      EXPECT_EQ(d->how, *c.how) << c.path;
    }
  }
  EXPECT_EQ(tl::app::decide_open_path(l.ws, "/bin/sh").error(), "only files inside the workspace folder can be opened");
}

}  // namespace
