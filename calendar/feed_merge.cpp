/*
 * Merges the items of one feed into a copy of the calendar and works out which to-dos must follow.
 * Events are matched by feed and UID, and each keeps the feed's last values in feedBase, so that a
 * change by the feed can be told from an edit made in the calendar. merge_feed does not touch the
 * to-do list; it returns a list of changes that apply_todo_changes carries out on it. The result
 * also holds the counts and the UIDs placed so far, which the next merge needs as its options.
 */
#include "calendar/feed_merge.h"

#include <map>

#include "base/text.h"

namespace tl::calendar {
namespace {

// A missing key, a value that is not text and a non-object all read as empty, so comparisons need
// no special cases.
std::string field(const Json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string item_field(const FeedItem& item, std::string_view key) {
  if (key == "title") return item.title;
  if (key == "date") return item.date;
  if (key == "time") return item.time;
  if (key == "endDate") return item.end_date;
  if (key == "course") return item.course;
  // A key not listed above ends up here, so a new entry in kFeedFields needs its own line.
  return item.notes;
}

// time and endDate are left out when empty; the others are always text.
void set_field(Json& object, const char* key, const std::string& value) {
  const std::string_view k = key;
  // Since field() reads a missing key as empty, leaving these out does not look like a change at
  // the next merge.
  if ((k == "time" || k == "endDate") && value.empty()) {
    object.erase(key);
  } else {
    object[key] = value;
  }
}

Json base_of(const FeedItem& item) {
  Json base = Json::object();
  for (const char* key : kFeedFields) set_field(base, key, item_field(item, key));
  return base;
}

bool wants_todo(const std::string& type) { return type == "assignment" || type == "exam" || type == "quiz"; }

// The to-do's link: the notes when they are one web address, else none.
std::string single_link(std::string_view notes) {
  std::string_view t = trim_unicode_space(notes);
  std::string lower = to_lower_utf8(t.substr(0, 8));
  if (!(lower.starts_with("http://") || lower.starts_with("https://"))) return "";
  if (contains_white_space(t)) return "";
  return std::string(t);
}

}  // namespace

MergeResult merge_feed(const Json& calendar, const std::vector<FeedItem>& items, const MergeOptions& options) {
  MergeResult out;
  out.calendar = calendar;
  Json& events = out.calendar;

  std::map<std::string, std::size_t> mine;  // feedUid -> position, this feed's events only
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Json& e = events[i];
    // emplace keeps the first position if two events share a UID; the later one is left as it is.
    if (e.is_object() && field(e, "feedId") == options.feed_id && e.contains("feedUid"))
      mine.emplace(field(e, "feedUid"), i);
  }

  // Runs parallel to events by position, so each event appended below must also append here.
  std::vector<bool> seen(events.size(), false);
  for (const FeedItem& item : items) {
    auto found = mine.find(item.uid);
    // A UID that was placed earlier but has no event now was taken out of the calendar, so it is
    // not added again.
    if (found == mine.end() && options.placed.contains(item.uid)) {
      ++out.counts.unchanged;
      continue;
    }
    if (found == mine.end()) {
      Json e = Json::object();
      e["id"] = options.new_id();
      for (const char* key : kFeedFields) set_field(e, key, item_field(item, key));
      e["type"] = item.type;
      e["feedId"] = options.feed_id;
      e["feedUid"] = item.uid;
      e["feedBase"] = base_of(item);
      if (options.add_todos && wants_todo(item.type)) {
        TodoChange t;
        t.add = true;
        t.todo_id = options.new_id();
        t.event_id = e["id"].get<std::string>();
        t.title = item.title;
        t.date = item.date;
        t.course = item.course;
        t.notes = item.notes;
        e["todoId"] = t.todo_id;
        out.todos.push_back(std::move(t));
      }
      // Keep one event per UID even if the feed lists it twice.
      mine.emplace(item.uid, events.size());
      seen.push_back(true);
      events.push_back(std::move(e));
      ++out.counts.added;
      continue;
    }
    Json& e = events[found->second];
    // A repeated UID in the feed is ignored after its first item and enters none of the counts.
    if (seen[found->second]) continue;
    seen[found->second] = true;
    // A full copy, so the comparison below also sees changes to feedBase and feedRemoved. An event
    // can thus count as updated although its visible fields stayed the same.
    const Json old = e;
    const Json base = e.contains("feedBase") && e["feedBase"].is_object() ? e["feedBase"] : Json();
    bool linked_fields_moved = false;
    for (const char* key : kFeedFields) {
      const std::string current = field(e, key);
      // Without a record of the feed's last values, the event counts as untouched.
      const std::string last = base.is_object() ? field(base, key) : current;
      const std::string next = item_field(item, key);
      // Takes the feed's value just where the event still has the feed's last one. With base
      // "Essay" and feed "Essay 2", an event titled "Essay" becomes "Essay 2", while one renamed
      // "My essay" keeps its name.
      if (current == last && current != next) {
        set_field(e, key, next);
        const std::string_view k = key;
        if (k == "title" || k == "date" || k == "course") linked_fields_moved = true;
      }
    }
    e["feedBase"] = base_of(item);
    // An event that is back in the feed loses its mark.
    e.erase("feedRemoved");
    if (e == old) {
      ++out.counts.unchanged;
      continue;
    }
    ++out.counts.updated;
    // The change is filled from the merged event, not from the feed item, so a title edited in the
    // calendar reaches the to-do too.
    if (linked_fields_moved && e.contains("todoId") && e["todoId"].is_string()) {
      TodoChange t;
      t.todo_id = e["todoId"].get<std::string>();
      t.event_id = field(e, "id");
      t.title = field(e, "title");
      t.date = field(e, "date");
      t.course = field(e, "course");
      out.todos.push_back(std::move(t));
    }
  }

  for (auto& [uid, pos] : mine) {
    if (seen[pos]) continue;
    Json& e = events[pos];
    // Marked events stay in the calendar and are counted once; a second merge of the same feed
    // reports no removal for them.
    if (e.value("feedRemoved", false) == true) continue;
    e["feedRemoved"] = true;
    ++out.counts.removed;
  }
  out.changed = out.counts.added || out.counts.updated || out.counts.removed;
  // This set only grows: earlier UIDs stay in it even when their events are gone, which is what
  // the check on options.placed relies on.
  std::set<std::string> placed = options.placed;
  for (const auto& [uid, pos] : mine) placed.insert(uid);
  out.placed.assign(placed.begin(), placed.end());
  return out;
}

void apply_todo_changes(Json& todos, const std::vector<TodoChange>& changes) {
  for (const TodoChange& c : changes) {
    if (c.add) {
      Json t = Json::object();
      t["id"] = c.todo_id;
      t["text"] = c.title;
      t["done"] = false;
      t["dueDate"] = c.date;
      if (!c.course.empty()) t["course"] = c.course;
      if (auto link = single_link(c.notes); !link.empty()) t["link"] = link;
      t["sourceEventId"] = c.event_id;
      todos.push_back(std::move(t));
      continue;
    }
    for (Json& t : todos) {
      if (!t.is_object()) continue;
      // The tests for empty ids matter because field() gives an empty text for a missing key,
      // which would otherwise match unrelated to-dos. There is no break, so every match is
      // updated; done and link stay as they are.
      const bool by_id = !c.todo_id.empty() && field(t, "id") == c.todo_id;
      const bool by_source = !c.event_id.empty() && field(t, "sourceEventId") == c.event_id;
      if (!by_id && !by_source) continue;
      t["text"] = c.title;
      t["dueDate"] = c.date;
      if (c.course.empty()) t.erase("course");
      else t["course"] = c.course;
    }
  }
}

}  // namespace tl::calendar
