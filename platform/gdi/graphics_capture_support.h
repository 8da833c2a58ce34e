// Whether the graphics-capture stand-in can run: the question the platform
// answers with GraphicsCaptureSession.IsSupported. Here it needs an X display
// with RandR (the monitors) and XDamage (which tells when frames change).
// Asked again during a recording, it tells whether the screen is still there.
#pragma once

#include "kernel/win_types.h"

namespace platform_gdi {

PLATFORM_CXX_API bool IsGraphicsCaptureSupported();

}  // namespace platform_gdi
