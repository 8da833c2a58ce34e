// Threads as kernel handles: started with one argument, waited for with and
// without a limit, running on when their handle is closed; and the
// interlocked compare-exchange.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kernel/files.h"
#include "kernel/threads.h"
#include "test_support.h"

namespace {

// A thread routine's record: what it was given, and a gate it waits at.
struct Gate {
  std::atomic<bool> open{false};
  // Set after written, for tests that have no handle left to wait on.
  std::atomic<bool> done{false};
  int written = 0;  // plain: a finished wait must make it visible
};

// Polls the gate every millisecond, so the thread stays alive until a test opens it. The Gate must
// outlive the thread, which holds only a pointer to it.
DWORD WINAPI WaitAtGate(LPVOID parameter) {
  auto* gate = static_cast<Gate*>(parameter);
  while (!gate->open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  gate->written = 42;
  gate->done = true;
  return 0;
}

TEST(Threads, AWaitEndsWhenTheThreadHasEndedOrTheTimeIsUp) {
  Gate gate;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, &WaitAtGate, &gate, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  const auto before = std::chrono::steady_clock::now();
  // The gate is still shut, so the thread cannot have ended and only the time limit can finish
  // this wait.
  EXPECT_EQ(WaitForSingleObject(thread, 100), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);

  // Several waiters at once all see the end.
  std::vector<std::thread> waiters;
  // Each waiter adds 1 if its wait ended with the thread's end and 0 otherwise, so 4 means that
  // all of them saw it.
  std::atomic<int> ended{0};
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] { ended += WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0; });
  gate.open = true;
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(ended, 4);
  EXPECT_EQ(gate.written, 42);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
  EXPECT_TRUE(CloseHandle(thread));
  // Cleared first, so the code checked below must come from the wait on the closed handle.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(thread));
}

TEST(Threads, AThreadRunsOnAfterItsHandleIsClosed) {
  auto gate = std::make_unique<Gate>();
  HANDLE thread = CreateThread(nullptr, 0, &WaitAtGate, gate.get(), 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread));
  gate->open = true;
  // With the handle closed there is nothing to wait on, so the flag is polled, for ten seconds at
  // most.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!gate->done && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(gate->done);
}

// Reports the stack size of the thread it runs on through the parameter. If the attributes cannot
// be read it reports 0, which fails the caller's check.
DWORD WINAPI ReportStackSize(LPVOID parameter) {
  pthread_attr_t attributes;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
  }
  *static_cast<size_t*>(parameter) = size;
  return 0;
}

TEST(Threads, AStackSizeAskedForIsGiven) {
  // 1 MiB and 24 MiB; the larger one is above the usual 8 MiB default on Linux, so a request that
  // was ignored would show.
  for (SIZE_T asked : {SIZE_T{1} << 20, SIZE_T{24} << 20}) {
    size_t given = 0;
    HANDLE thread = CreateThread(nullptr, asked, &ReportStackSize, &given, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The thread writes into a local of this loop, so it must have ended before the value is read
    // or goes out of scope.
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_GE(given, asked);
    EXPECT_TRUE(CloseHandle(thread));
  }
}

TEST(Threads, WhatIsNoThreadIsRefused) {
  Gate gate;
  // Opened beforehand, so a thread started by mistake would run through and set done instead of
  // waiting forever.
  gate.open = true;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  const DWORD kCreateSuspended = 0x4;
  EXPECT_EQ(CreateThread(nullptr, 0, &WaitAtGate, &gate, kCreateSuspended, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(gate.done) << "a refused thread ran";

  kestrin_test::TempDir dir;
  kestrin_test::WriteText(dir.File("a.txt"), "a");
  HANDLE file = CreateFileW(dir.WideFile("a.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The file handle is open and valid for reading, yet a wait refuses it just like null and the
  // invalid value.
  for (HANDLE handle : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, file}) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  HANDLE thread = CreateThread(nullptr, 0, &WaitAtGate, &gate, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  char byte;
  DWORD count = 0;
  EXPECT_FALSE(ReadFile(thread, &byte, 1, &count, nullptr)) << "a thread is no file";
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_TRUE(CloseHandle(file));
}

// The mask is the calling thread's (what taskset sets), within the system's.
TEST(ProcessAffinity, IsTheMaskTheProcessRunsUnder) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
  int first = 0;
  while (first < 64 && !CPU_ISSET(first, &saved)) ++first;
  // The mask has one bit per processor in 64 bits, so the processor chosen must be numbered below
  // 64.
  ASSERT_LT(first, 64);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  // Narrowing to a single processor makes the expected mask exact: processor 2, for example, gives
  // 1 << 2 = 4.
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  DWORD_PTR mine = 0, all = 0;
  const BOOL got = GetProcessAffinityMask(GetCurrentProcess(), &mine, &all);
  // Restored before any check can leave the test, or the thread would stay pinned for the tests
  // that follow.
  sched_setaffinity(0, sizeof(saved), &saved);
  ASSERT_TRUE(got);
  EXPECT_EQ(mine, DWORD_PTR{1} << first);
  EXPECT_EQ(all & mine, mine);
  EXPECT_GE(__builtin_popcountll(all), __builtin_popcountll(mine));

  // The address of a local is no process handle and must be refused.
  int other = 0;
  EXPECT_FALSE(GetProcessAffinityMask(&other, &mine, &all));
  EXPECT_FALSE(GetProcessAffinityMask(GetCurrentProcess(), nullptr, &all));
}

TEST(Interlocked, CompareExchangeStoresOnlyOnAMatchAndReturnsWhatItFound) {
  // The value found is returned whether or not the exchange took place, so a caller knows it
  // succeeded when the result equals the comparand.
  const struct {
    LONG initial, exchange, comparand, returned, after;
  } cases[] = {
      {0, 1, 0, 0, 1},         // taken
      {1, 1, 0, 1, 1},         // already taken
      {1, 0, 1, 1, 0},         // released
      {0, 0, 1, 0, 0},         // nothing to release
      {1, 1, 1, 1, 1},         // a read
      {-7, INT32_MIN, -7, -7, INT32_MIN},
  };
  for (const auto& c : cases) {
    LONG volatile value = c.initial;
    EXPECT_EQ(InterlockedCompareExchange(&value, c.exchange, c.comparand), c.returned) << c.initial;
    EXPECT_EQ(value, c.after) << c.initial;
  }
}

TEST(Interlocked, CompareExchangeLosesNoUpdateUnderContention) {
  LONG volatile counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        // Exchanging 0 for 0 changes nothing in either case and so serves as an atomic read.
        LONG seen = InterlockedCompareExchange(&counter, 0, 0);
        while (true) {
          // Stores only if nobody has changed the counter since it was seen. With seen at 5 and
          // another thread already at 6, the call returns 6 and stores nothing; the next round
          // tries 7 against 6.
          const LONG found = InterlockedCompareExchange(&counter, seen + 1, seen);
          if (found == seen) break;
          seen = found;
        }
      }
    });
  for (std::thread& thread : threads) thread.join();
  // 4 threads x 20000 increments; a lost update would leave the total lower.
  EXPECT_EQ(InterlockedCompareExchange(&counter, 0, 0), 80000);
}

}  // namespace
