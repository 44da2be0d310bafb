/*
 * Connects the calendar commands to one shared FeedService. Each handler reads its arguments,
 * turns them into plain values and hands them to the service, whose result becomes the answer.
 * Import and subscribe read their optional settings through the same helper as the feed update, so
 * the three accept the same fields. Import, subscribe and refresh run on workers and the rest on
 * the event loop, so the service is reached from both.
 */
#include "calendar/commands.h"

#include "calendar/feeds.h"

namespace tl {
namespace {

// Stops at the first bad field and passes its error on, so the caller gets either complete
// settings or none.
Result<calendar::FeedSettings> settings_of(const Args& args) {
  calendar::FeedSettings s;
  auto name = args.optional_string("name");
  if (!name) return fail(name.error());
  s.name = *name;
  auto type = args.optional_string("type");
  if (!type) return fail(type.error());
  s.type = *type;
  Json todos = args.optional_any("addTodos");
  // A missing or null addTodos keeps the default of FeedSettings. Other values must be real
  // booleans; a 1 or "true" is refused.
  if (!todos.is_null()) {
    if (!todos.is_boolean()) return fail("invalid args `addTodos` for command `" + args.command() + "`: expected a boolean");
    s.add_todos = todos.get<bool>();
  }
  return s;
}

}  // namespace

std::shared_ptr<calendar::FeedService> register_calendar_commands(CommandRegistry& registry, const ConfigState& config,
                                                                  const Lifetime& lifetime) {
  // Each handler captures this pointer by value, so the service lives as long as a handler or the
  // caller still holds it.
  auto feeds = std::make_shared<calendar::FeedService>(config, lifetime);

  registry.add("calendar_import", RunsOn::Worker, [feeds](const Args& args) -> Result<Json> {
    TL_ARG(path, args.string("path"));
    TL_ARG(settings, settings_of(args));
    return feeds->import_file(*path, *settings);
  });
  registry.add("calendar_subscribe", RunsOn::Worker, [feeds](const Args& args) -> Result<Json> {
    TL_ARG(url, args.string("url"));
    TL_ARG(settings, settings_of(args));
    return feeds->subscribe(*url, *settings);
  });
  registry.add("calendar_refresh", RunsOn::Worker, [feeds](const Args& args) -> Result<Json> {
    TL_ARG(id, args.optional_string("feedId"));
    return feeds->refresh(*id);
  });
  registry.add("calendar_feeds", RunsOn::EventLoop, [feeds](const Args&) -> Result<Json> { return feeds->list(); });
  registry.add("calendar_feed_update", RunsOn::EventLoop, [feeds](const Args& args) -> Result<Json> {
    TL_ARG(id, args.string("feedId"));
    TL_ARG(settings, settings_of(args));
    return feeds->update(*id, *settings);
  });
  registry.add("calendar_unsubscribe", RunsOn::EventLoop, [feeds](const Args& args) -> Result<Json> {
    TL_ARG(id, args.string("feedId"));
    TL_ARG(remove, args.boolean("removeEvents"));
    return feeds->unsubscribe(*id, *remove);
  });
  registry.add("calendar_export", RunsOn::EventLoop, [feeds](const Args& args) -> Result<Json> {
    TL_ARG(path, args.string("relPath"));
    return feeds->export_to(*path);
  });
  return feeds;
}

}  // namespace tl
