#pragma once
// UTF-8 helpers for keys, stream lines and context cuts.
#include <cstddef>
#include <string>
#include <string_view>

namespace tl::ai {

// Unicode White_Space.
bool is_white_space(char32_t c);
// Removes White_Space code points at both ends.
std::string_view trim_white_space(std::string_view text);
bool contains_white_space(std::string_view text);
bool is_valid_utf8(std::string_view text);
// The first `count` Unicode scalar values of valid UTF-8 text.
std::string_view first_scalars(std::string_view text, std::size_t count);
// `text` with every occurrence of `needle` replaced (nothing when needle is empty).
std::string replace_all(std::string text, std::string_view needle, std::string_view with);

}  // namespace tl::ai
