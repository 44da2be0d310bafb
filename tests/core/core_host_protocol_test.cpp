// The line protocol of tallyleaf-core, which scripts and outside tests use.
#include <gtest/gtest.h>

#include "tests/support/core_host.h"
#include "tests/support/temp_dir.h"

namespace tl::testing {
namespace {

TEST(CoreHostProtocol, MalformedLinesGetErrorsAndTheHostKeepsGoing) {
  TempDir home;
  CoreHost host({{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", (home / "cfg").string()}});
  host.send_line("not json");
  auto a = host.next_answer();
  ASSERT_TRUE(a);
  EXPECT_TRUE((*a)["id"].is_null());
  EXPECT_TRUE((*a)["err"].is_string());

  host.send_line("[1,2]");
  a = host.next_answer();
  ASSERT_TRUE(a);
  EXPECT_TRUE((*a)["id"].is_null());

  host.send_line(R"({"id":"s1","cmd":7})");
  a = host.next_answer();
  ASSERT_TRUE(a);
  EXPECT_EQ((*a)["id"], "s1");
  EXPECT_TRUE((*a)["err"].is_string());

  host.send_line(R"({"id":3,"cmd":"no_such_command","args":{}})");
  a = host.next_answer();
  ASSERT_TRUE(a);
  EXPECT_EQ((*a)["id"], 3);
  EXPECT_EQ((*a)["err"], "command no_such_command not found");

  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace tl::testing
