/*
 * Works out screen rectangles (all monitors together, the primary one, the common part of two) and
 * the words that describe them or a Wayland session. The platform's calls give edges, which
 * RegionOf() turns into a corner with a width and height. Where there is no such area, the result
 * is nullopt.
 */
#include "core/screen_area.h"

#include <algorithm>
#include <cstdint>

#include "gdi/desktop_session.h"
#include "gdi/gdi.h"

namespace kcli {
namespace {

// Runs for each monitor in turn, with `data` the address of WholeScreen()'s rectangle. That starts
// out empty, so the first monitor replaces it; joining instead would pull in the point 0,0 even
// when no monitor covers it. Later ones widen it: 0 to 1920 and 1920 to 3200 side by side give 0
// to 3200. Returning TRUE keeps the enumeration going.
BOOL AddMonitor(HMONITOR, HDC, LPRECT rect, LPARAM data) {
  RECT& around = *reinterpret_cast<RECT*>(data);
  if (around.right <= around.left) {
    around = *rect;
  } else {
    around = {std::min(around.left, rect->left), std::min(around.top, rect->top), std::max(around.right, rect->right),
              std::max(around.bottom, rect->bottom)};
  }
  return TRUE;
}

// Right and bottom lie just past the last pixel, so plain differences are the size: left -1280 and
// right 0 give x -1280, width 1280.
ScreenRegion RegionOf(const RECT& rect) {
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

std::string Geometry(const ScreenRegion& region) {
  return std::to_string(region.width) + "x" + std::to_string(region.height) + " at " + std::to_string(region.x) +
         "," + std::to_string(region.y);
}

std::string DescribeRegion(const ScreenRegion& region) { return "screen region " + Geometry(region); }

// The backend matters only under Xwayland, where the advice to use capture would be no help to
// someone already using it.
std::optional<std::string> WaylandNote(const std::string& backend) {
  switch (platform_gdi::CurrentDesktopSession()) {
    case platform_gdi::DesktopSession::kXwayland:
      if (backend == "capture")
        return "this is a Wayland session: the capture backend records it through the desktop's screen-cast "
               "portal (xdg-desktop-portal with a backend for this desktop) and PipeWire, and either is missing "
               "or the cast was refused";
      return "this is a Wayland session: its X display (Xwayland) holds X clients' windows only, not the screen; "
             "record with --backend capture, which goes through the desktop's screen-cast portal";
    case platform_gdi::DesktopSession::kWaylandWithoutX:
      return "this is a Wayland session without Xwayland: the recorders need its X display for the monitors "
             "(record with --backend capture once Xwayland runs)";
    case platform_gdi::DesktopSession::kNoDisplay:
    case platform_gdi::DesktopSession::kDesktopShown:
      break;
  }
  return std::nullopt;
}

std::optional<ScreenRegion> WholeScreen() {
  RECT around{};
  if (!EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&around)) ||
      around.right <= around.left || around.bottom <= around.top)
    return std::nullopt;
  return RegionOf(around);
}

std::optional<ScreenRegion> PrimaryMonitor() {
  // The desktop window's monitor: the call the capture library makes.
  HWND desktop = GetDesktopWindow();
  MONITORINFO info{};
  // GetMonitorInfoA() fails unless the structure's size is filled in first.
  info.cbSize = sizeof(info);
  if (!desktop || !GetMonitorInfoA(MonitorFromWindow(desktop, MONITOR_DEFAULTTOPRIMARY), &info)) return std::nullopt;
  return RegionOf(info.rcMonitor);
}

// The common part runs from the larger left edge to the smaller right edge, and likewise
// downwards. A region at x 1800, 400 wide, on an area from 0 to 1920 keeps 1800 to 1920, so width
// 120. Regions that merely touch share nothing and give nullopt.
std::optional<ScreenRegion> Overlap(const ScreenRegion& region, const ScreenRegion& area) {
  // In 64 bits: a region given near INT32_MAX must not wrap around.
  const int64_t left = std::max<int64_t>(region.x, area.x), top = std::max<int64_t>(region.y, area.y);
  const int64_t right = std::min<int64_t>(int64_t{region.x} + region.width, int64_t{area.x} + area.width);
  const int64_t bottom = std::min<int64_t>(int64_t{region.y} + region.height, int64_t{area.y} + area.height);
  if (right <= left || bottom <= top) return std::nullopt;
  // The casts back to int lose nothing: the corner is one of the given ones, and the size is no
  // larger than either region's.
  return ScreenRegion{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                      static_cast<int>(bottom - top)};
}

}  // namespace kcli
