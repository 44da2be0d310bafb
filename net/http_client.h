#pragma once
// One HTTP exchange at a time over libcurl, body handed over as it arrives.
// The bearer key goes only into the authorization header of the one request;
// redirects are never followed, so it cannot travel to another host (a caller
// that follows them reads `redirect_url` and decides itself).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tl::net {

struct HttpRequest {
  bool post = false;
  std::string url;
  std::string_view bearer;                // none when empty
  std::string json_body;                 // POST only
  std::string_view accept = "application/json, text/event-stream";
  std::chrono::seconds total_timeout{0};  // whole exchange; 0 = none
  std::chrono::seconds stall_timeout{0};  // connecting, or no byte received for this long
  long receive_buffer = 8192;
  // The body exactly as sent (no content coding), so its length can be
  // checked against the announced one.
  bool identity_encoding = false;
  // Trust only this certificate file (test builds point it at a local server's).
  std::string ca_file;
  // Plain http too, straight to the host without a proxy: only for local
  // stand-ins and loopback servers.
  bool allow_plain_http = false;
  // Asked about ten times a second while the exchange runs, also while no
  // byte arrives; true ends it at once (a silent provider cannot hold a Stop).
  std::function<bool()> cancelled;
};

struct HttpOutcome {
  bool responded = false;  // a final status line arrived
  long status = 0;
  std::optional<std::string> retry_after;  // first such header, as sent
  long long content_length = -1;           // announced by the final response; -1: none
  bool stopped = false;                    // the body callback asked to stop
  bool failed = false;                     // the transfer broke (before or after the response began)
  bool cancelled = false;                  // `cancelled` answered true
  std::string redirect_url;                // a 3xx answer's target, made absolute
};

class HttpClient {
 public:
  static Result<HttpClient> create();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // on_body gets the status and the body as it arrives, what one read brought
  // in one piece; returning false ends the transfer. It is never called for
  // an empty body.
  using BodySink = std::function<bool(long status, std::string_view piece)>;
  HttpOutcome send(const HttpRequest& request, const BodySink& on_body);

 private:
  struct Impl;
  explicit HttpClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tl::net
