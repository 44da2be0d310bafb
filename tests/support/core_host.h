#pragma once
// Drives the real tallyleaf-core program over its pipes, with its own HOME
// and XDG_CONFIG_HOME, the way scripts and outside tests use it.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace tl::testing {

class CoreHost {
 public:
  // env entries are added to (or replace those of) the test's environment.
  explicit CoreHost(const std::map<std::string, std::string>& env = {});
  ~CoreHost();
  CoreHost(const CoreHost&) = delete;
  CoreHost& operator=(const CoreHost&) = delete;

  void send_line(const std::string& line);
  // Sends {"id":N,"cmd":...,"args":...} and waits for the answer with that id,
  // keeping events that arrive meanwhile.
  Json call(const std::string& cmd, const Json& args = Json::object(),
            std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The next output line that is an answer (has "id"), or nullopt on timeout.
  std::optional<Json> next_answer(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Waits for an event with this name; returns its payload.
  std::optional<Json> wait_event(const std::string& name,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Events received so far and not yet consumed by wait_event.
  std::vector<Json>& events() { return events_; }
  // Reads whatever arrives in the given time into the queues.
  void pump(std::chrono::milliseconds duration);
  // Closes standard input and waits for the exit status.
  int finish(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Everything the program wrote on standard output so far.
  const std::string& transcript() const { return transcript_; }

 private:
  std::optional<Json> read_line(std::chrono::steady_clock::time_point deadline);

  int pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int next_id_ = 1;
  std::string buffer_;
  std::string transcript_;
  std::vector<Json> answers_;
  std::vector<Json> events_;
};

// Path of the built tallyleaf-core (set by the build).
std::filesystem::path core_host_binary();

}  // namespace tl::testing
