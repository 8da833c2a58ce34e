// The clocks the recorders pace themselves with.
#pragma once

#include "frame/non_copyable.h"

namespace kestrin {

// Seconds of the performance counter, or of the tick count without one.
double TimerSeconds();

// The system timer at 1 ms for as long as it lives (a recording's frame loop).
class TimerResolution : NonCopyable {
 public:
  TimerResolution();
  ~TimerResolution();
};

}  // namespace kestrin
