// A course feed of 2,000 events through tallyleaf-core: the first import
// (target: under 1 s) and a refresh that finds nothing new (target: under
// 100 ms), each timed from request to answer, median of several rounds.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/lib/report.h"
#include "tests/support/core_host.h"
#include "tests/support/temp_dir.h"

using namespace tl;
using namespace tl::testing;
using Clock = std::chrono::steady_clock;

namespace {

// Deadlines, lectures in a named zone, all-day items and some series, the
// shapes a course site and a timetable publish.
std::string feed(int events) {
  std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n";
  char buf[512];
  for (int i = 0; i < events; ++i) {
    // Days stop at 28 so that each month has the date. Item 0 falls on 1 January and item 28 on 1
    // February. Item 1999 gives 1999 / 28 = 71, so month 12, and 1999 % 28 = 11, so day 12.
    int month = 1 + (i / 28) % 12, day = 1 + i % 28;
    const char* start;
    char when[64];
    // Each form starts with its own ';' or ':' because it is pasted straight after DTSTART, with
    // parameters before the value.
    switch (i % 4) {
      case 0: std::snprintf(when, sizeof when, ";VALUE=DATE:2027%02d%02d", month, day); break;
      case 1: std::snprintf(when, sizeof when, ":2027%02d%02dT225900Z", month, day); break;
      case 2: std::snprintf(when, sizeof when, ";TZID=Europe/Berlin:2027%02d%02dT101500", month, day); break;
      default: std::snprintf(when, sizeof when, ":2027%02d%02dT090000", month, day); break;
    }
    start = when;
    // The UID carries i, so the feed holds as many distinct events as asked for, which the counts
    // of 2000 in main depend on. The doubled backslashes leave iCalendar's escaped comma and
    // newline in the text.
    std::snprintf(buf, sizeof buf,
                  "BEGIN:VEVENT\r\nUID:bench-%d@course.example\r\nSUMMARY:Assignment %d\\, part %d [COURSE %d]\r\n"
                  "DTSTART%s\r\nDESCRIPTION:Submit on the course site.\\nSee the rubric.\r\n"
                  "URL:https://course.example/a/%d\r\nEND:VEVENT\r\n",
                  i, i, i % 3, i % 7, start, i);
    out += buf;
  }
  return out + "END:VCALENDAR\r\n";
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Sorts its own copy, so the caller's samples keep their order. The list must not be empty; with 5
// samples it returns index 2, with 15 index 7.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  double load[3] = {0, 0, 0};
  // Read before the rounds, so the printed load does not include the work of the benchmark itself.
  // A first figure of -1 means it could not be read.
  if (getloadavg(load, 3) < 0) load[0] = -1;
  constexpr int kRounds = 5;
  std::vector<double> first, again;
  for (int round = 0; round < kRounds; ++round) {
    // A new directory and a new host each round, so that every first import meets an empty
    // workspace.
    TempDir tmp;
    CoreHost host({{"HOME", tmp.path().string()},
                   {"XDG_CONFIG_HOME", (tmp / "config").string()},
                   {"XDG_DATA_HOME", (tmp / "data").string()}});
    host.call("set_workspace", {{"path", (tmp / "ws").string()}});
    write_file(tmp / "ws/course.ics", feed(2000));
    auto t = Clock::now();
    Json r = host.call("calendar_import", {{"path", "course.ics"}}, std::chrono::seconds(60));
    first.push_back(ms_since(t));
    if (!r.contains("ok") || r["ok"]["added"] != 2000) {
      std::fprintf(stderr, "import failed: %s\n", r.dump().c_str());
      return 1;
    }
    // The file is untouched since the import, so each repeat must report all 2000 events as
    // unchanged. Three repeats in five rounds give 15 samples.
    for (int i = 0; i < 3; ++i) {
      t = Clock::now();
      r = host.call("calendar_import", {{"path", "course.ics"}}, std::chrono::seconds(60));
      again.push_back(ms_since(t));
      if (!r.contains("ok") || r["ok"]["unchanged"] != 2000) {
        std::fprintf(stderr, "refresh changed something: %s\n", r.dump().c_str());
        return 1;
      }
    }
    host.finish();
  }
  std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  std::printf("2,000-event feed, first import: median %.1f ms (target < 1000 ms)\n", median(first));
  std::printf("2,000-event feed, refresh with no change: median %.1f ms (target < 100 ms)\n", median(again));
  // The limit of -1 makes bench_report leave out the limit fields; the target travels as the goal
  // text instead.
  bench_report("calendar, 2,000-event feed imported", median(first), "ms", -1, nullptr, "figure < 1000");
  bench_report("calendar, refresh with no change", median(again), "ms", -1, nullptr, "figure < 100");
  return 0;
}
