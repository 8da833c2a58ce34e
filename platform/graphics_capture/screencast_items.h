// Capture items of a Wayland desktop: a monitor cast through the desktop's
// screen-cast portal, its frames received from PipeWire.
#pragma once

#include "graphics_capture/capture_item.h"

namespace graphics_capture {

// A cast of the monitor the portal chooses (it may ask the user) for the
// asked monitor `monitor` of the display, whose rectangle gives the size
// until the portal tells its own. E_INVALIDARG when `monitor` is no monitor
// of the display; E_ACCESSDENIED when the cast was refused; E_FAIL when no
// portal could cast.
HRESULT CreateScreenCastMonitorItem(HMONITOR monitor, GraphicsCaptureItem** item);

}  // namespace graphics_capture
