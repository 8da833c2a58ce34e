// Capture items over X11: a window (followed through Composite where the
// server has it) or a RandR monitor.
#pragma once

#include "graphics_capture/capture_item.h"

namespace graphics_capture {

// E_INVALIDARG when `window` is not a window of the display.
HRESULT CreateWindowItem(HWND window, GraphicsCaptureItem** item);
// E_INVALIDARG when `monitor` is not one of the display's monitors;
// kShownByWayland when the display is Xwayland, whose root window does not
// show the monitors.
HRESULT CreateMonitorItem(HMONITOR monitor, GraphicsCaptureItem** item);
constexpr HRESULT kShownByWayland = E_ACCESSDENIED;

}  // namespace graphics_capture
