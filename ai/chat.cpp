/*
 * Answers one chat request by trying the caller's providers in order until one replies, the
 * request is cancelled or none is left. run_chat filters the messages, collects the providers that
 * have a key and hands them one by one to try_candidate, which posts the conversation and feeds
 * the body to StreamReader. Reply text leaves as ai-chunk events while it arrives, so the return
 * value carries only success or an error text. ChatState brings in cancellation, asked at each
 * complete line and during waits. Once text has gone out, a failure ends the request instead of
 * moving on.
 */
#include "ai/chat.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "ai/assistant_prompt.h"
#include "ai/chat_rules.h"
#include "ai/reply_line.h"
#include "base/text.h"
#include "net/http_client.h"

namespace tl::ai {

using net::HttpClient;
using net::HttpOutcome;
using net::HttpRequest;

namespace {

constexpr std::size_t kErrorBodyLimit = 1 << 20;   // enough for any explanation
constexpr std::size_t kModelListLimit = 8 << 20;   // the largest model list we read
constexpr std::size_t kLineLimit = 4 << 20;        // longer stream lines are skipped

// Gives the length of one sleep in try_candidate's wait, which takes four of them per second; 250
// ms keeps the real wait equal to the seconds reported.
std::chrono::milliseconds wait_step() {
#if defined(TALLYLEAF_TEST_HOOKS)
  // Test builds may shorten the steps of a wait (the seconds reported stay).
  if (const char* ms = std::getenv("TALLYLEAF_TEST_WAIT_STEP_MS")) {
    int v = std::atoi(ms);
    // atoi yields 0 for text that is not a number, so such a value falls through to the normal
    // step.
    if (v > 0) return std::chrono::milliseconds(v);
  }
#endif
  return std::chrono::milliseconds(250);
}

// Holds the provider by pointer, so the spec must outlive the list built in run_chat; the key is
// owned here.
struct Candidate {
  const ProviderSpec* provider;
  std::string key;
};

enum class Ending { Answered, Cancelled, Failed };

// The message is filled only for Failed. after_output says that reply text has already been
// emitted, which forbids a fallback.
struct CandidateResult {
  Ending ending;
  std::string message;
  bool after_output = false;
};

CandidateResult failed(std::string message, bool after_output = false) {
  return {Ending::Failed, std::move(message), after_output};
}

// Keeps the user's own key out of anything a provider echoes back to us.
std::string without_key(std::string text, std::string_view key) {
  return replace_all(std::move(text), key, "[key hidden]");
}

// Asks the provider for its model ids. A failed request, a status outside 200 to 299, an oversized
// body or unexpected JSON all give an empty list, which makes choose_model return the provider's
// default.
std::vector<std::string> list_models(const ProviderSpec& provider, std::string_view key) {
  auto client = HttpClient::create();
  if (!client) return {};
  HttpRequest req;
  req.allow_plain_http = insecure_endpoints_allowed();
  req.url = endpoint(provider, provider.models_url);
  req.bearer = key;
  req.total_timeout = std::chrono::seconds(15);
  std::string body;
  bool too_big = false;
  HttpOutcome out = client->send(req, [&](long status, std::string_view piece) {
    if (status < 200 || status > 299) return false;
    // Checked before appending, so the body never grows past the limit; the flag then discards the
    // cut-off list instead of parsing half of it.
    if (body.size() + piece.size() > kModelListLimit) {
      too_big = true;
      return false;
    }
    body.append(piece);
    return true;
  });
  if (!out.responded || out.failed || too_big || out.status < 200 || out.status > 299) return {};
  // With exceptions off, malformed JSON becomes a discarded value, which is not an object and so
  // ends at the next check.
  Json j = Json::parse(body, nullptr, false);
  if (!j.is_object()) return {};
  auto data = j.find("data");
  if (data == j.end() || !data->is_array()) return {};
  std::vector<std::string> ids;
  for (const auto& item : *data) {
    if (!item.is_object()) continue;
    auto id = item.find("id");
    if (id != item.end() && id->is_string()) ids.push_back(id->get<std::string>());
  }
  return ids;
}

// Returns the fixed default unless the provider asks for discovery. A discovered choice is cached
// under the provider's id, so later requests skip the extra round trip.
std::string pick_model(ChatState& state, const ProviderSpec& provider, std::string_view key) {
  if (!provider.discover_model) return std::string(provider.default_model);
  if (auto cached = state.cached_model(provider.id)) return *cached;
  std::string model = choose_model(provider, list_models(provider, key));
  state.cache_model(provider.id, model);
  return model;
}

// Reads a streamed reply line by line and passes every piece of text on.
class StreamReader {
 public:
  enum class Stop { None, Done, Cancelled, BadLine, ProviderError };

  // Keeps references to the state, the sink and the request id, so all three must outlive the
  // reader. delta_ points at the string inside chunk_, which therefore has to be declared and
  // built first; a copied reader would still write into the original's payload.
  StreamReader(ChatState& state, EventSink& events, const std::string& request_id, const ProviderSpec& provider)
      : state_(state),
        events_(events),
        request_id_(request_id),
        chunk_{{"id", request_id}, {"delta", ""}, {"provider", provider.label}},
        delta_(chunk_["delta"].get_ptr<std::string*>()) {}

  // Splits arbitrary network pieces into lines. For "data: a\nda" followed by "ta: b\n", the first
  // line is handled straight from the piece, "da" is held in partial_, and the second call
  // completes it to "data: b". Returning false asks the client to stop; stop() then gives the
  // reason.
  bool feed(std::string_view data) {
    EventBurst burst(events_);
    while (!data.empty()) {
      auto nl = data.find('\n');
      if (nl == std::string_view::npos) return hold(data);
      bool go_on;
      if (partial_.empty() && !skipping_) {
        go_on = line(data.substr(0, nl));
      } else {
        go_on = hold(data.substr(0, nl));  // a skipped line's check happens here
        if (go_on && !skipping_) go_on = line(partial_);
      }
      partial_.clear();
      skipping_ = false;
      if (!go_on) return false;
      data.remove_prefix(nl + 1);
    }
    return true;
  }

  // At the end of the body: a last line without a line feed still counts.
  void end_of_body() {
    // The result of line() can be ignored here, since the body is over and stop_ keeps any reason
    // it found.
    if (!partial_.empty() && !skipping_) line(partial_);
    else if (skipping_) checked_skip();
    partial_.clear();
  }

  Stop stop() const { return stop_; }
  std::size_t chunks() const { return chunks_; }
  // With Stop::ProviderError: the "error" member (object or text), or null.
  const Json& provider_error() const { return provider_error_; }

 private:
  // Keeps the start of a line until its line feed arrives. A line too long to
  // be a reply piece is skipped; while it lasts, cancellation is checked on
  // every piece, so a body without line feeds cannot hold the request.
  bool hold(std::string_view piece) {
    // Tested before appending, so partial_ holds at most 4 MiB; a piece that would pass this drops
    // what was held, and feed() clears the flag at the next line feed.
    if (!skipping_ && partial_.size() + piece.size() > kLineLimit) {
      partial_.clear();
      partial_.shrink_to_fit();
      skipping_ = true;
    }
    if (skipping_) return checked_skip();
    partial_.append(piece);
    return true;
  }

  bool checked_skip() {
    if (state_.is_cancelled(request_id_)) {
      stop_ = Stop::Cancelled;
      return false;
    }
    return true;
  }

  // Handles one whole line and returns false when reading must end. Cancellation comes first, so
  // no text is emitted for a request already seen as cancelled.
  bool line(std::string_view text) {
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (state_.is_cancelled(request_id_)) {
      stop_ = Stop::Cancelled;
      return false;
    }
    // The bytes are checked before any JSON work because emitted text has to be valid UTF-8; a
    // broken line is reported as a dropped connection.
    if (!is_valid_utf8(text)) {
      stop_ = Stop::BadLine;
      return false;
    }
    // Blank lines and other event-stream fields carry no reply text and are passed over.
    if (!text.starts_with("data:")) return true;
    std::string_view data = trim_unicode_space(text.substr(5));
    if (data == "[DONE]") {
      stop_ = Stop::Done;
      return false;
    }
    ReplyLine fields = read_reply_line(data, *delta_);
    if (!fields.is_object) return true;
    // Text is emitted before the error check, so a line holding both still shows its text and
    // counts as output. Lines without text, such as a role announcement, send no event.
    if (!delta_->empty()) {
      events_.emit("ai-chunk", chunk_);
      ++chunks_;
    }
    // A failure after the 200: the reply so far is not the whole answer.
    if (fields.has_error || fields.finished_in_error) {
      if (fields.has_error) {  // rare: now the whole line is worth building
        Json whole = Json::parse(data, nullptr, false);
        if (auto error = whole.find("error"); error != whole.end()) provider_error_ = std::move(*error);
      }
      stop_ = Stop::ProviderError;
      return false;
    }
    return true;
  }

  ChatState& state_;
  EventSink& events_;
  const std::string& request_id_;
  // One event payload for the whole reply; each line only replaces its text.
  Json chunk_;
  std::string* delta_;
  std::string partial_;
  bool skipping_ = false;
  Stop stop_ = Stop::None;
  std::size_t chunks_ = 0;
  Json provider_error_;
};

// The text for a provider's error object met inside a streamed reply.
std::string stream_error_message(const Json& error, std::string_view label, bool after_output) {
  std::string detail;
  long status = 0;
  if (error.is_string()) detail = error.get<std::string>();
  if (error.is_object()) {
    if (auto m = error.find("message"); m != error.end() && m->is_string()) detail = m->get<std::string>();
    if (auto c = error.find("code"); c != error.end() && c->is_number_integer()) {
      long code = c->get<long>();
      if (code >= 400 && code <= 599) status = code;
    }
    if (status == 400 && names_invalid_key(error)) status = 401;
  }
  if (!after_output) return status_message(status, label, detail);
  std::string out = "The connection to " + std::string(label) + " dropped mid-reply.";
  if (!detail.empty()) out += " (" + detail + ")";
  return out;
}

// Runs one provider to an answer, a cancellation or a failure, including its retries. `last` makes
// it more patient, because no other provider is left to turn to.
CandidateResult try_candidate(ChatState& state, EventSink& events, const ChatRequest& request, const Json& kept,
                              const Candidate& candidate, bool last) {
  const ProviderSpec& p = *candidate.provider;
  const std::string label(p.label);

  const std::string_view instructions =
      request.instructions ? std::string_view(*request.instructions) : ASSISTANT_SYSTEM_PROMPT;
  Json messages = Json::array();
  messages.push_back(Json{{"role", "system"}, {"content", system_text(request.context, p.context_budget, instructions)}});
  for (const auto& m : kept) messages.push_back(m);

  auto client = HttpClient::create();
  if (!client) return failed(client.error());

  OrderedJson body;
  body["model"] = pick_model(state, p, candidate.key);
  body["stream"] = true;
  body["max_tokens"] = p.max_tokens;
  body["temperature"] = 0.4;
  // Goes through text because the two JSON types differ. The replace handler turns invalid UTF-8
  // into replacement characters, where the default handler would throw.
  body["messages"] = OrderedJson::parse(messages.dump(-1, ' ', false, Json::error_handler_t::replace));

  HttpRequest req;
  req.allow_plain_http = insecure_endpoints_allowed();
  req.post = true;
  req.url = endpoint(p, p.chat_url);
  req.bearer = candidate.key;
  req.json_body = body.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
  req.stall_timeout = std::chrono::seconds(120);
  req.receive_buffer = 64 * 1024;
  // Lets the client notice a cancellation by itself, even while no body piece arrives to trigger a
  // check in the reader.
  req.cancelled = [&] { return state.is_cancelled(request.request_id); };

  // Counts retries, not sends. The last provider gets up to five sends, with waits of 4, 8, 16 and
  // 20 seconds when it names none; the others get two.
  const unsigned limit = last ? 4 : 1;
  for (unsigned attempt = 0;; ++attempt) {
    // A fresh reader for each attempt. Only statuses of 400 and above are retried, and those
    // bodies never reach the reader, so a retry cannot repeat text already shown.
    StreamReader reader(state, events, request.request_id, p);
    std::string error_body;
    bool error_body_whole = true;
    HttpOutcome out = client->send(req, [&](long status, std::string_view piece) {
      if (status < 400) return reader.feed(piece);
      // An explanation that is too long is marked incomplete, so that it is not parsed as JSON
      // further down.
      if (error_body.size() + piece.size() > kErrorBodyLimit) {
        error_body_whole = false;
        return false;
      }
      error_body.append(piece);
      return true;
    });

    // Comes before the responded check, since a cancelled request may have had no response and
    // would otherwise be reported as a network problem.
    if (out.cancelled) return {Ending::Cancelled, {}};
    if (!out.responded) return failed("Couldn't reach " + label + ". Check your internet connection.");

    if (out.status < 400) {
      // Only a body that ended normally may have its held remainder treated as a line; after a
      // failure that remainder can be half a line.
      if (!out.stopped && !out.failed) reader.end_of_body();
      switch (reader.stop()) {
        case StreamReader::Stop::Cancelled: return {Ending::Cancelled, {}};
        case StreamReader::Stop::BadLine:
          return failed("The connection to " + label + " dropped mid-reply.", reader.chunks() > 0);
        case StreamReader::Stop::ProviderError:
          return failed(
              without_key(stream_error_message(reader.provider_error(), label, reader.chunks() > 0), candidate.key),
              reader.chunks() > 0);
        // Done and None go on to the checks below.
        default: break;
      }
      // A failure after "[DONE]" is ignored because the reply is already complete. With no stop
      // reason, the text so far may be cut short, so it is not counted as an answer.
      if (out.failed && reader.stop() == StreamReader::Stop::None) {
        if (state.is_cancelled(request.request_id)) return {Ending::Cancelled, {}};
        return failed("The connection to " + label + " dropped mid-reply.", reader.chunks() > 0);
      }
      if (reader.chunks() > 0) return {Ending::Answered, {}};
      return failed(label + " returned an empty reply.");
    }

    // A partial body is used neither for a wait hint nor for an explanation; the message then
    // rests on the HTTP status alone.
    const bool body_readable = !out.failed && error_body_whole;
    std::optional<std::uint64_t> retry_after;
    if (out.retry_after) retry_after = parse_retry_after(*out.retry_after);
    // The header wins; the body is searched only when the header is missing or not a plain number.
    if (!retry_after && body_readable) retry_after = body_retry_hint(error_body);
    std::string detail = body_readable ? error_detail(error_body) : std::string();
    long shown = body_readable ? refusal_status(out.status, error_body) : out.status;
    std::string message = without_key(status_message(shown, label, detail), candidate.key);

    bool worth_retrying = out.status == 429 || out.status == 502 || out.status == 503 || out.status == 504;
    if (!worth_retrying || attempt == limit) return failed(message);
    std::uint64_t wait = wait_seconds(retry_after, attempt);
    // With another provider available, switching beats a wait of 5 seconds or more. Without a hint
    // the first wait is 4, so one retry still happens here.
    if (!last && wait >= 5) return failed(message);

    events.emit("ai-wait", Json{{"id", request.request_id}, {"seconds", wait}, {"provider", p.label}});
    const auto step = wait_step();
    // Sleeps in short steps so that a cancellation ends the wait within about one step; a wait of
    // 4 seconds is 16 steps.
    for (std::uint64_t i = 0; i < wait * 4; ++i) {
      if (state.is_cancelled(request.request_id)) return {Ending::Cancelled, {}};
      std::this_thread::sleep_for(step);
    }
  }
}

}  // namespace

// Both an answer and a cancellation return null, so a cancelled request shows no error.
Result<Json> run_chat(ChatState& state, EventSink& events, const ChatRequest& request) {
  // Clears the cancellation mark on every way out. A mark left behind would make a later request
  // with the same id count as cancelled from its start.
  struct Forget {
    ChatState& state;
    const std::string& id;
    ~Forget() { state.forget(id); }
  } forget{state, request.request_id};

  auto kept = conversation(request.messages);
  if (!kept) return fail(kept.error());

  std::vector<Candidate> candidates;
  for (const auto& id : request.provider_ids) {
    auto provider = find_provider(id);
    if (!provider) continue;
    // A repeated id is taken once, at its first place; otherwise a provider that had just failed
    // would be tried again. Unknown ids and providers without a readable key are skipped as well.
    if (std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.provider->id == id; }))
      continue;
    auto key = read_key(**provider);
    if (!key) continue;
    candidates.push_back({*provider, std::move(*key)});
  }
  if (candidates.empty()) return fail("No free AI keys saved. Add one to continue.");

  std::vector<std::string> failures;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    bool last = i + 1 == candidates.size();
    CandidateResult r = try_candidate(state, events, request, *kept, candidates[i], last);
    if (r.ending != Ending::Failed) return Json();
    // A cancellation that arrived while the provider was failing takes precedence over its error,
    // and no fallback is announced.
    if (state.is_cancelled(request.request_id)) return Json();
    // Falling back now would append a second answer to the text already shown.
    if (r.after_output) return fail(r.message);
    failures.push_back(r.message);
    if (!last) {
      events.emit("ai-fallback", Json{{"id", request.request_id},
                                      {"from", candidates[i].provider->label},
                                      {"to", candidates[i + 1].provider->label},
                                      {"reason", r.message}});
    }
  }
  // A single failure is returned as it is, without the introduction and bullet of the combined
  // list.
  if (failures.size() == 1) return fail(failures.front());
  return fail(all_failed_message(failures));
}

}  // namespace tl::ai
