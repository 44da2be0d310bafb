#include "tests/support/provider_standin.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace tl::testing {

ProviderStandin::ProviderStandin() {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  // The system's interpreter when there is one: version-manager shims in
  // PATH can add seconds to every start.
  std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  std::string script = TALLYLEAF_PROVIDER_STANDIN;
  char* argv[] = {python.data(), script.data(), nullptr};
  int rc = posix_spawnp(&pid_, python.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start python3 " + script);
  }
  // The first line is the base address; a loaded machine may take a while.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string line;
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{out[0], POLLIN, 0};
    if (poll(&pfd, 1, 200) <= 0) continue;
    char buf[256];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, std::size_t(n));
  }
  close(out[0]);
  auto nl = line.find('\n');
  if (nl == std::string::npos || !line.starts_with("http://127.0.0.1:")) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("the provider stand-in did not start");
  }
  base_ = line.substr(0, nl);
}

ProviderStandin::~ProviderStandin() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) return;
      usleep(20000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
}

namespace {
std::size_t collect(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}
}  // namespace

std::string ProviderStandin::control(const std::string& path, const std::string* post_body) {
  CURL* c = curl_easy_init();
  if (!c) throw std::runtime_error("curl_easy_init");
  std::string url = base_ + path, body;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  if (post_body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, post_body->c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(post_body->size()));
  }
  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(c);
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
