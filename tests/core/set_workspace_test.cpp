// Choosing a workspace: the steps run in order, and a failed step stops the
// later ones.
#include "core/set_workspace.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/config_store.h"
#include "tests/support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Everything set_workspace asks of the rest of the program, in one log.
class StepLog : public EventSink {
 public:
  // Keeps the event name and drops the payload. The "event " prefix tells events apart from hook
  // calls in the shared log, and the lock lets other threads emit while a test reads.
  void emit(const std::string& name, const Json&) override {
    std::lock_guard lock(mutex_);
    steps_.push_back("event " + name);
  }
  void add(std::string step) {
    std::lock_guard lock(mutex_);
    steps_.push_back(std::move(step));
  }
  // Returns a copy made under the lock, so a test can walk it while more steps are being added.
  std::vector<std::string> steps() {
    std::lock_guard lock(mutex_);
    return steps_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> steps_;
};

class SetWorkspace : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", (tmp_ / "config").c_str(), 1);
    // Hooks and events write to the same log, which is what makes their order relative to each
    // other visible.
    hooks_.allow_asset_root = [this](const fs::path& p) { log_.add("allow " + p.string()); };
    hooks_.close_all_sessions = [this] { log_.add("close sessions"); };
  }
  std::vector<std::string> steps_before_watcher_events() {
    auto all = log_.steps();
    // Keeps at most the first four steps, since a running watcher may add events of its own later.
    // The min stops a shorter log from being read past its end.
    return {all.begin(), all.begin() + std::min<std::size_t>(all.size(), 4)};
  }
  TempDir tmp_;
  ConfigState config_;
  WatcherState watcher_;
  WorkspaceHooks hooks_;
  StepLog log_;
  // Built from the members above, so it must stay declared after them. The tests see its effects
  // in config_ and watcher_ directly.
  WorkspaceContext ctx_{config_, watcher_, hooks_, log_};
};

TEST_F(SetWorkspace, StepsRunInOrder) {
  auto ws = tmp_ / "ws";
  auto r = set_workspace(ctx_, ws.string());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->workspaceDir, ws.string());
  EXPECT_EQ(steps_before_watcher_events(),
            (std::vector<std::string>{"allow " + ws.string(), "close sessions", "event fs-changed",
                                      "event data-changed"}));
  EXPECT_EQ(watcher_.folder(), ws);
  // Reads the configuration back from disk, which shows that the choice was saved and not just
  // held in memory.
  EXPECT_EQ(load_config().workspaceDir, ws.string());
}

TEST_F(SetWorkspace, FailuresStopTheLaterSteps) {
  // The folder cannot be prepared: nothing changes.
  write_file(tmp_ / "file", "x");
  EXPECT_EQ(set_workspace(ctx_, (tmp_ / "file").string()).error(), "File exists (os error 17)");
  EXPECT_FALSE(set_workspace(ctx_, "relative/ws"));
  EXPECT_FALSE(config_.get().workspaceDir);
  EXPECT_FALSE(fs::exists("relative"));

  // The configuration cannot be saved: the new folder stays in memory, but
  // no scope, no closing, no watcher, no events.
  write_file(tmp_ / "config-blocker", "x");
  ::setenv("XDG_CONFIG_HOME", (tmp_ / "config-blocker").c_str(), 1);
  auto ws = tmp_ / "ws";
  // The configuration folder would have to be made beneath a regular file, which fails with error
  // 20. By then the workspace is already prepared, hence the CLAUDE.md in it.
  auto r = set_workspace(ctx_, ws.string());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
  EXPECT_EQ(config_.get().workspaceDir, ws.string());
  EXPECT_TRUE(fs::exists(ws / "CLAUDE.md"));
  EXPECT_EQ(log_.steps(), std::vector<std::string>{});
  EXPECT_FALSE(watcher_.folder());
}

TEST_F(SetWorkspace, StartUpWidensTheScopeOnlyForAnExistingFolder) {
  auto ws = tmp_ / "ws";
  fs::create_directories(ws);
  Config stored;
  stored.workspaceDir = ws.string();
  ASSERT_TRUE(save_config(stored));
  run_startup(ctx_);
  EXPECT_EQ(log_.steps(), std::vector<std::string>{"allow " + ws.string()});
  EXPECT_EQ(watcher_.folder(), ws);

  stored.workspaceDir = (tmp_ / "gone").string();
  ASSERT_TRUE(save_config(stored));
  // A fresh watcher, log and configuration, so nothing from the first start-up can satisfy the
  // checks below.
  WatcherState fresh;
  StepLog log;
  WorkspaceHooks hooks;
  hooks.allow_asset_root = [&](const fs::path& p) { log.add("allow " + p.string()); };
  ConfigState config;
  run_startup(WorkspaceContext{config, fresh, hooks, log});
  // The missing folder stays configured, although it is neither created nor watched.
  EXPECT_EQ(config.get().workspaceDir, (tmp_ / "gone").string());
  EXPECT_EQ(log.steps(), std::vector<std::string>{});
  EXPECT_FALSE(fresh.folder());
  EXPECT_FALSE(fs::exists(tmp_ / "gone"));
}

}  // namespace
}  // namespace tl
