// Progress reports of the animation producers.
#pragma once

#include <cstdint>

#include "kestrin_anim_write.h"

namespace kestrin {

// The nearest integer, a half going to the even neighbour (12.5 -> 12,
// 37.5 -> 38), whatever the floating-point rounding mode.
double RoundHalfEven(double value);

// round(done / total * 100) in double precision, a half going to the even
// neighbour; 0 when total is 0.
int32_t ProgressPercent(double done, double total);

// The callback slot of one producer call: never shared between calls, so a
// callback is only ever called by the call it was given to.
class ProgressSlot {
 public:
  explicit ProgressSlot(ProgressCallback callback) : callback_(callback) {}
  bool active() const { return callback_ != nullptr; }
  // Calls the callback with (percent, 0) when there is one. false when the
  // callback asked the producer to stop (returned 0).
  bool Report(double done, double total) const;
  // The same with the percent kept within 0..100, for producers whose
  // `done` can pass `total` (elapsed time).
  bool ReportClamped(double done, double total) const;

 private:
  ProgressCallback callback_;
};

}  // namespace kestrin
