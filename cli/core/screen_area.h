// Rectangles of the screen the recorders take, as the toolkit's own screen
// layer sees the display's monitors.
#pragma once

#include <optional>
#include <string>

namespace kcli {

struct ScreenRegion {
  int x = 0, y = 0, width = 0, height = 0;
};

// "1920x1080 at 0,0".
std::string Geometry(const ScreenRegion& region);
// "screen region 1920x1080 at 0,0": how messages name a region.
std::string DescribeRegion(const ScreenRegion& region);

// The whole screen: the rectangle around every monitor. nullopt without a display.
std::optional<ScreenRegion> WholeScreen();

// The primary monitor's rectangle, as the graphics-capture library picks it.
// nullopt without a display.
std::optional<ScreenRegion> PrimaryMonitor();

// On a Wayland desktop, what a failed recording through `backend` (a name
// of `kestrin record --backend`) most likely met there and what to do;
// nullopt elsewhere.
std::optional<std::string> WaylandNote(const std::string& backend);

// The part of `region` inside `area`; nullopt when they do not overlap.
std::optional<ScreenRegion> Overlap(const ScreenRegion& region, const ScreenRegion& area);

}  // namespace kcli
