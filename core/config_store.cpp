#include "core/config_store.h"

#include <limits>
#include <set>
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

Result<std::string> read_string(std::string_view key, const Json& v) {
  if (!v.is_string()) return fail(type_error(key, v, "a string"));
  return v.get<std::string>();
}

Result<std::optional<std::string>> read_optional_string(std::string_view key, const Json& v) {
  if (v.is_null()) return std::optional<std::string>{};
  auto s = read_string(key, v);
  if (!s) return fail(s.error());
  return std::optional<std::string>{std::move(*s)};
}

Result<bool> read_bool(std::string_view key, const Json& v) {
  if (!v.is_boolean()) return fail(type_error(key, v, "a boolean"));
  return v.get<bool>();
}

Result<std::vector<std::string>> read_string_list(std::string_view key, const Json& v) {
  if (!v.is_array()) return fail(type_error(key, v, "a sequence"));
  std::vector<std::string> out;
  for (const auto& item : v) {
    if (!item.is_string()) return fail(type_error(key, item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

namespace {

// The fourteen keys in their stored order (kept by OrderedJson; Json sorts).
template <class J>
J config_as(const Config& c) {
  J icons = J::object();
  for (const auto& [k, v] : c.folderIcons) icons[k] = J(v);
  auto nullable = [](const std::optional<std::string>& s) { return s ? J(*s) : J(nullptr); };
  J j = J::object();
  j["schemaVersion"] = c.schemaVersion;
  j["workspaceDir"] = nullable(c.workspaceDir);
  j["setupComplete"] = c.setupComplete;
  j["tutorialComplete"] = c.tutorialComplete;
  j["tutorialChaptersSeen"] = c.tutorialChaptersSeen;
  j["folderIcons"] = std::move(icons);
  j["theme"] = c.theme;
  j["terminalEnabled"] = c.terminalEnabled;
  j["terminalNoticeSeen"] = c.terminalNoticeSeen;
  j["arcadeGame"] = c.arcadeGame;
  j["arcadeSkin"] = c.arcadeSkin;
  j["lastSeenVersion"] = nullable(c.lastSeenVersion);
  j["aiChoice"] = nullable(c.aiChoice);
  j["aiOrder"] = c.aiOrder;
  return j;
}

}  // namespace

OrderedJson config_to_ordered_json(const Config& c) { return config_as<OrderedJson>(c); }

Json config_to_json(const Config& c) { return config_as<Json>(c); }

std::string serialize_config(const Config& c) { return pretty(config_to_ordered_json(c)); }

Result<Config> config_from_json(const Json& value) {
  if (!value.is_object()) return fail("invalid type: " + describe_json(value) + ", expected struct Config");
  if (!json_depth_within(value)) return fail(kTooDeep);
  Config c;
  for (const auto& [key, v] : value.items()) {
    Result<void> ok;
    auto take = [&](auto&& parsed, auto& field) {
      if (!parsed) ok = fail(parsed.error());
      else field = std::move(*parsed);
    };
    if (key == "schemaVersion") {
      if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
        c.schemaVersion = static_cast<std::uint32_t>(v.get<std::uint64_t>());
      else if (v.is_number_integer())
        ok = fail(key + ": invalid value: " + describe_json(v) + ", expected u32");
      else
        ok = fail(type_error(key, v, "u32"));
    } else if (key == "workspaceDir") {
      take(read_optional_string(key, v), c.workspaceDir);
    } else if (key == "setupComplete") {
      take(read_bool(key, v), c.setupComplete);
    } else if (key == "tutorialComplete") {
      take(read_bool(key, v), c.tutorialComplete);
    } else if (key == "tutorialChaptersSeen") {
      take(read_string_list(key, v), c.tutorialChaptersSeen);
    } else if (key == "folderIcons") {
      if (!v.is_object()) ok = fail(type_error(key, v, "a map"));
      else
        for (const auto& [k, icon] : v.items()) c.folderIcons[k] = icon;
    } else if (key == "theme") {
      take(read_string(key, v), c.theme);
    } else if (key == "terminalEnabled") {
      take(read_bool(key, v), c.terminalEnabled);
    } else if (key == "terminalNoticeSeen") {
      take(read_bool(key, v), c.terminalNoticeSeen);
    } else if (key == "arcadeGame") {
      take(read_string(key, v), c.arcadeGame);
    } else if (key == "arcadeSkin") {
      take(read_string(key, v), c.arcadeSkin);
    } else if (key == "lastSeenVersion") {
      take(read_optional_string(key, v), c.lastSeenVersion);
    } else if (key == "aiChoice") {
      take(read_optional_string(key, v), c.aiChoice);
    } else if (key == "aiOrder") {
      take(read_string_list(key, v), c.aiOrder);
    }
    if (!ok) return fail(ok.error());
  }
  return c;
}

Result<Config> parse_config(std::string_view text) {
  // The reader keeps the last of two equal keys; the record must not be
  // ambiguous, so the first repeat fails the whole parse.
  std::vector<std::set<std::string>> seen;
  std::string duplicate;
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
    return true;
  };
  Json value;
  try {
    value = Json::parse(text.begin(), text.end(), watch);
  } catch (const std::exception& e) {
    return fail(json_error_text(e));
  }
  if (!duplicate.empty()) return fail("duplicate field `" + duplicate + "`");
  return config_from_json(value);
}

Result<std::filesystem::path> config_path() {
  auto dir = platform::app_config_dir();
  if (!dir) return fail(dir.error());
  std::error_code ec;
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
  return parsed ? std::move(*parsed) : Config{};
}

Result<void> save_config(const Config& config) {
  auto path = config_path();
  if (!path) return fail(path.error());
  return write_file_atomic(*path, serialize_config(config));
}

Result<Config> patch_config(ConfigState& state, const Json& patch) {
  std::lock_guard lock(state.mutex());
  Json merged = config_to_json(state.locked());
  if (patch.is_object())
    for (const auto& [key, value] : patch.items()) merged[key] = value;
  auto next = config_from_json(merged);
  if (!next) return fail(next.error());
  state.locked() = *next;
  if (auto saved = save_config(*next); !saved) return fail(saved.error());
  return next;
}

Result<Config> set_folder_icon(ConfigState& state, const std::string& rel_path, const Json& icon) {
  if (!json_depth_within(icon)) return fail(kTooDeep);
  std::lock_guard lock(state.mutex());
  Config& c = state.locked();
  if (icon.is_null()) c.folderIcons.erase(rel_path);
  else c.folderIcons[rel_path] = icon;
  Config copy = c;
  if (auto saved = save_config(copy); !saved) return fail(saved.error());
  return copy;
}

}  // namespace tl
