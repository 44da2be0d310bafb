#pragma once
// Small text helpers shared by the file commands and the bootstrap.
#include <string>
#include <string_view>

namespace tl {
bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD, one per maximal invalid run.
std::string lossy_utf8(std::string_view bytes);
// Removes Unicode white space at both ends.
std::string_view trim_unicode_space(std::string_view text);
// Lower-cases letters (Unicode simple case mapping); the rest is kept.
std::string to_lower_utf8(std::string_view text);
}  // namespace tl
