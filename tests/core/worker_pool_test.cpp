// Long-running commands each on a thread of their own, a clear refusal past
// the limit or once the program ends, and the end hooks.
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/lifetime.h"

namespace tl {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Tasks that block until the test lets them go.
struct Gate {
  std::promise<void> open_promise;
  std::shared_future<void> opened = open_promise.get_future().share();
  void open() { open_promise.set_value(); }
};

TEST(WorkerPool, ShortTasksRunBesideLongOnesUpToTheLimit) {
  WorkerPool pool(3);
  Gate gate;
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(pool.start([f = gate.opened] { f.wait(); }));
  // A third, short task finishes while the two long ones still block.
  std::promise<void> ran;
  ASSERT_TRUE(pool.start([&] { ran.set_value(); }));
  ASSERT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
  // The task has signalled but its worker may not have counted itself out yet.
  for (auto until = Clock::now() + 10s; pool.running() > 2 && Clock::now() < until;)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(pool.running(), 2u);

  ASSERT_TRUE(pool.start([f = gate.opened] { f.wait(); }));
  EXPECT_FALSE(pool.wait_until(Clock::now() + 50ms));
  bool started = false;
  auto refused = pool.start([&] { started = true; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kTooManyWorkers);

  gate.open();
  EXPECT_TRUE(pool.wait_until(Clock::now() + 10s));
  EXPECT_EQ(pool.running(), 0u);
  // Room again; the refused task never ran.
  EXPECT_TRUE(pool.start([] {}));
  pool.wait_idle();
  EXPECT_FALSE(started);
}

TEST(WorkerPool, ClosedPoolRefusesAndWaitsOnlyUntilTheDeadline) {
  WorkerPool pool;
  Gate gate;
  ASSERT_TRUE(pool.start([f = gate.opened] { f.wait(); }));
  pool.close();
  auto refused = pool.start([] {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kProgramEnding);
  auto before = Clock::now();
  EXPECT_FALSE(pool.wait_until(before + 200ms));
  EXPECT_LT(Clock::now() - before, 5s);
  gate.open();
  EXPECT_TRUE(pool.wait_until(Clock::now() + 10s));
}

TEST(Lifetime, HooksRunOnceInOrderAndLateOnesAtOnce) {
  Lifetime lifetime;
  std::vector<std::string> ran;
  lifetime.on_end([&] { ran.push_back("chats"); });
  lifetime.on_end([&] { ran.push_back("terminals"); });
  EXPECT_FALSE(lifetime.ending());
  EXPECT_TRUE(ran.empty());
  lifetime.end();
  EXPECT_TRUE(lifetime.ending());
  lifetime.end();
  lifetime.on_end([&] { ran.push_back("late"); });
  EXPECT_EQ(ran, (std::vector<std::string>{"chats", "terminals", "late"}));
}

}  // namespace
}  // namespace tl
