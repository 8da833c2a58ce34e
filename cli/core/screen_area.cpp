#include "core/screen_area.h"

#include <algorithm>

#include "gdi/gdi.h"

namespace kcli {
namespace {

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

ScreenRegion RegionOf(const RECT& rect) {
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

std::string DescribeRegion(const ScreenRegion& region) {
  return "screen region " + std::to_string(region.width) + "x" + std::to_string(region.height) + " at " +
         std::to_string(region.x) + "," + std::to_string(region.y);
}

std::optional<ScreenRegion> WholeScreen() {
  RECT around{};
  if (!EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&around)) ||
      around.right <= around.left || around.bottom <= around.top)
    return std::nullopt;
  return RegionOf(around);
}

}  // namespace kcli
