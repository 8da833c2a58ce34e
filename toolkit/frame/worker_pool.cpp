#include "frame/worker_pool.h"

#include <system_error>

#include "frame/try_allocate.h"
#include "kernel/threads.h"

namespace kestrin {

unsigned WorkerThreadsForCores() {
  // The cores this process may run on (a taskset or a job's mask), not
  // every core the machine has.
  DWORD_PTR mine = 0, all = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &all) && mine != 0)
    return static_cast<unsigned>(__builtin_popcountll(mine));
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

WorkerPool::WorkerPool(std::function<void(size_t)> work, unsigned threads, size_t depth)
    : work_(std::move(work)), depth_(depth == 0 ? 1 : depth) {
  if (!TryAllocate([&] { threads_.reserve(threads); })) return;
  for (unsigned i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back(&WorkerPool::Run, this);
    } catch (const std::system_error&) {
      break;  // the ones started carry the work
    }
  }
}

void WorkerPool::Submit() {
  if (threads_.empty()) {
    work_(submitted_++);
    return;
  }
  std::unique_lock<std::mutex> hold(lock_);
  // With depth_ 2, submitted_ 5 and done_ 3, the caller waits until one more item finishes.
  changed_.wait(hold, [&] { return submitted_ - done_ < depth_; });
  ++submitted_;
  changed_.notify_all();
}

void WorkerPool::Finish() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  // An empty list makes a second Finish, such as the destructor's, join nothing.
  threads_.clear();
}

void WorkerPool::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [&] { return taken_ < submitted_ || closing_; });
    if (taken_ == submitted_) return;  // closing, and nothing left
    const size_t item = taken_++;
    hold.unlock();
    work_(item);
    hold.lock();
    ++done_;
    changed_.notify_all();
  }
}

}  // namespace kestrin
