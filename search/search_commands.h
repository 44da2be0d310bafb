#pragma once
// search_workspace and search_status, over the current workspace's index.
#include <memory>

#include "core/command_registry.h"
#include "core/config.h"
#include "core/event_sink.h"
#include "search/indexer.h"

namespace tl::search {

std::shared_ptr<Indexer> register_search_commands(CommandRegistry& registry, ConfigState& config, EventSink& events);

}  // namespace tl::search
