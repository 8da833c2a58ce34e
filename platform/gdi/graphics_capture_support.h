// Whether the graphics-capture stand-in can run: the question the platform
// answers with GraphicsCaptureSession.IsSupported. Here it needs an X display
// with RandR (the monitors) and XDamage (which tells when frames change).
#pragma once

#include "kernel/win_types.h"

namespace platform_gdi {

PLATFORM_CXX_API bool IsGraphicsCaptureSupported();

// The screen a recording starts on, to ask later whether it went away (a
// capture whose screen went away only stops delivering frames). Null
// without a screen. Here: the display connection of the screen calls; a
// server started later under the same name is another screen.
PLATFORM_CXX_API const void* CurrentScreen();
// True once `screen` (from CurrentScreen) has gone; false for null.
PLATFORM_CXX_API bool ScreenGone(const void* screen);

}  // namespace platform_gdi
