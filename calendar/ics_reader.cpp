/*
 * Turns iCalendar text into a flat list of dated items. read_ics checks the frame and the line
 * lengths, parses with libical under a process-wide lock, and hands each VCALENDAR to one Reader.
 * That Reader makes one item of a plain component and expands a recurring one into its occurrences
 * within a window of days around today, applying exclusions and per-occurrence overrides. Its
 * items and ids are shared by all calendars in the text, so the item limit and the uniqueness of
 * ids hold for the whole feed. Dates and times come out in the machine's local zone.
 */
#include "calendar/ics_reader.h"

#include <libical/ical.h>

#include <cctype>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "base/text.h"
#include "calendar/local_dates.h"

namespace tl::calendar {
namespace {

// Steps of one series' iterator, however few of them land in the window: a
// rule that never reaches it (or yields nothing) ends here.
constexpr std::size_t kMaxSteps = 200000;

// Has to run before the first parse. With call_once, threads that arrive together wait until the
// setting is made.
void init_library() {
  static std::once_flag once;
  // libical's default for a build may be to abort on a parse error.
  std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
}

// Frees the parsed tree on each way out of read_ics. The component pointers the Reader works with
// belong to that tree and die with it.
struct Owned {
  icalcomponent* c = nullptr;
  ~Owned() {
    if (c) icalcomponent_free(c);
  }
};

// The result is a view into the caller's text, not a copy. The casts are needed because isspace is
// undefined for negative char values, which bytes of UTF-8 text can be.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The byte order mark has to go first, because its bytes are not white space and would stop the
// trim. The outer trim also takes off the carriage return of a CRLF line end.
std::string_view first_line(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  text = trim(text);
  return trim(text.substr(0, text.find('\n')));
}

// Blank lines after the last one are trimmed away first, so a file may end with or without a line
// break.
std::string_view last_line(std::string_view text) {
  text = trim(text);
  auto nl = text.rfind('\n');
  return trim(nl == std::string_view::npos ? text : text.substr(nl + 1));
}

// The 1-based number of the first line longer than the limit once its
// folded parts are joined, or 0.
std::size_t overlong_line(std::string_view text) {
  std::size_t line = 0, number = 0, length = 0, start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++line;
    const bool folded = text[start] == ' ' || text[start] == '\t';
    if (!folded) {
      length = 0;
      number = line;
    }
    length += end - start;
    if (length > kMaxLineBytes) return number;
    start = end + 1;
  }
  return 0;
}

// Compares ASCII letters without regard to case, as iCalendar names are.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Keeps out values that later date arithmetic and the four-digit year format are not meant for. 29
// February 2023 fails on the days of its month; second 60 passes as a leap second. The month is
// checked before it is used to look up that length, and a pure date has no clock to check.
bool plausible(const icaltimetype& t) {
  if (icaltime_is_null_time(t)) return false;
  if (t.year < 1900 || t.year > 2200 || t.month < 1 || t.month > 12 || t.day < 1) return false;
  if (t.day > icaltime_days_in_month(t.month, t.year)) return false;
  if (!t.is_date && (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 60))
    return false;
  return true;
}

// The zone a TZID names: the file's own VTIMEZONE first (mail suites define
// names such as "W. Europe Standard Time" there), then the Olson database.
icaltimezone* zone_named(icalcomponent* vcal, const char* tzid) {
  if (!tzid || !*tzid) return nullptr;
  if (icaltimezone* z = icalcomponent_get_timezone(vcal, tzid)) return z;
  if (icaltimezone* z = icaltimezone_get_builtin_timezone(tzid)) return z;
  // The last try is for ids that carry libical's own prefix in front of the zone name.
  return icaltimezone_get_builtin_timezone_from_tzid(tzid);
}

// A date or date-time property's value with its zone attached; a time with
// an unknown TZID stays floating (read as local time).
icaltimetype time_of(icalproperty* p, icalcomponent* vcal) {
  // A missing property, a value of another kind and an impossible date all give the null time, so
  // callers have a single case to test.
  if (!p) return icaltime_null_time();
  icalvalue* v = icalproperty_get_value(p);
  if (!v) return icaltime_null_time();
  const icalvalue_kind kind = icalvalue_isa(v);
  if (kind != ICAL_DATETIME_VALUE && kind != ICAL_DATE_VALUE && kind != ICAL_DATETIMEPERIOD_VALUE)
    return icaltime_null_time();
  icaltimetype t = kind == ICAL_DATETIMEPERIOD_VALUE ? icalvalue_get_datetimeperiod(v).time : icalvalue_get_datetime(v);
  if (!plausible(t)) return icaltime_null_time();
  // Pure dates and UTC times need no TZID. For the rest, icaltime_set_timezone attaches the zone
  // without moving the clock: 09:00 stays 09:00, now in that zone.
  if (!t.is_date && !icaltime_is_utc(t)) {
    icalparameter* param = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
    if (param) {
      if (icaltimezone* z = zone_named(vcal, icalparameter_get_tzid(param))) t = icaltime_set_timezone(&t, z);
    }
  }
  return t;
}

icaltimetype time_prop(icalcomponent* comp, icalproperty_kind kind, icalcomponent* vcal) {
  return time_of(icalcomponent_get_first_property(comp, kind), vcal);
}

// A moment as the calendar stores it: the day, and the hour and minute in the machine's zone.
struct Local {
  std::string date;
  std::string time;  // empty for a date
};

// A pure date is passed through without any zone conversion, so it cannot slip to a neighbouring
// day.
Local to_local(const icaltimetype& t) {
  if (t.is_date) return {format_ymd(t.year, t.month, t.day), ""};
  std::time_t when;
  if (t.zone) {
    // The day can change here: 23:30 UTC becomes 01:30 on the next day on a machine two hours
    // ahead.
    when = icaltime_as_timet_with_zone(t, t.zone);
  } else {
    // Floating: the same wall-clock time wherever the student is.
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // Lets mktime work out whether daylight saving applies on that day.
    tm.tm_isdst = -1;
    when = std::mktime(&tm);
  }
  std::tm lt{};
  localtime_r(&when, &lt);
  char hm[8];
  std::snprintf(hm, sizeof hm, "%02d:%02d", lt.tm_hour, lt.tm_min);
  return {format_ymd(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday), hm};
}

// The last day an item covers; empty when that is its first day.
std::string end_date_of(const Local& start, const icaltimetype& end) {
  // All-day example: start on the 10th and DTEND on the 13th give the 12th; DTEND on the 11th
  // gives the 10th, which is the start, so the result is empty. A timed item from 22:00 to 00:00
  // likewise stays on one day. An end before the start is dropped by the same comparison.
  if (icaltime_is_null_time(end) || !plausible(end)) return "";
  auto last = day_number(format_ymd(end.year, end.month, end.day));
  if (end.is_date) {
    if (!last) return "";
    *last -= 1;  // a date-only DTEND is the day after
  } else {
    Local e = to_local(end);
    last = day_number(e.date);
    if (!last) return "";
    if (e.time == "00:00") *last -= 1;  // ends at midnight: the day before is its last
  }
  auto first = day_number(start.date);
  if (!first || *last <= *first) return "";
  return format_day(*last);
}

// Where an occurrence sits in its series, written in the series' own zone so
// that it does not move with the machine's zone.
std::string occurrence_key(icaltimetype t, const icaltimetype& series_start) {
  // An exception may be written in another zone than its series. For a series at 09:00 in a zone
  // five hours behind UTC, a RECURRENCE-ID of 14:00 UTC is converted to 09:00 and so matches the
  // key of the occurrence it means.
  if (!t.is_date && series_start.zone && t.zone && t.zone != series_start.zone)
    t = icaltime_convert_to_zone(t, const_cast<icaltimezone*>(series_start.zone));
  char buf[32];
  // An all-day series is keyed by day alone, even when the exception carries a time.
  if (t.is_date || series_start.is_date)
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.year, t.month, t.day);
  else
    std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return buf;
}

// Returns a copy, since the strings libical hands out belong to it. A missing property reads as
// empty, and lossy_utf8 is applied to whatever is returned.
std::string text_prop(icalcomponent* comp, icalproperty_kind kind) {
  icalproperty* p = icalcomponent_get_first_property(comp, kind);
  if (!p) return "";
  const char* s = icalproperty_get_value_as_string(p);
  if (!s) return "";
  // get_value_as_string escapes TEXT again; the typed getter gives it as written.
  icalvalue* v = icalproperty_get_value(p);
  // Kinds other than text and URI keep the string form fetched above.
  if (v && icalvalue_isa(v) == ICAL_TEXT_VALUE) s = icalvalue_get_text(v);
  else if (v && icalvalue_isa(v) == ICAL_URI_VALUE) s = icalvalue_get_uri(v);
  return lossy_utf8(s ? s : "");
}

// A component without a STATUS does not count as cancelled.
bool cancelled(icalcomponent* comp) { return icalcomponent_get_status(comp) == ICAL_STATUS_CANCELLED; }

// Collects the items of one read_ics call. The window bounds are day numbers, both inclusive.
// `options` is a reference, so it must outlive the Reader.
struct Reader {
  const ReadOptions& options;
  long window_first = 0;
  long window_last = 0;
  std::vector<FeedItem> items;
  std::set<std::string> uids;

  bool full() const { return items.size() >= kMaxItemsPerFeed; }

  // Items beyond the limit are dropped silently. A repeated id "a" becomes "a#2", then "a#3"; the
  // loop goes on past a suffixed id that the feed itself already uses. The numbers follow file
  // order, so they hold only while that order does.
  void add(FeedItem item) {
    if (full()) return;
    // A feed that repeats a UID still gets one stable id per item.
    if (!uids.insert(item.uid).second) {
      for (int n = 2;; ++n) {
        std::string alt = item.uid + "#" + std::to_string(n);
        if (uids.insert(alt).second) {
          item.uid = std::move(alt);
          break;
        }
      }
    }
    items.push_back(std::move(item));
  }

  // The type is decided in order: a VTODO is an assignment; otherwise a telling word in the title
  // wins; otherwise an occurrence of a series is a class and a one-off item takes the feed's
  // default. A weekly "Quiz review" is therefore a quiz, not a class.
  FeedItem describe(icalcomponent* comp, const std::string& uid, bool occurrence) {
    FeedItem item;
    item.uid = uid;
    split_course(text_prop(comp, ICAL_SUMMARY_PROPERTY), item.title, item.course);
    item.notes = text_prop(comp, ICAL_DESCRIPTION_PROPERTY);
    // trim returns a view into a temporary string, so the copy has to be made within this same
    // expression.
    std::string url = std::string(trim(text_prop(comp, ICAL_URL_PROPERTY)));
    // The address goes on a line of its own; with no description it becomes the whole of the
    // notes.
    if (!url.empty()) item.notes += (item.notes.empty() ? "" : "\n") + url;
    if (icalcomponent_isa(comp) == ICAL_VTODO_COMPONENT) {
      item.type = "assignment";
    } else if (auto word = type_from_words(item.title); !word.empty()) {
      item.type = word;
    } else {
      item.type = occurrence ? "class" : options.default_type;
    }
    return item;
  }

  // `end` may be the null time, which leaves end_date empty.
  void place(FeedItem& item, const icaltimetype& start, const icaltimetype& end) {
    Local s = to_local(start);
    item.date = s.date;
    item.time = s.time;
    item.end_date = end_date_of(s, end);
  }

  // One item for a component that does not repeat. A VTODO is placed on its DUE day, or on DTSTART
  // without one, and gets no end. The window is not applied here: a one-off item is kept whatever
  // its date.
  void single(icalcomponent* comp, icalcomponent* vcal, const std::string& uid) {
    const bool todo = icalcomponent_isa(comp) == ICAL_VTODO_COMPONENT;
    icaltimetype start = todo ? time_prop(comp, ICAL_DUE_PROPERTY, vcal) : time_prop(comp, ICAL_DTSTART_PROPERTY, vcal);
    if (todo && icaltime_is_null_time(start)) start = time_prop(comp, ICAL_DTSTART_PROPERTY, vcal);
    if (icaltime_is_null_time(start)) return;  // nothing to put on a day
    icaltimetype end = icaltime_null_time();
    if (!todo) {
      end = time_prop(comp, ICAL_DTEND_PROPERTY, vcal);
      // DURATION is consulted only when there is no usable DTEND.
      if (icaltime_is_null_time(end) && icalcomponent_get_first_property(comp, ICAL_DURATION_PROPERTY))
        end = icaltime_add(start, icalproperty_get_duration(icalcomponent_get_first_property(comp, ICAL_DURATION_PROPERTY)));
    }
    FeedItem item = describe(comp, uid, false);
    place(item, start, end);
    add(std::move(item));
  }

  // A date that cannot be read counts as outside.
  bool in_window(const std::string& date) const {
    auto d = day_number(date);
    return d && *d >= window_first && *d <= window_last;
  }

  // Walks the rule in time order and emits the occurrences that fall in the window, each with the
  // id "uid/key". The key comes from the occurrence's place in the series, so a moved occurrence
  // keeps its id.
  void series(icalcomponent* master, icalcomponent* vcal, const std::string& uid,
              std::map<std::string, icalcomponent*>& overrides) {
    icaltimetype start = time_prop(master, ICAL_DTSTART_PROPERTY, vcal);
    if (icaltime_is_null_time(start)) return;
    icaltimetype end = time_prop(master, ICAL_DTEND_PROPERTY, vcal);
    icaldurationtype length = icaldurationtype_null_duration();
    if (!icaltime_is_null_time(end)) {
      length = icaltime_subtract(end, start);
    } else if (icalproperty* d = icalcomponent_get_first_property(master, ICAL_DURATION_PROPERTY)) {
      length = icalproperty_get_duration(d);
    }
    // Kept apart from `length`, because a length of zero could also mean that the series states no
    // end at all.
    const bool has_end = !icaltime_is_null_time(end) || icalcomponent_get_first_property(master, ICAL_DURATION_PROPERTY);

    std::set<std::string> excluded;
    for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY)) {
      icaltimetype ex = time_of(p, vcal);
      if (!icaltime_is_null_time(ex)) excluded.insert(occurrence_key(ex, start));
    }
    std::map<std::string, icalcomponent*> moved;  // by the key of the occurrence they replace
    // calendar() keyed the overrides by their own zone; they are keyed again in the series' zone
    // so that they match the keys built in the loop below.
    for (auto& [rid, comp] : overrides) {
      icaltimetype r = time_prop(comp, ICAL_RECURRENCEID_PROPERTY, vcal);
      moved[occurrence_key(r, start)] = comp;
    }

    icalproperty* rrule = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY);
    icalrecurrencetype rule = icalproperty_get_rrule(rrule);
    icalrecur_iterator* it = rule.freq == ICAL_NO_RECURRENCE ? nullptr : icalrecur_iterator_new(rule, start);
    if (!it) {
      // A rule libical cannot read: the item as written, once.
      single(master, vcal, uid);
      return;
    }
    // A rule without COUNT can start at the window instead of at DTSTART.
    if (rule.count == 0) {
      // Begins one day early, because the window is counted in local days and the series may be in
      // another zone. Midnight puts the start ahead of any time on that day. A rule with COUNT
      // must be walked from DTSTART, since its count begins there.
      auto first = format_day(window_first - 1);
      icaltimetype from = start;
      from.year = std::stoi(first.substr(0, 4));
      from.month = std::stoi(first.substr(5, 2));
      from.day = std::stoi(first.substr(8, 2));
      from.hour = from.minute = from.second = 0;
      if (icaltime_compare(from, start) > 0) icalrecur_iterator_set_start(it, from);
    }
    std::size_t produced = 0;
    std::set<std::string> used;
    // `step` also counts occurrences that are excluded or too early, so the loop ends even if none
    // is emitted.
    for (std::size_t step = 0; step < kMaxSteps && produced < kMaxOccurrencesPerSeries && !full(); ++step) {
      icaltimetype occ = icalrecur_iterator_next(it);
      if (icaltime_is_null_time(occ) || !plausible(occ)) break;
      // The zone is set before the key and the local time are worked out, since both depend on it.
      occ.zone = start.zone;
      std::string key = occurrence_key(occ, start);
      if (excluded.contains(key)) continue;
      Local local = to_local(occ);
      auto day = day_number(local.date);
      if (!day) break;
      // Occurrences come in rising order, so nothing after this one can be in the window. This is
      // what ends a rule without an end.
      if (*day > window_last) break;
      // Looked up before the test for too early a day, because an occurrence from before the
      // window may have been moved into it. The key is marked as used even if the override emits
      // nothing, so a cancelled occurrence simply disappears.
      if (auto m = moved.find(key); m != moved.end()) {
        used.insert(key);
        if (emit_override(m->second, vcal, uid + "/" + key)) ++produced;
        continue;
      }
      if (*day < window_first) continue;
      FeedItem item = describe(master, uid + "/" + key, true);
      place(item, occ, has_end ? icaltime_add(occ, length) : icaltime_null_time());
      add(std::move(item));
      ++produced;
    }
    // The loop above is left only through its condition or a break, so the iterator is freed on
    // each path.
    icalrecur_iterator_free(it);
    // Overrides of occurrences the rule did not reach in the window (moved
    // into it from outside) still count.
    for (auto& [key, comp] : moved) {
      // Skips overrides the loop has already dealt with, and an excluded date stays excluded even
      // if an override exists for it. emit_override does its own window test.
      if (used.contains(key) || excluded.contains(key) || produced >= kMaxOccurrencesPerSeries) continue;
      if (emit_override(comp, vcal, uid + "/" + key)) ++produced;
    }
  }

  // One moved or changed occurrence; false when cancelled or outside the window.
  bool emit_override(icalcomponent* comp, icalcomponent* vcal, const std::string& uid) {
    if (cancelled(comp)) return false;
    icaltimetype start = time_prop(comp, ICAL_DTSTART_PROPERTY, vcal);
    // An override without its own start changes the details but not the time, so it stays in its
    // original slot.
    if (icaltime_is_null_time(start)) start = time_prop(comp, ICAL_RECURRENCEID_PROPERTY, vcal);
    if (icaltime_is_null_time(start)) return false;
    icaltimetype end = time_prop(comp, ICAL_DTEND_PROPERTY, vcal);
    if (icaltime_is_null_time(end) && icalcomponent_get_first_property(comp, ICAL_DURATION_PROPERTY))
      end = icaltime_add(start, icalproperty_get_duration(icalcomponent_get_first_property(comp, ICAL_DURATION_PROPERTY)));
    FeedItem item = describe(comp, uid, true);
    place(item, start, end);
    // Tested after place(), because the window applies to the local date that place() works out.
    if (!in_window(item.date)) return false;
    add(std::move(item));
    return true;
  }

  // Takes two passes, because an override may come before its series in the file. The first sorts
  // the components, the second emits them.
  void calendar(icalcomponent* vcal) {
    // Items in file order; overrides (RECURRENCE-ID) grouped under their UID.
    std::vector<icalcomponent*> items_in_order;
    std::map<std::string, std::map<std::string, icalcomponent*>> overrides;
    std::set<std::string> masters;
    for (icalcomponent* c = icalcomponent_get_first_component(vcal, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(vcal, ICAL_ANY_COMPONENT)) {
      auto kind = icalcomponent_isa(c);
      if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT) continue;
      std::string uid = uid_of(c);
      if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY)) {
        icaltimetype rid = time_prop(c, ICAL_RECURRENCEID_PROPERTY, vcal);
        // A later component for the same occurrence replaces an earlier one.
        overrides[uid][occurrence_key(rid, rid)] = c;
      } else {
        items_in_order.push_back(c);
        // Recorded before any test for cancellation, so the overrides of a cancelled series are
        // not emitted on their own further down.
        if (icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY)) masters.insert(uid);
      }
    }
    for (icalcomponent* c : items_in_order) {
      if (full()) return;
      std::string uid = uid_of(c);
      // A cancelled item, or a cancelled series, is not on the calendar.
      if (cancelled(c)) continue;
      if (icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY)) {
        series(c, vcal, uid, overrides[uid]);
      } else {
        single(c, vcal, uid);
      }
    }
    // Overrides without their series in this file stand on their own.
    for (auto& [uid, by_rid] : overrides) {
      if (masters.contains(uid)) continue;
      for (auto& [key, comp] : by_rid) {
        if (full()) return;
        if (cancelled(comp)) continue;
        emit_override(comp, vcal, uid + "/" + key);
      }
    }
  }

  static std::string uid_of(icalcomponent* c) {
    std::string uid = text_prop(c, ICAL_UID_PROPERTY);
    if (!uid.empty()) return uid;
    // No UID: its title and start stand in, stable while they stay.
    icalproperty* start = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
    // A VTODO may have a DUE and no DTSTART. The result looks like "no-uid:Essay@20240305T090000".
    if (!start) start = icalcomponent_get_first_property(c, ICAL_DUE_PROPERTY);
    const char* when = start ? icalproperty_get_value_as_string(start) : nullptr;
    return "no-uid:" + text_prop(c, ICAL_SUMMARY_PROPERTY) + "@" + (when ? when : "");
  }
};

}  // namespace

// Takes a course from a final pair of brackets: "Essay 2 [HIST 101]" has 18 characters with the
// bracket at index 8, so 18 - 8 - 2 = 8 characters are cut out, "HIST 101", and the title is
// "Essay 2". Earlier brackets stay in the title, and a summary that is only "[HIST 101]" gets the
// title "Untitled".
void split_course(std::string_view summary, std::string& title, std::string& course) {
  std::string_view s = trim(summary);
  course.clear();
  if (s.ends_with(']')) {
    auto open = s.rfind('[');
    if (open != std::string_view::npos) {
      course = std::string(trim(s.substr(open + 1, s.size() - open - 2)));
      s = trim(s.substr(0, open));
    }
  }
  title = s.empty() ? "Untitled" : std::string(s);
}

// Matches whole words, so "Finals" does not count as "final". An exam word wins wherever it
// stands, while quiz only fills an empty result: "Quiz 3 and midterm" gives exam.
std::string type_from_words(std::string_view title) {
  std::string word;
  std::string found;
  auto check = [&] {
    if (word == "exam" || word == "midterm" || word == "final") found = "exam";
    else if (word == "quiz" && found.empty()) found = "quiz";
    word.clear();
  };
  for (char ch : title) {
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    } else {
      check();
    }
  }
  // The last word has no separator after it and would otherwise be missed.
  check();
  return found;
}

Result<std::vector<FeedItem>> read_ics(std::string_view text, const ReadOptions& options) {
  init_library();
  if (!iequals(first_line(text), "BEGIN:VCALENDAR"))
    return fail("This is not an iCalendar file: it does not begin with BEGIN:VCALENDAR.");
  // A download that broke off could still parse in part, and its missing items would then look as
  // if they had left the feed.
  if (!iequals(last_line(text), "END:VCALENDAR"))
    return fail("This iCalendar file is cut short: it does not end with END:VCALENDAR.");
  if (auto line = overlong_line(text))
    return fail("This iCalendar file has a line longer than 1 MiB (line " + std::to_string(line) +
                "); it was not read.");
  auto today = day_number(options.today);
  if (!today) return fail("invalid date: " + options.today);

  // libical keeps process-wide state (its zone cache, its error state), so
  // two feeds are never read at the same moment.
  static std::mutex library;
  // Declared before the tree, so the tree is freed while the lock is still held.
  std::lock_guard lock(library);
  std::string copy(text);  // libical wants a terminated string
  Owned root{icalparser_parse_string(copy.c_str())};
  if (!root.c) return fail("This iCalendar file could not be read.");

  Reader reader{options, 0, 0, {}, {}};
  reader.window_first = *today - kDaysBack;
  reader.window_last = *today + kDaysAhead;
  if (icalcomponent_isa(root.c) == ICAL_VCALENDAR_COMPONENT) {
    reader.calendar(root.c);
  } else if (icalcomponent_isa(root.c) == ICAL_XROOT_COMPONENT) {
    for (icalcomponent* c = icalcomponent_get_first_component(root.c, ICAL_VCALENDAR_COMPONENT); c;
         c = icalcomponent_get_next_component(root.c, ICAL_VCALENDAR_COMPONENT))
      reader.calendar(c);
  } else {
    return fail("This is not an iCalendar file: it holds no VCALENDAR.");
  }
  // The items hold their own strings, so they stay valid after the parsed tree is freed.
  return std::move(reader.items);
}

}  // namespace tl::calendar
