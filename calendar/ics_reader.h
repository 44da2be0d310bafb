#pragma once
// iCalendar text (one or more VCALENDARs) read into planner items: times in
// the machine's local zone, series expanded around today, cancelled and
// excluded occurrences left out.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tl::calendar {

// Series are expanded from this many days before today to this many after.
inline constexpr int kDaysBack = 60;
inline constexpr int kDaysAhead = 365;
inline constexpr std::size_t kMaxOccurrencesPerSeries = 1000;
inline constexpr std::size_t kMaxItemsPerFeed = 20000;
// One property, folds joined; the parser slows down badly on longer ones.
inline constexpr std::size_t kMaxLineBytes = 1024 * 1024;

// One dated item as a feed gives it; strings are empty when absent.
struct FeedItem {
  std::string uid;       // UID, plus the original start for an occurrence
  std::string title;
  std::string date;      // local "YYYY-MM-DD"
  std::string time;      // local "HH:MM"; empty for a date-only item
  std::string end_date;  // last day when it spans several days
  std::string course;
  std::string notes;
  std::string type;
};

struct ReadOptions {
  std::string today;                     // local "YYYY-MM-DD"
  std::string default_type = "assignment";
};

// The items in file order (a series' occurrences in time order). A file that
// is not iCalendar, or is cut short, is refused as a whole.
Result<std::vector<FeedItem>> read_ics(std::string_view text, const ReadOptions& options);

// "Quiz 3 [MATH 101]" -> title "Quiz 3", course "MATH 101".
void split_course(std::string_view summary, std::string& title, std::string& course);
// "exam", "quiz" or empty, from whole words of the title.
std::string type_from_words(std::string_view title);

}  // namespace tl::calendar
