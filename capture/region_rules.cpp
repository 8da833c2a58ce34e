#include "region_rules.h"

namespace scrivel {

RegionResult ClipRegion(int32_t monitorWidth, int32_t monitorHeight, Region requested, Region& region) {
  int32_t x = requested.x > 0 ? requested.x : 0;
  int32_t y = requested.y > 0 ? requested.y : 0;
  if (x >= monitorWidth || y >= monitorHeight) return RegionResult::kOutside;
  // x and y are now within [0, monitor size), so these differences cannot overflow.
  int32_t width = requested.width;
  int32_t height = requested.height;
  if (width > monitorWidth - x) width = monitorWidth - x;
  if (height > monitorHeight - y) height = monitorHeight - y;
  if (width <= 0 || height <= 0) return RegionResult::kEmpty;
  region = {x, y, width, height};
  return RegionResult::kInside;
}

}  // namespace scrivel
