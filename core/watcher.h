#pragma once
// The workspace watcher: every change below the workspace folder becomes an
// `fs-changed` event, or `data-changed` when a path lies in a ".tallyleaf"
// folder, at most one per 250 ms with a trailing report for dropped ones.
// The notifications of one save (made, written, closed, renamed) are gathered
// for up to 50 ms and reported as one change.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/event_sink.h"

namespace tl {

inline constexpr const char* kFsChanged = "fs-changed";
inline constexpr const char* kDataChanged = "data-changed";

enum class ChangeKind { Files, Data };

const char* event_name(ChangeKind kind);

// One timestamp shared by both event names. A change 250 ms or more after
// the last report is reported at once; sooner ones are dropped, but the kinds
// dropped are remembered and reported once the 250 ms have passed, so the
// last change of a burst is never lost. Reports never come closer than 250 ms;
// when both kinds wait, the one reported longer ago goes first.
class ChangeThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{250};

  // The first change is reported at once.
  ChangeThrottle() : last_(Clock::now() - std::chrono::seconds(10)) {}

  // What to send now for a change of this kind, if anything.
  std::optional<ChangeKind> on_change(ChangeKind kind, Clock::time_point now = Clock::now());
  // When a trailing report is due, if one is pending.
  std::optional<Clock::time_point> trailing_due() const;
  // The trailing report to send now, if one is due.
  std::optional<ChangeKind> on_tick(Clock::time_point now = Clock::now());

 private:
  mutable std::mutex mutex_;
  Clock::time_point last_;
  bool pending_[2] = {false, false};              // by ChangeKind
  Clock::time_point reported_[2] = {};             // last report of each kind
};

// True when any component of the path is exactly ".tallyleaf".
bool is_data_path(const std::string& path);

class WorkspaceWatcher;

// Holds at most one watcher, the current workspace's.
class WatcherState {
 public:
  WatcherState();
  ~WatcherState();
  WatcherState(const WatcherState&) = delete;
  WatcherState& operator=(const WatcherState&) = delete;

  // Replaces the current watcher; the old one is stopped outside the lock.
  void replace(std::unique_ptr<WorkspaceWatcher> next);
  // Stops the current watcher, if any (the program is ending).
  void stop();
  // The folder being watched, if any.
  std::optional<std::filesystem::path> folder() const;

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<WorkspaceWatcher> watcher_;
};

// Watches `folder` and everything below it, including folders created later.
// When that cannot start (for example the folder is gone) nothing changes
// and false is answered; the previous watcher keeps running.
bool start_watcher(WatcherState& state, const std::filesystem::path& folder, EventSink& events);

}  // namespace tl
