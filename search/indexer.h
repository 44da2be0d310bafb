#pragma once
// Keeps the current workspace's index up to date on a thread of its own: a
// pass at start, on every change the watcher reports and when the workspace
// is switched. A pass compares each file's size and modification time with
// what the index holds and reads only the files that differ, so a pass after
// a crash or kill carries on where the last one stopped.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/json.h"
#include "core/config.h"
#include "core/event_sink.h"

namespace tl::search {

class SearchIndex;

inline constexpr const char* kSearchProgress = "search-progress";

// Where a workspace's index lives: the program's XDG data folder, one file
// per workspace, named after the workspace's path.
Result<std::filesystem::path> index_file_for(const std::filesystem::path& workspace);

class Indexer {
 public:
  Indexer(ConfigState& config, EventSink& events);
  ~Indexer();
  Indexer(const Indexer&) = delete;
  Indexer& operator=(const Indexer&) = delete;

  // The workspace or its files may have changed: run a pass soon.
  void refresh();
  // Ends the thread (the program is closing); a running pass stops between files.
  void stop();

  // {hits: [{rel_path, page?, snippet}]}
  Result<Json> search(const std::string& query, int limit);
  // {state, indexed, total, skipped: [{rel_path, reason}]}
  Json status();

 private:
  void run();
  void pass();
  bool stopping() const { return stopping_.load(); }
  void report(bool force);

  ConfigState& config_;
  EventSink& events_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  bool rebuild_ = false;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::shared_ptr<SearchIndex> index_;     // under mutex_
  std::filesystem::path workspace_;        // the indexer thread's own

  std::atomic<bool> indexing_{false};
  std::atomic<long long> indexed_{0};
  std::atomic<long long> total_{0};
  std::chrono::steady_clock::time_point last_report_{};
};

}  // namespace tl::search
