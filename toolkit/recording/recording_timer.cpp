/*
 * Turns the performance counter into seconds, with the coarser tick count as fallback, and pairs
 * each 1 ms timer request with its matching release.
 */
#include "recording/recording_timer.h"

#include "kernel/clock.h"

namespace kestrin {

double TimerSeconds() {
  LARGE_INTEGER frequency, count;
  if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0 && QueryPerformanceCounter(&count))
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
  return GetTickCount() / 1000.0;
}

TimerResolution::TimerResolution() { timeBeginPeriod(1); }
TimerResolution::~TimerResolution() { timeEndPeriod(1); }

}  // namespace kestrin
