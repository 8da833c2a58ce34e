#include "frame/tick_clock.h"

#include "kernel/clock.h"
#include "kernel/modules.h"

namespace kestrin {

TickCount64Function LookupGetTickCount64() {
  HMODULE kernel = GetModuleHandleW(WIDE_TEXT("kernel32.dll"));
  if (!kernel) return nullptr;
  return reinterpret_cast<TickCount64Function>(GetProcAddress(kernel, "GetTickCount64"));
}

uint64_t ReadTickClock(TickClock& clock, TickCountLookup lookup) {
  // Two threads making the first call at once may both look up; each gets a
  // valid time, and the lookup is never repeated after that.
  if (!clock.lookupDone.load(std::memory_order_acquire)) {
    clock.tickCount64.store(lookup(), std::memory_order_relaxed);
    clock.lookupDone.store(true, std::memory_order_release);
  }
  TickCount64Function entry = clock.tickCount64.load(std::memory_order_relaxed);
  if (entry) return entry();
  return static_cast<uint64_t>(GetTickCount());
}

uint64_t GetTickCountMs() {
  static TickClock moduleClock;
  return ReadTickClock(moduleClock, &LookupGetTickCount64);
}

}  // namespace kestrin
