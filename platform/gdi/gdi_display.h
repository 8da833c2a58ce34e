// How the GDI stand-in reaches the display (private to platform_gdi).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "gdi/gdi.h"
#include "x11/x11_connection.h"

namespace platform_gdi {

inline Window XWindowOf(HWND window) { return static_cast<Window>(reinterpret_cast<uintptr_t>(window)); }
inline HWND HwndOf(Window window) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(window)); }

// Where a window lies on the screen; false when it does not exist.
bool WindowScreenRect(platform_x11::Request& request, Window window, RECT& rect);

}  // namespace platform_gdi
