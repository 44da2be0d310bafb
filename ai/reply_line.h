#pragma once
// One `data:` line of a streamed chat reply, read without building the
// document: a fast model sends hundreds of these a second, and all a line
// can mean is a piece of text, the end of the reply in error, or an error.
#include <string>
#include <string_view>

namespace tl::ai {

struct ReplyLine {
  bool is_object = false;          // anything else is no reply line and is passed over
  bool finished_in_error = false;  // choices[0].finish_reason is "error"
  bool has_error = false;          // a top-level "error" that is an object or a text
};

// `piece` gets the text of choices[0].delta.content, or is emptied when the
// line has none; its storage is reused from line to line. Where a member
// appears twice, the later one counts, as when the line is parsed whole.
ReplyLine read_reply_line(std::string_view json, std::string& piece);

}  // namespace tl::ai
