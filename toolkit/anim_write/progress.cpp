#include "anim_write/progress.h"

#include <cmath>

namespace kestrin {

int32_t ProgressPercent(double done, double total) {
  if (total == 0) return 0;
  const double exact = done / total * 100.0;
  // Explicit half-to-even, independent of the floating-point rounding mode.
  double whole = std::floor(exact);
  const double fraction = exact - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return static_cast<int32_t>(whole);
}

bool ProgressSlot::Report(double done, double total) const {
  if (!callback_) return true;
  return callback_(ProgressPercent(done, total), 0) != 0;
}

}  // namespace kestrin
