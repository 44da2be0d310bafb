#pragma once
// Reading a web address with libcurl's own URL parser.
#include <string>
#include <string_view>

#include "base/result.h"

namespace tl::net {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // without the brackets of an IPv6 literal; empty for file:

  std::string url;     // the whole address, normalised
};

Result<UrlParts> parse_url(std::string_view url);

// 127.0.0.0/8 or ::1, written as an address (a name is not resolved).
bool is_loopback_address(std::string_view host);

}  // namespace tl::net
