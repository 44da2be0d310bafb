#pragma once
#include "core/command_registry.h"
#include "core/event_sink.h"
#include "core/lifetime.h"

namespace tl {
// ai_key_status, ai_set_key, ai_clear_key, ai_chat, ai_cancel, and
// study_claude_found (which engines a study set can use). The chat state
// (cancelled requests, chosen models) lives as long as the registry. When the
// program ends, every running chat is cancelled.
void register_ai_commands(CommandRegistry& registry, EventSink& events, Lifetime& lifetime);
}  // namespace tl
