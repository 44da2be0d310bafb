/*
 * Stores what a terminal reports so that a test can block until some text, byte count or exit has
 * arrived. Events enter through emit, which files them under one mutex, wakes the waiting threads
 * and then runs the optional acknowledgement callback. The wait methods check that same stored
 * state, so an event that came before the wait began still counts. They return false when the time
 * runs out first.
 */
#pragma once
// Collects the terminal's events as the window would see them, and can
// acknowledge output the way the page does once it has shown it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/event_sink.h"

namespace tl::testing {

// Output and byte totals are kept per id, so one instance can follow several terminals at once.
class Recorder : public EventSink {
 public:
  using Ack = std::function<void(std::uint32_t id, std::uint64_t bytes)>;

  void emit(const std::string& event, const Json& payload) override {
    Ack ack;
    std::uint32_t id = 0;
    std::uint64_t bytes = 0;
    {
      std::lock_guard lock(mutex_);
      if (event == "pty-output") {
        id = payload.at("id").get<std::uint32_t>();
        const auto& chunk = payload.at("chunk").get_ref<const std::string&>();
        output_[id] += chunk;
        // Counts bytes, not characters: a chunk holding one euro sign in UTF-8 adds 3.
        bytes = chunk.size();
        total_[id] += bytes;
        ack = ack_;
      } else if (event == "pty-exit") {
        exits_.push_back(payload);
      }
      names_.push_back(event);
    }
    cv_.notify_all();
    // Runs on a copy taken under the lock, after the lock is released. The mutex is not recursive,
    // so a callback that used this object or led to another emit on the same thread would
    // otherwise deadlock. A later set_ack does not change a copy already taken.
    if (ack) ack(id, bytes);
  }

  // Acknowledge every chunk as soon as it arrives (or stop doing so).
  void set_ack(Ack ack) {
    std::lock_guard lock(mutex_);
    ack_ = std::move(ack);
  }

  bool wait_output(std::uint32_t id, const std::string& needle,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    // Searches the joined chunks, so text split across two events is still found.
    return cv_.wait_for(lock, timeout, [&] { return output_[id].find(needle) != std::string::npos; });
  }

  // Waits for `needle` in the output that follows the first `after`.
  bool wait_output_after(std::uint32_t id, const std::string& after, const std::string& needle,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] {
      const std::string& out = output_[id];
      auto at = out.find(after);
      // The search starts past the marker, so the two matches cannot overlap: a 2-byte marker
      // found at 10 means searching from 12.
      return at != std::string::npos && out.find(needle, at + after.size()) != std::string::npos;
    });
  }

  bool wait_exit(std::uint32_t id, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return count_exits_locked(id) > 0; });
  }

  bool wait_bytes(std::uint32_t id, std::uint64_t at_least,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return total_[id] >= at_least; });
  }

  std::string output(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    return output_[id];
  }
  void clear_output(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    // Only the text goes. The total stays, so bytes and wait_bytes keep counting from the start.
    output_[id].clear();
  }
  std::uint64_t bytes(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    return total_[id];
  }
  int exit_count(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    return count_exits_locked(id);
  }
  std::vector<Json> exits() {
    std::lock_guard lock(mutex_);
    return exits_;
  }

 private:
  // The caller must hold mutex_. An exit event's payload is the bare id, and a payload that is not
  // an unsigned number is not counted.
  int count_exits_locked(std::uint32_t id) const {
    int n = 0;
    for (const auto& e : exits_)
      if (e.is_number_unsigned() && e.get<std::uint32_t>() == id) ++n;
    return n;
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<std::uint32_t, std::string> output_;
  std::map<std::uint32_t, std::uint64_t> total_;
  std::vector<Json> exits_;
  std::vector<std::string> names_;
  Ack ack_;
};

}  // namespace tl::testing
