#pragma once
// Standard Base64 ("A"-"Z", "a"-"z", "0"-"9", "+", "/") with "=" padding.
#include <string>
#include <string_view>

#include "base/result.h"

namespace tl {
std::string base64_encode(std::string_view bytes);
// Accepts only the canonical form: padded to a multiple of four, no stray
// bits in the last symbol, nothing outside the alphabet (no white space).
Result<std::string> base64_decode(std::string_view text);
}  // namespace tl
