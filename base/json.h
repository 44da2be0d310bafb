#pragma once
#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace tl {
// Object members kept in ascending byte order of their keys (data documents).
using Json = nlohmann::json;
// Object members kept in insertion order (the configuration's fixed key order).
using OrderedJson = nlohmann::ordered_json;

// Pretty form written to disk: two spaces per level, no trailing newline.
template <class J>
std::string pretty(const J& value) {
  return value.dump(2, ' ', false, J::error_handler_t::replace);
}

// Copying, comparing and writing a value recurse once per level, so a value
// nested deeper than this is refused wherever outside JSON enters the core.
inline constexpr std::size_t kMaxJsonDepth = 512;
inline constexpr const char* kTooDeep = "JSON value nested too deeply";

// Walks without recursion, so it is safe on any input.
bool json_depth_within(const Json& value, std::size_t max_depth = kMaxJsonDepth);

// "boolean `true`", "string \"abc\"", "map": how a value is named in
// type errors.
std::string describe_json(const Json& value);

// The reader's message without the library's "[json.exception...] " prefix.
std::string json_error_text(const std::exception& e);
}  // namespace tl
