// Whether graphics capture can run: yes on the test screen (RandR and
// XDamage), no while the tests' switch says so. Servers without them, and no
// display at all, are seen through the demo program, in processes of their own.
#include <gtest/gtest.h>

#include "gdi/gdi_testing.h"
#include "gdi/graphics_capture_support.h"
#include "test_screen.h"

namespace {

TEST(GraphicsCaptureSupport, TheTestScreenHasItUnlessSwitchedOff) {
  KESTRIN_REQUIRE_SCREEN(screen);
  EXPECT_TRUE(platform_gdi::IsGraphicsCaptureSupported());
  platform_gdi::ForceGraphicsCaptureUnsupported(true);
  EXPECT_FALSE(platform_gdi::IsGraphicsCaptureSupported());
  platform_gdi::ForceGraphicsCaptureUnsupported(false);
  EXPECT_TRUE(platform_gdi::IsGraphicsCaptureSupported());
}

}  // namespace
