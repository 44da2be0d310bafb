// The line protocol of tallyleaf-core, which scripts and outside tests use.
#include <gtest/gtest.h>

#include "tests/support/core_host.h"
#include "tests/support/temp_dir.h"

namespace tl::testing {
namespace {

// Each bad line must get exactly one answer, or a script that pairs requests with answers would
// get out of step. The id is null as long as none can be read from the line.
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
  // The command is invalid, but the id could be read and is returned, so the sender can tell which
  // request failed. An id may be a string.
  EXPECT_EQ((*a)["id"], "s1");
  EXPECT_TRUE((*a)["err"].is_string());

  host.send_line(R"({"id":3,"cmd":"no_such_command","args":{}})");
  a = host.next_answer();
  ASSERT_TRUE(a);
  EXPECT_EQ((*a)["id"], 3);
  EXPECT_EQ((*a)["err"], "command no_such_command not found");

  EXPECT_EQ(host.finish(), 0);
}

// All requests are sent before any answer is read, so the answers must come back in the order of
// the input. Ids are echoed in the form they had: a string, an integer or 5.5.
TEST(CoreHostProtocol, AnswersInInputOrderWithTheIdFirst) {
  TempDir home;
  CoreHost host({{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", (home / "cfg").string()}});
  // Sent together, before reading anything.
  host.send_line(R"({"id": "first", "cmd": "is_dev"})");
  host.send_line("");
  host.send_line(R"({"id": 2, "cmd": "dev_reset", "args": null})");
  host.send_line(R"({"id": 3, "cmd": "read_data_json", "args": {"name": 5}})");
  // Nested 2000 levels deep but valid JSON. The error still carries id 4, so the depth is refused
  // without losing the rest of the request.
  host.send_line(R"({"id": 4, "cmd": "is_dev", "args": )" + std::string(2000, '[') + std::string(2000, ']') + "}");
  host.send_line(R"({"id": 5.5, "cmd": "get_config"})");
  // The host is ended before the transcript is read, so the output is complete.
  EXPECT_EQ(host.finish(), 0);
  std::vector<std::string> lines;
  std::string t = host.transcript();
  // Cuts the transcript at each newline. Text after the last newline would be left out, so an
  // answer without its line end would show up as a wrong count.
  for (std::size_t start = 0, nl; (nl = t.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(t.substr(start, nl - start));
  // Six lines went in, counting the blank one, which is answered with an error and a null id.
  ASSERT_EQ(lines.size(), 6u) << t;
  EXPECT_EQ(lines[0], R"({"id":"first","ok":false})");
  EXPECT_EQ(lines[1].rfind(R"({"id":null,"err":)", 0), 0u) << "a blank line is not a request";
  EXPECT_EQ(lines[2], R"({"id":2,"err":"dev builds only"})");
  EXPECT_EQ(lines[3].rfind(R"({"id":3,"err":"invalid args `name`)", 0), 0u);
  EXPECT_EQ(lines[4], R"({"id":4,"err":"JSON value nested too deeply"})");
  EXPECT_EQ(lines[5].rfind(R"({"id":5.5,"ok":{)", 0), 0u);
}

}  // namespace
}  // namespace tl::testing
