// Which dropped URIs name a file on this machine.
#include "app/dropped_uris.h"

#include <gtest/gtest.h>

namespace tl::app {
namespace {

TEST(DroppedUris, OnlyFilesOfThisMachineBecomePaths) {
  struct Case {
    const char* uri;
    const char* path;  // nullptr: skipped
  } const cases[] = {
      {"file:///home/kim/Notes/cells.md", "/home/kim/Notes/cells.md"},
      {"file:///home/kim/a%20b/%C3%BC.txt", "/home/kim/a b/ü.txt"},
      {"file://localhost/home/kim/x.pdf", "/home/kim/x.pdf"},
      {"file://LocalHost/home/kim/x.pdf", "/home/kim/x.pdf"},
      {"file://kims-laptop/home/kim/y.pdf", "/home/kim/y.pdf"},
      {"file://KIMS-LAPTOP/home/kim/y.pdf", "/home/kim/y.pdf"},
      // Another machine's path is not this machine's file of the same name.
      {"file://otherhost/etc/passwd", nullptr},
      {"file://kims-laptop.evil.example/etc/passwd", nullptr},
      {"file://192.168.1.20/etc/shadow", nullptr},
      {"https://example.org/page.html", nullptr},
      {"file:///home/kim/nul%00.txt", nullptr},
  };
  for (const auto& c : cases) {
    auto got = paths_from_uris({c.uri}, "kims-laptop");
    if (c.path) {
      EXPECT_EQ(got.paths, std::vector<std::string>{c.path}) << c.uri;
      EXPECT_TRUE(got.skipped.empty()) << c.uri;
    } else {
      EXPECT_TRUE(got.paths.empty()) << c.uri << " gave " << (got.paths.empty() ? "" : got.paths[0]);
      EXPECT_EQ(got.skipped, std::vector<std::string>{c.uri});
    }
  }
  // Comment lines of the list are neither.
  auto comment = paths_from_uris({"# a comment", "file:///x"}, "kims-laptop");
  EXPECT_EQ(comment.paths, std::vector<std::string>{"/x"});
  EXPECT_TRUE(comment.skipped.empty());
}

}  // namespace
}  // namespace tl::app
