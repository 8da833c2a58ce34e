#include "gdi/graphics_capture_support.h"

#include <X11/Xlib.h>

#include <atomic>

#include "gdi/gdi_testing.h"
#include "x11/x11_connection.h"

namespace platform_gdi {
namespace {

// Relaxed order is enough because the flag guards no other data.
std::atomic<bool> forcedUnsupported{false};

bool HasExtension(platform_x11::Request& request, const char* name) {
  int opcode, eventBase, errorBase;
  return XQueryExtension(request.display(), name, &opcode, &eventBase, &errorBase) == True;
}

}  // namespace

bool IsGraphicsCaptureSupported() {
  if (forcedUnsupported.load(std::memory_order_relaxed)) return false;
  platform_x11::Connection* connection = platform_x11::SharedConnection();
  if (!connection) return false;
  platform_x11::Request request(*connection);
  return request.alive() && HasExtension(request, "RANDR") && HasExtension(request, "DAMAGE");
}

const void* CurrentScreen() { return platform_x11::SharedConnection(); }

bool ScreenGone(const void* screen) {
  if (!screen) return false;
  // Connections live as long as the process, so the pointer is still one.
  auto* connection = const_cast<platform_x11::Connection*>(static_cast<const platform_x11::Connection*>(screen));
  // The socket tells first, before Xlib meets the end in a read; events
  // nobody reads may stand before it, and then a round trip finds it.
  if (connection->NoticeHangUp()) return true;
  platform_x11::Request request(*connection);
  return !request.Succeeded() && !request.alive();
}

void ForceGraphicsCaptureUnsupported(bool unsupported) {
  forcedUnsupported.store(unsupported, std::memory_order_relaxed);
}

}  // namespace platform_gdi
