// The export: well-formed lines, and an export read back gives the same
// planner.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/text.h"
#include "calendar/ics_reader.h"
#include "calendar/ics_writer.h"

namespace tl::calendar {
namespace {

const Json kCalendar = Json::parse(R"([
  {"id": "e1", "title": "Essay 2 due", "date": "2027-01-15", "course": "HIST 210", "type": "assignment",
   "notes": "Submit as PDF; cite, carefully.\nSecond line \\ with a backslash"},
  {"id": "e2", "title": "Quiz 7", "date": "2027-03-27", "time": "02:30", "course": "", "type": "quiz", "notes": ""},
  {"id": "e3", "title": "Lab [A]", "date": "2027-07-01", "time": "23:59", "type": "other"},
  {"id": "e4", "title": "Reading week", "date": "2027-02-22", "endDate": "2027-02-26", "course": "", "notes": ""},
  {"id": "e5", "title": "Field trip", "date": "2027-05-03", "time": "08:00", "endDate": "2027-05-05"},
  {"id": "e6", "title": "Übung zur Analysis – Blatt 3: Folgen, Reihen und Grenzwerte — ausführlich erklärt mit Beispielen ✓✓✓",
   "date": "2027-04-01", "course": "MA 1", "notes": "ÄÖÜ äöü ß — “quotes” ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓"}
])");
// Only t1 is both open and dated; t2 is done and t3 has no due date.
const Json kTodos = Json::parse(R"([
  {"id": "t1", "text": "Problem set 4", "done": false, "dueDate": "2027-01-18", "course": "MATH 120"},
  {"id": "t2", "text": "Old one", "done": true, "dueDate": "2027-01-02"},
  {"id": "t3", "text": "Whenever", "done": false}
])");

// Walks the physical lines without unfolding them, since the limit applies to those.
TEST(IcsWriter, LinesAreCrlfAndFoldedAt75OctetsOnCharacterBoundaries) {
  std::string ics = write_ics(kCalendar, kTodos);
  ASSERT_TRUE(ics.starts_with("BEGIN:VCALENDAR\r\n"));
  ASSERT_TRUE(ics.ends_with("END:VCALENDAR\r\n"));
  std::size_t pos = 0;
  int folded = 0;
  while (pos < ics.size()) {
    auto end = ics.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    std::string line = ics.substr(pos, end - pos);
    EXPECT_EQ(line.find('\n'), std::string::npos) << "bare line feed in " << line;
    // The size leaves out the CRLF but includes the leading space of a continuation line.
    EXPECT_LE(line.size(), 75u) << line;
    if (line.starts_with(" ")) ++folded;
    // Each physical line is whole UTF-8 on its own: no character was split.
    EXPECT_TRUE(is_valid_utf8(line)) << line;
    pos = end + 2;
  }
  // The title and the notes of e6 are each longer than 75 octets, so at least two continuation
  // lines must appear.
  EXPECT_GE(folded, 2);
  EXPECT_NE(ics.find("BEGIN:VTODO"), std::string::npos);
  EXPECT_EQ(ics.find("Old one"), std::string::npos) << "done to-dos are not exported";
}

TEST(IcsWriter, AnExportReadsBackTheSame) {
  for (const char* tz : {"Europe/Berlin", "America/New_York"}) {
    // Set before both the write and the read, so local times go out and come back through the same
    // zone.
    setenv("TZ", tz, 1);
    tzset();
    ReadOptions o;
    o.today = "2026-12-18";
    auto items = read_ics(write_ics(kCalendar, kTodos), o);
    ASSERT_TRUE(items) << items.error();
    // Asserted because the code below indexes up to 6: the events in planner order, then the
    // to-do.
    ASSERT_EQ(items->size(), 7u) << "six events and the one dated open to-do";
    for (std::size_t i = 0; i < kCalendar.size(); ++i) {
      const Json& e = kCalendar[i];
      const FeedItem& item = (*items)[i];
      SCOPED_TRACE(std::string(tz) + " " + e["id"].get<std::string>());
      EXPECT_EQ(item.title, e["title"]);
      // A missing course counts as an empty one. For "Lab [A]" the bracket must stay in the title
      // and not return as a course.
      EXPECT_EQ(item.course, e.value("course", ""));
      EXPECT_EQ(item.date, e["date"]);
      EXPECT_EQ(item.time, e.value("time", ""));
      // The planner's end date is the last day itself, while the reader takes a date-only DTEND as
      // exclusive: for 26 February to come back, such a DTEND must say the 27th.
      EXPECT_EQ(item.end_date, e.value("endDate", ""));
      EXPECT_EQ(item.notes, e.value("notes", ""));
    }
    const FeedItem& todo = (*items)[6];
    EXPECT_EQ(todo.title, "Problem set 4");
    EXPECT_EQ(todo.course, "MATH 120");
    EXPECT_EQ(todo.date, "2027-01-18");
    EXPECT_EQ(todo.type, "assignment");
  }
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace tl::calendar
