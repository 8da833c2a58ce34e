// Monitors of the test screen as the GDI calls report them: RandR's order and
// rectangles, one primary, the monitor a window lies on, clipping, and
// nothing without a display.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "test_screen.h"

#include <X11/Xlib.h>

#include "gdi/gdi.h"

namespace {

using kestrin_test::MonitorLayout;

// Every test but the last takes a screen from KESTRIN_REQUIRE_SCREEN, and most lay monitors over
// it with a MonitorLayout before asking the GDI calls what they see. Enumerate and Collect turn
// the callback-driven enumeration into a vector of Reported, whose handles InfoOf then queries and
// whose rectangles SameRect compares. A handle is good only while its layout is in scope, so the
// tests query handles inside that scope. Where a test counts a layout's monitors it expects one
// more than it laid, and it expects the primary first.
struct Reported {
  HMONITOR handle;
  RECT rect;
};

// `data` must be the address of a live vector of Reported. The rectangle is copied, since the
// pointer belongs to the enumeration, and TRUE asks for the next monitor.
BOOL CALLBACK Collect(HMONITOR monitor, HDC, LPRECT rect, LPARAM data) {
  reinterpret_cast<std::vector<Reported>*>(data)->push_back({monitor, *rect});
  return TRUE;
}

// The callback runs before EnumDisplayMonitors returns, so the address of a local vector can
// travel through the LPARAM. A clip that meets no monitor must still succeed and give an empty
// vector.
std::vector<Reported> Enumerate(const RECT* clip = nullptr) {
  std::vector<Reported> reported;
  EXPECT_TRUE(EnumDisplayMonitors(nullptr, clip, &Collect, reinterpret_cast<LPARAM>(&reported)));
  return reported;
}

MONITORINFO InfoOf(HMONITOR monitor) {
  MONITORINFO info{};
  // The size has to be set before the call, which refuses a structure whose cbSize it does not
  // know.
  info.cbSize = sizeof(info);
  EXPECT_TRUE(GetMonitorInfoA(monitor, &info));
  return info;
}

// Right and bottom are exclusive edges: a monitor at x 960 and 960 wide has left 960 and right
// 1920. The primary flag is not compared.
bool SameRect(const RECT& r, const MonitorLayout::Monitor& m) {
  return r.left == m.x && r.top == m.y && r.right == m.x + m.width && r.bottom == m.y + m.height;
}

struct LayoutCase {
  const char* name;
  std::vector<MonitorLayout::Monitor> monitors;
};
// Without this, gtest would print a failing parameter as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class MonitorLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MonitorLayouts, EnumerateInRandrOrderWithRectanglesAndPrimaryFlag) {
  KESTRIN_REQUIRE_SCREEN(screen);
  MonitorLayout layout(screen->name(), GetParam().monitors);
  ASSERT_TRUE(layout.ok());
  const std::vector<MonitorLayout::Monitor> listed = kestrin_test::ListMonitors(screen->name());
  ASSERT_EQ(listed.size(), GetParam().monitors.size() + 1) << "the output's own monitor is listed too";
  ASSERT_TRUE(listed.front().primary);

  const std::vector<Reported> reported = Enumerate();
  // The loop indexes both vectors by the same i, so unequal sizes must end the test here.
  ASSERT_EQ(reported.size(), listed.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_TRUE(SameRect(reported[i].rect, listed[i])) << "monitor " << i;
    const MONITORINFO info = InfoOf(reported[i].handle);
    EXPECT_TRUE(SameRect(info.rcMonitor, listed[i])) << "monitor " << i;
    EXPECT_EQ((info.dwFlags & MONITORINFOF_PRIMARY) != 0, listed[i].primary) << "monitor " << i;
  }
  // MONITORINFOEXA begins with the fields of MONITORINFO, which allows the cast; the larger cbSize
  // is what asks for szDevice as well.
  MONITORINFOEXA named{};
  named.cbSize = sizeof(named);
  ASSERT_TRUE(GetMonitorInfoA(reported[0].handle, reinterpret_cast<MONITORINFO*>(&named)));
  // With a start position of 0, rfind can match only at the beginning, so a result of 0 means the
  // name has this prefix.
  EXPECT_EQ(std::string(named.szDevice).rfind("KESTRIN-TEST-", 0), 0u) << named.szDevice;

  // The primary is the desktop window's monitor.
  EXPECT_EQ(MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTOPRIMARY), reported[0].handle);
}

// Both cases put the primary last in the layout although it is expected first, so a report in the
// order of laying would fail.
INSTANTIATE_TEST_SUITE_P(
    PrimaryOnTheRight, MonitorLayouts,
    ::testing::Values(LayoutCase{"two", {{0, 0, 960, 1080, false}, {960, 0, 960, 1080, true}}},
                      LayoutCase{"three",
                                 {{0, 0, 640, 540, false}, {640, 0, 640, 1080, false}, {1280, 0, 640, 1080, true}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(Monitors, AScreenWithoutAPrimaryHasItsFirstMonitorPrimary) {
  KESTRIN_REQUIRE_SCREEN(screen);
  const std::vector<MonitorLayout::Monitor> listed = kestrin_test::ListMonitors(screen->name());
  ASSERT_EQ(listed.size(), 1u);
  ASSERT_FALSE(listed[0].primary) << "Xvfb names no primary";
  const std::vector<Reported> reported = Enumerate();
  ASSERT_EQ(reported.size(), 1u);
  const MONITORINFO info = InfoOf(reported[0].handle);
  EXPECT_TRUE(SameRect(info.rcMonitor, {0, 0, 1920, 1080, false}));
  // The whole flag word is compared, so no other flag may be set beside the primary one.
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_TRUE(SameRect(info.rcWork, {0, 0, 1920, 1080, false}));
}

TEST(Monitors, EnumerationStopsWhenTheCallbackSaysSoAndClips) {
  KESTRIN_REQUIRE_SCREEN(screen);
  MonitorLayout layout(screen->name(), {{0, 0, 960, 1080, false}, {960, 0, 960, 1080, true}});
  ASSERT_TRUE(layout.ok());
  int calls = 0;
  // The lambda captures nothing, so that it converts to the callback's function pointer; the
  // counter goes through the LPARAM instead.
  auto once = [](HMONITOR, HDC, LPRECT, LPARAM data) -> BOOL {
    ++*reinterpret_cast<int*>(data);
    return FALSE;
  };
  // A callback that stops the enumeration does not make it fail: the result is still TRUE, after
  // one call.
  EXPECT_TRUE(EnumDisplayMonitors(nullptr, nullptr, once, reinterpret_cast<LPARAM>(&calls)));
  EXPECT_EQ(calls, 1);

  // The clip straddles the seam at x 960, so each half reports only its own part: 900 to 960 on
  // the left, 960 to 1000 on the right.
  const RECT clip{900, 100, 1000, 200};
  const std::vector<Reported> clipped = Enumerate(&clip);
  ASSERT_EQ(clipped.size(), 3u);
  auto same = [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  EXPECT_TRUE(same(clipped[0].rect, RECT{960, 100, 1000, 200}));  // the primary, on the right
  EXPECT_TRUE(same(clipped[1].rect, RECT{900, 100, 960, 200}));
  EXPECT_TRUE(same(clipped[2].rect, clip));  // the output's own, whole screen
  const RECT offScreen{3000, 3000, 3100, 3100};
  EXPECT_TRUE(Enumerate(&offScreen).empty());
}

TEST(Monitors, AWindowBelongsToTheMonitorItOverlapsMost) {
  KESTRIN_REQUIRE_SCREEN(screen);
  // No full-screen monitor beside them would change the answer for windows
  // inside one half: the halves come first in RandR's list.
  MonitorLayout layout(screen->name(), {{0, 0, 960, 1080, false}, {960, 0, 960, 1080, true}});
  ASSERT_TRUE(layout.ok());
  const std::vector<Reported> monitors = Enumerate();
  ASSERT_EQ(monitors.size(), 3u);
  // The primary comes first, so index 0 is the right half although it was laid second; index 2 is
  // the whole screen.
  const HMONITOR right = monitors[0].handle, left = monitors[1].handle;
  kestrin_test::XClient client(screen->name());
  kestrin_test::TestWindow onLeft(client, 100, 100, 200, 150, 0x102030);
  kestrin_test::TestWindow onRight(client, 1500, 700, 100, 100, 0x102030);
  // The HWND is the X window id itself, widened to pointer size before the cast.
  HWND leftWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(onLeft.id()));
  HWND rightWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(onRight.id()));
  // The left window covers 200 x 150 = 30000 pixels of both the left half and the whole-screen
  // monitor, so the earlier entry wins the tie.
  EXPECT_EQ(MonitorFromWindow(leftWindow, MONITOR_DEFAULTTONULL), left);
  EXPECT_EQ(MonitorFromWindow(rightWindow, MONITOR_DEFAULTTONULL), right);

  XMoveWindow(client.display(), onLeft.id(), 2500, 300);  // beyond the right edge
  // Xlib queues requests, so the move has to reach the server before the GDI calls ask for the
  // position.
  client.Sync();
  EXPECT_EQ(MonitorFromWindow(leftWindow, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromWindow(leftWindow, MONITOR_DEFAULTTOPRIMARY), right);
  EXPECT_EQ(MonitorFromWindow(leftWindow, MONITOR_DEFAULTTONEAREST), right);

  onRight.Destroy();
  EXPECT_EQ(MonitorFromWindow(rightWindow, MONITOR_DEFAULTTONULL), nullptr) << "a window that is gone";
  EXPECT_EQ(MonitorFromWindow(rightWindow, MONITOR_DEFAULTTOPRIMARY), right);
}

TEST(Monitors, InfoOfAMonitorThatIsGoneOrWithAWrongSizeFails) {
  KESTRIN_REQUIRE_SCREEN(screen);
  HMONITOR gone;
  {
    MonitorLayout layout(screen->name(), {{0, 0, 960, 1080, true}});
    ASSERT_TRUE(layout.ok());
    gone = Enumerate().front().handle;
    MONITORINFO info{};
    info.cbSize = sizeof(info) - 4;
    EXPECT_FALSE(GetMonitorInfoA(gone, &info));
    EXPECT_FALSE(GetMonitorInfoA(gone, nullptr));
    // Shows that the handle is still good inside the block, so the failure after it comes from the
    // layout's end.
    InfoOf(gone);
  }
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  EXPECT_FALSE(GetMonitorInfoA(gone, &info));
}

TEST(Monitors, NoDisplayNoMonitors) {
  kestrin_test::ScopedDisplay none(nullptr);
  int calls = 0;
  auto count = [](HMONITOR, HDC, LPRECT, LPARAM data) -> BOOL {
    ++*reinterpret_cast<int*>(data);
    return TRUE;
  };
  // Having no display is a failure, unlike a clip that meets no monitor, which succeeds with no
  // calls.
  EXPECT_FALSE(EnumDisplayMonitors(nullptr, nullptr, count, reinterpret_cast<LPARAM>(&calls)));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(GetDesktopWindow(), nullptr);
  EXPECT_EQ(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY), nullptr);
}

}  // namespace
