#pragma once
// The planner as one iCalendar text: every event as a VEVENT, every open
// to-do as a VTODO. Reading it back gives the same titles, courses, dates
// and times.
#include <string>

#include "base/json.h"

namespace tl::calendar {

// `calendar` and `todos` are the data documents (anything but an array
// counts as empty). Lines end in CRLF and are folded at 75 octets, never
// inside a UTF-8 character.
std::string write_ics(const Json& calendar, const Json& todos);

// "Lab 3" + "CS 101" -> "Lab 3 [CS 101]"; a title that itself ends in
// brackets gets an empty pair so it reads back whole.
std::string summary_of(const std::string& title, const std::string& course);

}  // namespace tl::calendar
