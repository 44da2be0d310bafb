// The calendar commands through the real tallyleaf-core program: importing
// a file again, subscribing to and refreshing a local HTTP feed, refusals,
// documents that are never written over, and the export read back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/core_host.h"
#include "tests/support/python_server.h"
#include "tests/support/temp_dir.h"

namespace tl::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The body goes in unchanged between header and end line, so it must be empty or whole lines that
// finish with CRLF. Otherwise END:VCALENDAR would be glued to its last line.
std::string ics(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// The start follows DTSTART directly and must bring its own separator: ":20270111T225900Z" makes a
// moment in UTC, ";VALUE=DATE:20270115" a whole day. Further properties in extra need their own
// CRLF.
std::string event(const std::string& uid, const std::string& summary, const std::string& start,
                  const std::string& extra = "") {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + summary + "\r\nDTSTART" + start + "\r\n" + extra +
         "END:VEVENT\r\n";
}

// Each test talks to a running program by commands, but reads and edits the workspace documents
// straight on disk. That is how it plays the student, whose changes are made outside the program,
// and how it sees what was really stored.
class Feeds : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(tmp_ / "home"); }
  // Home, config and data all point below the temporary directory, so the tester's own settings
  // play no part. The time zone is fixed because expected times are local ones: Berlin is one hour
  // ahead of UTC in January and two in June.
  std::map<std::string, std::string> env() const {
    return {{"HOME", (tmp_ / "home").string()},
            {"XDG_CONFIG_HOME", (tmp_ / "config").string()},
            {"XDG_DATA_HOME", (tmp_ / "home/.local/share").string()},
            {"TZ", "Europe/Berlin"}};
  }
  fs::path ws() const { return tmp_ / "ws"; }
  // Waits until the program has announced the opened workspace before the test touches its
  // documents. A failed ASSERT leaves just this helper; the test body goes on.
  void open_workspace(CoreHost& host) {
    Json r = host.call("set_workspace", {{"path", ws().string()}});
    ASSERT_TRUE(r.contains("ok")) << r.dump();
    host.wait_event("data-changed");
  }
  Json calendar() { return Json::parse(read_file(ws() / ".tallyleaf/calendar.json")); }
  // A refused command is recorded as a failure without stopping the test, and the caller then gets
  // a null value in place of the result.
  static Json ok(const Json& answer) {
    EXPECT_TRUE(answer.contains("ok")) << answer.dump();
    return answer.value("ok", Json());
  }
  // Tests compare this with the whole answer, so a field too many fails them just as a wrong
  // number does.
  static Json counts(int added, int updated, int unchanged, int removed) {
    return {{"added", added}, {"updated", updated}, {"unchanged", unchanged}, {"removed", removed}};
  }
  // The id cannot be known in advance, so it is taken out before comparing. The parameter is a
  // copy, and the caller can still use the id from its own answer.
  static Json without_id(Json answer) {
    answer.erase("feedId");
    return answer;
  }
  // As a member of the fixture it outlives the program and the server, which are locals of the
  // test bodies.
  TempDir tmp_;
};

// Imports one source four times over. The counts, as added, updated, unchanged and removed, go 2 0
// 0 0, then 0 1 0 1, then 0 0 1 0, then 1 0 1 0. Each step builds on the documents the one before
// left behind, so the order matters.
TEST_F(Feeds, ImportingAFileAgainRefreshesItKeepingEditsAndWritingNothingWhenUnchanged) {
  CoreHost host(env());
  open_workspace(host);
  write_file(ws() / "Courses/hist.ics",
             ics(event("a", "Essay [HIST]", ";VALUE=DATE:20270115") + event("b", "Quiz 1 [HIST]", ":20270111T225900Z")));
  Json first = ok(host.call("calendar_import", {{"path", "Courses/hist.ics"}}));
  EXPECT_EQ(without_id(first), counts(2, 0, 0, 0));
  Json cal = calendar();
  ASSERT_EQ(cal.size(), 2u);
  EXPECT_EQ(cal[1]["time"], "23:59") << "22:59Z in Berlin";
  EXPECT_EQ(cal[1]["type"], "quiz");
  EXPECT_EQ(cal[0]["feedId"], first["feedId"]);

  // The student edits the essay's title; the feed moves it and drops the quiz.
  cal[0]["title"] = "Essay — outline first";
  write_file(ws() / ".tallyleaf/calendar.json", cal.dump(2));
  write_file(ws() / "Courses/hist.ics", ics(event("a", "Essay v2 [HIST]", ";VALUE=DATE:20270120")));
  Json second = ok(host.call("calendar_import", {{"path", (ws() / "Courses/hist.ics").string()}}));
  EXPECT_EQ(second["feedId"], first["feedId"]) << "an absolute path to the same file is the same source";
  EXPECT_EQ(without_id(second), counts(0, 1, 0, 1));
  cal = calendar();
  // Edits are kept field by field. The student changed the title, so "Essay v2" does not replace
  // it; the date was untouched and follows the feed from 15 to 20 January.
  EXPECT_EQ(cal[0]["title"], "Essay — outline first");
  EXPECT_EQ(cal[0]["date"], "2027-01-20");
  // An event the feed has dropped stays in the document with a mark, although the answer counts it
  // as removed.
  EXPECT_EQ(cal[1]["feedRemoved"], true);

  // Nothing new: no document is written and no change is announced.
  host.pump(400ms);
  // The pause lets announcements of the earlier writes come in first. Clearing them leaves just
  // what the next import causes.
  host.events().clear();
  struct stat before{};
  ASSERT_EQ(stat((ws() / ".tallyleaf/calendar.json").c_str(), &before), 0);
  struct stat feeds_before{};
  ASSERT_EQ(stat((ws() / ".tallyleaf/feeds.json").c_str(), &feeds_before), 0);
  // The essay is the one unchanged event. The quiz, already marked as gone, is not counted as
  // removed a second time.
  EXPECT_EQ(without_id(ok(host.call("calendar_import", {{"path", "Courses/hist.ics"}}))), counts(0, 0, 1, 0));
  host.pump(600ms);
  struct stat after{};
  stat((ws() / ".tallyleaf/calendar.json").c_str(), &after);
  struct stat feeds_after{};
  stat((ws() / ".tallyleaf/feeds.json").c_str(), &feeds_after);
  // A new inode would show that the file was replaced by another, a new modification time that it
  // was written in place, even with the same bytes.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(feeds_after.st_ino, feeds_before.st_ino);
  for (const Json& e : host.events()) EXPECT_NE(e.value("event", ""), "data-changed") << e.dump();

  // The student deletes the essay: it stays deleted, while a new item arrives.
  cal = calendar();
  cal.erase(0);
  write_file(ws() / ".tallyleaf/calendar.json", cal.dump(2));
  write_file(ws() / "Courses/hist.ics",
             ics(event("a", "Essay v2 [HIST]", ";VALUE=DATE:20270120") + event("c", "Exam [HIST]", ";VALUE=DATE:20270201")));
  // The exam is the one added. The deleted essay is still in the feed and counts as unchanged, so
  // it is not brought back.
  EXPECT_EQ(without_id(ok(host.call("calendar_import", {{"path", "Courses/hist.ics"}}))), counts(1, 0, 1, 0));
  cal = calendar();
  ASSERT_EQ(cal.size(), 2u) << cal.dump();
  // With the essay erased the quiz moves up to index 0 and the new exam goes behind it. The course
  // tag is taken off the title: "Quiz 1 [HIST]" is stored as "Quiz 1".
  EXPECT_EQ(cal[0]["title"], "Quiz 1");
  EXPECT_EQ(cal[1]["title"], "Exam");

  Json feeds = ok(host.call("calendar_feeds"));
  ASSERT_EQ(feeds.size(), 1u);
  EXPECT_FALSE(feeds[0].contains("placedUids"));
  // The path is listed relative to the workspace, though one of the imports gave it in full. No
  // name was given, so the file name without its extension serves.
  EXPECT_EQ(feeds[0]["path"], "Courses/hist.ics");
  EXPECT_EQ(feeds[0]["name"], "hist");
  EXPECT_EQ(feeds[0]["lastError"], "");
  EXPECT_EQ(host.finish(), 0);
}

TEST_F(Feeds, BadFilesAndUnreadableDocumentsLoseNothing) {
  CoreHost host(env());
  open_workspace(host);
  write_file(ws() / "good.ics", ics(event("a", "Essay", ";VALUE=DATE:20270115")));
  ok(host.call("calendar_import", {{"path", "good.ics"}}));
  const std::string stored = read_file(ws() / ".tallyleaf/calendar.json");

  struct Case {
    std::string file;
    std::string contents;
    const char* error;
  };
  // The header lines take 50 bytes, so cutting at 60 stops ten letters into BEGIN:VEVENT and the
  // calendar is never closed.
  const Case cases[] = {
      {"notes.ics", "just some notes", "not an iCalendar file"},
      {"cut.ics", ics(event("x", "X", ";VALUE=DATE:20270101")).substr(0, 60), "cut short"},
  };
  for (const auto& c : cases) {
    write_file(ws() / c.file, c.contents);
    Json r = host.call("calendar_import", {{"path", c.file}});
    ASSERT_TRUE(r.contains("err")) << r.dump();
    // A telling piece of the message is enough here; the words around it may change.
    EXPECT_NE(r["err"].get<std::string>().find(c.error), std::string::npos) << r.dump();
  }
  // The refreshed source turned bad: its error is recorded, its events stay.
  write_file(ws() / "good.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n");
  EXPECT_TRUE(host.call("calendar_import", {{"path", "good.ics"}}).contains("err"));
  // The text is compared byte for byte, so even rewriting the same events in another layout would
  // fail.
  EXPECT_EQ(read_file(ws() / ".tallyleaf/calendar.json"), stored);
  Json feeds = ok(host.call("calendar_feeds"));
  ASSERT_EQ(feeds.size(), 1u) << "a file that failed on its first import is no feed";
  EXPECT_NE(feeds[0]["lastError"].get<std::string>().find("cut short"), std::string::npos);

  Json missing = host.call("calendar_import", {{"path", "nope.ics"}});
  EXPECT_EQ(missing["err"], "No such file or directory (os error 2)");
  EXPECT_TRUE(host.call("calendar_import", {{"path", "../outside.ics"}}).contains("err"));

  // An unreadable calendar document is never written over.
  write_file(ws() / "good.ics", ics(event("b", "New", ";VALUE=DATE:20270116")));
  write_file(ws() / ".tallyleaf/calendar.json", "[{\"id\": \"x\", broken");
  // The file now parses and holds a new event, so the refusal can only come from the broken
  // calendar document.
  Json r = host.call("calendar_import", {{"path", "good.ics"}});
  ASSERT_TRUE(r.contains("err"));
  EXPECT_NE(r["err"].get<std::string>().find("Couldn't read the calendar document"), std::string::npos) << r.dump();
  EXPECT_EQ(read_file(ws() / ".tallyleaf/calendar.json"), "[{\"id\": \"x\", broken");
  EXPECT_EQ(host.finish(), 0);
}

TEST_F(Feeds, SubscribeAndRefreshOverHttpKeepingTheStudentsEdits) {
  fs::create_directories(tmp_ / "site");
  // Declared before the program's host and so destroyed after it, which keeps the feed reachable
  // as long as the program may ask for it.
  PythonServer server(TALLYLEAF_FEED_SERVER, {(tmp_ / "site").string()}, "http://", "feed server");
  const std::string base = server.address();
  write_file(tmp_ / "site/cs.ics",
             ics(event("lab", "Lab 1 [CS 1]", ":20270112T090000Z", "DESCRIPTION:Bring a laptop\r\n") +
                 event("exam", "Final exam [CS 1]", ";VALUE=DATE:20270205")));
  CoreHost host(env());
  open_workspace(host);

  Json sub = ok(host.call("calendar_subscribe", {{"url", base + "/cs.ics"}, {"name", "CS 1"}, {"addTodos", true}}));
  EXPECT_EQ(without_id(sub), counts(2, 0, 0, 0));
  Json cal = calendar();
  // 09:00 UTC is 10:00 in Berlin in January.
  EXPECT_EQ(cal[0]["time"], "10:00");
  EXPECT_EQ(cal[0]["notes"], "Bring a laptop");
  EXPECT_EQ(cal[1]["type"], "exam");
  Json todos = Json::parse(read_file(ws() / ".tallyleaf/todos.json"));
  ASSERT_EQ(todos.size(), 2u) << "the lab (default type assignment) and the exam";
  EXPECT_EQ(todos[1]["text"], "Final exam");

  // The student adds notes to the lab; the feed changes the lab's time and notes.
  cal[0]["notes"] = "Bring a laptop and charger";
  write_file(ws() / ".tallyleaf/calendar.json", cal.dump(2));
  write_file(tmp_ / "site/cs.ics",
             ics(event("lab", "Lab 1 [CS 1]", ":20270112T130000Z", "DESCRIPTION:Bring a laptop (room 4)\r\n") +
                 event("exam", "Final exam [CS 1]", ";VALUE=DATE:20270206")));
  Json refreshed = ok(host.call("calendar_refresh", {{"feedId", sub["feedId"]}}));
  // Both count as updated: the exam for its new date, the lab for its new time, even though its
  // notes stay the student's.
  EXPECT_EQ(without_id(refreshed), counts(0, 2, 0, 0));
  cal = calendar();
  EXPECT_EQ(cal[0]["time"], "14:00");
  EXPECT_EQ(cal[0]["notes"], "Bring a laptop and charger");
  // feedBase keeps what the feed last said, next to what the student wrote. It moves on even when
  // the student's text wins, so a later refresh compares with the feed's newest words and not with
  // the first ones.
  EXPECT_EQ(cal[0]["feedBase"]["notes"], "Bring a laptop (room 4)");
  todos = Json::parse(read_file(ws() / ".tallyleaf/todos.json"));
  EXPECT_EQ(todos[1]["dueDate"], "2027-02-06") << "the linked to-do follows its event";

  // A failing server: the error is recorded, the events stay as they were.
  const std::string stored = read_file(ws() / ".tallyleaf/calendar.json");
  // A file with .status added to the feed's name makes the test server answer with the number in
  // it.
  write_file(tmp_ / "site/cs.ics.status", "503");
  // Without an id the command refreshes all feeds and answers with a list. A feed that fails
  // reports it in its own entry, while the call as a whole still succeeds.
  Json all = ok(host.call("calendar_refresh"));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["error"], "The feed's server answered HTTP 503.");
  EXPECT_EQ(read_file(ws() / ".tallyleaf/calendar.json"), stored);
  EXPECT_EQ(ok(host.call("calendar_feeds"))[0]["lastError"], "The feed's server answered HTTP 503.");
  fs::remove(tmp_ / "site/cs.ics.status");
  ok(host.call("calendar_refresh", {{"feedId", sub["feedId"]}}));
  // A refresh that works again clears the recorded error.
  EXPECT_EQ(ok(host.call("calendar_feeds"))[0]["lastError"], "");

  // Unsubscribing may keep the events as the student's own.
  Json un = ok(host.call("calendar_unsubscribe", {{"feedId", sub["feedId"]}, {"removeEvents", false}}));
  cal = calendar();
  ASSERT_EQ(cal.size(), 2u);
  // Without a feedId the event no longer belongs to a feed.
  EXPECT_FALSE(cal[0].contains("feedId"));
  EXPECT_EQ(ok(host.call("calendar_feeds")).size(), 0u);
  EXPECT_EQ(host.finish(), 0);
}

TEST_F(Feeds, AddressesAreCheckedBeforeAnyConnection) {
  fs::create_directories(tmp_ / "site");
  PythonServer server(TALLYLEAF_FEED_SERVER, {(tmp_ / "site").string()}, "http://", "feed server");
  const std::string base = server.address();
  // The last colon is the one before the port; the first belongs to the scheme.
  const std::string port = base.substr(base.rfind(':') + 1);
  write_file(tmp_ / "site/a.ics", ics(event("a", "A", ";VALUE=DATE:20270115")));
  // A .redirect file makes the server send the client on to the address in it. The target is a
  // good feed, so it is the plain http address that gets refused, not the contents.
  write_file(tmp_ / "site/moved.ics.redirect", base + "/a.ics");
  // The description alone is 11,534,336 bytes, past the limit of 10,485,760.
  write_file(tmp_ / "site/big.ics", ics(event("big", "Big", ";VALUE=DATE:20270115",
                                             "DESCRIPTION:" + std::string(11 * 1024 * 1024, 'x') + "\r\n")));
  CoreHost host(env());
  open_workspace(host);

  struct Case {
    std::string url;
    const char* error;
  };
  // The first five are turned down by their address alone and the last three get as far as the
  // server. The request log below is compared in order, so moving the last three around changes
  // what it must hold.
  const Case cases[] = {
      {"http://example.com/cal.ics", "Plain http:// is refused"},
      {"http://localhost:" + port + "/a.ics", "Plain http:// is refused"},  // a name, not an address
      {"ftp://127.0.0.1/a.ics", "https:// or webcal:// only"},
      {"file:///etc/passwd", "https:// or webcal:// only"},
      {"not a url", "spaces or control characters"},
      {base + "/moved.ics", "not https://"},
      {base + "/missing.ics", "HTTP 404"},
      {base + "/big.ics", "larger than 10 MiB"},
  };
  for (const auto& c : cases) {
    Json r = host.call("calendar_subscribe", {{"url", c.url}}, 60s);
    ASSERT_TRUE(r.contains("err")) << c.url << " " << r.dump();
    EXPECT_NE(r["err"].get<std::string>().find(c.error), std::string::npos) << c.url << " " << r.dump();
  }
  // Only the addresses allowed through reached the server.
  EXPECT_EQ(read_file(tmp_ / "site/requests.log"), "/moved.ics\n/missing.ics\n/big.ics\n");
  EXPECT_EQ(ok(host.call("calendar_feeds")).size(), 0u) << "no failed subscription is kept";
  // The document may be absent or empty. It is read only once it is known to exist.
  EXPECT_FALSE(fs::exists(ws() / ".tallyleaf/calendar.json") && calendar().size() > 0);
  EXPECT_EQ(host.finish(), 0);
}

TEST_F(Feeds, RemovingAFeedWithItsEventsTakesTheirLinkedTodosAndNothingElse) {
  CoreHost host(env());
  open_workspace(host);
  write_file(ws() / ".tallyleaf/calendar.json", R"([{"id": "own", "title": "Mine", "date": "2027-01-01"}])");
  write_file(ws() / ".tallyleaf/todos.json", R"([{"id": "t-own", "text": "Mine", "done": false}])");
  write_file(ws() / "c.ics", ics(event("a", "Essay", ";VALUE=DATE:20270115") + event("b", "Exam", ";VALUE=DATE:20270116")));
  // The default type applies where the title gives none: "Essay" becomes other, while "Exam" is
  // still recognised as an exam. So just one of the two events gets a to-do, which makes two with
  // the student's own.
  Json r = ok(host.call("calendar_import", {{"path", "c.ics"}, {"addTodos", true}, {"type", "other"}}));
  EXPECT_EQ(without_id(r), counts(2, 0, 0, 0));
  Json cal = calendar();
  EXPECT_EQ(cal[1]["type"], "other") << "the feed's default type";
  EXPECT_FALSE(cal[1].contains("todoId")) << "an \"other\" item gets no to-do";
  EXPECT_EQ(cal[2]["type"], "exam");
  Json todos = Json::parse(read_file(ws() / ".tallyleaf/todos.json"));
  ASSERT_EQ(todos.size(), 2u);
  // The to-do names its event by id, which is how it can be found when the feed's events are
  // removed.
  EXPECT_EQ(todos[1]["sourceEventId"], cal[2]["id"]);

  EXPECT_TRUE(host.call("calendar_unsubscribe", {{"feedId", "nope"}, {"removeEvents", true}}).contains("err"));
  ok(host.call("calendar_unsubscribe", {{"feedId", r["feedId"]}, {"removeEvents", true}}));
  // Parsed values are compared, so layout does not matter, but the student's entry must come back
  // without a field added or lost.
  EXPECT_EQ(calendar(), Json::parse(R"([{"id": "own", "title": "Mine", "date": "2027-01-01"}])"));
  EXPECT_EQ(Json::parse(read_file(ws() / ".tallyleaf/todos.json")),
            Json::parse(R"([{"id": "t-own", "text": "Mine", "done": false}])"));
  EXPECT_EQ(ok(host.call("calendar_feeds")).size(), 0u);
  EXPECT_EQ(host.finish(), 0);
}

TEST_F(Feeds, AnExportImportsBackWithNoDifference) {
  CoreHost host(env());
  open_workspace(host);
  // Each event tries something that could get lost on the way: a comma, semicolon and line break
  // in the notes, a local time in summer, and a span of days whose end must not shift by one.
  write_file(ws() / ".tallyleaf/calendar.json", R"([
    {"id": "1", "title": "Essay", "date": "2027-01-15", "course": "HIST", "type": "assignment", "notes": "a, b; c\nd"},
    {"id": "2", "title": "Lecture", "date": "2027-06-01", "time": "10:15", "course": "", "type": "class", "notes": ""},
    {"id": "3", "title": "Trip", "date": "2027-05-03", "endDate": "2027-05-05", "course": "GEO", "type": "other", "notes": ""}
  ])");
  write_file(ws() / ".tallyleaf/todos.json",
             R"([{"id": "t", "text": "Read ch. 2", "done": false, "dueDate": "2027-01-10", "course": "HIST"}])");
  Json r = ok(host.call("calendar_export", {{"relPath", "planner.ics"}}));
  EXPECT_EQ(r, (Json{{"path", "planner.ics"}, {"events", 3}, {"todos", 1}}));
  const std::string exported = read_file(ws() / "planner.ics");

  // Read into a fresh workspace.
  TempDir other;
  write_file(other / "planner.ics", exported);
  fs::path ws2 = other.path() / "ws";
  // The same running program is moved to a second workspace, which has no events yet. The import
  // file lies beside that workspace, not in it, and is given by its full path.
  ok(host.call("set_workspace", {{"path", ws2.string()}}));
  Json imported = ok(host.call("calendar_import", {{"path", (other / "planner.ics").string()}}));
  // Three events and the to-do with its due date, which comes back as a fourth event.
  EXPECT_EQ(without_id(imported), counts(4, 0, 0, 0));
  Json cal = Json::parse(read_file(ws2 / ".tallyleaf/calendar.json"));
  Json original = Json::parse(read_file(ws() / ".tallyleaf/calendar.json"));
  ASSERT_EQ(cal.size(), 4u);
  // Events are matched by position, so the order must survive as well. A missing key reads as
  // empty on both sides, which lets an absent endDate equal an empty one.
  for (std::size_t i = 0; i < original.size(); ++i)
    for (const char* key : {"title", "date", "time", "endDate", "course", "notes"})
      EXPECT_EQ(cal[i].value(key, ""), original[i].value(key, "")) << i << " " << key;
  EXPECT_EQ(cal[3]["title"], "Read ch. 2");
  EXPECT_EQ(cal[3]["date"], "2027-01-10");
  EXPECT_EQ(cal[3]["course"], "HIST");
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace tl::testing
