/*
 * Converts the configuration record to and from JSON and keeps it in a file. One table pairs each
 * key with a Config member, and overloads chosen by the member's type do the reading, so both
 * directions cover the same keys. Loading goes from path to text to parsed value to record, and
 * any failure along the way ends in the defaults. The two functions that change the record hold
 * the state's lock from reading it until the file is written, so saves happen in the order of the
 * changes.
 */
#include "core/config_store.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/os_error.h"
#include "core/atomic_write.h"
#include "core/file_io.h"
#include "platform/app_dirs.h"

namespace tl {
namespace {

constexpr const char* kConfigFile = "config.json";

Error type_error(std::string_view key, const Json& value, std::string_view expected) {
  return std::string(key) + ": invalid type: " + describe_json(value) + ", expected " + std::string(expected);
}

// How one key's value is read from JSON and written back, by field type.
Result<void> read_field(std::string_view key, const Json& v, std::uint32_t& out) {
  // Non-negative integers arrive as unsigned, both from the parser and from a record written by
  // config_as. So 1 is accepted, -1 and 4294967296 are reported as invalid values, and 1.5 or "1"
  // as a wrong type.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    out = static_cast<std::uint32_t>(v.get<std::uint64_t>());
    return {};
  }
  if (v.is_number_integer()) return fail(std::string(key) + ": invalid value: " + describe_json(v) + ", expected u32");
  return fail(type_error(key, v, "u32"));
}

Result<void> read_field(std::string_view key, const Json& v, bool& out) {
  if (!v.is_boolean()) return fail(type_error(key, v, "a boolean"));
  out = v.get<bool>();
  return {};
}

Result<void> read_field(std::string_view key, const Json& v, std::string& out) {
  if (!v.is_string()) return fail(type_error(key, v, "a string"));
  out = v.get<std::string>();
  return {};
}

Result<void> read_field(std::string_view key, const Json& v, std::optional<std::string>& out) {
  // Null clears the field, matching write_field, which writes an empty optional as null. A patch
  // can therefore unset workspaceDir with null, whereas null for a plain string or a boolean is a
  // type error.
  if (v.is_null()) {
    out.reset();
    return {};
  }
  std::string s;
  if (auto r = read_field(key, v, s); !r) return r;
  out = std::move(s);
  return {};
}

Result<void> read_field(std::string_view key, const Json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return fail(type_error(key, v, "a sequence"));
  // Collected apart from out, so a bad item leaves the field as it was.
  std::vector<std::string> list;
  for (const auto& item : v) {
    if (!item.is_string()) return fail(type_error(key, item, "a string"));
    list.push_back(item.get<std::string>());
  }
  out = std::move(list);
  return {};
}

Result<void> read_field(std::string_view key, const Json& v, std::map<std::string, Json>& out) {
  if (!v.is_object()) return fail(type_error(key, v, "a map"));
  // Icon values are taken over unchecked, whatever their JSON type. Entries are added to out
  // without clearing it, which relies on the map being empty, as it is in a new Config.
  for (const auto& [k, icon] : v.items()) out[k] = icon;
  return {};
}

// J comes first so that callers name the JSON type and T is deduced from the member.
template <class J, class T>
J write_field(const T& value) {
  if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return value ? J(*value) : J(nullptr);
  } else if constexpr (std::is_same_v<T, std::map<std::string, Json>>) {
    J out = J::object();
    // The icons are stored as Json, so J(v) converts them when the target is OrderedJson.
    for (const auto& [k, v] : value) out[k] = J(v);
    return out;
  } else {
    return J(value);
  }
}

// A member of a new type needs a further alternative in this variant, a read_field overload for it
// and a form that write_field can convert.
struct Field {
  const char* key;
  std::variant<std::uint32_t Config::*, bool Config::*, std::string Config::*, std::optional<std::string> Config::*,
               std::vector<std::string> Config::*, std::map<std::string, Json> Config::*>
      member;
};

// The fourteen keys in their stored order; both reading and writing follow it.
const std::array<Field, 14> kFields = {{
    {"schemaVersion", &Config::schemaVersion},
    {"workspaceDir", &Config::workspaceDir},
    {"setupComplete", &Config::setupComplete},
    {"tutorialComplete", &Config::tutorialComplete},
    {"tutorialChaptersSeen", &Config::tutorialChaptersSeen},
    {"folderIcons", &Config::folderIcons},
    {"theme", &Config::theme},
    {"terminalEnabled", &Config::terminalEnabled},
    {"terminalNoticeSeen", &Config::terminalNoticeSeen},
    {"arcadeGame", &Config::arcadeGame},
    {"arcadeSkin", &Config::arcadeSkin},
    {"lastSeenVersion", &Config::lastSeenVersion},
    {"aiChoice", &Config::aiChoice},
    {"aiOrder", &Config::aiOrder},
}};

// OrderedJson keeps the table's order; Json sorts the keys.
template <class J>
J config_as(const Config& c) {
  J j = J::object();
  for (const Field& f : kFields)
    std::visit([&](auto member) { j[f.key] = write_field<J>(c.*member); }, f.member);
  return j;
}

}  // namespace

OrderedJson config_to_ordered_json(const Config& c) { return config_as<OrderedJson>(c); }

Json config_to_json(const Config& c) { return config_as<Json>(c); }

std::string serialize_config(const Config& c) { return pretty(config_to_ordered_json(c)); }

Result<Config> config_from_json(const Json& value) {
  if (!value.is_object()) return fail("invalid type: " + describe_json(value) + ", expected struct Config");
  if (!json_depth_within(value)) return fail(kTooDeep);
  // Starts from the defaults, and keys found in the JSON overwrite them one by one; a key that is
  // absent leaves its default standing.
  Config c;
  for (const auto& [key, v] : value.items()) {
    auto field = std::find_if(kFields.begin(), kFields.end(), [&](const Field& f) { return key == f.key; });
    // Unknown keys are skipped and not remembered, so they disappear from the file at the next
    // save.
    if (field == kFields.end()) continue;
    // The visit passes the member with its real type, which selects the read_field overload. The
    // first failure rejects the whole record.
    auto ok = std::visit([&](auto member) { return read_field(key, v, c.*member); }, field->member);
    if (!ok) return fail(ok.error());
  }
  return c;
}

Result<Config> parse_config(std::string_view text) {
  // The reader keeps the last of two equal keys; the record must not be
  // ambiguous, so the first repeat fails the whole parse.
  std::vector<std::set<std::string>> seen;
  std::string duplicate;
  // Keeps a stack with one set of keys per open object, so only repeats within the same object
  // count. In {"a":{"x":1},"x":2} the two x keys land in different sets and pass; {"x":1,"x":2} is
  // recorded as a duplicate.
  Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: seen.emplace_back(); break;
      case Json::parse_event_t::object_end:
        if (!seen.empty()) seen.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!seen.empty() && !seen.back().insert(parsed.get<std::string>()).second && duplicate.empty())
          duplicate = parsed.get<std::string>();
        break;
      default: break;
    }
    // Returning true keeps the value. False would drop it from the result but not end the parse,
    // so the duplicate is noted here and reported afterwards.
    return true;
  };
  Json value;
  try {
    value = Json::parse(text.begin(), text.end(), watch);
  } catch (const std::exception& e) {
    return fail(json_error_text(e));
  }
  // Tested after the parse, so a syntax error takes precedence over a repeated key.
  if (!duplicate.empty()) return fail("duplicate field `" + duplicate + "`");
  return config_from_json(value);
}

Result<std::filesystem::path> config_path() {
  auto dir = platform::app_config_dir();
  if (!dir) return fail(dir.error());
  std::error_code ec;
  // An existing folder is not an error.
  std::filesystem::create_directories(*dir, ec);
  if (ec) return fail(os_error(ec));
  return *dir / kConfigFile;
}

Config load_config() {
  auto path = config_path();
  if (!path) return {};
  auto text = read_whole_file(*path);
  if (!text) return {};
  auto parsed = parse_config(*text);
  // The fallback is all or nothing: a single value of the wrong type gives the complete set of
  // defaults, not the remaining stored values.
  return parsed ? std::move(*parsed) : Config{};
}

Result<void> save_config(const Config& config) {
  auto path = config_path();
  if (!path) return fail(path.error());
  return write_file_atomic(*path, serialize_config(config));
}

Result<Config> patch_config(ConfigState& state, const Json& patch) {
  // Held to the end of the function, file write included. The code below must use locked(), since
  // get() would lock the same mutex again.
  std::lock_guard lock(state.mutex());
  Json merged = config_to_json(state.locked());
  if (patch.is_object())
    for (const auto& [key, value] : patch.items()) merged[key] = value;
  // The merged value is checked as a separate record, so a patch with a wrong type fails before
  // the state is touched.
  auto next = config_from_json(merged);
  if (!next) return fail(next.error());
  // Memory is updated before the file. If saving fails, the caller gets the error while the new
  // record stays in effect.
  state.locked() = *next;
  if (auto saved = save_config(*next); !saved) return fail(saved.error());
  return next;
}

Result<Config> set_folder_icon(ConfigState& state, const std::string& rel_path, const Json& icon) {
  // Checked before locking, so a refused icon leaves both record and file alone.
  if (!json_depth_within(icon)) return fail(kTooDeep);
  std::lock_guard lock(state.mutex());
  Config& c = state.locked();
  // Erasing a path that has no icon does nothing and still counts as success.
  if (icon.is_null()) c.folderIcons.erase(rel_path);
  else c.folderIcons[rel_path] = icon;
  // Taken under the lock, so the saved text and the returned record are the same state.
  Config copy = c;
  if (auto saved = save_config(copy); !saved) return fail(saved.error());
  return copy;
}

}  // namespace tl
