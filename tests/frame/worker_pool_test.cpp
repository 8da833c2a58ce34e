// The worker pool: every item once, never more in hand than the depth, and
// items done whatever threads there are.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "frame/worker_pool.h"

namespace {

using kestrin::WorkerPool;

TEST(WorkerPool, EveryItemRunsOnceWithinTheDepth) {
  struct Case {
    unsigned threads;
    size_t depth;
  } cases[] = {{0, 1}, {1, 1}, {2, 1}, {2, 3}, {4, 2}, {3, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, depth " << c.depth);
    constexpr size_t kItems = 200;
    std::vector<std::atomic<int>> runs(kItems);
    std::atomic<size_t> finished{0};
    size_t mostInHand = 0;
    {
      WorkerPool pool(
          [&](size_t item) {
            if (item % 5 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            runs[item].fetch_add(1);
            finished.fetch_add(1);
          },
          c.threads, c.depth);
      for (size_t handed = 1; handed <= kItems; ++handed) {
        pool.Submit();
        // Handed in and not finished: at most the depth (finished only grows).
        mostInHand = std::max(mostInHand, handed - finished.load());
      }
    }  // the pool finishes what it was given before it goes
    for (size_t i = 0; i < kItems; ++i) ASSERT_EQ(runs[i].load(), 1) << "item " << i;
    EXPECT_LE(mostInHand, c.depth);
  }
}

TEST(WorkerPool, FinishWaitsForItemsStillRunning) {
  std::atomic<bool> done{false};
  WorkerPool pool(
      [&](size_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done = true;
      },
      2, 2);
  pool.Submit();
  pool.Finish();
  EXPECT_TRUE(done.load());
  pool.Finish();  // twice is harmless
}

}  // namespace
