/*
 * Runs each accepted task on a thread of its own and counts those still running under one mutex. A
 * task's thread marks its own list entry done, and a later start or the destructor joins it; the
 * waits sleep until the count is zero.
 */
#include "core/worker_pool.h"

#include <string>
#include <system_error>

namespace tl {

WorkerPool::WorkerPool(std::size_t limit) : limit_(limit == 0 ? 1 : limit) {}

WorkerPool::~WorkerPool() {
  wait_idle();
  std::lock_guard lock(mutex_);
  for (auto& w : workers_)
    if (w.thread.joinable()) w.thread.join();
}

void WorkerPool::join_finished() {
  std::list<Worker> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      // Taken before the splice, which moves this node into the other list, where its successor is
      // no longer the next worker to check.
      auto next = std::next(it);
      if (it->done) finished.splice(finished.end(), workers_, it);
      it = next;
    }
  }
  for (auto& w : finished) w.thread.join();
}

Result<void> WorkerPool::start(std::function<void()> task) {
  join_finished();
  std::lock_guard lock(mutex_);
  if (closed_) return fail(kProgramEnding);
  if (running_ >= limit_) return fail(kTooManyWorkers);
  ++running_;
  auto& slot = workers_.emplace_back();
  auto it = std::prev(workers_.end());
  try {
    // The lock is still held here, so even a task that ends at once cannot set done before its
    // thread is stored in the slot.
    slot.thread = std::thread([this, it, task = std::move(task)]() mutable {
      task();
      task = nullptr;  // whatever it holds goes before the pool hears of the end
      std::lock_guard l(mutex_);
      it->done = true;
      if (--running_ == 0) idle_.notify_all();
    });
  } catch (const std::system_error& e) {
    // Entry and count are undone together, so a thread that could not start takes up no place in
    // the limit.
    workers_.erase(it);
    --running_;
    return fail(std::string("cannot start a worker: ") + e.what());
  }
  return {};
}

void WorkerPool::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

bool WorkerPool::wait_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return idle_.wait_until(lock, deadline, [this] { return running_ == 0; });
}

void WorkerPool::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

std::size_t WorkerPool::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace tl
