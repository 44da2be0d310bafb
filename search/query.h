#pragma once
// The student's search text as an FTS5 query: every word must match, the
// last one also as a prefix (results while typing), a quoted part as a
// phrase. Each word goes into the query as a quoted string, so no character
// the student types is ever read as FTS5 syntax.
#include <optional>
#include <string>
#include <string_view>

namespace tl::search {

// nullopt when the text holds no word at all.
std::optional<std::string> to_match_expression(std::string_view text);

}  // namespace tl::search
