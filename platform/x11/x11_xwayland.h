// Whether an X display is Xwayland: the X server of a Wayland desktop, whose
// root window holds nothing of what the desktop shows (only X clients'
// windows have pixels there).
#pragma once

#include "x11/x11_connection.h"

namespace platform_x11 {

// Asks the server two ways: the XWAYLAND extension (Xwayland 23.1 and
// later), and RandR's output names, which Xwayland calls XWAYLAND0,
// XWAYLAND1, ... (every version, Debian 12's 22.1 among them).
bool IsXwayland(Request& request);

}  // namespace platform_x11
