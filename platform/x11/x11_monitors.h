// The monitors of a display as RandR 1.5 lists them (XRRGetMonitors), in
// RandR's order, which puts the primary monitor first.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "x11/x11_connection.h"

namespace platform_x11 {

struct MonitorArea {
  Atom name = 0;  // RandR's name of the monitor; 0 for the whole-screen stand-in
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool primary = false;
};

// A display without RandR monitors (no RandR, or one older than 1.5) is one
// monitor covering the screen. Exactly one monitor is primary: when RandR
// names none, the first it lists. Empty only when the display cannot be read.
std::vector<MonitorArea> ReadMonitors(Request& request);

}  // namespace platform_x11
