#pragma once
// Calendar feeds: .ics files and subscribed addresses, kept in the data
// document "feeds", merged into "calendar" (and linked to-dos into "todos").
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "core/config.h"
#include "core/lifetime.h"

namespace tl::calendar {

struct FeedSettings {
  std::optional<std::string> name;
  std::optional<std::string> type;  // the type of items no rule places
  std::optional<bool> add_todos;
};

class FeedService {
 public:
  FeedService(const ConfigState& config, const Lifetime& lifetime) : config_(config), lifetime_(lifetime) {}

  // Each answers {feedId, added, updated, unchanged, removed}.
  Result<Json> import_file(const std::string& path, const FeedSettings& settings);
  Result<Json> subscribe(const std::string& url, const FeedSettings& settings);
  // One feed (its answer, or its error) or, without an id, every feed (a
  // list of answers, a failed one with its `error`).
  Result<Json> refresh(const std::optional<std::string>& feed_id);
  Result<Json> list();
  Result<Json> unsubscribe(const std::string& feed_id, bool remove_events);
  Result<Json> update(const std::string& feed_id, const FeedSettings& settings);
  // Answers {path, events, todos}.
  Result<Json> export_to(const std::string& rel_path);

 private:
  Result<std::string> read_source(const Json& feed);
  // `placed`: the feed's UIDs in the calendar after the merge (its `placedUids`).
  Result<Json> apply(const Json& feed, const std::string& text, Json& placed);
  Result<Json> refresh_feed(const std::string& feed_id);
  Result<Json> read_feeds();
  Result<void> write_feeds(const Json& feeds);
  Result<Json> add_feed(Json record, const std::string& text);
  void note_checked(const std::string& feed_id);

  const ConfigState& config_;
  const Lifetime& lifetime_;
  // Held over one read-merge-write of the local documents (never over a
  // fetch), so two feeds refreshed at once cannot undo each other.
  std::mutex documents_;
  std::mutex checked_lock_;
  std::map<std::string, std::string> checked_;  // feed id -> last successful check, this run
};

}  // namespace tl::calendar
