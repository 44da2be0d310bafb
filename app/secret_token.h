#pragma once
// Per-run secrets the page holds (the bridge key, the media route's token).
#include <optional>
#include <string>
#include <string_view>

namespace tl::app {

// 32 random bytes as 64 lower-case hex digits; nothing when the system has
// no randomness to give.
std::optional<std::string> random_secret();

// Compares in the same time whatever the position of the first differing
// byte, so a guess learns nothing from how long the refusal took.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace tl::app
