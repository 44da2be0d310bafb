#pragma once
// Long-running commands (network, child processes), each on a thread of its
// own, so a key check never waits behind chats that stream for minutes.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "base/result.h"

namespace tl {

inline constexpr std::size_t kMaxWorkers = 32;
inline constexpr const char* kTooManyWorkers =
    "too many long-running commands at once (32); wait for one to finish and try again";
inline constexpr const char* kProgramEnding = "Tallyleaf is closing";

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t limit = kMaxWorkers);
  // Waits for every running task.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs the task on a new thread. Past the limit, or once closed, the task
  // is dropped unrun and the reason is answered.
  Result<void> start(std::function<void()> task);
  // Refuses every later start.
  void close();
  // Waits until no task runs or the deadline passes; true when none runs.
  bool wait_until(std::chrono::steady_clock::time_point deadline);
  void wait_idle();
  std::size_t running() const;

 private:
  struct Worker {
    std::thread thread;
    bool done = false;
  };
  void join_finished();

  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::list<Worker> workers_;
  std::size_t running_ = 0;
  bool closed_ = false;
};

}  // namespace tl
