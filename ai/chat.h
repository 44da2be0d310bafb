#pragma once
// Streamed chat across the user's ordered providers, with waits on busy ones
// and fallback to the next.
#include <optional>
#include <string>
#include <vector>

#include "ai/chat_state.h"
#include "base/json.h"
#include "base/result.h"
#include "core/event_sink.h"

namespace tl::ai {

struct ChatRequest {
  std::vector<std::string> provider_ids;
  std::string request_id;
  Json messages;  // as sent by the caller; filtered here
  std::string context;
  // Replaces the assistant's standing instructions when set (a study set
  // asks for JSON, not a friendly Markdown answer).
  std::optional<std::string> instructions;
};

// The whole command: null on an answer or cancellation, else the error text.
Result<Json> run_chat(ChatState& state, EventSink& events, const ChatRequest& request);

}  // namespace tl::ai
