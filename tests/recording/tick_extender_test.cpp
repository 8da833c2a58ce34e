// The XP recorder's clock: a 32-bit tick count extended across its wrap, one
// reading at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "recording/tick_extender.h"

namespace {

const std::vector<uint32_t>* readings = nullptr;
size_t next = 0;
uint32_t FromList() { return (*readings)[next++]; }

TEST(TickExtender, GrowsByTwoToThe32AtEachWrap) {
  const std::vector<uint32_t> ticks = {10, 20, 20, 0xFFFFFFF0u, 5, 6, 0xFFFFFFFFu, 0, 0};
  const std::vector<uint64_t> expected = {10, 20, 20, 0xFFFFFFF0u, (1ull << 32) + 5, (1ull << 32) + 6,
                                          (1ull << 32) + 0xFFFFFFFFu, 2ull << 32, 2ull << 32};
  readings = &ticks;
  next = 0;
  kestrin::TickExtender extender;
  for (uint64_t want : expected) EXPECT_EQ(extender.Read(&FromList), want);
}

// A count that moves on at every reading, 50,000 readings before its wrap.
std::atomic<uint32_t> counter{0};
uint32_t Counting() { return counter.fetch_add(1, std::memory_order_relaxed); }

TEST(TickExtender, ReadingsOnTwoThreadsNeverGoBack) {
  counter = 0xFFFFFFFFu - 50000;
  kestrin::TickExtender extender;
  extender.Read(&Counting);
  std::atomic<bool> wentBack{false};
  auto read = [&] {
    uint64_t last = 0;
    for (int i = 0; i < 50000; ++i) {
      const uint64_t now = extender.Read(&Counting);
      if (now <= last) wentBack = true;
      last = now;
    }
  };
  std::thread a(read), b(read);
  a.join();
  b.join();
  EXPECT_FALSE(wentBack);
  // 100,001 readings from 2^32 - 50,001: the last is past the wrap by 49,999.
  EXPECT_EQ(extender.Read(&Counting), (1ull << 32) + 50000);
}

}  // namespace
