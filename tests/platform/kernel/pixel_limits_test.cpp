// The pixel limits: the process's, a thread's own over them, and the checks
// readers make with them.
#include <gtest/gtest.h>

#include <thread>

#include "kernel/pixel_limits.h"

namespace {

PIXEL_LIMITS Current() {
  PIXEL_LIMITS limits{};
  GetPixelLimits(&limits);
  return limits;
}

// The steps share the process-wide limits and the main thread's own, so their order matters; the
// test ends with both cleared.
TEST(PixelLimits, AThreadsOwnLimitsStandOverTheProcesssAndZeroIsNone) {
  EXPECT_EQ(Current().imagePixels, PIXEL_LIMIT_DEFAULT_IMAGE);
  EXPECT_EQ(Current().conversionPixels, PIXEL_LIMIT_DEFAULT_CONVERSION);
  // A 0 reads back as PIXEL_LIMIT_NONE.
  const PIXEL_LIMITS process{100, 0};
  SetPixelLimits(&process);
  EXPECT_EQ(Current().imagePixels, 100u);
  EXPECT_EQ(Current().conversionPixels, PIXEL_LIMIT_NONE);
  std::thread other([] {
    EXPECT_EQ(Current().imagePixels, 100u);  // the process's
    const PIXEL_LIMITS own{5, 6};
    SetThreadPixelLimits(&own);
    EXPECT_EQ(Current().conversionPixels, 6u);
  });
  other.join();
  EXPECT_EQ(Current().imagePixels, 100u);  // not the other thread's
  const PIXEL_LIMITS own{7, 8};
  SetThreadPixelLimits(&own);
  // Resets the process's limits while this thread's own 7 still hides them; the default shows once
  // those are removed too.
  SetPixelLimits(nullptr);
  EXPECT_EQ(Current().imagePixels, 7u);
  SetThreadPixelLimits(nullptr);
  EXPECT_EQ(Current().imagePixels, PIXEL_LIMIT_DEFAULT_IMAGE);
}

TEST(PixelLimits, ChecksHoldAtTheLimitAndNeverOverflow) {
  const PIXEL_LIMITS limits{1000, 3000};
  SetThreadPixelLimits(&limits);
  EXPECT_TRUE(platform::ImageWithinLimits(100, 10));
  EXPECT_FALSE(platform::ImageWithinLimits(1001, 1));
  // Multiplied in 32 bits this would wrap to 1 and pass.
  EXPECT_FALSE(platform::ImageWithinLimits(UINT32_MAX, UINT32_MAX));
  // 100 x 10 x 3 is exactly 3000 and passes; a factor of 4 gives 4000.
  EXPECT_TRUE(platform::ConversionWithinLimits(100, 10, 3));
  EXPECT_FALSE(platform::ConversionWithinLimits(100, 10, 4));
  // 1001 is below the conversion limit but above the image limit, which applies here too.
  EXPECT_FALSE(platform::ConversionWithinLimits(1001, 1, 1));
  EXPECT_FALSE(platform::ConversionWithinLimits(1, 1, UINT64_MAX));
  const PIXEL_LIMITS none{0, 0};
  SetThreadPixelLimits(&none);
  EXPECT_TRUE(platform::ConversionWithinLimits(UINT32_MAX, UINT32_MAX, UINT32_MAX));
  // Later tests on this thread would otherwise inherit its limits.
  SetThreadPixelLimits(nullptr);
}

}  // namespace
