// The refresh merge: per field, the student's change wins and an untouched
// field follows the feed; items that leave the feed are marked, never lost.
#include <gtest/gtest.h>

#include "calendar/feed_merge.h"

namespace tl::calendar {
namespace {

// The feed id is fixed at "F", and a fresh id counter starts at every call, so the first id handed
// out under each options() is "id1". The tests rely on that when they name the ids they expect.
MergeOptions options(bool add_todos = false) {
  MergeOptions o;
  o.feed_id = "F";
  o.add_todos = add_todos;
  // The count lives behind a shared pointer so that copies of new_id go on from one number; an int
  // captured by value would be counted separately in each copy.
  auto n = std::make_shared<int>(0);
  o.new_id = [n] { return "id" + std::to_string(++*n); };
  return o;
}

// The baseline item. Time and end date are empty, which lets the tests check that an empty feed
// value leaves no key in the event.
FeedItem essay() {
  FeedItem i;
  i.uid = "u1";
  i.title = "Essay";
  i.date = "2027-01-15";
  i.time = "";
  i.end_date = "";
  i.course = "HIST";
  i.notes = "Submit as PDF";
  i.type = "assignment";
  return i;
}

// Keys are the planner's JSON names, so "endDate" maps to end_date. A key that matches none of the
// first five lands in notes.
void set(FeedItem& item, const std::string& key, const std::string& value) {
  if (key == "title") item.title = value;
  else if (key == "date") item.date = value;
  else if (key == "time") item.time = value;
  else if (key == "endDate") item.end_date = value;
  else if (key == "course") item.course = value;
  else item.notes = value;
}

// An absent key reads as "", the same as an empty feed value, so time and endDate can be compared
// before they exist in the event.
std::string get(const Json& e, const std::string& key) { return e.contains(key) ? e[key].get<std::string>() : ""; }

// Six fields times four kinds of change, with three merges in each: one to create the event, one
// to apply the change and one to show that the result is stable.
TEST(FeedMerge, EachFieldKeepsTheStudentsEditAndFollowsTheFeedOtherwise) {
  struct Field {
    const char* key;
    const char* student;  // the student's value
    const char* feed;     // the feed's new value
  };
  const Field fields[] = {
      {"title", "Essay (draft done)", "Essay 2"},
      {"date", "2027-01-14", "2027-01-20"},
      {"time", "08:00", "23:59"},
      {"endDate", "2027-01-16", "2027-01-17"},
      {"course", "HIST 210", "HIST 211"},
      {"notes", "my notes", "Submit as PDF or DOCX"},
  };
  // The trace prints these as numbers: 0 Neither, 1 Feed, 2 Student, 3 Both.
  enum Change { Neither, Feed, Student, Both };
  for (const Field& f : fields) {
    for (Change change : {Neither, Feed, Student, Both}) {
      SCOPED_TRACE(std::string(f.key) + " case " + std::to_string(change));
      // Starting again from an empty calendar keeps one case's edits out of the next.
      auto first = merge_feed(Json::array(), {essay()}, options());
      Json calendar = first.calendar;
      const std::string original = get(calendar[0], f.key);
      // The edit touches the event but not its feedBase. For date the event then says 2027-01-14
      // while feedBase still says 2027-01-15, and that difference is the sign of a student's
      // change.
      if (change == Student || change == Both) calendar[0][f.key] = f.student;
      FeedItem next = essay();
      if (change == Feed || change == Both) set(next, f.key, f.feed);

      auto second = merge_feed(calendar, {next}, options());
      const Json& e = second.calendar[0];
      const std::string expected = change == Neither ? original : change == Feed ? f.feed : f.student;
      EXPECT_EQ(get(e, f.key), expected);
      // feedBase follows the feed even where the student's value wins: with both changed, date
      // stays 2027-01-14 and its base becomes 2027-01-20.
      EXPECT_EQ(get(e["feedBase"], f.key), change == Feed || change == Both ? f.feed : original);
      // Only a new feed value is a change to write down.
      const bool feed_moved = change == Feed || change == Both;
      // In the Both case the visible value stays put, yet the event counts as updated because its
      // feedBase moved. In the Student case the edit was already in the calendar passed in, so the
      // merge has nothing to add.
      EXPECT_EQ(second.changed, feed_moved);
      EXPECT_EQ(second.counts.updated, feed_moved ? 1 : 0);
      EXPECT_EQ(second.counts.unchanged, feed_moved ? 0 : 1);
      EXPECT_EQ(second.calendar.size(), 1u);

      // And on the next refresh a kept edit is still kept.
      auto third = merge_feed(second.calendar, {next}, options());
      // The second merge brought feedBase up to date, so the same item now brings no news. A stale
      // base would report a change on each refresh.
      EXPECT_FALSE(third.changed);
      EXPECT_EQ(get(third.calendar[0], f.key), expected);
    }
  }
}

TEST(FeedMerge, NewItemsAreAddedWithTheirFeedRecord) {
  FeedItem lecture = essay();
  lecture.uid = "u2";
  lecture.title = "Lecture";
  lecture.time = "10:15";
  lecture.type = "class";
  // The student's own event has no feedId. It keeps its place at index 0, and the feed's items
  // follow in feed order at 1 and 2.
  auto r = merge_feed(Json::array({Json{{"id", "mine"}, {"title", "My own"}, {"date", "2027-01-01"}}}),
                      {essay(), lecture}, options());
  ASSERT_EQ(r.calendar.size(), 3u);
  EXPECT_EQ(r.counts.added, 2);
  EXPECT_TRUE(r.changed);
  const Json& e = r.calendar[1];
  EXPECT_EQ(e, (Json{{"id", "id1"},
                     {"title", "Essay"},
                     {"date", "2027-01-15"},
                     {"course", "HIST"},
                     {"notes", "Submit as PDF"},
                     {"type", "assignment"},
                     {"feedId", "F"},
                     {"feedUid", "u1"},
                     {"feedBase", {{"title", "Essay"}, {"date", "2027-01-15"}, {"course", "HIST"}, {"notes", "Submit as PDF"}}}}));
  EXPECT_EQ(r.calendar[2]["time"], "10:15");
  EXPECT_EQ(r.calendar[0], (Json{{"id", "mine"}, {"title", "My own"}, {"date", "2027-01-01"}}));
}

TEST(FeedMerge, ItemsThatLeaveAreMarkedAndComeBack) {
  Json own = {{"id", "mine"}, {"title", "Own"}, {"date", "2027-01-01"}};
  // Same UID as the essay but feed "G", so an event has to be matched on feedId and feedUid
  // together. Matching on the UID alone would take this one over and leave two events instead of
  // three.
  Json other_feed = {{"id", "x"}, {"title", "Other"}, {"date", "2027-01-02"}, {"feedId", "G"}, {"feedUid", "u1"}};
  auto first = merge_feed(Json::array({own, other_feed}), {essay()}, options());
  ASSERT_EQ(first.calendar.size(), 3u);

  // An empty feed makes the essay a leaver; the other two events do not belong to "F" and must
  // come through untouched.
  auto gone = merge_feed(first.calendar, {}, options());
  EXPECT_EQ(gone.counts.removed, 1);
  EXPECT_TRUE(gone.changed);
  ASSERT_EQ(gone.calendar.size(), 3u) << "never deleted";
  EXPECT_EQ(gone.calendar[2]["feedRemoved"], true);
  EXPECT_EQ(gone.calendar[0], own);
  EXPECT_EQ(gone.calendar[1], other_feed) << "another feed's event with the same UID is not this feed's";

  // An event already marked is not counted as removed a second time.
  auto still_gone = merge_feed(gone.calendar, {}, options());
  EXPECT_FALSE(still_gone.changed);
  EXPECT_EQ(still_gone.counts.removed, 0);

  // The return counts as an update although no field differs, since the marker goes. The key is
  // erased, not set to false.
  auto back = merge_feed(gone.calendar, {essay()}, options());
  EXPECT_EQ(back.counts.updated, 1);
  EXPECT_FALSE(back.calendar[2].contains("feedRemoved"));
}

TEST(FeedMerge, LinkedTodosAreMadeForDueItemsAndFollowTheirEvent) {
  FeedItem exam = essay();
  exam.uid = "u2";
  exam.title = "Midterm";
  exam.type = "exam";
  // Notes that hold nothing but a URL, with spaces around it, become the to-do's link in trimmed
  // form.
  exam.notes = "  https://course.example/exam  ";
  FeedItem lecture = essay();
  lecture.uid = "u3";
  lecture.type = "class";
  auto r = merge_feed(Json::array(), {essay(), exam, lecture}, options(true));
  ASSERT_EQ(r.todos.size(), 2u) << "assignments and exams, not classes";
  Json todos = Json::array({Json{{"id", "t0"}, {"text", "Student's"}, {"done", false}}});
  // The merge only returns the to-do changes; the list itself is altered here, in place, and t0
  // keeps its position ahead of the new ones.
  apply_todo_changes(todos, r.todos);
  ASSERT_EQ(todos.size(), 3u);
  EXPECT_EQ(todos[1], (Json{{"id", r.calendar[0]["todoId"]},
                            {"text", "Essay"},
                            {"done", false},
                            {"dueDate", "2027-01-15"},
                            {"course", "HIST"},
                            {"sourceEventId", r.calendar[0]["id"]}}));
  EXPECT_EQ(todos[2]["link"], "https://course.example/exam");
  EXPECT_FALSE(r.calendar[2].contains("todoId"));

  // The feed moves the exam and drops its course; the student ticked the to-do.
  todos[2]["done"] = true;
  FeedItem moved = exam;
  moved.date = "2027-02-03";
  moved.course = "";
  auto again = merge_feed(r.calendar, {essay(), moved, lecture}, options(true));
  // One change for the exam that moved; the essay is the same as before and yields none.
  ASSERT_EQ(again.todos.size(), 1u);
  apply_todo_changes(todos, again.todos);
  EXPECT_EQ(todos[2]["dueDate"], "2027-02-03");
  // A course the feed has emptied is removed from the to-do, not kept as "". The tick and the link
  // survive the same update.
  EXPECT_FALSE(todos[2].contains("course"));
  EXPECT_EQ(todos[2]["done"], true);
  EXPECT_EQ(todos[2]["link"], "https://course.example/exam");
  EXPECT_EQ(todos[0], (Json{{"id", "t0"}, {"text", "Student's"}, {"done", false}}));
}

}  // namespace
}  // namespace tl::calendar
