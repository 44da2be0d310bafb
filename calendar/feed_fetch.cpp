/*
 * Decides which address a feed may be fetched from, then downloads it with a bounded size and a
 * bounded number of redirects. feed_address settles the scheme without connecting. fetch_feed
 * follows redirects itself, one request per hop, so that it can check each new address before it
 * is used. Failures come back as messages, and a body is returned after a complete 2xx answer.
 */
#include "calendar/feed_fetch.h"

#include <chrono>

#include "net/http_client.h"
#include "net/url.h"

namespace tl::calendar {

Result<std::string> feed_address(std::string_view url) {
  std::string text(url);
  if (text.size() >= 9 && (text.compare(0, 9, "webcal://") == 0 || text.compare(0, 9, "WEBCAL://") == 0))
    text = "https://" + text.substr(9);
  auto parts = net::parse_url(text);
  if (!parts) return fail(parts.error());
  if ((parts->scheme == "https" || parts->scheme == "http") && parts->host.empty())
    return fail("That web address names no host.");
  if (parts->scheme == "https") return parts->url;
  if (parts->scheme == "http") {
    if (net::is_loopback_address(parts->host)) return parts->url;
    return fail("Plain http:// is refused for calendar feeds (only https:// or webcal://); use the https:// address.");
  }
  return fail("Calendar feeds are fetched over https:// or webcal:// only, not " + parts->scheme + "://.");
}

Result<std::string> fetch_feed(const std::string& address, const std::function<bool()>& cancelled) {
  auto client = net::HttpClient::create();
  if (!client) return fail(client.error());
  std::string url = address;
  for (int hop = 0;; ++hop) {
    auto parts = net::parse_url(url);
    if (!parts) return fail(parts.error());
    net::HttpRequest req;
    req.url = url;
    req.accept = "text/calendar, */*;q=0.5";
    req.total_timeout = std::chrono::seconds(60);
    req.stall_timeout = std::chrono::seconds(20);
    req.receive_buffer = 64 * 1024;
    req.cancelled = cancelled;
    // Plain http is allowed for the first request alone; later hops have passed the https check
    // below.
    req.allow_plain_http = hop == 0 && parts->scheme == "http" && net::is_loopback_address(parts->host);
    std::string body;
    bool too_big = false;
    // Returning false stops the transfer. Other statuses stop at once, so an error page is never
    // collected, and the size is tested before appending, so body never exceeds the limit; exactly
    // 10 MiB still passes.
    auto outcome = client->send(req, [&](long status, std::string_view piece) {
      if (status < 200 || status > 299) return false;
      if (body.size() + piece.size() > kMaxFeedBytes) {
        too_big = true;
        return false;
      }
      body.append(piece);
      return true;
    });
    if (outcome.cancelled) return fail("cancelled");
    if (too_big) return fail("The feed is larger than 10 MiB.");
    // A broken transfer counts as such just for 2xx, because for other statuses the callback above
    // ends it on purpose. Those go on to the redirect and status checks.
    if (!outcome.responded || (outcome.failed && outcome.status >= 200 && outcome.status <= 299))
      return fail("Couldn't fetch the feed from " + parts->host + " (no answer, or the connection broke).");
    if (outcome.status >= 300 && outcome.status < 400 && !outcome.redirect_url.empty()) {
      // Hops 0 to 4 may redirect, so at most six requests are made; a redirect from hop 5 fails.
      if (hop >= kMaxRedirects) return fail("The feed's address redirected more than 5 times.");
      auto next = net::parse_url(outcome.redirect_url);
      if (!next || next->scheme != "https")
        return fail("The feed's address redirected to one that is not https://; it was not followed.");
      url = next->url;
      continue;
    }
    // A 3xx answer that names no target also ends here.
    if (outcome.status < 200 || outcome.status > 299)
      return fail("The feed's server answered HTTP " + std::to_string(outcome.status) + ".");
    return body;
  }
}

}  // namespace tl::calendar
