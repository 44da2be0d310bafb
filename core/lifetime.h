#pragma once
// What has to stop when the window closes. Long-running work registers how
// to end itself (cancel its requests, end its child processes, hang up its
// terminals); ending the program runs every registered hook once.
#include <functional>
#include <mutex>
#include <vector>

namespace tl {

class Lifetime {
 public:
  // `stop` runs once when the program starts ending, on the thread that ends
  // it; registered after that, it runs at once. The window is already gone:
  // a hook asks its work to stop and waits a moment at most, never for a
  // command to finish.
  void on_end(std::function<void()> stop);
  // Runs every hook once, in the order they were registered. Later calls do
  // nothing.
  void end();
  bool ending() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> hooks_;
  bool ending_ = false;
};

}  // namespace tl
