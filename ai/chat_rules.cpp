/*
 * Decides what a chat request contains and how a refusal is read, working from its arguments alone
 * without network access or shared state. Before sending, conversation filters the turns,
 * system_text builds the system message and choose_model picks a name. After a refusal,
 * parse_retry_after reads the header and body_retry_hint the body, and wait_seconds turns the
 * result, or its absence, into a wait. refusal_status and error_detail supply what status_message
 * puts into words. Malformed JSON gives an empty or absent result rather than an exception.
 */
#include "ai/chat_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

#include "ai/assistant_prompt.h"
#include "base/text.h"

namespace tl::ai {

// "30" and "+30" give 30. An empty value, a lone "+", an HTTP date, surrounding spaces or a number
// past 64 bits give nothing, so the caller goes on to the body's hint.
std::optional<std::uint64_t> parse_retry_after(std::string_view value) {
  if (value.empty()) return std::nullopt;
  for (char c : value) {
    auto u = static_cast<unsigned char>(c);
    if (!(u == '\t' || (u >= 0x20 && u < 0x7F))) return std::nullopt;
  }
  if (value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  if (!std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t out = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return out;
}

// Takes the first text found in a fixed order: a top-level "message", then "error.message", then
// "detail". An array is read through its first element.
std::string error_detail(std::string_view body) {
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded()) return {};
  if (j.is_array()) {
    if (j.empty()) return {};
    j = Json(j.front());
  }
  if (!j.is_object()) return {};
  if (auto m = j.find("message"); m != j.end() && m->is_string()) return m->get<std::string>();
  if (auto e = j.find("error"); e != j.end() && e->is_object()) {
    if (auto m = e->find("message"); m != e->end() && m->is_string()) return m->get<std::string>();
  }
  if (auto d = j.find("detail"); d != j.end() && d->is_string()) return d->get<std::string>();
  return {};
}

namespace {

// An error body's object: an array stands for its first element.
Json body_object(std::string_view body) {
  // Returns null for everything unusable, which the helpers below accept, so callers can chain
  // them without checks in between.
  Json j = Json::parse(body, nullptr, false);
  if (j.is_array()) {
    if (j.empty()) return Json();
    j = Json(j.front());
  }
  return j.is_object() ? j : Json();
}

// The member "error" when it is an object, else the object itself.
const Json& error_part(const Json& j) {
  // Returns a reference into the argument, which must stay alive while the result is used.
  if (j.is_object())
    if (auto e = j.find("error"); e != j.end() && e->is_object()) return *e;
  return j;
}

// Google's error details: a list of typed objects beside "message".
const Json* find_detail(const Json& error, std::string_view member) {
  // The pointer leads into `error` and comes from the first detail that has the member, whatever
  // the member's type; the caller checks that.
  if (!error.is_object()) return nullptr;
  auto details = error.find("details");
  if (details == error.end() || !details->is_array()) return nullptr;
  for (const auto& d : *details)
    if (d.is_object())
      if (auto m = d.find(member); m != d.end()) return &*m;
  return nullptr;
}

}  // namespace

bool names_invalid_key(const Json& error) {
  if (!error.is_object()) return false;
  if (auto details = error.find("details"); details != error.end() && details->is_array())
    for (const auto& d : *details)
      if (d.is_object() && d.value("reason", Json()) == "API_KEY_INVALID") return true;
  return false;
}

namespace {

std::optional<std::uint64_t> whole_seconds_up(double seconds) {
  // Written in the negative so that NaN is refused along with negative numbers.
  if (!(seconds >= 0)) return std::nullopt;
  // Capped before the cast, because converting a double too large for the integer type is
  // undefined.
  if (seconds > 1e12) seconds = 1e12;  // anything this long falls back anyway
  // The small subtraction keeps rounding noise from costing a second: 3.0000000001 stays 3, while
  // 7.5 becomes 8.
  return static_cast<std::uint64_t>(std::ceil(seconds - 1e-9));
}

// Digits with an optional fraction at the start of `text`, consumed.
std::optional<double> leading_number(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  if (n == 0) return std::nullopt;
  // The point is taken only when a digit follows, so a full stop that ends a sentence stays in the
  // text.
  if (n + 1 < text.size() && text[n] == '.' && text[n + 1] >= '0' && text[n + 1] <= '9') {
    ++n;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + n, value);
  if (ec != std::errc()) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

// A Go-style duration at the start of `text`: "7.5s", "1m30s", "450ms".
std::optional<double> go_duration_seconds(std::string_view text) {
  // The order matters: "ms" must be tried before "m", or "450ms" would be read as 450 minutes.
  static constexpr std::array<std::pair<std::string_view, double>, 5> kUnits{
      {{"ms", 1e-3}, {"us", 1e-6}, {"h", 3600}, {"m", 60}, {"s", 1}}};
  double total = 0;
  bool any = false;
  for (;;) {
    // Adds number and unit pairs until no digit follows: "1m30s" gives 60 + 30 = 90. Text after
    // the last pair is ignored, but a number without a known unit voids the whole duration.
    auto number = leading_number(text);
    if (!number) break;
    bool matched = false;
    for (const auto& [unit, scale] : kUnits) {
      if (text.starts_with(unit)) {
        total += *number * scale;
        text.remove_prefix(unit.size());
        matched = true;
        break;
      }
    }
    if (!matched) return std::nullopt;
    any = true;
  }
  if (!any) return std::nullopt;
  return total;
}

}  // namespace

std::optional<std::uint64_t> body_retry_hint(std::string_view body) {
  Json j = body_object(body);
  if (j.is_null()) return std::nullopt;
  if (const Json* delay = find_detail(error_part(j), "retryDelay"); delay && delay->is_string()) {
    std::string_view text = delay->get_ref<const std::string&>();
    auto seconds = leading_number(text);
    // The rest must be exactly "s"; any other form falls through to the search in the message.
    if (seconds && text == "s") return whole_seconds_up(*seconds);
  }
  std::string message = error_detail(body);
  // Lowercased so that the phrase matches in any case; the unit letters are lowercased with it.
  for (char& c : message) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static constexpr std::string_view kPhrase = "try again in ";
  if (auto at = message.find(kPhrase); at != std::string::npos) {
    if (auto seconds = go_duration_seconds(std::string_view(message).substr(at + kPhrase.size())))
      return whole_seconds_up(*seconds);
  }
  return std::nullopt;
}

long refusal_status(long status, std::string_view body) {
  // The temporary object lives until the end of the full expression, so the reference from
  // error_part is still valid inside names_invalid_key.
  if (status == 400 && names_invalid_key(error_part(body_object(body)))) return 401;
  return status;
}

// Status 0, used for stream errors without a usable code, takes the default text.
std::string status_message(long status, std::string_view label, std::string_view detail) {
  std::string l(label);
  std::string msg;
  switch (status) {
    case 401:
    case 403: msg = l + " rejected your API key."; break;
    case 413:
    case 422: msg = "That message was too big for " + l + "."; break;
    case 429: msg = l + "'s free tier is rate-limiting you."; break;
    case 502:
    case 503:
    case 504: msg = l + " is overloaded right now."; break;
    default: msg = l + " had a problem answering."; break;
  }
  if (!detail.empty()) {
    msg += " (";
    msg += detail;
    msg += ")";
  }
  return msg;
}

std::uint64_t wait_seconds(std::optional<std::uint64_t> retry_after, unsigned attempt) {
  // Without a hint the wait doubles from 4: 4, 8, 16, then 32 cut to 20. The shift is limited to 8
  // so that a large attempt number cannot overshift. A hint of 0 becomes 1, and 3600 becomes 20.
  std::uint64_t wait = retry_after ? *retry_after : std::uint64_t{4} << std::min(attempt, 8u);
  return std::clamp<std::uint64_t>(wait, 1, 20);
}

std::string system_text(std::string_view context, std::uint64_t budget, std::string_view instructions) {
  std::string_view cut = first_scalars(context, budget);
  std::string out(instructions);
  if (cut.empty()) return out;
  out += "\n\n";
  out += kContextHeading;
  out += "\n";
  out += cut;
  return out;
}

std::string choose_model(const ProviderSpec& provider, const std::vector<std::string>& listed) {
  static constexpr std::array<std::string_view, 8> kExcluded{"embed", "whisper", "guard",      "tts",
                                                             "image", "moderation", "safeguard", "rerank"};
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  // Preference outranks list order: with fragments "big" then "small" and names "small-1" then
  // "big-2", the result is "big-2". Matching ignores case, but the name is returned as the
  // provider spelled it.
  for (std::string_view fragment : provider.preferred_models) {
    std::string f = lower(fragment);
    for (const auto& name : listed) {
      std::string n = lower(name);
      if (n.find(f) == std::string::npos) continue;
      // A name can match a preferred fragment and still belong to a model that does not chat, so
      // these words rule it out.
      bool excluded = std::any_of(kExcluded.begin(), kExcluded.end(),
                                  [&](std::string_view w) { return n.find(w) != std::string::npos; });
      if (!excluded) return name;
    }
  }
  return std::string(provider.default_model);
}

Result<Json> conversation(const Json& messages) {
  Json kept = Json::array();
  if (messages.is_array()) {
    for (const auto& m : messages) {
      if (!m.is_object()) continue;
      auto role = m.find("role");
      auto content = m.find("content");
      if (role == m.end() || !role->is_string() || content == m.end() || !content->is_string()) continue;
      const auto& r = role->get_ref<const std::string&>();
      if (r != "user" && r != "assistant") continue;
      kept.push_back(m);
    }
  }
  // The emptiness test must come first, as back() needs an element. A conversation ending in an
  // assistant turn has nothing to answer.
  if (kept.empty() || kept.back()["role"] != "user") return fail("Nothing to send.");
  // Drops from the front: of 23 kept messages the first 3 go, and the closing user turn stays.
  if (kept.size() > 20) kept.erase(kept.begin(), kept.end() - 20);
  return kept;
}

std::string all_failed_message(const std::vector<std::string>& failures) {
  std::string out = "None of your free AI models could answer right now:\n";
  for (std::size_t i = 0; i < failures.size(); ++i) {
    if (i) out += "\n";
    std::string line = failures[i];
    // Line feeds inside a message become spaces so that each failure stays on its own bullet line.
    std::replace(line.begin(), line.end(), '\n', ' ');
    out += "\u2022 " + line;
  }
  return out;
}

}  // namespace tl::ai
