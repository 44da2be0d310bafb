#pragma once
// The rules of one chat request that have no network in them: waits, error
// texts, the context's share, the model and the messages sent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/assistant_prompt.h"
#include "ai/providers.h"
#include "base/json.h"
#include "base/result.h"

namespace tl::ai {

// The "retry-after" value as a number of seconds, when it has the one form
// that counts: an optional "+" and decimal digits fitting in 64 bits.
std::optional<std::uint64_t> parse_retry_after(std::string_view value);

// The provider's explanation from an error body, or empty.
std::string error_detail(std::string_view body);

// A wait the provider asks for in its error body when it sends no header:
// a RetryInfo "retryDelay" ("33s") or "try again in 7.5s" in the message.
// Whole seconds, rounded up.
std::optional<std::uint64_t> body_retry_hint(std::string_view body);

// Whether a provider's error object says the key is invalid (Gemini's
// API_KEY_INVALID among its details).
bool names_invalid_key(const Json& error);

// The status to explain a refusal by: a key the provider calls invalid in a
// 400 body (Gemini's API_KEY_INVALID) is a rejected key, as 401 is.
long refusal_status(long status, std::string_view body);

// The user-facing text for a refused request.
std::string status_message(long status, std::string_view label, std::string_view detail);

// Seconds to wait before attempt `attempt` + 1, capped to 1..20.
std::uint64_t wait_seconds(std::optional<std::uint64_t> retry_after, unsigned attempt);

// The system message's text for one provider's share of the context, under
// the assistant's standing instructions or the caller's own (study sets).
std::string system_text(std::string_view context, std::uint64_t budget,
                        std::string_view instructions = ASSISTANT_SYSTEM_PROMPT);

// The model to ask for, from the provider's listed names.
std::string choose_model(const ProviderSpec& provider, const std::vector<std::string>& listed);

// The messages that may be sent: user and assistant turns with text
// content, the last 20 of them. Fails with "Nothing to send.".
Result<Json> conversation(const Json& messages);

// The error text after every candidate failed.
std::string all_failed_message(const std::vector<std::string>& failures);

}  // namespace tl::ai
