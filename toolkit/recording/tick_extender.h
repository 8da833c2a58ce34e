// The XP recorder's clock: the 32-bit tick count extended to 64 bits. One
// state for the module; a reading, its comparison and the update happen under
// one lock, so recordings on several threads each see a clock that never
// goes back.
#pragma once

#include <cstdint>
#include <mutex>

#include "frame/non_copyable.h"

namespace kestrin {

using TickSource = uint32_t (*)();

class TickExtender : NonCopyable {
 public:
  // Reads `source` and extends it: a value below the last one means the
  // count has wrapped, and the high part grows by 2^32.
  uint64_t Read(TickSource source);

 private:
  std::mutex lock_;
  uint32_t lastTick_ = 0;
  uint64_t tickHigh_ = 0;
};

// The module's extender over GetTickCount.
uint64_t ExtendedTickCount();
// For tests: the 32-bit count the module's extender reads (null: GetTickCount
// again), so a wrap can be reached without waiting 49 days.
void SetExtendedTickSource(TickSource source);

}  // namespace kestrin
