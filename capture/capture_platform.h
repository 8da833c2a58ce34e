// The system calls the capture library's logic makes itself: monitors, the
// performance counter, the COM apartment and Direct3D 11. On Windows they are
// the system's own headers; elsewhere the platform layer's stand-ins, which
// declare the same names. Windows.Graphics.Capture is behind capture_backend.h.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#include <objbase.h>
#include <d3d11.h>
#else
#include "gdi/gdi.h"
#include "graphics_capture/d3d11.h"
#include "kernel/clock.h"
#endif

#include "kernel/com_ptr.h"
