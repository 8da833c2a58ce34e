// Clipping a requested rectangle to the monitor it lies on.
#pragma once

#include <cstdint>

namespace scrivel {

enum class RegionResult {
  kInside,      // the clipped region is in `region`
  kOutside,     // x or y lies at or past the monitor's right or bottom edge
  kEmpty,       // nothing is left after clipping
};

struct Region {
  int32_t x, y, width, height;
};

// Coordinates are relative to the monitor's top-left corner. A negative x or
// y is raised to 0 without shortening the width or height; the width and
// height are then cut at the monitor's edges.
RegionResult ClipRegion(int32_t monitorWidth, int32_t monitorHeight, Region requested, Region& region);

}  // namespace scrivel
