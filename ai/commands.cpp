#include "ai/commands.h"

#include <memory>

#include "ai/chat.h"
#include "ai/keys.h"

namespace tl {

void register_ai_commands(CommandRegistry& registry, EventSink& events, Lifetime& lifetime) {
  auto state = std::make_shared<ai::ChatState>();
  lifetime.on_end([state] { state->cancel_all(); });

  registry.add("ai_key_status", RunsOn::EventLoop, [](const Args& args) -> Result<Json> {
    auto id = args.string("providerId");
    if (!id) return fail(id.error());
    return Json(ai::key_status(*id));
  });

  registry.add("ai_set_key", RunsOn::Worker, [](const Args& args) -> Result<Json> {
    auto id = args.string("providerId");
    if (!id) return fail(id.error());
    auto key = args.string("key");
    if (!key) return fail(key.error());
    return ai::set_key(*id, *key);
  });

  registry.add("ai_clear_key", RunsOn::EventLoop, [](const Args& args) -> Result<Json> {
    auto id = args.string("providerId");
    if (!id) return fail(id.error());
    ai::clear_key(*id);
    return Json();
  });

  registry.add("ai_chat", RunsOn::Worker, [state, &events](const Args& args) -> Result<Json> {
    ai::ChatRequest request;
    auto ids = args.string_array("providerIds");
    if (!ids) return fail(ids.error());
    auto request_id = args.string("requestId");
    if (!request_id) return fail(request_id.error());
    auto messages = args.array("messages");
    if (!messages) return fail(messages.error());
    // Absent or null context means no context; anything but text is refused.
    auto context = args.optional_string("context");
    if (!context) return fail(context.error());
    request.provider_ids = std::move(*ids);
    request.request_id = std::move(*request_id);
    request.messages = std::move(*messages);
    request.context = context->value_or("");
    return ai::run_chat(*state, events, request);
  });

  registry.add("ai_cancel", RunsOn::EventLoop, [state](const Args& args) -> Result<Json> {
    auto id = args.string("requestId");
    if (!id) return fail(id.error());
    state->cancel(*id);
    return Json();
  });
}

}  // namespace tl
