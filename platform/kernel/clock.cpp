/*
 * Serves the Win32 time calls from one source, CLOCK_MONOTONIC read in nanoseconds: the tick
 * counts divide it down to milliseconds, while the performance counter hands it out undivided.
 * Both waiting calls convert their own unit to nanoseconds and share one sleep loop. Nothing is
 * stored between calls.
 */
#include "kernel/clock.h"

#include <time.h>

#include <cerrno>

namespace {

uint64_t MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

void SleepNanoseconds(uint64_t ns) {
  // nanosleep writes the time left back into request when a signal interrupts it, so a retry waits
  // only for the remainder.
  timespec request{static_cast<time_t>(ns / 1000000000ull), static_cast<long>(ns % 1000000000ull)};
  while (nanosleep(&request, &request) != 0 && errno == EINTR) {
  }
}

}  // namespace

// The cast keeps the low 32 bits: this count wraps to 0 after 2^32 ms, about 49.7 days, where
// GetTickCount64 goes on.
PLATFORM_API DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(MonotonicNanoseconds() / 1000000ull); }

PLATFORM_API ULONGLONG WINAPI GetTickCount64(void) { return MonotonicNanoseconds() / 1000000ull; }

PLATFORM_API BOOL WINAPI QueryPerformanceCounter(PLARGE_INTEGER count) {
  if (!count) return FALSE;
  count->QuadPart = static_cast<LONGLONG>(MonotonicNanoseconds());
  return TRUE;
}

PLATFORM_API BOOL WINAPI QueryPerformanceFrequency(PLARGE_INTEGER frequency) {
  if (!frequency) return FALSE;
  // Must match the unit of QueryPerformanceCounter, one tick per nanosecond.
  frequency->QuadPart = 1000000000;
  return TRUE;
}

PLATFORM_API void WINAPI Sleep(DWORD milliseconds) { SleepNanoseconds(static_cast<uint64_t>(milliseconds) * 1000000ull); }

PLATFORM_API NTSTATUS WINAPI NtDelayExecution(BOOL, PLARGE_INTEGER interval) {
  if (!interval) return static_cast<NTSTATUS>(0xC000000Du);  // STATUS_INVALID_PARAMETER
  LONGLONG value = interval->QuadPart;
  if (value < 0) {
    // An interval of -10000 becomes 10000 * 100 = 1000000 ns, or 1 ms.
    SleepNanoseconds(static_cast<uint64_t>(-value) * 100ull);
  } else {
    // Absolute times are not used by the toolkit: treat as "already due".
  }
  return 0;
}

PLATFORM_API UINT WINAPI timeBeginPeriod(UINT period) { return period ? 0u : 97u; }  // TIMERR_NOCANDO
PLATFORM_API UINT WINAPI timeEndPeriod(UINT period) { return period ? 0u : 97u; }
