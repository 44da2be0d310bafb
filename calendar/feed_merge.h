#pragma once
// Bringing a feed's items into the "calendar" document without losing the
// student's edits: a field the student changed stays theirs, a field they
// left as the feed gave it follows the feed. Items that left the feed are
// marked, never deleted; events the student made are never touched.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "calendar/ics_reader.h"

namespace tl::calendar {

struct MergeCounts {
  int added = 0;
  int updated = 0;
  int unchanged = 0;
  int removed = 0;
};

// What the linked to-dos must follow (read-modify-write on "todos").
struct TodoChange {
  bool add = false;       // a new to-do for a new event; otherwise an update
  std::string todo_id;
  std::string event_id;
  std::string title;
  std::string date;
  std::string course;
  std::string notes;      // new to-dos only: a single web address becomes the link
};

struct MergeResult {
  Json calendar;          // the whole new document
  bool changed = false;   // false: nothing to write
  MergeCounts counts;
  std::vector<TodoChange> todos;
  // Every UID this feed has put into the calendar so far, sorted.
  std::vector<std::string> placed;
};

struct MergeOptions {
  std::string feed_id;
  bool add_todos = false;                // a to-do for new assignments, exams and quizzes
  std::function<std::string()> new_id;   // fresh ids for new events and to-dos
  // UIDs this feed put into the calendar before: one of them with no event
  // now was deleted by the student, and stays deleted.
  std::set<std::string> placed;
};

// The fields a feed owns, in the order they are compared.
inline const char* const kFeedFields[] = {"title", "date", "time", "endDate", "course", "notes"};

// `calendar` must be an array.
MergeResult merge_feed(const Json& calendar, const std::vector<FeedItem>& items, const MergeOptions& options);

// Applies the changes to a "todos" array (as the calendar's own edits do:
// text, due date and course follow the event; done and link stay).
void apply_todo_changes(Json& todos, const std::vector<TodoChange>& changes);

}  // namespace tl::calendar
