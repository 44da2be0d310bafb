// Reading iCalendar text as course sites, timetables and mail suites write
// it. Every expected value is worked out by hand from the fixture: the
// machine's zone is set per case (TZ), and "today" is fixed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "calendar/ics_reader.h"

namespace tl::calendar {
namespace {

constexpr const char* kToday = "2026-12-18";  // the window is 2026-10-19 .. 2027-12-18

// Sets the process-wide TZ for one scope and puts the old value back at its end, also when an
// ASSERT leaves the test early. The setting is shared by the whole process, so nested objects must
// end in reverse order and no other thread may read local time meanwhile.
class InZone {
 public:
  explicit InZone(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    // The value is copied before setenv, because the pointer from getenv may no longer be valid
    // once the variable is changed.
    if (old) old_ = old;
    setenv("TZ", tz, 1);
    // tzset makes the C library take up the new TZ; changing the variable alone need not affect
    // later conversions.
    tzset();
  }
  ~InZone() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  // Tells an unset TZ from one set to an empty string, which the destructor restores differently.
  bool had_ = false;
  std::string old_;
};

// A refused text is recorded as a failure with the reader's message, and the caller goes on with
// an empty list. Callers that index the result therefore assert its size first.
std::vector<FeedItem> read_ok(const std::string& text, const std::string& default_type = "assignment") {
  ReadOptions o;
  o.today = kToday;
  o.default_type = default_type;
  auto items = read_ics(text, o);
  EXPECT_TRUE(items.has_value()) << (items ? "" : items.error());
  return items ? *items : std::vector<FeedItem>{};
}

// Returns the first match or null. The pointer leads into the vector passed in, so that vector
// must outlive its use; a temporary lasts just to the end of the full expression.
const FeedItem* by_uid(const std::vector<FeedItem>& items, const std::string& uid) {
  for (const auto& i : items)
    if (i.uid == uid) return &i;
  return nullptr;
}

std::string wrap(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// Five events and one to-do, covering a date-only item with an exclusive end, UTC times, an event
// with no end, a range of several days, and a VTODO that carries DUE instead of DTSTART.
const std::string kCourseSite = wrap(
    "BEGIN:VEVENT\r\nUID:assign-101@course.example\r\nSUMMARY:Essay 2 due [HIST 210]\r\n"
    "DTSTART;VALUE=DATE:20270115\r\nDTEND;VALUE=DATE:20270116\r\nDESCRIPTION:Submit as PDF.\r\n"
    "URL:https://course.example/mod/assign/101\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:quiz-7@course.example\r\nSUMMARY:Quiz 7 closes [MATH 120]\r\n"
    "DTSTART:20270111T225900Z\r\nDTEND:20270111T225900Z\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:midnight@course.example\r\nSUMMARY:Lab report\r\nDTSTART:20270112T000000Z\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:midterm@course.example\r\nSUMMARY:Midterm Exam [CHEM 101]\r\n"
    "DTSTART;VALUE=DATE:20270201\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:reading-week@course.example\r\nSUMMARY:Reading week\r\n"
    "DTSTART;VALUE=DATE:20270222\r\nDTEND;VALUE=DATE:20270227\r\nEND:VEVENT\r\n"
    "BEGIN:VTODO\r\nUID:todo-1@course.example\r\nSUMMARY:Problem set 4 [MATH 120]\r\n"
    "DUE;VALUE=DATE:20270118\r\nEND:VTODO\r\n");

// The loop checks date and time under several machine zones; the part after it checks the
// remaining fields once, in Berlin.
TEST(IcsReader, CourseSiteDatesKeepTheirDayAndUtcTimesBecomeLocal) {
  struct Case {
    const char* tz;
    const char* uid;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      // Date-only items never shift, whatever the zone.
      {"Europe/Berlin", "assign-101@course.example", "2027-01-15", ""},
      {"America/Los_Angeles", "assign-101@course.example", "2027-01-15", ""},
      {"Pacific/Auckland", "todo-1@course.example", "2027-01-18", ""},
      // 22:59Z is 23:59 in Berlin (UTC+1 in winter), 17:59 in New York (UTC-5).
      {"Europe/Berlin", "quiz-7@course.example", "2027-01-11", "23:59"},
      {"America/New_York", "quiz-7@course.example", "2027-01-11", "17:59"},
      // UTC midnight: 01:00 the same day in Berlin, 19:00 the day before in New York.
      {"Europe/Berlin", "midnight@course.example", "2027-01-12", "01:00"},
      {"America/New_York", "midnight@course.example", "2027-01-11", "19:00"},
      {"UTC", "midnight@course.example", "2027-01-12", "00:00"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that each zone is undone before the next is set, and before the
    // Berlin one below. It must come before the read, which is where times become local.
    InZone zone(c.tz);
    auto items = read_ok(kCourseSite);
    const FeedItem* item = by_uid(items, c.uid);
    ASSERT_NE(item, nullptr) << c.uid;
    EXPECT_EQ(item->date, c.date) << c.tz << " " << c.uid;
    EXPECT_EQ(item->time, c.time) << c.tz << " " << c.uid;
  }

  InZone zone("Europe/Berlin");
  auto items = read_ok(kCourseSite);
  // Items come in file order, the to-do last, which is why items[0] is the essay.
  ASSERT_EQ(items.size(), 6u);
  const FeedItem& essay = items[0];
  EXPECT_EQ(essay.title, "Essay 2 due");
  EXPECT_EQ(essay.course, "HIST 210");
  // The URL property is added to the notes on a line of its own after the description.
  EXPECT_EQ(essay.notes, "Submit as PDF.\nhttps://course.example/mod/assign/101");
  EXPECT_EQ(essay.type, "assignment");
  EXPECT_EQ(essay.end_date, "") << "a date-only DTEND is exclusive: one day";
  // Read with "assignment" as the default, so "quiz" here and "exam" below must come from the
  // titles.
  EXPECT_EQ(by_uid(items, "quiz-7@course.example")->type, "quiz");
  EXPECT_EQ(by_uid(items, "quiz-7@course.example")->course, "MATH 120");
  EXPECT_EQ(by_uid(items, "midterm@course.example")->type, "exam");
  EXPECT_EQ(by_uid(items, "midterm@course.example")->title, "Midterm Exam");
  // 22 Feb to 27 Feb exclusive: the last day is the 26th.
  EXPECT_EQ(by_uid(items, "reading-week@course.example")->date, "2027-02-22");
  EXPECT_EQ(by_uid(items, "reading-week@course.example")->end_date, "2027-02-26");
  EXPECT_EQ(by_uid(items, "todo-1@course.example")->type, "assignment");
  EXPECT_EQ(by_uid(items, "todo-1@course.example")->course, "MATH 120");
  // The feed's own default type for items no rule places.
  EXPECT_EQ(by_uid(read_ok(kCourseSite, "other"), "reading-week@course.example")->type, "other");
}

// A series with an excluded date and a moved class, a date-only series with an excluded date and a
// cancelled one, and a single cancelled event. The overrides share the UID of their series and
// name the start they replace in RECURRENCE-ID.
const std::string kTimetable = wrap(
    "BEGIN:VEVENT\r\nUID:lec-cs@uni.example\r\nSUMMARY:Algorithms lecture [CS 201]\r\n"
    "DTSTART;TZID=Europe/Berlin:20270315T101500\r\nDTEND;TZID=Europe/Berlin:20270315T114500\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;UNTIL=20270407T235959Z\r\n"
    "EXDATE;TZID=Europe/Berlin:20270322T101500\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:lec-cs@uni.example\r\nRECURRENCE-ID;TZID=Europe/Berlin:20270331T101500\r\n"
    "SUMMARY:Algorithms lecture (room change) [CS 201]\r\n"
    "DTSTART;TZID=Europe/Berlin:20270401T140000\r\nDTEND;TZID=Europe/Berlin:20270401T153000\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:tut@uni.example\r\nSUMMARY:Tutorial\r\nDTSTART;VALUE=DATE:20270104\r\n"
    "RRULE:FREQ=WEEKLY;COUNT=4\r\nEXDATE;VALUE=DATE:20270111\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:tut@uni.example\r\nRECURRENCE-ID;VALUE=DATE:20270118\r\nSTATUS:CANCELLED\r\n"
    "SUMMARY:Tutorial\r\nDTSTART;VALUE=DATE:20270118\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:talk@uni.example\r\nSTATUS:CANCELLED\r\nSUMMARY:Guest talk\r\n"
    "DTSTART:20270120T170000Z\r\nEND:VEVENT\r\n");

// The rule gives eight slots: Mondays 15, 22, 29 March and 5 April, Wednesdays 17, 24, 31 March
// and 7 April. Without the 22nd, seven remain. UNTIL is 23:59:59Z on 7 April, later than that
// day's class, so the last one is included.
TEST(IcsReader, TimetableSeriesExpandWithExdatesMovedClassesCancellationsAndDst) {
  // Mondays and Wednesdays 15 Mar to 7 Apr 2027 at 10:15 Berlin time; 22 Mar
  // excluded; 31 Mar moved to Thu 1 Apr 14:00. Summer time starts 28 Mar, so
  // in UTC the class is at 09:15 before and 08:15 after.
  struct Row {
    // The slot's original start in the series' own zone. It stays the same whatever the machine's
    // zone and even when the class moves, so an occurrence keeps its UID between refreshes.
    const char* key;
    const char* date;
    const char* berlin;
    const char* utc;
  };
  // The moved class keeps the key of 31 March while its date and time are those of 1 April: 14:00
  // in Berlin summer time, 12:00 in UTC.
  const Row rows[] = {
      {"20270315T101500", "2027-03-15", "10:15", "09:15"}, {"20270317T101500", "2027-03-17", "10:15", "09:15"},
      {"20270324T101500", "2027-03-24", "10:15", "09:15"}, {"20270329T101500", "2027-03-29", "10:15", "08:15"},
      {"20270331T101500", "2027-04-01", "14:00", "12:00"}, {"20270405T101500", "2027-04-05", "10:15", "08:15"},
      {"20270407T101500", "2027-04-07", "10:15", "08:15"},
  };
  for (const char* tz : {"Europe/Berlin", "UTC"}) {
    InZone zone(tz);
    auto items = read_ok(kTimetable);
    std::vector<const FeedItem*> lectures;
    for (const auto& i : items)
      if (i.uid.starts_with("lec-cs@uni.example/")) lectures.push_back(&i);
    // Asserted, not just expected, because the loop below indexes lectures by row.
    ASSERT_EQ(lectures.size(), std::size(rows)) << tz;
    for (std::size_t n = 0; n < std::size(rows); ++n) {
      EXPECT_EQ(lectures[n]->uid, std::string("lec-cs@uni.example/") + rows[n].key) << tz;
      EXPECT_EQ(lectures[n]->date, rows[n].date) << tz << " " << rows[n].key;
      EXPECT_EQ(lectures[n]->time, std::string(tz) == "UTC" ? rows[n].utc : rows[n].berlin) << tz << " " << rows[n].key;
      // The default type here is "assignment", so "class" was worked out from the item itself.
      EXPECT_EQ(lectures[n]->type, "class");
      EXPECT_EQ(lectures[n]->course, "CS 201");
    }
    EXPECT_EQ(lectures[4]->title, "Algorithms lecture (room change)");
    // Date-only weekly x4 from 4 Jan: 11 Jan excluded, 18 Jan cancelled.
    std::vector<std::string> tutorials;
    for (const auto& i : items)
      if (i.uid.starts_with("tut@uni.example/")) tutorials.push_back(i.uid + " " + i.date + " " + i.time);
    // COUNT=4 gives 4, 11, 18 and 25 January, and the excluded and cancelled dates still use up
    // their places: the series does not run on to 1 February to make up four. The trailing space
    // is the empty time of a date-only item.
    EXPECT_EQ(tutorials, (std::vector<std::string>{"tut@uni.example/20270104 2027-01-04 ",
                                                   "tut@uni.example/20270125 2027-01-25 "}));
    EXPECT_EQ(by_uid(items, "talk@uni.example"), nullptr) << "cancelled";
    // Seven lectures and two tutorials; the cancelled talk adds nothing.
    EXPECT_EQ(items.size(), 9u);
  }
}

// The zone name is no IANA name, so the offsets have to come from the VTIMEZONE block: +01:00 from
// the last Sunday in October, +02:00 from the last Sunday in March. One event falls on either side
// of the change.
TEST(IcsReader, MailSuiteZonesDefinedOnlyInTheFile) {
  // The events quote the TZID while the definition does not; the quotes must be dropped before the
  // two names can match.
  const std::string text = wrap(
      "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\n"
      "BEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
      "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\n"
      "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
      "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
      "BEGIN:VEVENT\r\nUID:040000008200E00074C5B7101A82E008\r\nSUMMARY:Office hours\r\n"
      "DTSTART;TZID=\"W. Europe Standard Time\":20270120T150000\r\n"
      "DTEND;TZID=\"W. Europe Standard Time\":20270120T160000\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:summer@mail\r\nSUMMARY:Exam review\r\n"
      "DTSTART;TZID=\"W. Europe Standard Time\":20270610T090000\r\nEND:VEVENT\r\n");
  // 15:00 at +01:00 is 14:00Z; 09:00 at +02:00 (summer) is 07:00Z.
  struct Case {
    const char* tz;
    const char* winter;
    const char* summer;
  };
  // New York is five hours behind UTC in January and four in June, so 14:00Z gives 09:00 and
  // 07:00Z gives 03:00.
  const Case cases[] = {{"UTC", "14:00", "07:00"}, {"America/New_York", "09:00", "03:00"}, {"Europe/Berlin", "15:00", "09:00"}};
  for (const Case& c : cases) {
    InZone zone(c.tz);
    auto items = read_ok(text);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].date, "2027-01-20");
    EXPECT_EQ(items[0].time, c.winter) << c.tz;
    EXPECT_EQ(items[1].date, "2027-06-10");
    EXPECT_EQ(items[1].time, c.summer) << c.tz;
    EXPECT_EQ(items[1].type, "exam");
  }
}

// Unfolding removes the line break and exactly one space after it: "semi" and "nar" join into
// "seminar" without a gap.
TEST(IcsReader, FoldedLinesAndEscapesAreUndone) {
  InZone zone("UTC");
  // A backslash before a comma, semicolon or backslash gives that character, and \n gives a line
  // feed. The doubled backslashes here are C++ escapes for single ones in the feed.
  const std::string text = wrap(
      "BEGIN:VEVENT\r\nUID:fold@x\r\nSUMMARY:Read chapters 3\\, 4 \\; and the appendix before the semi\r\n"
      " nar [PHIL 1]\r\nDESCRIPTION:Line one\\nLine two\\, with comma\\\\backslash\r\n"
      "DTSTART;VALUE=DATE:20270105\r\nEND:VEVENT\r\n"
      // A fold inside a character (the en dash is E2 80 93) is joined back.
      "BEGIN:VEVENT\r\nUID:utf8@x\r\nSUMMARY:\xC3\x9C" "bung zur Analysis \xE2\x80\r\n \x93 Blatt 3\r\n"
      "DTSTART;VALUE=DATE:20270106\r\nEND:VEVENT\r\n");
  auto items = read_ok(text);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].title, "Read chapters 3, 4 ; and the appendix before the seminar");
  EXPECT_EQ(items[0].course, "PHIL 1");
  EXPECT_EQ(items[0].notes, "Line one\nLine two, with comma\\backslash");
  // The halves of the dash must be joined before the text is checked as UTF-8, or they would count
  // as invalid bytes. The literal is split after \x9C because the b of "bung" would otherwise be
  // read as another hex digit.
  EXPECT_EQ(items[1].title, "\xC3\x9C" "bung zur Analysis \xE2\x80\x93 Blatt 3");
}

// Calls the two helpers directly: split_course takes off the bracket, then type_from_words looks
// at the title that is left. An empty type means no word matched.
TEST(IcsReader, TitlesCoursesAndTypesFromWords) {
  struct Case {
    const char* summary;
    const char* title;
    const char* course;
    const char* type;
  };
  // Words match whole and in any letter case: "FINAL" is an exam, "Finalize" is not. Space inside
  // the bracket is trimmed, so "[ ECON 2 ]" gives "ECON 2". An empty last bracket is removed and
  // gives no course, which protects the "[A]" before it. A summary that is only a course gets the
  // title "Untitled".
  const Case cases[] = {
      {"Quiz 3 [MATH 101]", "Quiz 3", "MATH 101", "quiz"},
      {"Final exam [ ECON 2 ]", "Final exam", "ECON 2", "exam"},
      {"FINAL", "FINAL", "", "exam"},
      {"midterm review", "midterm review", "", "exam"},
      {"Finals week", "Finals week", "", ""},        // "finals" is not the word
      {"Finalize poster", "Finalize poster", "", ""},
      {"Quizlet practice", "Quizlet practice", "", ""},
      {"Lab [a] notes", "Lab [a] notes", "", ""},    // only a trailing bracket is a course
      {"Lab [A] []", "Lab [A]", "", ""},             // what the export writes for such a title
      {"[BIO 1]", "Untitled", "BIO 1", ""},
  };
  for (const Case& c : cases) {
    std::string title, course;
    split_course(c.summary, title, course);
    EXPECT_EQ(title, c.title) << c.summary;
    EXPECT_EQ(course, c.course) << c.summary;
    EXPECT_EQ(type_from_words(title), c.type) << c.summary;
  }
}

TEST(IcsReader, SeriesAreExpandedAroundTodayAndBounded) {
  InZone zone("UTC");
  // An endless daily series from 2020: only 60 days back to 365 ahead.
  auto daily = read_ok(wrap("BEGIN:VEVENT\r\nUID:d\r\nSUMMARY:Gym\r\nDTSTART;VALUE=DATE:20200101\r\n"
                            "RRULE:FREQ=DAILY\r\nEND:VEVENT\r\n"));
  // 60 days back, today itself and 365 ahead make 426, with both ends included.
  ASSERT_EQ(daily.size(), 426u);
  EXPECT_EQ(daily.front().date, "2026-10-19");
  EXPECT_EQ(daily.back().date, "2027-12-18");

  struct Case {
    const char* rule;
    // The exact number of items where it is above one. For the zero rows it is looser: one item,
    // such as the start itself, is also accepted.
    std::size_t count;
  };
  const Case cases[] = {
      {"FREQ=SECONDLY", kMaxOccurrencesPerSeries},
      {"FREQ=MINUTELY;COUNT=1000000", kMaxOccurrencesPerSeries},
      {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", 0},          // never happens
      {"FREQ=DAILY;INTERVAL=0", 0},                          // nonsense interval
      {"FREQ=WEEKLY;UNTIL=19990101T000000Z", 0},             // ends before it starts
  };
  for (const Case& c : cases) {
    auto items = read_ok(wrap(std::string("BEGIN:VEVENT\r\nUID:h\r\nSUMMARY:x\r\nDTSTART:20261218T100000Z\r\nRRULE:") +
                              c.rule + "\r\nEND:VEVENT\r\n"));
    // max turns a count of 0 into a limit of 1; for the capped rules, this and the equality below
    // together fix the number.
    EXPECT_LE(items.size(), std::max<std::size_t>(c.count, 1)) << c.rule;
    if (c.count > 1) {
      EXPECT_EQ(items.size(), c.count) << c.rule;
    }
  }

  // 25 endless series of a thousand each: the feed stops at its limit.
  std::string many;
  // Hourly over a year would be some 8,760 items for each series, so the limit per series cuts in
  // first and the limit per feed then applies to the sum. The separate UIDs keep the 25 from being
  // taken for one series.
  for (int i = 0; i < 25; ++i)
    many += "BEGIN:VEVENT\r\nUID:s" + std::to_string(i) +
            "\r\nSUMMARY:x\r\nDTSTART:20261218T100000Z\r\nRRULE:FREQ=HOURLY\r\nEND:VEVENT\r\n";
  // Going over the limit shortens the list and is no error: read_ok would record a failure if the
  // reader refused the text.
  EXPECT_EQ(read_ok(wrap(many)).size(), kMaxItemsPerFeed);
}

TEST(IcsReader, BadInputIsRefusedOrReadWithinBounds) {
  InZone zone("UTC");
  ReadOptions o;
  o.today = kToday;
  struct Refused {
    std::string text;
    const char* error;
  };
  // Two kinds of refusal: text that is no calendar at all, and a calendar that ends before its
  // closing lines, as half of the course site's text does.
  const Refused refused[] = {
      {"Hello, this is not a calendar.", "This is not an iCalendar file"},
      {"", "This is not an iCalendar file"},
      {"\x89PNG\r\n\x1a\n\0\0\0", "This is not an iCalendar file"},
      {kCourseSite.substr(0, kCourseSite.size() / 2), "cut short"},
      {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTART:20270101\r\n", "cut short"},
  };
  for (const auto& r : refused) {
    auto items = read_ics(r.text, o);
    ASSERT_FALSE(items.has_value()) << r.error;
    // Compares a part of the message, so its remaining wording is free to change.
    EXPECT_NE(items.error().find(r.error), std::string::npos) << items.error();
  }

  // Impossible dates are skipped; the rest is read.
  auto bad_dates = read_ok(wrap(
      "BEGIN:VEVENT\r\nUID:a\r\nSUMMARY:Bad\r\nDTSTART:20271345T250000\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:b\r\nSUMMARY:Feb 30\r\nDTSTART;VALUE=DATE:20270230\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:c\r\nSUMMARY:No date\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:d\r\nSUMMARY:Good\r\nDTSTART;VALUE=DATE:20270301\r\nEND:VEVENT\r\n"));
  // Month 13 with hour 25, 30 February and a missing date each cost their own event and nothing
  // more. The impossible day is not rolled over into March.
  ASSERT_EQ(bad_dates.size(), 1u);
  EXPECT_EQ(bad_dates[0].uid, "d");

  // A 10 MB line, whole or folded, is refused at once; a long description
  // below the limit is read as the text it is.
  for (const std::string& line : {"DESCRIPTION:" + std::string(10'000'000, 'a'),
                                  "DESCRIPTION:" + [] {
                                    std::string folded;
                                    // The physical lines stay at 50 characters or fewer, but
                                    // together they unfold to about 9.8 million. A limit checked
                                    // per physical line would let this through.
                                    for (int i = 0; i < 200'000; ++i) folded += std::string(49, 'b') + "\r\n ";
                                    return folded + "b";
                                  }()}) {
    auto big = read_ics(wrap("BEGIN:VEVENT\r\nUID:big\r\nSUMMARY:Big\r\n" + line +
                             "\r\nDTSTART;VALUE=DATE:20270301\r\nEND:VEVENT\r\n"),
                        o);
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error(), "This iCalendar file has a line longer than 1 MiB (line 7); it was not read.");
  }
  // With "DESCRIPTION:" in front the line has 900,012 bytes, under the 1,048,576 of 1 MiB.
  std::string long_notes(900'000, 'n');
  auto big = read_ok(wrap("BEGIN:VEVENT\r\nUID:big\r\nSUMMARY:Big\r\nDESCRIPTION:" + long_notes +
                          "\r\nDTSTART;VALUE=DATE:20270301\r\nEND:VEVENT\r\n"));
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].notes, long_notes);

  // Bytes that are not UTF-8 reach the planner as replacement characters.
  auto latin = read_ok(wrap("BEGIN:VEVENT\r\nUID:l\r\nSUMMARY:Caf\xE9\r\nDTSTART;VALUE=DATE:20270301\r\nEND:VEVENT\r\n"));
  ASSERT_EQ(latin.size(), 1u);
  // E9 is é in Latin-1, but in UTF-8 it opens a three-byte character that never follows here. The
  // single byte becomes U+FFFD, written EF BF BD.
  EXPECT_EQ(latin[0].title, "Caf\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tl::calendar
