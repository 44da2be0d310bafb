// A reply line is read without building the document; what it yields must be
// what the whole parsed document says, member by member.
#include "ai/reply_line.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json.h"

namespace tl::ai {
namespace {

// The meaning of a line, read from the whole document (later duplicates win
// there, as the parser keeps the last).
ReplyLine from_document(std::string_view data, std::string& piece) {
  piece.clear();
  Json j = Json::parse(data, nullptr, false);
  if (!j.is_object()) return {};
  ReplyLine r;
  r.is_object = true;
  if (auto choices = j.find("choices"); choices != j.end() && choices->is_array() && !choices->empty()) {
    const Json& first = choices->front();
    if (first.is_object()) {
      if (auto reason = first.find("finish_reason"); reason != first.end() && *reason == "error")
        r.finished_in_error = true;
      if (auto delta = first.find("delta"); delta != first.end() && delta->is_object())
        if (auto content = delta->find("content"); content != delta->end() && content->is_string())
          piece = content->get<std::string>();
    }
  }
  auto error = j.find("error");
  r.has_error = error != j.end() && (error->is_object() || error->is_string());
  return r;
}

TEST(ReplyLine, ReadsWhatTheWholeDocumentSays) {
  const char* lines[] = {
      R"({"choices":[{"index":0,"delta":{"content":"Hel"}}]})",
      R"({"choices":[{"delta":{"content":"caf\u00e9 \ud83d\ude00 \"q\" \\ \n"}}]})",
      R"({"choices":[{"delta":{"role":"assistant"}}]})",
      R"({"choices":[{"delta":{"content":""}}]})",
      R"({"choices":[{"delta":{"content":7}}]})",
      R"({"choices":[{"delta":{"content":null}}]})",
      R"({"choices":[{"delta":{"content":["a"]}}]})",
      R"({"choices":[{"delta":"text"}]})",
      R"({"choices":[]})",
      R"({"choices":{"delta":{"content":"not an array"}}})",
      R"({"choices":[5,{"delta":{"content":"second"}}]})",
      R"({"choices":[{"delta":{"content":"first"}},{"delta":{"content":"second"}}]})",
      R"({"choices":[{"x":{"delta":{"content":"deeper"}},"delta":{"y":{"content":"deeper"}}}]})",
      R"({"other":{"choices":[{"delta":{"content":"nested"}}]}})",
      R"({"choices":[{"delta":{"content":"a","content":"b"}}]})",
      R"({"choices":[{"delta":{"content":"a"},"delta":{}}]})",
      R"({"choices":[{"delta":{"content":"a"}}],"choices":5})",
      R"({"choices":[{"delta":{"content":"a"}}],"choices":[{"delta":{"content":"b"}}]})",
      R"({"choices":[{"delta":{"content":""},"finish_reason":"error"}]})",
      R"({"choices":[{"finish_reason":"error","finish_reason":"stop"}]})",
      R"({"choices":[{"finish_reason":"stop"}]})",
      R"({"choices":[{"finish_reason":["error"]}]})",
      R"({"error":{"message":"overloaded","code":529}})",
      R"({"error":"Provider disconnected"})",
      R"({"error":null})",
      R"({"error":5})",
      R"({"error":[]})",
      R"({"error":{"message":"x"},"error":false})",
      R"({"choices":[{"delta":{"content":"partial"}}],"error":{"message":"late"}})",
      R"({"choices":[[[[[[{"delta":{"content":"deep"}}]]]]]]})",
      R"({"a":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
      R"([{"choices":[{"delta":{"content":"array at the top"}}]}])",
      R"("text")",
      R"(42)",
      R"({"choices":[{"delta":{"content":"cut short"}}])",
      R"({"choices":[{"delta":{"content":"trailing"}}]} x)",
      R"({"choices":[{"delta":{"content":"bad \x escape"}}]})",
      R"({"choices":[{"delta":{"content":"ok"}}]}{})",
      R"({})",
      R"()",
  };
  for (const char* line : lines) {
    std::string expected_piece, piece = "left over";
    ReplyLine expected = from_document(line, expected_piece);
    ReplyLine got = read_reply_line(line, piece);
    EXPECT_EQ(got.is_object, expected.is_object) << line;
    EXPECT_EQ(got.finished_in_error, expected.finished_in_error) << line;
    EXPECT_EQ(got.has_error, expected.has_error) << line;
    EXPECT_EQ(piece, expected_piece) << line;
  }
}

TEST(ReplyLine, AnyDepthIsReadInBoundedSpace) {
  std::string deep = R"({"choices":[{"delta":{"content":"kept"}}],"x":)" + std::string(200000, '[') +
                     std::string(200000, ']') + "}";
  std::string piece;
  ReplyLine r = read_reply_line(deep, piece);
  EXPECT_TRUE(r.is_object);
  EXPECT_EQ(piece, "kept");
}

}  // namespace
}  // namespace tl::ai
