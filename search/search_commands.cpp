/*
 * Registers two commands that pass their arguments to one Indexer and return its JSON. The
 * handlers hold weak pointers, so the returned shared pointer keeps the indexer alive; once it is
 * gone, both answer with an error.
 */
#include "search/search_commands.h"

namespace tl::search {

std::shared_ptr<Indexer> register_search_commands(CommandRegistry& registry, ConfigState& config, EventSink& events) {
  auto indexer = std::make_shared<Indexer>(config, events);
  std::weak_ptr<Indexer> weak = indexer;
  registry.add("search_workspace", RunsOn::EventLoop, [weak](const Args& args) -> Result<Json> {
    TL_ARG(query, args.string("query"));
    Json limit_arg = args.optional_any("limit");
    // Zero means no limit was given; search() turns it into 50.
    int limit = 0;
    if (!limit_arg.is_null()) {
      TL_ARG(n, args.integer("limit"));
      if (*n < 1) return fail("limit must be at least 1");
      // Clamped before narrowing to int; search() then caps it at 500.
      limit = static_cast<int>(std::min<std::int64_t>(*n, 1000));
    }
    auto self = weak.lock();
    if (!self) return fail("the program is ending");
    return self->search(*query, limit);
  });
  registry.add("search_status", RunsOn::EventLoop, [weak](const Args&) -> Result<Json> {
    auto self = weak.lock();
    if (!self) return fail("the program is ending");
    return self->status();
  });
  return indexer;
}

}  // namespace tl::search
