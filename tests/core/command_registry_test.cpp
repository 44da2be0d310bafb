/*
 * Runs small handlers through a command registry and checks that each outcome, good or bad, comes
 * back as a value or an exact error text. Handlers are registered in three kinds: one returns a
 * JSON value, one returns finished JSON text, and one is given a reply object it may keep and call
 * later. The tests reach them through call, call_text and call_answer, which convert between these
 * forms. Args sits between the caller and the handler and does the checks on key, type and range,
 * so it is also tested alone. Each test builds its own registry and shares no state with the
 * others.
 */
#include "core/command_registry.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(CommandRegistry, UnknownNameIsRefusedWithoutCallingAnything) {
  CommandRegistry reg;
  int calls = 0;
  // A second, valid command is registered so that the counter would reveal a lookup falling back
  // to the wrong handler.
  reg.add("known", RunsOn::EventLoop, [&](const Args&) -> Result<Json> {
    ++calls;
    return Json(nullptr);
  });
  auto r = reg.call("unknown", Json::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "command unknown not found");
  EXPECT_EQ(calls, 0);
}

// The handler passes on the error from Args unchanged, so the table pins the exact wording a
// caller sees. A null for a required string gives the same message as a missing key, while a value
// of the wrong type is described by its type.
TEST(CommandRegistry, ArgumentsAreCheckedByKeyAndType) {
  CommandRegistry reg;
  reg.add("read_text_file", RunsOn::EventLoop, [](const Args& a) -> Result<Json> {
    auto rel = a.string("relPath");
    if (!rel) return fail(rel.error());
    return Json(*rel);
  });
  struct Case {
    Json args;
    std::string expect_ok;
    std::string expect_err;
  };
  const std::vector<Case> cases = {
      {{{"relPath", "a.txt"}}, "a.txt", ""},
      {Json::object(), "",
       "invalid args `relPath` for command `read_text_file`: command read_text_file missing required key relPath"},
      {{{"relPath", nullptr}}, "",
       "invalid args `relPath` for command `read_text_file`: command read_text_file missing required key relPath"},
      {{{"relPath", 5}}, "",
       "invalid args `relPath` for command `read_text_file`: invalid type: integer `5`, expected a string"},
      {{{"relPath", Json::array()}}, "",
       "invalid args `relPath` for command `read_text_file`: invalid type: sequence, expected a string"},
      // A call whose arguments are not an object reads as one without keys.
      {Json("x"), "",
       "invalid args `relPath` for command `read_text_file`: command read_text_file missing required key relPath"},
  };
  for (const auto& c : cases) {
    auto r = reg.call("read_text_file", c.args);
    // An empty expect_err marks a row that should succeed.
    if (c.expect_err.empty()) {
      ASSERT_TRUE(r) << c.args.dump();
      EXPECT_EQ(*r, c.expect_ok);
    } else {
      ASSERT_FALSE(r) << c.args.dump();
      EXPECT_EQ(r.error(), c.expect_err);
    }
  }
}

// For an optional string, null and a missing key both give a successful result that holds no
// value, so a handler needn't tell them apart.
TEST(CommandRegistry, NullCountsAsAbsentForOptionalArguments) {
  Json with_null = {{"contents", nullptr}};
  Json without = Json::object();
  Args a("create_text_file", with_null), b("create_text_file", without);
  EXPECT_EQ(a.optional_string("contents").value(), std::nullopt);
  EXPECT_EQ(b.optional_string("contents").value(), std::nullopt);
  EXPECT_TRUE(a.optional_any("icon").is_null());
  // A required "any JSON value" accepts null but not a missing key.
  Json data_null = {{"data", nullptr}};
  EXPECT_TRUE(Args("write_data_json", data_null).any("data"));
  EXPECT_FALSE(Args("write_data_json", without).any("data"));
}

// The upper bound is 2^32 - 1 = 4294967295. Without the check, 4294967296 would wrap to 0, -1 to
// 4294967295 and 1.5 would be cut to 1, each of which is a valid id that could belong to something
// else.
TEST(CommandRegistry, IntegerRangesAreEnforced) {
  Json big = {{"id", 4294967296ull}}, neg = {{"id", -1}}, ok = {{"id", 4294967295ull}}, flt = {{"id", 1.5}};
  EXPECT_FALSE(Args("pty_close", big).u32("id"));
  EXPECT_FALSE(Args("pty_close", neg).u32("id"));
  EXPECT_FALSE(Args("pty_close", flt).u32("id"));
  EXPECT_EQ(Args("pty_close", ok).u32("id").value(), 4294967295u);
}

// The registry catches what a handler throws and uses the exception's message as the error text,
// so one failing command doesn't bring down the caller.
TEST(CommandRegistry, HandlerExceptionsBecomeErrors) {
  CommandRegistry reg;
  reg.add("boom", RunsOn::EventLoop, [](const Args&) -> Result<Json> { throw std::runtime_error("bad"); });
  auto r = reg.call("boom", Json::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "bad");
}

// A value command and a text command must be usable through both call and call_text. Errors from
// the handler and from the lookup have to survive the conversion.
TEST(CommandRegistry, TextAndValueAnswersAgree) {
  CommandRegistry reg;
  reg.add("value", RunsOn::EventLoop, [](const Args&) -> Result<Json> { return Json{{"b", 1}, {"a", "x"}}; });
  reg.add_text("text", RunsOn::EventLoop, [](const Args& a) -> Result<std::string> {
    auto n = a.string("n");
    if (!n) return fail(n.error());
    // Dumping the string as JSON adds the quotes and escapes that a plain concatenation would
    // lack.
    return std::string(R"({"z":[1,2],"n":)") + Json(*n).dump() + "}";
  });
  // The handler lists b before a, but a JSON object keeps its keys sorted, so a comes first in the
  // text.
  EXPECT_EQ(reg.call_text("value", Json::object()).value(), R"({"a":"x","b":1})");
  EXPECT_EQ(reg.call("text", Json{{"n", "q"}}).value(), (Json{{"z", {1, 2}}, {"n", "q"}}));
  // Text is passed on as the handler wrote it: z stays before n, whereas a parse and a new dump
  // would sort them.
  EXPECT_EQ(reg.call_text("text", Json{{"n", "q"}}).value(), R"({"z":[1,2],"n":"q"})");
  EXPECT_FALSE(reg.call_text("text", Json::object()));
  EXPECT_EQ(reg.call_text("nope", Json::object()).error(), "command nope not found");
  // Arguments nested beyond any real use are refused before the handler.
  Json deep = Json::array();
  // Wraps the array 600 times. The "value" handler ignores its arguments and would succeed, so the
  // error below can only come from the registry's own check.
  for (int i = 0; i < 600; ++i) deep = Json::array({deep});
  EXPECT_EQ(reg.call_text("value", Json{{"x", deep}}).error(), "JSON value nested too deeply");
}

TEST(CommandRegistry, EveryKindAnswersThroughCallAnswer) {
  CommandRegistry reg;
  reg.add("value", RunsOn::EventLoop, [](const Args&) -> Result<Json> { return Json{{"v", 1}}; });
  Reply held;  // a command that answers when the user closes its dialog
  // This handler finishes in one of two ways: it answers with an error at once, or it moves the
  // reply out and returns without an answer. The caller's callback then stays pending until held
  // is called.
  reg.add_reply("later", [&held](const Args& a, Reply reply) {
    auto title = a.string("title");
    if (!title) return reply(fail(title.error()));
    held = std::move(reply);
  });
  // Throws before using its reply. The caller must still get an answer, or it would wait forever.
  reg.add_reply("boom", [](const Args&, Reply) { throw std::runtime_error("bad"); });

  std::vector<Result<std::string>> answers;
  // Collects answers in order of arrival. The four calls below are all answered before call_answer
  // returns, so the indexes match the order of the calls.
  auto collect = [&answers](Result<std::string> r) { answers.push_back(std::move(r)); };
  reg.call_answer("value", Json::object(), collect);
  reg.call_answer("nope", Json::object(), collect);
  reg.call_answer("later", Json::object(), collect);
  reg.call_answer("boom", Json::object(), collect);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0].value(), R"({"v":1})");
  EXPECT_EQ(answers[1].error(), "command nope not found");
  EXPECT_EQ(answers[2].error(),
            "invalid args `title` for command `later`: command later missing required key title");
  EXPECT_EQ(answers[3].error(), "bad");

  reg.call_answer("later", Json{{"title", "t"}}, collect);
  EXPECT_EQ(answers.size(), 4u);  // nothing until the reply comes
  ASSERT_TRUE(held);
  // The value given to the reply arrives at the callback as JSON text, so true becomes "true".
  held(Json(true));
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[4].value(), "true");
  // Such a command has no answer to give on the spot.
  EXPECT_FALSE(reg.call("later", Json{{"title", "t"}}));
}

}  // namespace
}  // namespace tl
