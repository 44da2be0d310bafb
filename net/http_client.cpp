/*
 * Sends one HTTP request at a time over a pair of libcurl handles kept between requests, and
 * reports how it ended. send sets the options and gives the callbacks a Transfer on its own stack;
 * on_header and on_write fill it while perform drives the exchange and passes the gathered body to
 * the caller's sink. The handle is reset before each request, and the header list and request body
 * must stay alive until perform returns. Afterwards send turns curl's result code into the
 * outcome's flags.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace tl::net {
namespace {

void global_init() {
  // call_once keeps clients created on several threads at the same moment from running the global
  // setup more than once.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Pieces held before they go to the body callback at once; a reply arriving
// faster than it is read is taken in bounded steps.
constexpr std::size_t kHeldLimit = 16 * 1024;

struct Transfer {
  CURL* curl = nullptr;
  const HttpClient::BodySink* on_body = nullptr;
  HttpOutcome outcome;
  bool in_final_headers = false;
  // curl hands over a streamed body one chunk (one reply piece) at a time;
  // what one read brought is passed on as one piece.
  std::string held;

  // Answers whether the transfer may go on. With nothing held that is true unless the sink has
  // already stopped it, and a stopped sink is not called again.
  bool deliver() {
    if (held.empty() || outcome.stopped) return !outcome.stopped;
    bool go_on = (*on_body)(outcome.status, held);
    held.clear();
    if (!go_on) outcome.stopped = true;
    return go_on;
  }
};

// Only the line is lowered for the comparison, so `name` must be given in lower case.
bool iequals_prefix(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  return true;
}

// libcurl calls this with one complete header line at a time and ends the transfer if the answer
// differs from the number of bytes it passed.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response head (an interim 1xx one may come first): start over.
    t->outcome.retry_after.reset();
    t->in_final_headers = true;
    return size * count;
  }
  if (iequals_prefix(line, "retry-after:") && !t->outcome.retry_after) {
    // 12 is the length of "retry-after:". From "Retry-After: 30\r\n" this leaves " 30\r\n", and
    // the trimming below leaves "30".
    auto value = line.substr(12);
    auto is_ows = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!value.empty() && is_ows(value.front())) value.remove_prefix(1);
    while (!value.empty() && is_ows(value.back())) value.remove_suffix(1);
    t->outcome.retry_after = std::string(value);
  }
  // The blank line ends a response head. A 1xx status is passed over here, so `responded` waits
  // for the final head, and the length stays -1 when none was announced.
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 || status < 100) {
      t->outcome.responded = true;
      t->outcome.status = status;
      curl_off_t length = -1;
      if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        t->outcome.content_length = length;
    }
  }
  return size * count;
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->outcome.responded) {
    // HTTP/0.9-like answers without a head; take what curl knows.
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->outcome.status);
    t->outcome.responded = true;
  }
  std::size_t n = size * count;
  if (n == 0) return 0;
  t->held.append(data, n);
  // With pieces of 8192 bytes the second one brings `held` to 16384, so it is delivered from here;
  // smaller amounts wait for perform. Returning the error value makes libcurl end the transfer
  // when the sink has had enough.
  if (t->held.size() >= kHeldLimit && !t->deliver()) return CURL_WRITEFUNC_ERROR;
  return n;
}

// The longest wait between two looks at `cancelled`; network activity ends the poll sooner.
constexpr int kPollMs = 100;

// curl_easy_perform only looks up between bytes; driving the transfer here
// lets a cancel end it while the provider is silent (connecting, thinking).
CURLcode perform(CURLM* multi, Transfer& t, const std::function<bool()>& cancelled) {
  CURL* c = t.curl;
  if (curl_multi_add_handle(multi, c) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode rc = CURLE_OK;
  bool finished = false;
  for (;;) {
    int running = 0;
    const CURLMcode step = curl_multi_perform(multi, &running);
    // Comes before the error and completion checks, so bytes that arrived in the last step still
    // reach the sink. It also notices a stop that on_write met during this step.
    if (!t.deliver()) {
      rc = CURLE_WRITE_ERROR;
      break;
    }
    if (step != CURLM_OK) {
      rc = CURLE_RECV_ERROR;
      break;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) {
        rc = msg->data.result;
        finished = true;
      }
    }
    // Tested before the cancel, so an exchange that is already complete is not reported as
    // cancelled.
    if (finished || running == 0) break;
    if (cancelled && cancelled()) {
      t.outcome.cancelled = true;
      rc = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
      rc = CURLE_RECV_ERROR;
      break;
    }
  }
  // Every break above ends up here, which detaches the easy handle so that the next send can reset
  // it and add it again.
  curl_multi_remove_handle(multi, c);
  return rc;
}

}  // namespace

struct HttpClient::Impl {
  CURL* curl = nullptr;
  CURLM* multi = nullptr;
  // Either handle can be null when create fails halfway and drops the Impl.
  ~Impl() {
    if (multi) curl_multi_cleanup(multi);
    if (curl) curl_easy_cleanup(curl);
  }
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::create() {
  global_init();
  auto impl = std::make_unique<Impl>();
  impl->curl = curl_easy_init();
  impl->multi = curl_multi_init();
  if (!impl->curl || !impl->multi) return fail("Couldn't start the network client.");
  return HttpClient(std::move(impl));
}

HttpOutcome HttpClient::send(const HttpRequest& request, const BodySink& on_body) {
  CURL* c = impl_->curl;
  // Clears the options of the previous request, so its certificate file, timeouts or body cannot
  // carry over; live connections are kept.
  curl_easy_reset(c);
  Transfer t;
  t.curl = c;
  t.on_body = &on_body;

  curl_slist* headers = nullptr;
  if (!request.bearer.empty()) {
    std::string auth = "authorization: Bearer ";
    auth.append(request.bearer);
    headers = curl_slist_append(headers, auth.c_str());
    std::fill(auth.begin(), auth.end(), '\0');
  }
  if (request.post) headers = curl_slist_append(headers, "content-type: application/json");
  std::string accept = "accept: ";
  accept.append(request.accept);
  headers = curl_slist_append(headers, accept.c_str());
  // A header name without a value removes the one libcurl would add itself: a larger POST would
  // otherwise announce "Expect: 100-continue" and wait for an interim answer.
  headers = curl_slist_append(headers, "expect:");
  if (!headers) {
    t.outcome.failed = true;
    return t.outcome;
  }

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  // Keeps libcurl from using signals for its timeouts, which matters in a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's answer is not the provider's
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, request.allow_plain_http ? "http,https" : "https");
  if (request.allow_plain_http) curl_easy_setopt(c, CURLOPT_PROXY, "");  // the server is local
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Tallyleaf/0.4.1");
  if (!request.identity_encoding) curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  if (!request.ca_file.empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file.c_str());
    // Without this, a certificate folder built into libcurl could still be trusted beside ca_file.
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_PROXY, "");  // the server behind it is local
  }
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, request.receive_buffer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  if (request.post) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer, so json_body must not change until perform returns. The
    // explicit size lets the body contain NUL bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.json_body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.json_body.size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  if (request.total_timeout.count() > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, long(request.total_timeout.count()));
  if (request.stall_timeout.count() > 0) {
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(request.stall_timeout.count()));
    // Together with the next option: a transfer that stays below 1 byte per second for
    // stall_timeout seconds is ended. The connect timeout above covers the time before that.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(request.stall_timeout.count()));
  }

  CURLcode rc = perform(impl_->multi, t, request.cancelled);
  // The header list holds the key: wipe it before giving the memory back.
  for (curl_slist* h = headers; h; h = h->next)
    std::fill(h->data, h->data + std::char_traits<char>::length(h->data), '\0');
  curl_slist_free_all(headers);
  // The handle outlives this request and must not keep a pointer to the freed list.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);

  // Stopping and cancelling also end with an error code, but they have their own flags and do not
  // count as a broken transfer.
  if (rc != CURLE_OK && !t.outcome.stopped && !t.outcome.cancelled) t.outcome.failed = true;
  if (rc == CURLE_OK && !t.outcome.responded) {
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.outcome.status);
    t.outcome.responded = t.outcome.status != 0;
  }
  if (t.outcome.status >= 300 && t.outcome.status < 400) {
    char* target = nullptr;
    // The text belongs to the curl handle, so it is copied into the outcome before the handle is
    // used again.
    if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target) t.outcome.redirect_url = target;
  }
  return t.outcome;
}

}  // namespace tl::net
