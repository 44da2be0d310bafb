#pragma once
// Plain calendar-date arithmetic on "YYYY-MM-DD" texts (days since
// 1970-01-01, proleptic Gregorian), and the machine's today.
#include <optional>
#include <string>
#include <string_view>

namespace tl::calendar {

std::string format_ymd(int year, int month, int day);
// Days since 1970-01-01, or nothing for a text that is not a real date.
std::optional<long> day_number(std::string_view ymd);
std::string format_day(long day);
// Today in the machine's time zone.
std::string local_today();

}  // namespace tl::calendar
