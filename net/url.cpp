/*
 * Splits a web address into its parts with libcurl and recognises loopback hosts from their
 * written address alone.
 */
#include "net/url.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cctype>
#include <cstring>

namespace tl::net {
namespace {

struct Handle {
  CURLU* u = curl_url();
  ~Handle() { curl_url_cleanup(u); }
};

std::string part(CURLU* u, CURLUPart which) {
  char* value = nullptr;
  if (curl_url_get(u, which, &value, 0) != CURLUE_OK || !value) return "";
  std::string out(value);
  curl_free(value);
  return out;
}

}  // namespace

Result<UrlParts> parse_url(std::string_view url) {
  // Also refuses NUL, at which c_str() would cut the text short before the parser. The unsigned
  // cast lets bytes above 127 through.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ') return fail("That address has spaces or control characters in it.");
  Handle h;
  if (!h.u) return fail("Couldn't start the network client.");
  std::string text(url);
  if (curl_url_set(h.u, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return fail("That is not a web address.");
  UrlParts parts;
  parts.scheme = part(h.u, CURLUPART_SCHEME);
  for (char& c : parts.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  parts.host = part(h.u, CURLUPART_HOST);
  // "[::1]" becomes "::1", the form that inet_pton in is_loopback_address can read.
  if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']')
    parts.host = parts.host.substr(1, parts.host.size() - 2);
  parts.url = part(h.u, CURLUPART_URL);
  return parts;
}

bool is_loopback_address(std::string_view host) {
  std::string h(host);
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
  return false;
}

}  // namespace tl::net
