// What kind of desktop the screen calls run on. On a Wayland desktop the X
// display, where there is one, is Xwayland: X clients' windows can be read
// from it, the screen and the monitors cannot (its root window is black).
// The graphics-capture stand-in records a Wayland desktop's monitors through
// the desktop portal instead.
#pragma once

#include <string>

#include "kernel/win_types.h"

namespace platform_gdi {

enum class DesktopSession {
  kNoDisplay,        // no X display, no Wayland session
  kDesktopShown,     // a display that shows the desktop (an X server; Windows itself)
  kXwayland,         // $DISPLAY is Xwayland
  kWaylandWithoutX,  // a Wayland session without an X display
};

// Asks the X display itself (so that a program started with only $DISPLAY
// set is told too) and, without one, the environment.
PLATFORM_CXX_API DesktopSession CurrentDesktopSession();

// Whether the environment names a Wayland session: WAYLAND_DISPLAY set, or
// XDG_SESSION_TYPE=wayland.
PLATFORM_CXX_API bool EnvironmentNamesWayland();

// Why the screen cannot be read through X11 here, in a sentence without a
// capital or full stop; empty when it can be (or there is no display at all).
PLATFORM_CXX_API std::string ScreenRefusal();

}  // namespace platform_gdi
