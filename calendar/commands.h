#pragma once
#include <memory>

#include "core/command_registry.h"
#include "core/config.h"
#include "core/lifetime.h"

namespace tl {
namespace calendar {
class FeedService;
}
// calendar_import, calendar_subscribe, calendar_refresh (workers: they read
// files or the network), calendar_feeds, calendar_feed_update,
// calendar_unsubscribe, calendar_export.
std::shared_ptr<calendar::FeedService> register_calendar_commands(CommandRegistry& registry, const ConfigState& config,
                                                                  const Lifetime& lifetime);
}  // namespace tl
