/*
 * Builds an iCalendar text from the planner's JSON documents with libical. Each usable entry
 * becomes one component: its fields are read through text(), which answers an empty string for a
 * missing or non-string value, and its dates pass through day_number() and then date_value() or
 * utc_value(). The components collect under one VCALENDAR, which is serialised once at the end.
 * That text is then unfolded and passed line by line to fold().
 */
#include "calendar/ics_writer.h"

#include <libical/ical.h>

#include <ctime>

#include "calendar/local_dates.h"

namespace tl::calendar {
namespace {

std::string text(const Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : "";
}

// Takes the parts from the fixed positions of the "YYYY-MM-DD" text. is_date makes libical write a
// bare date with no time of day.
icaltimetype date_value(long day) {
  std::string s = format_day(day);
  icaltimetype t = icaltime_null_date();
  t.year = std::stoi(s.substr(0, 4));
  t.month = std::stoi(s.substr(5, 2));
  t.day = std::stoi(s.substr(8, 2));
  t.is_date = 1;
  return t;
}

// A local date and "HH:MM" as a UTC time; nothing when either is unreadable.
bool utc_value(const std::string& date, const std::string& hm, icaltimetype& out) {
  auto day = day_number(date);
  if (!day || hm.size() != 5 || hm[2] != ':') return false;
  // mktime reads these fields as machine-local time, with years counted from 1900 and months from
  // 0.
  std::tm tm{};
  tm.tm_year = std::stoi(date.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(date.substr(5, 2)) - 1;
  tm.tm_mday = std::stoi(date.substr(8, 2));
  try {
    tm.tm_hour = std::stoi(hm.substr(0, 2));
    tm.tm_min = std::stoi(hm.substr(3, 2));
  } catch (...) {
    return false;
  }
  // -1 leaves it to mktime whether daylight saving holds on that date; a fixed 0 or 1 could put
  // times an hour off for part of the year.
  tm.tm_isdst = -1;
  std::time_t when = std::mktime(&tm);
  if (when == static_cast<std::time_t>(-1)) return false;
  out = icaltime_from_timet_with_zone(when, 0, icaltimezone_get_utc_timezone());
  return true;
}

// Folds one unfolded content line at 75 octets, stepping back over UTF-8
// continuation bytes so no character is split.
void fold(std::string_view line, std::string& out) {
  // A 200-byte ASCII line comes out as pieces of 75, 74 and 51 bytes.
  std::size_t limit = 75;
  while (line.size() > limit) {
    // line[cut] would start the next piece, and it exists because the line is longer than limit.
    // While it is a continuation byte the cut moves back to the character's first byte; stopping
    // at 1 keeps the loop advancing even on malformed text.
    std::size_t cut = limit;
    while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line.substr(0, cut));
    out.append("\r\n ");
    line.remove_prefix(cut);
    limit = 74;  // the leading space counts
  }
  out.append(line);
  out.append("\r\n");
}

}  // namespace

std::string summary_of(const std::string& title, const std::string& course) {
  if (!course.empty()) return title + " [" + course + "]";
  // Without the empty pair, "Essay [draft]" with no course would read back as title "Essay" and
  // course "draft".
  if (title.ends_with(']')) return title + " []";
  return title;
}

std::string write_ics(const Json& calendar, const Json& todos) {
  icalcomponent* cal = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
  icalcomponent_add_property(cal, icalproperty_new_version("2.0"));
  icalcomponent_add_property(cal, icalproperty_new_prodid("-//Tallyleaf//Tallyleaf//EN"));
  icaltimetype stamp = icaltime_from_timet_with_zone(std::time(nullptr), 0, icaltimezone_get_utc_timezone());

  if (calendar.is_array()) {
    for (const Json& e : calendar) {
      if (!e.is_object()) continue;
      auto day = day_number(text(e, "date"));
      // An event without a real date is left out, since it would have no DTSTART.
      if (!day) continue;
      icalcomponent* ev = icalcomponent_new(ICAL_VEVENT_COMPONENT);
      icalcomponent_add_property(ev, icalproperty_new_uid((text(e, "id") + "@tallyleaf").c_str()));
      icalcomponent_add_property(ev, icalproperty_new_dtstamp(stamp));
      const std::string time = text(e, "time");
      auto last = day_number(text(e, "endDate"));
      icaltimetype start;
      // An empty or unreadable time leads to the date-only branch, so the event is still written.
      if (!time.empty() && utc_value(text(e, "date"), time, start)) {
        icalcomponent_add_property(ev, icalproperty_new_dtstart(start));
        icaltimetype end;
        // There is no separate end time, so a timed span ends on endDate at the start's time of
        // day. Without a later endDate there is no DTEND.
        if (last && *last > *day && utc_value(text(e, "endDate"), time, end))
          icalcomponent_add_property(ev, icalproperty_new_dtend(end));
      } else {
        icalcomponent_add_property(ev, icalproperty_new_dtstart(date_value(*day)));
        // DTEND is exclusive for dates: an event from 2024-03-01 to 2024-03-03 gets 2024-03-04.
        if (last && *last > *day) icalcomponent_add_property(ev, icalproperty_new_dtend(date_value(*last + 1)));
      }
      icalcomponent_add_property(ev, icalproperty_new_summary(summary_of(text(e, "title"), text(e, "course")).c_str()));
      if (auto notes = text(e, "notes"); !notes.empty())
        icalcomponent_add_property(ev, icalproperty_new_description(notes.c_str()));
      if (auto type = text(e, "type"); !type.empty())
        icalcomponent_add_property(ev, icalproperty_new_categories(type.c_str()));
      // The calendar now owns the event, so the single icalcomponent_free below releases it too.
      icalcomponent_add_component(cal, ev);
    }
  }
  if (todos.is_array()) {
    for (const Json& t : todos) {
      // A to-do without a "done" field counts as open.
      if (!t.is_object() || t.value("done", false) == true) continue;
      icalcomponent* td = icalcomponent_new(ICAL_VTODO_COMPONENT);
      icalcomponent_add_property(td, icalproperty_new_uid((text(t, "id") + "@tallyleaf").c_str()));
      icalcomponent_add_property(td, icalproperty_new_dtstamp(stamp));
      // Unlike an event, a to-do without a readable date is kept, just without DUE.
      if (auto due = day_number(text(t, "dueDate"))) icalcomponent_add_property(td, icalproperty_new_due(date_value(*due)));
      icalcomponent_add_property(td, icalproperty_new_summary(summary_of(text(t, "text"), text(t, "course")).c_str()));
      if (auto link = text(t, "link"); !link.empty()) icalcomponent_add_property(td, icalproperty_new_url(link.c_str()));
      icalcomponent_add_component(cal, td);
    }
  }

  // libical writes the escapes; the lines are unfolded and folded again here
  // so the octet limit holds for every character.
  char* raw = icalcomponent_as_ical_string_r(cal);
  // The _r variant hands the buffer to the caller, so it is copied and then freed here.
  std::string serial = raw ? raw : "";
  icalmemory_free_buffer(raw);
  icalcomponent_free(cal);

  std::string unfolded;
  unfolded.reserve(serial.size());
  for (std::size_t i = 0; i < serial.size(); ++i) {
    if (serial[i] == '\r') continue;
    // A line break followed by a space or tab is a fold, so both characters go; any other line
    // break ends a content line and stays.
    if (serial[i] == '\n' && i + 1 < serial.size() && (serial[i + 1] == ' ' || serial[i + 1] == '\t')) {
      ++i;
      continue;
    }
    unfolded.push_back(serial[i]);
  }
  std::string out;
  out.reserve(unfolded.size() + unfolded.size() / 64 * 3);
  std::size_t pos = 0;
  while (pos < unfolded.size()) {
    auto nl = unfolded.find('\n', pos);
    if (nl == std::string::npos) nl = unfolded.size();
    if (nl > pos) fold(std::string_view(unfolded).substr(pos, nl - pos), out);
    pos = nl + 1;
  }
  return out;
}

}  // namespace tl::calendar
