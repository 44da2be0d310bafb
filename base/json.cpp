/*
 * Helpers around JSON that comes from outside: a nesting check that uses no recursion, a short
 * description of a value for type errors, and a parser message without its prefix. They share no
 * state and need no order of calls.
 */
#include "base/json.h"

#include <utility>
#include <vector>

namespace tl {

bool json_depth_within(const Json& value, std::size_t max_depth) {
  // Only containers count, with the root at depth 1: for max_depth 1, [1] passes and [[1]] fails.
  std::vector<std::pair<const Json*, std::size_t>> stack{{&value, 1}};
  while (!stack.empty()) {
    auto [v, depth] = stack.back();
    stack.pop_back();
    if (!v->is_structured()) continue;
    if (depth > max_depth) return false;
    for (const auto& child : *v)
      if (child.is_structured()) stack.emplace_back(&child, depth + 1);
  }
  return true;
}

std::string describe_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::string: {
      std::string s = v.get<std::string>();
      if (s.size() > 64) {
        s.resize(64);
        // Do not cut a UTF-8 sequence in half.
        while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
        if (!s.empty() && (static_cast<unsigned char>(s.back()) & 0x80)) s.pop_back();
        s += "…";
      }
      // Dumping adds the quotes and escapes; the replace handler keeps invalid UTF-8 from throwing
      // here.
      return "string " + Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string json_error_text(const std::exception& e) {
  std::string text = e.what();
  // "[json.exception.type_error.302] type must be" becomes "type must be"; text lacking the prefix
  // or its "] " stays whole.
  if (text.rfind("[json.exception.", 0) == 0) {
    auto close = text.find("] ");
    if (close != std::string::npos) text.erase(0, close + 2);
  }
  return text;
}

}  // namespace tl
