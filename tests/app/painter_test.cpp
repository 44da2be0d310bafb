/*
 * These tests check how the app tells from the file names in a device directory whether there is a
 * render node, and that the switch to CPU painting leaves a value the user has already set in the
 * environment.
 */
#include "app/painter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using tl::testing::TempDir;
using tl::testing::write_file;

TEST(Painter, RenderNodeOnlyCountsRenderDevices) {
  struct Case {
    std::vector<std::string> entries;
    bool expected;
  };
  const Case cases[] = {
      {{}, false},
      {{"card0", "by-path"}, false},  // a display device without a render node
      {{"card0", "renderD128"}, true},
      {{"renderD129"}, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& name : c.entries) write_file(dir.path() / name, "");
    EXPECT_EQ(tl::app::has_render_node(dir.path()), c.expected) << ::testing::PrintToString(c.entries);
  }
  TempDir dir;
  // A directory that is not there counts as having no render node, not as an error.
  EXPECT_FALSE(tl::app::has_render_node(dir.path() / "missing"));
}

TEST(Painter, KeepsThePainterTheUserChose) {
  setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0", 1);
  tl::app::prefer_cpu_painting_without_gpu();
  EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "0");
  // The environment belongs to the whole process, so the variable must not leak into later tests.
  unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
}
