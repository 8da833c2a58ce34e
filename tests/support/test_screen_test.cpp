// The test screen itself: what the screen, window and capture suites build on.
#include "test_screen.h"

#include <cstdlib>

namespace kestrin_test {
namespace {

// A MonitorLayout adds its monitors beside the output's own one and lasts for its scope.
TEST(TestScreen, MonitorsSetByAClientStayWhileItIsConnected) {
  KESTRIN_REQUIRE_SCREEN(screen);
  EXPECT_EQ(std::getenv("DISPLAY"), screen->name());
  {
    MonitorLayout layout(screen->name(), {{0, 0, 960, 1080, false}, {960, 0, 960, 1080, true}});
    ASSERT_TRUE(layout.ok());
    std::vector<MonitorLayout::Monitor> listed = ListMonitors(screen->name());
    ASSERT_EQ(listed.size(), 3u);  // the two set, and the output's own
    // The primary is listed first although it was passed second, so x is 960 here.
    EXPECT_TRUE(listed[0].primary);
    EXPECT_EQ(listed[0].x, 960);
  }
  // The layout has been destroyed at the end of its scope, which leaves the output's own monitor.
  EXPECT_EQ(ListMonitors(screen->name()).size(), 1u);
}

TEST(TestScreen, WindowsShowWhatTheyArePainted) {
  KESTRIN_REQUIRE_SCREEN(screen);
  XClient client(screen->name());
  ASSERT_TRUE(client.connected());
  TestWindow window(client, 100, 50, 40, 30, 0x123456);
  window.FillRect(10, 10, 5, 5, 0xABCDEF);
  std::vector<uint32_t> pixels = ReadPixels(client, client.root(), 100, 50, 40, 30);
  ASSERT_EQ(pixels.size(), 40u * 30u);
  EXPECT_EQ(pixels[0], 0x123456u);
  // The 5 x 5 rectangle covers columns and rows 10 to 14: index 410 is its first pixel, (15, 15)
  // lies just past it.
  EXPECT_EQ(pixels[10 * 40 + 10], 0xABCDEFu);
  EXPECT_EQ(pixels[15 * 40 + 15], 0x123456u);
  window.Resize(60, 20);
  // Column 59 lay outside the old width of 40, so this pixel shows that newly gained area is
  // painted too.
  EXPECT_EQ(ReadPixels(client, window.id(), 59, 19, 1, 1), std::vector<uint32_t>{0x123456u});
}

}  // namespace
}  // namespace kestrin_test
