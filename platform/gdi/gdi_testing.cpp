#include "gdi/gdi_testing.h"

#include "gdi/gdi_objects.h"
#include "x11/x11_connection.h"

namespace platform_gdi {

size_t LiveGdiObjectCount() {
  std::unique_lock<std::mutex> hold = LockObjects();
  return LiveObjectCountLocked();
}

void UseSharedMemoryForScreen(bool allowed) {
  if (platform_x11::Connection* connection = platform_x11::SharedConnection()) connection->AllowSharedMemory(allowed);
}

}  // namespace platform_gdi

// Not part of GDI: lets a caller, or its tests, see that it deleted what it got.
PLATFORM_API UINT WINAPI GdiDiagnosticObjectCount(void) {
  return static_cast<UINT>(platform_gdi::LiveGdiObjectCount());
}
