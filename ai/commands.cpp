/*
 * Connects the ai_* command names to the key functions, to run_chat and to one shared ChatState.
 * Handlers read their arguments first and then hand over, so little is decided here. ai_chat,
 * ai_cancel and the end-of-program callback hold the same state, which is how a cancel reaches a
 * chat that another handler started.
 */
#include "ai/commands.h"

#include <memory>

#include "ai/chat.h"
#include "ai/claude_probe.h"
#include "ai/keys.h"

namespace tl {

void register_ai_commands(CommandRegistry& registry, EventSink& events, Lifetime& lifetime) {
  auto state = std::make_shared<ai::ChatState>();
  lifetime.on_end([state] { state->cancel_all(); });

  registry.add("ai_key_status", RunsOn::EventLoop, [](const Args& args) -> Result<Json> {
    TL_ARG(id, args.string("providerId"));
    return Json(ai::key_status(*id));
  });

  registry.add("ai_set_key", RunsOn::Worker, [](const Args& args) -> Result<Json> {
    TL_ARG(id, args.string("providerId"));
    TL_ARG(key, args.string("key"));
    return ai::set_key(*id, *key);
  });

  registry.add("ai_clear_key", RunsOn::EventLoop, [](const Args& args) -> Result<Json> {
    TL_ARG(id, args.string("providerId"));
    ai::clear_key(*id);
    return Json();
  });

  // The sink is captured by reference and must outlive this handler; state is a shared copy and
  // keeps itself alive.
  registry.add("ai_chat", RunsOn::Worker, [state, &events](const Args& args) -> Result<Json> {
    ai::ChatRequest request;
    TL_ARG(ids, args.string_array("providerIds"));
    TL_ARG(request_id, args.string("requestId"));
    TL_ARG(messages, args.array("messages"));
    // Absent or null context means no context; anything but text is refused.
    TL_ARG(context, args.optional_string("context"));
    // Absent or null: the assistant's own instructions.
    TL_ARG(instructions, args.optional_string("system"));
    request.provider_ids = std::move(*ids);
    request.request_id = std::move(*request_id);
    request.messages = std::move(*messages);
    // Missing context becomes an empty string here, while missing instructions are passed on as
    // missing.
    request.context = context->value_or("");
    request.instructions = std::move(*instructions);
    return ai::run_chat(*state, events, request);
  });

  register_claude_probe(registry);

  // Runs on the event loop, apart from the worker that ai_chat occupies until run_chat returns.
  registry.add("ai_cancel", RunsOn::EventLoop, [state](const Args& args) -> Result<Json> {
    TL_ARG(id, args.string("requestId"));
    state->cancel(*id);
    return Json();
  });
}

}  // namespace tl
