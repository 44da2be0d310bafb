#pragma once
// UTF-8 helpers: validity, Unicode White_Space, case and cuts by scalar value.
#include <cstddef>
#include <string>
#include <string_view>

namespace tl {
bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD, one per maximal invalid run.
std::string lossy_utf8(std::string_view bytes);
// Removes Unicode white space at both ends.
std::string_view trim_unicode_space(std::string_view text);
// Unicode White_Space.
bool is_white_space(char32_t c);
bool contains_white_space(std::string_view text);
// The first `count` Unicode scalar values of the text; a malformed byte
// counts as one.
std::string_view first_scalars(std::string_view text, std::size_t count);
// `text` with every occurrence of `needle` replaced (nothing when needle is empty).
std::string replace_all(std::string text, std::string_view needle, std::string_view with);
// Lower-cases letters (Unicode simple case mapping); the rest is kept.
std::string to_lower_utf8(std::string_view text);
}  // namespace tl
