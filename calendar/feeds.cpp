/*
 * Keeps imported and subscribed calendars in step with the local data documents, and writes the
 * calendar back out as one file. A new feed is read, merged and only then recorded; a known one
 * goes through refresh_feed, which copies its record, reads the source without a lock and hands
 * the text to apply for the merge. documents_ guards each read-modify-write of the JSON documents
 * and is not recursive, so a method holding it must let go before calling apply or refresh_feed.
 * Failures come back as Result values, and a refresh also stores a failed read or merge in the
 * feed's record.
 */
#include "calendar/feeds.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>

#include "base/os_error.h"
#include "base/text.h"
#include "calendar/feed_fetch.h"
#include "calendar/feed_merge.h"
#include "calendar/ics_reader.h"
#include "calendar/ics_writer.h"
#include "calendar/local_dates.h"
#include "core/data_documents.h"
#include "core/file_io.h"
#include "core/unique_fd.h"
#include "core/workspace.h"
#include "core/workspace_io.h"
#include "core/workspace_paths.h"

namespace tl::calendar {
namespace {

constexpr const char* kNotAList = " document is not a list; it was left as it is.";

// Fills 16 bytes from four 32-bit draws, then forces the bits that mark a random (version 4) UUID:
// a byte 6 of 0x3F becomes 0x4F, a byte 8 of 0xFF becomes 0xBF. The text is 36 characters, so the
// buffer needs 37 with its terminator. The device is per thread, so concurrent callers share no
// state.
std::string new_uuid() {
  thread_local std::random_device device;
  std::array<unsigned char, 16> b{};
  for (std::size_t i = 0; i < b.size(); i += 4) {
    auto r = device();
    for (int k = 0; k < 4; ++k) b[i + k] = static_cast<unsigned char>(r >> (8 * k));
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

// The fixed-width UTC form makes string order the same as time order; list() relies on that when
// it compares two stamps.
std::string now_utc() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// A missing key and a value of another type both read as empty, so a caller cannot tell either
// from a stored empty string.
std::string text(const Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : "";
}

// Refuses a document that is not an array instead of replacing it, so a caller that returns on
// failure leaves the stored data as it was.
Result<Json> read_list(const ConfigState& config, const char* name) {
  auto doc = read_data_json(config, name);
  if (!doc) return fail("Couldn't read the " + std::string(name) + " document: " + doc.error());
  if (!doc->is_array()) return fail("The " + std::string(name) + kNotAList);
  return std::move(*doc);
}

// Looks at the open descriptor rather than the path, so the file that is checked is the one that
// is read. The size test comes before read_all to keep an oversized file out of memory; a file of
// exactly the limit passes.
Result<std::string> read_limited(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return fail(last_os_error());
  if (!S_ISREG(st.st_mode)) return fail("That is not a regular file.");
  if (st.st_size > static_cast<off_t>(kMaxFeedBytes)) return fail("The calendar file is larger than 10 MiB.");
  return read_all(fd);
}

Json answer(const std::string& feed_id, const MergeCounts& c) {
  return Json{{"feedId", feed_id}, {"added", c.added}, {"updated", c.updated}, {"unchanged", c.unchanged},
              {"removed", c.removed}};
}

// Must pass before apply_settings, which stores what it is given. Settings that are not set are
// accepted, since they mean "leave this as it is".
Result<void> check_settings(const FeedSettings& s) {
  if (s.type) {
    static const char* kTypes[] = {"assignment", "exam", "quiz", "class", "other"};
    bool ok = false;
    for (const char* t : kTypes) ok = ok || *s.type == t;
    if (!ok) return fail("type must be one of assignment, exam, quiz, class, other");
  }
  if (s.name && trim_unicode_space(*s.name).empty()) return fail("A feed's name can't be blank.");
  return {};
}

// Touches only the settings that are set, so the same code serves a new record with defaults and a
// change to an old one.
void apply_settings(Json& feed, const FeedSettings& s) {
  if (s.name) feed["name"] = std::string(trim_unicode_space(*s.name));
  if (s.type) feed["type"] = *s.type;
  if (s.add_todos) feed["addTodos"] = *s.add_todos;
}

// Points into `feeds`: the result is good only while that array lives and gains or loses no
// elements. Gives null when no record has the id.
Json* find_feed(Json& feeds, const std::string& id) {
  for (Json& f : feeds)
    if (f.is_object() && text(f, "id") == id) return &f;
  return nullptr;
}

}  // namespace

// A caller that writes back what it read here must hold documents_ from this call until
// write_feeds returns, or a change made in between is lost.
Result<Json> FeedService::read_feeds() { return read_list(config_, "feeds"); }

Result<void> FeedService::write_feeds(const Json& feeds) { return write_data_json(config_, "feeds", feeds); }

// Kept in memory under its own lock, so noting a check neither waits for a merge in progress nor
// writes a document.
void FeedService::note_checked(const std::string& feed_id) {
  std::lock_guard lock(checked_lock_);
  checked_[feed_id] = now_utc();
}

// Runs with no lock held, since a fetch can take long. A record with a "url" is fetched; one
// without it is read from its "path", absolute or relative to the workspace.
Result<std::string> FeedService::read_source(const Json& feed) {
  if (feed.contains("url")) {
    auto address = feed_address(text(feed, "url"));
    if (!address) return fail(address.error());
    return fetch_feed(*address, [this] { return lifetime_.ending(); });
  }
  const std::string path = text(feed, "path");
  Result<UniqueFd> fd = fail("no path");
  if (std::filesystem::path(path).is_absolute()) {
    auto ws = open_workspace(config_);
    // A file inside the workspace is opened beneath it; one elsewhere (a
    // download) is opened as chosen.
    if (ws) {
      auto inside = open_in_workspace(*ws, path);
      if (inside || inside.error() != kEscapes) fd = std::move(inside);
    }
    if (!fd) {
      // Without O_NONBLOCK, opening a named pipe that has no writer would hang here. Such a file
      // opens and is then turned away by read_limited, which takes regular files only.
      int raw = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (raw < 0) return fail(last_os_error());
      fd = UniqueFd(raw);
    }
  } else {
    auto ws = open_workspace(config_);
    if (!ws) return fail(ws.error());
    fd = open_in_workspace(*ws, path);
  }
  if (!fd) return fail(fd.error());
  auto bytes = read_limited(fd->get());
  if (!bytes) return fail(bytes.error());
  return std::move(*bytes);
}

// Reads the text into items and merges them; the caller holds no lock.
Result<Json> FeedService::apply(const Json& feed, const std::string& source, Json& placed) {
  // Parsing needs none of the documents, so it is done before documents_ is taken and a large feed
  // does not hold up other work.
  ReadOptions options;
  options.today = local_today();
  options.default_type = text(feed, "type").empty() ? "assignment" : text(feed, "type");
  auto items = read_ics(source, options);
  if (!items) return fail(items.error());

  MergeOptions merge;
  merge.feed_id = text(feed, "id");
  merge.add_todos = feed.value("addTodos", false) == true;
  merge.new_id = new_uuid;
  if (auto it = feed.find("placedUids"); it != feed.end() && it->is_array())
    for (const Json& uid : *it)
      if (uid.is_string()) merge.placed.insert(uid.get<std::string>());

  std::lock_guard lock(documents_);
  auto calendar = read_list(config_, "calendar");
  if (!calendar) return fail(calendar.error());
  MergeResult result = merge_feed(*calendar, *items, merge);
  // The to-dos are read only when something in them must change. If they cannot be read, the
  // method returns before its first write, so the calendar stays as it was too.
  if (!result.todos.empty()) {
    auto todos = read_list(config_, "todos");
    if (!todos) return fail(todos.error());
    apply_todo_changes(*todos, result.todos);
    if (auto w = write_data_json(config_, "todos", *todos); !w) return fail(w.error());
  }
  if (result.changed) {
    if (auto w = write_data_json(config_, "calendar", result.calendar); !w) return fail(w.error());
  }
  // Set only once the writes have succeeded. After a failure the caller's value is untouched,
  // which refresh_feed uses to tell that nothing new was placed.
  placed = result.placed;
  return answer(merge.feed_id, result.counts);
}

// The record is stored last, so a feed whose text cannot be merged is never listed. apply takes
// documents_ itself, which is why the lock comes after it.
Result<Json> FeedService::add_feed(Json record, const std::string& source) {
  Json placed;
  auto merged = apply(record, source, placed);
  if (!merged) return merged;
  record["placedUids"] = placed;
  std::lock_guard lock(documents_);
  auto feeds = read_feeds();
  if (!feeds) return fail(feeds.error());
  record["lastFetched"] = now_utc();
  record["lastError"] = "";
  feeds->push_back(record);
  if (auto w = write_feeds(*feeds); !w) return fail(w.error());
  return merged;
}

// Works in three steps: copy the record under the lock, read and merge without it, then take it
// again to note the outcome. The record is looked up afresh in the last step because the document
// may have changed meanwhile.
Result<Json> FeedService::refresh_feed(const std::string& feed_id) {
  Json feed;
  {
    std::lock_guard lock(documents_);
    auto feeds = read_feeds();
    if (!feeds) return fail(feeds.error());
    Json* f = find_feed(*feeds, feed_id);
    if (!f) return fail("No calendar feed has the id " + feed_id + ".");
    feed = *f;
  }
  auto source = read_source(feed);
  Json placed = feed.value("placedUids", Json::array());
  auto merged = source ? apply(feed, *source, placed) : Result<Json>(fail(source.error()));
  // The feed's record changes only when its error does or the calendar did:
  // a refresh that finds nothing new writes nothing.
  const std::string error = merged ? "" : merged.error();
  const bool calendar_changed = merged && ((*merged)["added"] != 0 || (*merged)["updated"] != 0 ||
                                           (*merged)["removed"] != 0);
  if (merged) note_checked(feed_id);
  // Example: a second failure with the same message differs in nothing and writes nothing, while
  // the first success after it clears lastError and so does write.
  if (error != text(feed, "lastError") || calendar_changed || placed != feed.value("placedUids", Json::array())) {
    std::lock_guard lock(documents_);
    auto feeds = read_feeds();
    if (!feeds) return fail(feeds.error());
    // A feed unsubscribed during the fetch has no record any more, and none is put back.
    if (Json* f = find_feed(*feeds, feed_id)) {
      (*f)["lastError"] = error;
      if (merged) {
        (*f)["lastFetched"] = now_utc();
        (*f)["placedUids"] = placed;
      }
      // If this write fails, its error is returned in place of the merge's answer, although the
      // merge itself may already be stored.
      if (auto w = write_feeds(*feeds); !w) return fail(w.error());
    }
  }
  return merged;
}

Result<Json> FeedService::import_file(const std::string& path, const FeedSettings& settings) {
  if (auto ok = check_settings(settings); !ok) return fail(ok.error());
  auto root = workspace_root(config_);
  if (!root) return fail(root.error());
  // The source's name: relative to the workspace when it lies inside, so the
  // same file reached either way is one feed.
  namespace fs = std::filesystem;
  // Normalizing makes spellings such as "a/../b.ics" and "b.ics" the same key, which is what the
  // search for an existing feed compares.
  std::string key = fs::path(path).lexically_normal().generic_string();
  if (fs::path(path).is_absolute()) {
    std::error_code ec, ec_root;
    fs::path canonical = fs::weakly_canonical(path, ec);
    fs::path canonical_root = fs::weakly_canonical(*root, ec_root);
    if (!ec && !ec_root && canonical != canonical_root && path_within(canonical, canonical_root))
      key = canonical.lexically_relative(canonical_root).generic_string();
  }
  {
    std::optional<std::string> existing;
    {
      std::lock_guard lock(documents_);
      auto feeds = read_feeds();
      if (!feeds) return fail(feeds.error());
      for (Json& f : *feeds)
        if (f.is_object() && f.contains("path") && text(f, "path") == key) {
          existing = text(f, "id");
          apply_settings(f, settings);
          if (settings.name || settings.type || settings.add_todos)
            if (auto w = write_feeds(*feeds); !w) return fail(w.error());
        }
    }
    // The block above has released documents_ by now; refresh_feed takes it again and would
    // deadlock otherwise.
    if (existing) return refresh_feed(*existing);
  }
  Json record = {{"id", new_uuid()}, {"path", key}, {"type", "assignment"}, {"addTodos", false}};
  // The default name is the file name without its extension: "courses/bio.ics" gives "bio". A name
  // in the settings replaces it on the next line.
  record["name"] = std::filesystem::path(key).stem().string();
  apply_settings(record, settings);
  auto source = read_source(record);
  if (!source) return fail(source.error());
  return add_feed(std::move(record), *source);
}

// The stored "url" is the text as the caller gave it, and a repeat is recognised by comparing that
// same text. The checked address is used for the fetch and the default name.
Result<Json> FeedService::subscribe(const std::string& url, const FeedSettings& settings) {
  if (auto ok = check_settings(settings); !ok) return fail(ok.error());
  auto address = feed_address(url);
  if (!address) return fail(address.error());
  if (auto root = workspace_root(config_); !root) return fail(root.error());
  {
    std::optional<std::string> existing;
    {
      std::lock_guard lock(documents_);
      auto feeds = read_feeds();
      if (!feeds) return fail(feeds.error());
      for (Json& f : *feeds)
        if (f.is_object() && f.contains("url") && text(f, "url") == url) existing = text(f, "id");
    }
    if (existing) return refresh_feed(*existing);
  }
  Json record = {{"id", new_uuid()}, {"url", url}, {"type", "assignment"}, {"addTodos", false}};
  // The default name is the host alone: what follows "://" is cut at the first slash, colon,
  // question mark or hash, so "host:8443/cal.ics" gives "host".
  auto parts_host = address->substr(address->find("://") + 3);
  record["name"] = parts_host.substr(0, parts_host.find_first_of("/:?#"));
  apply_settings(record, settings);
  auto source = fetch_feed(*address, [this] { return lifetime_.ending(); });
  if (!source) return fail(source.error());
  return add_feed(std::move(record), *source);
}

// Collects the ids under the lock and refreshes after releasing it, one feed at a time. A failed
// feed becomes an entry with its error and does not stop the rest; when the lifetime is ending,
// the list holds only the feeds done so far.
Result<Json> FeedService::refresh(const std::optional<std::string>& feed_id) {
  if (feed_id) return refresh_feed(*feed_id);
  std::vector<std::string> ids;
  {
    std::lock_guard lock(documents_);
    auto feeds = read_feeds();
    if (!feeds) return fail(feeds.error());
    for (const Json& f : *feeds)
      if (f.is_object() && !text(f, "id").empty()) ids.push_back(text(f, "id"));
  }
  Json all = Json::array();
  for (const std::string& id : ids) {
    if (lifetime_.ending()) break;
    auto one = refresh_feed(id);
    all.push_back(one ? *one : Json{{"feedId", id}, {"error", one.error()}});
  }
  return all;
}

Result<Json> FeedService::list() {
  auto feeds = read_feeds();
  if (!feeds) return fail(feeds.error());
  std::lock_guard lock(checked_lock_);
  for (Json& f : *feeds) {
    if (!f.is_object()) continue;
    f.erase("placedUids");  // bookkeeping for refreshes, not for the page
    auto seen = checked_.find(text(f, "id"));
    // A refresh that found nothing new is not written down; this run knows it.
    if (seen != checked_.end() && seen->second > text(f, "lastFetched")) f["lastFetched"] = seen->second;
  }
  return std::move(*feeds);
}

// Changes the record alone. apply reads the new type and addTodos at the next refresh; the
// calendar is not touched here.
Result<Json> FeedService::update(const std::string& feed_id, const FeedSettings& settings) {
  if (auto ok = check_settings(settings); !ok) return fail(ok.error());
  std::lock_guard lock(documents_);
  auto feeds = read_feeds();
  if (!feeds) return fail(feeds.error());
  Json* f = find_feed(*feeds, feed_id);
  if (!f) return fail("No calendar feed has the id " + feed_id + ".");
  apply_settings(*f, settings);
  Json updated = *f;
  if (auto w = write_feeds(*feeds); !w) return fail(w.error());
  return updated;
}

// Holds documents_ throughout, because three documents change together. The feed's record is
// written last: if an earlier write fails the feed is still listed, and the call can be repeated.
Result<Json> FeedService::unsubscribe(const std::string& feed_id, bool remove_events) {
  std::lock_guard lock(documents_);
  auto feeds = read_feeds();
  if (!feeds) return fail(feeds.error());
  if (!find_feed(*feeds, feed_id)) return fail("No calendar feed has the id " + feed_id + ".");
  auto calendar = read_list(config_, "calendar");
  if (!calendar) return fail(calendar.error());

  Json kept = Json::array();
  std::vector<std::pair<std::string, std::string>> dropped;  // event id, todo id
  for (Json& e : *calendar) {
    if (!e.is_object() || text(e, "feedId") != feed_id) {
      kept.push_back(std::move(e));
      continue;
    }
    if (remove_events) {
      dropped.emplace_back(text(e, "id"), text(e, "todoId"));
      continue;
    }
    // Kept events become the student's own.
    for (const char* key : {"feedId", "feedUid", "feedBase", "feedRemoved"}) e.erase(key);
    kept.push_back(std::move(e));
  }
  // Removing an event removes its linked to-do, as deleting one does.
  std::vector<std::pair<std::string, std::string>> linked;
  for (auto& d : dropped)
    if (!d.second.empty()) linked.push_back(d);
  if (!linked.empty()) {
    auto todos = read_list(config_, "todos");
    if (!todos) return fail(todos.error());
    Json left = Json::array();
    for (Json& t : *todos) {
      bool gone = false;
      for (auto& [event_id, todo_id] : linked)
        gone = gone || (t.is_object() && (text(t, "id") == todo_id || text(t, "sourceEventId") == event_id));
      if (!gone) left.push_back(std::move(t));
    }
    if (auto w = write_data_json(config_, "todos", left); !w) return fail(w.error());
  }
  if (auto w = write_data_json(config_, "calendar", kept); !w) return fail(w.error());
  Json rest = Json::array();
  for (Json& f : *feeds)
    if (!(f.is_object() && text(f, "id") == feed_id)) rest.push_back(std::move(f));
  if (auto w = write_feeds(rest); !w) return fail(w.error());
  return Json{{"feedId", feed_id}, {"removedEvents", dropped.size()}};
}

// Both documents are copied under one lock, so the file shows the calendar and the to-dos as of
// the same moment. Building and writing it happen after the lock is released.
Result<Json> FeedService::export_to(const std::string& rel_path) {
  auto ws = open_workspace(config_);
  if (!ws) return fail(ws.error());
  Json calendar, todos;
  {
    std::lock_guard lock(documents_);
    auto c = read_list(config_, "calendar");
    if (!c) return fail(c.error());
    auto t = read_list(config_, "todos");
    if (!t) return fail(t.error());
    calendar = std::move(*c);
    todos = std::move(*t);
  }
  std::string ics = write_ics(calendar, todos);
  if (auto w = write_in_workspace(*ws, rel_path, ics); !w) return fail(w.error());
  // A to-do without a "done" field counts as open.
  std::size_t open = 0;
  for (const Json& t : todos)
    if (t.is_object() && t.value("done", false) != true) ++open;
  return Json{{"path", rel_path}, {"events", calendar.size()}, {"todos", open}};
}

}  // namespace tl::calendar
