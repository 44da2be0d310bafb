/*
 * Keeps stop hooks under a mutex and runs them once at the end.
 */
#include "core/lifetime.h"

namespace tl {

void Lifetime::on_end(std::function<void()> stop) {
  {
    std::lock_guard lock(mutex_);
    if (!ending_) {
      hooks_.push_back(std::move(stop));
      return;
    }
  }
  // Called outside the lock, so a hook may use this object without deadlock.
  stop();
}

void Lifetime::end() {
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard lock(mutex_);
    if (ending_) return;
    ending_ = true;
    hooks.swap(hooks_);
  }
  for (auto& stop : hooks) stop();
}

bool Lifetime::ending() const {
  std::lock_guard lock(mutex_);
  return ending_;
}

}  // namespace tl
