// The pixel limits: the process's in atomics, a thread's own beside them.
// Plain C++, the same in both builds.
#include "kernel/pixel_limits.h"

#include <atomic>

namespace {

std::atomic<ULONGLONG> processImage{PIXEL_LIMIT_DEFAULT_IMAGE};
std::atomic<ULONGLONG> processConversion{PIXEL_LIMIT_DEFAULT_CONVERSION};

// While `set` is true, both fields replace the process's limits together; the two sources are
// never mixed.
struct ThreadLimits {
  bool set = false;
  PIXEL_LIMITS limits{};
};
thread_local ThreadLimits threadLimits;

// Turns the caller's 0 into the largest value, so that no limit has one form wherever limits are
// read.
ULONGLONG Stored(ULONGLONG value) { return value == 0 ? PIXEL_LIMIT_NONE : value; }

}  // namespace

PLATFORM_API void WINAPI GetPixelLimits(PIXEL_LIMITS* limits) {
  if (!limits) return;
  if (threadLimits.set) {
    *limits = threadLimits.limits;
    return;
  }
  limits->imagePixels = processImage.load();
  limits->conversionPixels = processConversion.load();
}

PLATFORM_API void WINAPI SetPixelLimits(const PIXEL_LIMITS* limits) {
  // Null restores the defaults, which differs from a field of 0, which lifts that limit.
  processImage.store(limits ? Stored(limits->imagePixels) : PIXEL_LIMIT_DEFAULT_IMAGE);
  processConversion.store(limits ? Stored(limits->conversionPixels) : PIXEL_LIMIT_DEFAULT_CONVERSION);
}

PLATFORM_API void WINAPI SetThreadPixelLimits(const PIXEL_LIMITS* limits) {
  // Null only clears the flag; the old values stay behind unread until the thread sets new ones.
  threadLimits.set = limits != nullptr;
  if (limits) threadLimits.limits = {Stored(limits->imagePixels), Stored(limits->conversionPixels)};
}
