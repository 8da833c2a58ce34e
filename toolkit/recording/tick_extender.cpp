#include "recording/tick_extender.h"

#include <atomic>

#include "kernel/clock.h"

namespace kestrin {

uint64_t TickExtender::Read(TickSource source) {
  std::lock_guard<std::mutex> hold(lock_);
  // Read under the lock: a value read outside it could arrive after a later
  // one and pass for a wrap.
  const uint32_t tick = source();
  if (tick < lastTick_) tickHigh_ += uint64_t{1} << 32;
  lastTick_ = tick;
  return tickHigh_ + tick;
}

namespace {

uint32_t SystemTickCount() { return GetTickCount(); }

std::atomic<TickSource> tickSource{&SystemTickCount};
TickExtender moduleExtender;

}  // namespace

uint64_t ExtendedTickCount() { return moduleExtender.Read(tickSource.load(std::memory_order_acquire)); }

void SetExtendedTickSource(TickSource source) {
  tickSource.store(source ? source : &SystemTickCount, std::memory_order_release);
}

}  // namespace kestrin
