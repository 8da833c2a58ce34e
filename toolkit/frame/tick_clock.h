// The millisecond clock of the recorders.
#pragma once

#include <atomic>
#include <cstdint>

#include "kernel/win_types.h"

namespace kestrin {

typedef ULONGLONG (*TickCount64Function)(void);

// Milliseconds since system start: GetTickCount64 when the system has it
// (looked up once, on the first call), else GetTickCount widened.
uint64_t GetTickCountMs();

// The clock's state, separate so that the lookup and the fallback can be tested.
struct TickClock {
  std::atomic<bool> lookupDone{false};
  std::atomic<TickCount64Function> tickCount64{nullptr};
};
using TickCountLookup = TickCount64Function (*)();
uint64_t ReadTickClock(TickClock& clock, TickCountLookup lookup);
// The system lookup: "GetTickCount64" of the loaded "kernel32.dll".
TickCount64Function LookupGetTickCount64();

}  // namespace kestrin
