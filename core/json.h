#pragma once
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
}  // namespace tl
