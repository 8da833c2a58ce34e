// Monitors: RandR 1.5 monitors behind HMONITOR values. A handle carries the
// monitor's RandR name, so it keeps naming the same monitor while the layout
// changes, and names nothing once that monitor is gone.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/gdi_display.h"
#include "gdi/gdi_objects.h"
#include "x11/x11_monitors.h"

using platform_x11::MonitorArea;

namespace {

// The tag keeps a handle non-null even for a monitor without a name atom; atom 0x45 gives
// 0x10000000045. The shift needs 64-bit pointers.
constexpr uintptr_t kMonitorTag = uintptr_t{1} << 40;  // above every atom (29 bits)

HMONITOR HandleOf(const MonitorArea& m) { return reinterpret_cast<HMONITOR>(kMonitorTag | m.name); }

// The request ends with this function, so the caller can work on the copied list without holding
// one. False without a display or when no monitor is listed.
bool ReadMonitors(std::vector<MonitorArea>& monitors) {
  platform_x11::Connection* connection = platform_x11::SharedConnection();
  if (!connection) return false;
  platform_x11::Request request(*connection);
  monitors = platform_x11::ReadMonitors(request);
  return !monitors.empty();
}

RECT RectOf(const MonitorArea& m) { return {m.x, m.y, m.x + m.width, m.y + m.height}; }

// Edges are half open, so rectangles that only touch do not intersect. The result is written in
// either case, and may be the same object as an input, because the new value is complete before it
// is assigned.
bool IntersectRect(const RECT& a, const RECT& b, RECT& out) {
  out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return out.left < out.right && out.top < out.bottom;
}

// One factor is widened before the multiplication, so a large area does not overflow 32 bits.
long long Area(const RECT& r) { return static_cast<long long>(r.right - r.left) * (r.bottom - r.top); }

// Squared distance between two rectangles (0 when they touch or overlap).
long long Distance(const RECT& a, const RECT& b) {
  // Right and bottom edges lie one past the last pixel, so the + 1 counts from that last pixel:
  // a.right 100 and b.left 150 give 51.
  const long long dx = std::max({0L, static_cast<long>(b.left) - a.right + 1, static_cast<long>(a.left) - b.right + 1});
  const long long dy = std::max({0L, static_cast<long>(b.top) - a.bottom + 1, static_cast<long>(a.top) - b.bottom + 1});
  return dx * dx + dy * dy;
}

}  // namespace

namespace platform_gdi {

// The position in the attributes is relative to the parent, which under a window manager is often
// its frame, so the window's origin is translated to the root instead. The X border is not
// included, and rect is left alone on failure.
bool WindowScreenRect(platform_x11::Request& request, Window window, RECT& rect) {
  XWindowAttributes attributes;
  Window child;
  int x, y;
  if (!XGetWindowAttributes(request.display(), window, &attributes) ||
      !XTranslateCoordinates(request.display(), window, attributes.root, 0, 0, &x, &y, &child) || !request.Check())
    return false;
  rect = {x, y, x + attributes.width, y + attributes.height};
  return true;
}

}  // namespace platform_gdi

PLATFORM_API HWND WINAPI GetDesktopWindow(void) {
  platform_x11::Connection* connection = platform_x11::SharedConnection();
  return connection ? platform_gdi::HwndOf(connection->root()) : nullptr;
}

PLATFORM_API BOOL WINAPI GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info) {
  if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXA))) return FALSE;
  platform_x11::Connection* connection = platform_x11::SharedConnection();
  if (!connection) return FALSE;
  platform_x11::Request request(*connection);
  for (const MonitorArea& m : platform_x11::ReadMonitors(request)) {
    if (HandleOf(m) != monitor) continue;
    info->rcMonitor = RectOf(m);
    // The work area is the whole monitor; panels are not subtracted.
    info->rcWork = info->rcMonitor;
    info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize == sizeof(MONITORINFOEXA)) {
      auto* extended = reinterpret_cast<MONITORINFOEXA*>(info);
      std::memset(extended->szDevice, 0, sizeof(extended->szDevice));
      char* name = m.name ? XGetAtomName(request.display(), m.name) : nullptr;
      if (name) {
        // Copying at most size - 1 bytes into the zeroed field keeps a terminator; a longer name
        // is cut.
        std::strncpy(extended->szDevice, name, sizeof(extended->szDevice) - 1);
        XFree(name);
      }
    }
    return TRUE;
  }
  return FALSE;
}

// Monitors and window are read first, then the choice is made with no request open: the largest
// overlap wins, and only without one do the flags decide.
PLATFORM_API HMONITOR WINAPI MonitorFromWindow(HWND window, DWORD flags) {
  platform_x11::Connection* connection = platform_x11::SharedConnection();
  if (!connection) return nullptr;
  std::vector<MonitorArea> monitors;
  RECT place{};
  bool placed;
  {
    platform_x11::Request request(*connection);
    monitors = platform_x11::ReadMonitors(request);
    const Window id = platform_gdi::XWindowOf(window);
    // The desktop window is the primary monitor's, as on the platform.
    placed = id != connection->root() && id != 0 && platform_gdi::WindowScreenRect(request, id, place);
  }
  if (monitors.empty()) return nullptr;
  const MonitorArea* primary = &monitors.front();
  for (const MonitorArea& m : monitors)
    if (m.primary) primary = &m;
  if (platform_gdi::XWindowOf(window) == connection->root()) return HandleOf(*primary);

  const MonitorArea* best = nullptr;
  long long bestArea = 0;
  for (const MonitorArea& m : monitors) {
    RECT common;
    // Equal areas stay with the monitor listed first. When a 1000 x 800 window has 600 columns on
    // one monitor and 400 on the next, 480000 beats 320000.
    if (placed && IntersectRect(place, RectOf(m), common) && Area(common) > bestArea) {
      best = &m;
      bestArea = Area(common);
    }
  }
  if (best) return HandleOf(*best);
  if (flags == MONITOR_DEFAULTTOPRIMARY || (flags == MONITOR_DEFAULTTONEAREST && !placed)) return HandleOf(*primary);
  if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
  // Starting from the primary monitor and asking for a strictly smaller distance lets it win ties.
  const MonitorArea* nearest = primary;
  for (const MonitorArea& m : monitors)
    if (Distance(place, RectOf(m)) < Distance(place, RectOf(*nearest))) nearest = &m;
  return HandleOf(*nearest);
}

PLATFORM_API BOOL WINAPI EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC callback, LPARAM data) {
  if (!callback) return FALSE;
  std::vector<MonitorArea> monitors;
  if (!ReadMonitors(monitors)) return FALSE;
  // These bounds mean no limit; the origin below takes them as 0, so the coordinates stay those of
  // the screen.
  RECT area{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  if (dc) {
    // A window DC covers its window; the screen's DC the whole screen.
    platform_gdi::DeviceContextObject* found = platform_gdi::FindDc(dc);
    if (!found || found->dcKind == platform_gdi::DcKind::Memory) return FALSE;
    if (found->dcKind == platform_gdi::DcKind::Window) {
      platform_x11::Request request(*found->connection);
      if (!platform_gdi::WindowScreenRect(request, found->window, area)) return FALSE;
    }
  }
  const POINT origin{area.left == INT32_MIN ? 0 : area.left, area.top == INT32_MIN ? 0 : area.top};
  // The callback may call back into the platform: no request is open now.
  for (const MonitorArea& m : monitors) {
    RECT shown;
    if (!IntersectRect(RectOf(m), area, shown)) continue;
    if (clip) {
      const RECT clipOnScreen{clip->left + origin.x, clip->top + origin.y, clip->right + origin.x,
                              clip->bottom + origin.y};
      if (!IntersectRect(shown, clipOnScreen, shown)) continue;
    }
    // The clip comes in the DC's coordinates and the result goes back in them. For a 400 x 300
    // window at (300, 200) on a 1920 x 1080 monitor at (0, 0), the part from (300, 200) to (700,
    // 500) is reported as (0, 0) to (400, 300).
    RECT reported{shown.left - origin.x, shown.top - origin.y, shown.right - origin.x, shown.bottom - origin.y};
    if (!callback(HandleOf(m), dc, &reported, data)) break;
  }
  return TRUE;
}
