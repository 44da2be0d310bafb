#pragma once
// Streamed chat across the user's ordered providers, with waits on busy ones
// and fallback to the next.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ai/providers.h"
#include "base/json.h"
#include "base/result.h"
#include "core/event_sink.h"

namespace tl::ai {

// Process-wide chat state; each member has its own lock, held only for one
// lookup or update.
class ChatState {
 public:
  void cancel(const std::string& request_id);
  // Every request, running or still to come, counts as cancelled from now on
  // (the program is ending).
  void cancel_all();
  bool is_cancelled(const std::string& request_id) const;
  void forget(const std::string& request_id);

  std::optional<std::string> cached_model(std::string_view provider_id) const;
  void cache_model(std::string_view provider_id, std::string model);

 private:
  mutable std::mutex cancelled_mutex_;
  std::set<std::string, std::less<>> cancelled_;
  bool all_cancelled_ = false;
  mutable std::mutex models_mutex_;
  std::map<std::string, std::string, std::less<>> models_;
};

struct ChatRequest {
  std::vector<std::string> provider_ids;
  std::string request_id;
  Json messages;  // as sent by the caller; filtered here
  std::string context;
};

// The whole command: null on an answer or cancellation, else the error text.
Result<Json> run_chat(ChatState& state, EventSink& events, const ChatRequest& request);

// ---- pieces with rules of their own ----

// The "retry-after" value as a number of seconds, when it has the one form
// that counts: an optional "+" and decimal digits fitting in 64 bits.
std::optional<std::uint64_t> parse_retry_after(std::string_view value);

// The provider's explanation from an error body, or empty.
std::string error_detail(std::string_view body);

// A wait the provider asks for in its error body when it sends no header:
// a RetryInfo "retryDelay" ("33s") or "try again in 7.5s" in the message.
// Whole seconds, rounded up.
std::optional<std::uint64_t> body_retry_hint(std::string_view body);

// The status to explain a refusal by: a key the provider calls invalid in a
// 400 body (Gemini's API_KEY_INVALID) is a rejected key, as 401 is.
long refusal_status(long status, std::string_view body);

// The user-facing text for a refused request.
std::string status_message(long status, std::string_view label, std::string_view detail);

// Seconds to wait before attempt `attempt` + 1, capped to 1..20.
std::uint64_t wait_seconds(std::optional<std::uint64_t> retry_after, unsigned attempt);

// The system message's text for one provider's share of the context.
std::string system_text(std::string_view context, std::uint64_t budget);

// The model to ask for, from the provider's listed names.
std::string choose_model(const ProviderSpec& provider, const std::vector<std::string>& listed);

// The messages that may be sent: user and assistant turns with text
// content, the last 20 of them. Fails with "Nothing to send.".
Result<Json> conversation(const Json& messages);

// The error text after every candidate failed.
std::string all_failed_message(const std::vector<std::string>& failures);

}  // namespace tl::ai
