/*
 * Looks up a command by name, runs its handler on a JSON argument object and turns whatever
 * happens into a result or an error value. The add functions fill the table. call, call_text and
 * call_answer then find the entry, refuse arguments that nest too deeply, wrap them in an Args and
 * run the handler under guarded, so an exception becomes an error. A handler yields either a Json
 * value or JSON text, and the callers convert between the two when the wanted form differs.
 * Commands that answer later are reachable through call_answer alone.
 */
#include "core/command_registry.h"

#include <exception>
#include <limits>

namespace tl {
namespace {

// Static, because Args stores a reference: the fallback object has to outlive every Args that
// points at it.
const Json& empty_object() {
  static const Json empty = Json::object();
  return empty;
}

}  // namespace

// Keeps a reference to the caller's object, not a copy, so that object must outlive the Args.
// Arguments that are not an object, such as null or an array, read as an object with no keys, and
// a required reader then reports its key as missing.
Args::Args(std::string command, const Json& object)
    : command_(std::move(command)), object_(object.is_object() ? object : empty_object()) {}

// The pointer leads into the caller's object. A key that is present with a null value gives a
// non-null pointer to a null Json, which is why the readers test for both.
const Json* Args::find(std::string_view key) const {
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

Error Args::missing(std::string_view key) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: command " + command_ +
         " missing required key " + std::string(key);
}

Error Args::wrong_type(std::string_view key, const Json& value, std::string_view expected) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: invalid type: " +
         describe_json(value) + ", expected " + std::string(expected);
}

Result<std::string> Args::string(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return fail(missing(key));
  if (!v->is_string()) return fail(wrong_type(key, *v, "a string"));
  return v->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_string(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return fail(wrong_type(key, *v, "a string"));
  return std::optional<std::string>{v->get<std::string>()};
}

Result<bool> Args::boolean(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return fail(missing(key));
  if (!v->is_boolean()) return fail(wrong_type(key, *v, "a boolean"));
  return v->get<bool>();
}

Result<std::int64_t> Args::integer(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return fail(missing(key));
  // The JSON parser stores non-negative integers as unsigned, so they are handled first. Reading
  // 9223372036854775808 straight as int64 would wrap to a negative number; here it fails the range
  // check instead.
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return fail("invalid args `" + std::string(key) + "` for command `" + command_ +
                  "`: invalid value: integer `" + v->dump() + "`, expected i64");
    return static_cast<std::int64_t>(u);
  }
  // Negative integers pass this test. Floating-point numbers do not, even whole ones such as 3.0.
  if (!v->is_number_integer()) return fail(wrong_type(key, *v, "i64"));
  return v->get<std::int64_t>();
}


Result<std::uint32_t> Args::u32(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return fail(missing(key));
  if (!v->is_number_integer()) return fail(wrong_type(key, *v, "u32"));
  // Two kinds of error are kept apart: "7" or 7.5 has already failed as a wrong type, while -1
  // (stored signed) and 4294967296 (one above the maximum) fall through to the invalid value
  // message.
  if (v->is_number_unsigned() && v->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
    return static_cast<std::uint32_t>(v->get<std::uint64_t>());
  return fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: invalid value: integer `" +
              v->dump() + "`, expected u32");
}

Result<std::uint16_t> Args::u16(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return fail(missing(key));
  if (!v->is_number_integer()) return fail(wrong_type(key, *v, "u16"));
  // The same split as in u32 with a smaller limit: 65535 is accepted, 65536 and -1 are reported as
  // invalid values.
  if (v->is_number_unsigned() && v->get<std::uint64_t>() <= std::numeric_limits<std::uint16_t>::max())
    return static_cast<std::uint16_t>(v->get<std::uint64_t>());
  return fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: invalid value: integer `" +
              v->dump() + "`, expected u16");
}

Result<Json> Args::object(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return fail(missing(key));
  if (!v->is_object()) return fail(wrong_type(key, *v, "a map"));
  return *v;
}

Result<Json> Args::array(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return fail(missing(key));
  if (!v->is_array()) return fail(wrong_type(key, *v, "a sequence"));
  return *v;
}

// Builds on array, so a missing or null key fails there. One item that is not a string, null
// included, fails the whole read, and the error names the array's key rather than the item's
// position. An empty array gives an empty list.
Result<std::vector<std::string>> Args::string_array(std::string_view key) const {
  auto arr = array(key);
  if (!arr) return fail(arr.error());
  std::vector<std::string> out;
  out.reserve(arr->size());
  for (const auto& item : *arr) {
    if (!item.is_string()) return fail(wrong_type(key, item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<Json> Args::any(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return fail(missing(key));
  return *v;
}

Json Args::optional_any(std::string_view key) const {
  const Json* v = find(key);
  return v ? *v : Json();
}

Result<Json> done(const Result<void>& r) {
  if (!r) return fail(r.error());
  return Json(nullptr);
}

void CommandRegistry::add(std::string name, RunsOn runs_on, Handler handler) {
  // The key is copied first because name is moved into the Command below. The right side of the
  // assignment is evaluated before the subscript, so indexing with name itself would use a
  // moved-from string.
  auto key = name;
  commands_[key] = Command{std::move(name), runs_on, std::move(handler), nullptr, nullptr};
}

void CommandRegistry::add_text(std::string name, RunsOn runs_on, TextHandler handler) {
  auto key = name;
  // Exactly one of the three handler slots is set and the others are null; call and call_text
  // choose their path by testing them. Replacing the whole Command also clears a handler of
  // another kind registered earlier under this name.
  commands_[key] = Command{std::move(name), runs_on, nullptr, std::move(handler), nullptr};
}

void CommandRegistry::add_reply(std::string name, ReplyHandler handler) {
  auto key = name;
  commands_[key] = Command{std::move(name), RunsOn::EventLoop, nullptr, nullptr, std::move(handler)};
}

// The pointer stays valid while other commands are added, since map nodes do not move.
const Command* CommandRegistry::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : commands_) out.push_back(name);
  return out;
}

Error unknown_command(std::string_view name) { return "command " + std::string(name) + " not found"; }

namespace {

// T is named by the caller and the body must return Result<T>. Exceptions stop here, so handlers
// may throw without unwinding into a front end.
template <class T, class F>
Result<T> guarded(std::string_view name, F&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("command " + std::string(name) + " failed");
  }
}

// Invalid UTF-8 in a string is replaced rather than making dump throw. That matters for late
// replies, which are converted after guarded has returned.
std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

Result<Json> CommandRegistry::call(std::string_view name, const Json& args) const {
  const Command* cmd = find(name);
  if (!cmd) return fail(unknown_command(name));
  if (!json_depth_within(args)) return fail(kTooDeep);
  // A reply command has neither handler nor text set, so going on would invoke an empty function.
  if (cmd->reply) return fail("command " + std::string(name) + " answers only through a host");
  return guarded<Json>(name, [&]() -> Result<Json> {
    Args a(cmd->name, args);
    if (cmd->handler) return cmd->handler(a);
    auto text = cmd->text(a);
    if (!text) return fail(text.error());
    // Text that is not valid JSON makes parse throw, and guarded turns that into an error.
    return Json::parse(*text);
  });
}

Result<std::string> CommandRegistry::call_text(std::string_view name, const Json& args) const {
  const Command* cmd = find(name);
  if (!cmd) return fail(unknown_command(name));
  if (!json_depth_within(args)) return fail(kTooDeep);
  if (cmd->reply) return fail("command " + std::string(name) + " answers only through a host");
  return guarded<std::string>(name, [&]() -> Result<std::string> {
    Args a(cmd->name, args);
    // A text handler's output is passed on as it is, without being parsed or checked.
    if (cmd->text) return cmd->text(a);
    auto value = cmd->handler(a);
    if (!value) return fail(value.error());
    return compact(*value);
  });
}

void CommandRegistry::call_answer(std::string_view name, const Json& args, Answer answer) const {
  const Command* cmd = find(name);
  // Unknown names and ordinary commands take the call_text path, which answers before this
  // function returns.
  if (!cmd || !cmd->reply) return answer(call_text(name, args));
  if (!json_depth_within(args)) return answer(fail(kTooDeep));
  auto started = guarded<bool>(name, [&]() -> Result<bool> {
    // The Args is a temporary that ends when the handler returns, and it refers to the caller's
    // args, so a handler that replies later must copy what it needs. The callback holds its own
    // copy of answer for the same reason.
    cmd->reply(Args(cmd->name, args), [answer](Result<Json> result) {
      answer(result ? Result<std::string>(compact(*result)) : Result<std::string>(fail(result.error())));
    });
    // The value carries no meaning; it marks that the handler returned without throwing, not that
    // it has replied.
    return true;
  });
  // Reports a handler that threw instead of replying. A handler must therefore not throw once it
  // has used its Reply, or the command would be answered twice.
  if (!started) answer(fail(started.error()));
}

}  // namespace tl
