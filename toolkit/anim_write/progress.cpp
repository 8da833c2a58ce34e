/*
 * Turns work done into a whole percent and passes it to the caller's callback; without a callback
 * the producer is told to go on.
 */
#include "anim_write/progress.h"

#include <algorithm>
#include <cmath>

namespace kestrin {

double RoundHalfEven(double value) {
  double whole = std::floor(value);
  const double fraction = value - whole;
  // 62.5 splits into 62 and 0.5 and stays at 62, which is even; 63.5 becomes 64.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return whole;
}

int32_t ProgressPercent(double done, double total) {
  if (total == 0) return 0;
  return static_cast<int32_t>(RoundHalfEven(done / total * 100.0));
}

bool ProgressSlot::Report(double done, double total) const {
  if (!callback_) return true;
  return callback_(ProgressPercent(done, total), 0) != 0;
}

bool ProgressSlot::ReportClamped(double done, double total) const {
  if (!callback_) return true;
  return callback_(std::clamp(ProgressPercent(done, total), 0, 100), 0) != 0;
}

}  // namespace kestrin
