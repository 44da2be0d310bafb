#pragma once
// Fetching a subscribed feed: https (webcal is https), plain http only to a
// loopback address; at most 10 MiB, 5 redirects, https after any redirect.
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tl::calendar {

inline constexpr std::size_t kMaxFeedBytes = 10 * 1024 * 1024;
inline constexpr int kMaxRedirects = 5;

// The address to fetch (webcal:// becomes https://), or why it is refused;
// decided before any connection.
Result<std::string> feed_address(std::string_view url);

Result<std::string> fetch_feed(const std::string& address, const std::function<bool()>& cancelled);

}  // namespace tl::calendar
