/*
 * Checks the state the module sets up at startup and the tick clock built beside it. The records
 * are compared with what the system and libwebp report for themselves. The clock is given
 * replacement lookup functions, so that both the found and the missing case can be run and the
 * lookups counted.
 */
#include <gtest/gtest.h>

#include <webp/encode.h>

#include <cstring>

#include "frame/module_state.h"
#include "frame/tick_clock.h"
#include "kernel/clock.h"

namespace {

using namespace kestrin;

TEST(ModuleState, StartupFillsTheRecords) {
  ModuleStartup();  // already ran at load; must be harmless again
  EXPECT_STREQ(LibraryFileName, "_Kestrin_x64.so");
  // Five 4-byte fields and 128 two-byte characters: 20 + 256 = 276.
  EXPECT_EQ(OsVersionRecord.dwOSVersionInfoSize, 276u);
  // The record holds what the system reports, build number included.
  RTL_OSVERSIONINFOW system = {};
  // RtlGetVersion expects the size to be filled in beforehand.
  system.dwOSVersionInfoSize = sizeof system;
  ASSERT_EQ(RtlGetVersion(&system), 0);
  EXPECT_EQ(std::memcmp(&system, &OsVersionRecord, sizeof system), 0);
  EXPECT_NE(OsVersionRecord.szCSDVersion[0], 0);
}

TEST(ModuleState, DefaultEncoderConfigIsTheQuality75Preset) {
  EXPECT_TRUE(WebPValidateConfig(&DefaultEncoderConfig));
  EXPECT_EQ(DefaultEncoderConfig.lossless, 0);
  EXPECT_EQ(DefaultEncoderConfig.quality, 75.0f);
  // libwebp's own default preset at quality 75 holds the same fields.
  WebPConfig reference;
  ASSERT_TRUE(WebPConfigPreset(&reference, WEBP_PRESET_DEFAULT, 75.0f));
  // Comparing raw bytes works because the struct is 29 four-byte fields without padding, as
  // asserted below.
  EXPECT_EQ(std::memcmp(&reference, &DefaultEncoderConfig, sizeof(WebPConfig)), 0);
  EXPECT_EQ(DefaultEncoderConfig.near_lossless, 100);
  EXPECT_EQ(DefaultEncoderConfig.qmax, 100);
  static_assert(sizeof(WebPConfig) == 29 * 4, "29 four-byte fields");
}

// Lies above the 32-bit maximum of 4294967295, so a truncated count would show.
ULONGLONG FixedTicks() { return 123456789012ull; }
// Shared by both lookup functions; the test resets it before each new clock.
int lookups = 0;
TickCount64Function LookupFound() {
  ++lookups;
  return &FixedTicks;
}
TickCount64Function LookupMissing() {
  ++lookups;
  return nullptr;
}

TEST(TickClock, LooksUpOnceAndFallsBackToTheThirtyTwoBitCount) {
  lookups = 0;
  TickClock found;
  EXPECT_EQ(ReadTickClock(found, &LookupFound), 123456789012ull);
  EXPECT_EQ(ReadTickClock(found, &LookupFound), 123456789012ull);
  EXPECT_EQ(lookups, 1);

  lookups = 0;
  TickClock missing;
  // The fallback value must fall between two direct readings of the 32-bit count.
  DWORD before = GetTickCount();
  uint64_t value = ReadTickClock(missing, &LookupMissing);
  DWORD after = GetTickCount();
  EXPECT_GE(value, before);
  EXPECT_LE(value, after);
  EXPECT_LE(value, 0xFFFFFFFFull);
  ReadTickClock(missing, &LookupMissing);
  EXPECT_EQ(lookups, 1);  // a failed lookup is not repeated
}

TEST(TickClock, ModuleClockUsesTheSystemsTickCount64) {
  uint64_t before = GetTickCount64();
  uint64_t now = GetTickCountMs();
  EXPECT_GE(now, before);
  EXPECT_LE(now, GetTickCount64());
  EXPECT_NE(LookupGetTickCount64(), nullptr);
}

}  // namespace
