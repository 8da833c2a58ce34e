#include "gdi/graphics_capture_support.h"

#include <X11/Xlib.h>

#include <atomic>

#include "gdi/gdi_testing.h"
#include "x11/x11_connection.h"

namespace platform_gdi {
namespace {

std::atomic<bool> forcedUnsupported{false};

bool HasExtension(platform_x11::Request& request, const char* name) {
  int opcode, eventBase, errorBase;
  return XQueryExtension(request.display(), name, &opcode, &eventBase, &errorBase) == True;
}

}  // namespace

bool IsGraphicsCaptureSupported() {
  if (forcedUnsupported.load(std::memory_order_relaxed)) return false;
  platform_x11::Connection* connection = platform_x11::SharedConnection();
  // A server that went away is found on the socket, before Xlib meets it in
  // a read; then the display is reached anew, if it is back.
  if (connection && connection->NoticeHangUp()) connection = platform_x11::SharedConnection();
  if (!connection) return false;
  platform_x11::Request request(*connection);
  return request.alive() && HasExtension(request, "RANDR") && HasExtension(request, "DAMAGE");
}

void ForceGraphicsCaptureUnsupported(bool unsupported) {
  forcedUnsupported.store(unsupported, std::memory_order_relaxed);
}

}  // namespace platform_gdi
