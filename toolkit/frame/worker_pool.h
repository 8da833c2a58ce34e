// Work items 0, 1, 2, ... handed in order to a few worker threads. The thread
// that submits waits while `depth` items are handed in and not yet done, so
// whatever an item holds is bounded by the depth, not by the number of items.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "frame/non_copyable.h"

namespace kestrin {

// Threads worth running for work that keeps every core busy: the cores the
// process may run on (its affinity mask), at least one.
unsigned WorkerThreadsForCores();

class WorkerPool : NonCopyable {
 public:
  // `work(i)` runs on one of up to `threads` threads, each item once. Threads
  // that cannot be started are done without: with none at all, Submit runs
  // the item itself. depth >= 1.
  WorkerPool(std::function<void(size_t)> work, unsigned threads, size_t depth);
  // Finishes what was submitted.
  ~WorkerPool() { Finish(); }

  // Hands in the next item (0, 1, 2, ... in order, from one thread).
  void Submit();
  // Waits until every item handed in is done and ends the threads.
  void Finish();

 private:
  void Run();

  const std::function<void(size_t)> work_;
  const size_t depth_;
  std::mutex lock_;
  std::condition_variable changed_;
  size_t submitted_ = 0;  // items handed in
  size_t taken_ = 0;      // items a thread has started
  size_t done_ = 0;       // items finished
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kestrin
