// Whether graphics capture can run: Windows.Graphics.Capture with the capture
// of monitors came with Windows 10 version 1903, build 18362.
#include "gdi/graphics_capture_support.h"

#include "kernel/os_version.h"

namespace platform_gdi {

bool IsGraphicsCaptureSupported() {
  RTL_OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  return RtlGetVersion(&version) >= 0 && version.dwMajorVersion >= 10 && version.dwBuildNumber >= 18362;
}

// A screen that goes away closes the capture item, which the capture library
// sees; nothing more to ask here.
const void* CurrentScreen() { return nullptr; }
bool ScreenGone(const void*) { return false; }

}  // namespace platform_gdi
