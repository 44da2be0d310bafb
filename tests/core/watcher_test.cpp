// The workspace watcher on real folders and real inotify, observed through
// an event sink that records what arrives and when.
#include "core/watcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "tests/support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = ChangeThrottle::Clock;
using testing::TempDir;
using testing::write_file;

class RecordingSink : public EventSink {
 public:
  struct Event {
    std::string name;
    Clock::time_point at;
  };
  void emit(const std::string& name, const Json& payload) override {
    EXPECT_TRUE(payload.is_null());
    std::lock_guard lock(mutex_);
    events_.push_back({name, Clock::now()});
    cv_.notify_all();
  }
  // Waits until at least n events have arrived.
  bool wait_for_count(std::size_t n, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return events_.size() >= n; });
  }
  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Event> events_;
};

TEST(ChangeThrottle, LeadingEdgeSharedAcrossKindsWithTrailingReport) {
  const auto t0 = Clock::now();
  ChangeThrottle t;
  using K = ChangeKind;
  EXPECT_EQ(t.on_change(K::Data, t0), K::Data) << "the first change is reported at once";
  EXPECT_EQ(t.trailing_due(), std::nullopt);
  EXPECT_EQ(t.on_change(K::Data, t0 + 100ms), std::nullopt);
  EXPECT_EQ(t.on_change(K::Files, t0 + 150ms), std::nullopt) << "one throttle for both names";
  EXPECT_EQ(t.trailing_due(), t0 + 250ms);
  EXPECT_EQ(t.on_tick(t0 + 249ms), std::nullopt);
  EXPECT_EQ(t.on_tick(t0 + 250ms), K::Files) << "the kind not reported yet goes first";
  EXPECT_EQ(t.on_tick(t0 + 300ms), std::nullopt) << "never two reports within 250 ms";
  EXPECT_EQ(t.trailing_due(), t0 + 500ms);
  EXPECT_EQ(t.on_tick(t0 + 500ms), K::Data);
  EXPECT_EQ(t.trailing_due(), std::nullopt);
  // A change 250 ms after the last report goes out at once and covers a
  // pending one of the same kind.
  EXPECT_EQ(t.on_change(K::Files, t0 + 600ms), std::nullopt);
  EXPECT_EQ(t.on_change(K::Files, t0 + 750ms), K::Files);
  EXPECT_EQ(t.trailing_due(), std::nullopt);
}

TEST(DataPath, AnyComponentNamedLikeTheDataFolder) {
  EXPECT_TRUE(is_data_path("/home/s/ws/.tallyleaf/todos.json"));
  EXPECT_TRUE(is_data_path("/home/s/ws/.tallyleaf"));
  EXPECT_TRUE(is_data_path("/home/s/.tallyleaf/ws/notes.txt"));
  EXPECT_FALSE(is_data_path("/home/s/ws/.tallyleaf.bak/todos.json"));
  EXPECT_FALSE(is_data_path("/home/s/ws/x.tallyleaf"));
}

class Watching : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(ws_ / ".tallyleaf"); }
  // Waits for the next event and answers its name.
  std::string next_event() {
    std::size_t seen = sink_.events().size();
    if (!sink_.wait_for_count(seen + 1)) return "(none)";
    return sink_.events()[seen].name;
  }
  TempDir tmp_;
  fs::path ws_ = tmp_ / "ws";
  RecordingSink sink_;
  WatcherState state_;
};

TEST_F(Watching, EveryFolderBelowTheWorkspaceIncludingNewOnes) {
  write_file(ws_ / "Class/Unit 1/notes.md", "a");
  ASSERT_TRUE(start_watcher(state_, ws_, sink_));
  EXPECT_EQ(sink_.events().size(), 0u) << "starting reports nothing";

  write_file(ws_ / "Class/Unit 1/notes.md", "b");
  EXPECT_EQ(next_event(), "fs-changed");

  // A folder made after the start, several levels deep, then a file in it.
  fs::create_directories(ws_ / "New/Deeper/Deepest");
  ASSERT_TRUE(sink_.wait_for_count(1));
  std::this_thread::sleep_for(600ms);  // let the burst's reports settle
  sink_.clear();
  write_file(ws_ / "New/Deeper/Deepest/x.txt", "x");
  EXPECT_EQ(next_event(), "fs-changed");

  // A folder moved in from outside is watched too.
  write_file(tmp_ / "outside/sub/a.txt", "a");
  fs::rename(tmp_ / "outside", ws_ / "Moved");
  ASSERT_TRUE(sink_.wait_for_count(2));
  std::this_thread::sleep_for(600ms);
  sink_.clear();
  write_file(ws_ / "Moved/sub/a.txt", "changed");
  EXPECT_EQ(next_event(), "fs-changed");
}

TEST_F(Watching, DataFolderChangesAreDataEvents) {
  ASSERT_TRUE(start_watcher(state_, ws_, sink_));
  write_file(ws_ / ".tallyleaf/calendar.json", "[]");
  EXPECT_EQ(next_event(), "data-changed");
}

TEST_F(Watching, BurstsGiveOneLeadingAndOneTrailingReport) {
  ASSERT_TRUE(start_watcher(state_, ws_, sink_));
  // Many quick writes of one document, as an outside tool might make.
  for (int i = 0; i < 20; ++i) {
    write_file(ws_ / ".tallyleaf/todos.json", "[" + std::to_string(i) + "]");
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(sink_.wait_for_count(2));
  std::this_thread::sleep_for(1s);
  auto events = sink_.events();
  // The burst is short, but on a loaded machine it may stretch over a few
  // windows: always at least the leading and the trailing report, and never
  // two reports closer than 250 ms.
  ASSERT_GE(events.size(), 2u);
  for (const auto& e : events) EXPECT_EQ(e.name, "data-changed");
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_GE(events[i].at - events[i - 1].at, 250ms);
  EXPECT_LE(events.size(), 2u + 20u * 5ms / 250ms + 2u);
}

TEST_F(Watching, OneWriteIsReportedOnce) {
  ASSERT_TRUE(start_watcher(state_, ws_, sink_));
  // Made, written and closed: three notifications, one change to report
  // (each report costs the page a listing of the whole workspace).
  for (const char* name : {"new.md", "old.md"}) {
    sink_.clear();
    write_file(ws_ / name, "x");
    ASSERT_TRUE(sink_.wait_for_count(1));
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(sink_.events().size(), 1u) << name;
  }
  // A write replaced whole under a temporary name, as editors save.
  sink_.clear();
  write_file(ws_ / "old.md.tmp", "y");
  fs::rename(ws_ / "old.md.tmp", ws_ / "old.md");
  ASSERT_TRUE(sink_.wait_for_count(1));
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(sink_.events().size(), 1u);
}

TEST_F(Watching, MixedBurstReportsBothKinds) {
  ASSERT_TRUE(start_watcher(state_, ws_, sink_));
  write_file(ws_ / "essay.md", "x");
  write_file(ws_ / ".tallyleaf/todos.json", "[]");
  ASSERT_TRUE(sink_.wait_for_count(2));
  auto events = sink_.events();
  EXPECT_EQ(events[0].name, "fs-changed");
  EXPECT_EQ(events[1].name, "data-changed") << "the dropped data change is reported afterwards";
  EXPECT_GE(events[1].at - events[0].at, 250ms);
}

TEST_F(Watching, WorkspaceInsideADataFolderNameReportsDataOnly) {
  auto odd = tmp_ / ".tallyleaf" / "ws";
  fs::create_directories(odd);
  ASSERT_TRUE(start_watcher(state_, odd, sink_));
  write_file(odd / "notes.txt", "x");
  EXPECT_EQ(next_event(), "data-changed");
}

TEST_F(Watching, FailedStartKeepsThePreviousWatcher) {
  ASSERT_TRUE(start_watcher(state_, ws_, sink_));
  EXPECT_FALSE(start_watcher(state_, tmp_ / "missing", sink_));
  write_file(tmp_ / "a-file", "x");
  EXPECT_FALSE(start_watcher(state_, tmp_ / "a-file", sink_));
  EXPECT_EQ(state_.folder(), ws_);
  write_file(ws_ / "still.txt", "x");
  EXPECT_EQ(next_event(), "fs-changed");
}

TEST_F(Watching, ReplacingStopsTheOldWatcher) {
  auto other = tmp_ / "other";
  fs::create_directories(other);
  ASSERT_TRUE(start_watcher(state_, ws_, sink_));
  ASSERT_TRUE(start_watcher(state_, other, sink_));
  write_file(ws_ / "old.txt", "x");
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(sink_.events().size(), 0u) << "the old folder is no longer watched";
  write_file(other / "new.txt", "x");
  EXPECT_EQ(next_event(), "fs-changed");
}

}  // namespace
}  // namespace tl
