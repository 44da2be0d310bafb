#include "tests/support/provider_standin.h"

#include <curl/curl.h>

#include <stdexcept>

namespace tl::testing {

// The first line is the base address.
ProviderStandin::ProviderStandin()
    : server_(TALLYLEAF_PROVIDER_STANDIN, {}, "http://127.0.0.1:", "the provider stand-in") {}

namespace {
// libcurl may deliver a body in several pieces, so each is appended; returning a count other than
// size * n would abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}
}  // namespace

std::string ProviderStandin::control(const std::string& path, const std::string* post_body) {
  CURL* c = curl_easy_init();
  if (!c) throw std::runtime_error("curl_easy_init");
  std::string url = base() + path, body;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  // A non-null pointer selects POST, even for an empty body, and null leaves a GET. libcurl keeps
  // only the pointer, so the string must outlive the transfer.
  if (post_body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, post_body->c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(post_body->size()));
  }
  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(c);
  // A transfer that got no response leaves status at 0.
  if (rc != CURLE_OK || status != 200) throw std::runtime_error("stand-in control " + path + " failed: " + body);
  return body;
}

void ProviderStandin::script(const std::string& provider, const std::string& route, const Json& replies) {
  std::string body = Json{{"provider", provider}, {"route", route}, {"replies", replies}}.dump();
  control("/_control/script", &body);
}

void ProviderStandin::reset() {
  std::string empty;
  control("/_control/reset", &empty);
}

Json ProviderStandin::log() { return Json::parse(control("/_control/log", nullptr)); }

}  // namespace tl::testing
