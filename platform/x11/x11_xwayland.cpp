/*
 * Settles the question with one extension query when that succeeds, and walks RandR's outputs only
 * when it does not.
 */
#include "x11/x11_xwayland.h"

#include <X11/extensions/Xrandr.h>

#include <cstring>

namespace platform_x11 {
namespace {

constexpr char kOutputPrefix[] = "XWAYLAND";

bool HasXwaylandOutput(Request& request) {
  Display* display = request.display();
  int eventBase, errorBase;
  if (!XRRQueryExtension(display, &eventBase, &errorBase)) return false;
  // The Current variant returns the configuration the server already holds, without polling the
  // hardware again.
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, request.connection().root());
  if (!resources) return false;
  bool found = false;
  for (int i = 0; i < resources->noutput && !found; ++i) {
    XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
    if (!output) continue;
    // Compares 8 characters, without the terminating zero, so XWAYLAND0 and XWAYLAND12 both match.
    found = output->name && std::strncmp(output->name, kOutputPrefix, sizeof kOutputPrefix - 1) == 0;
    XRRFreeOutputInfo(output);
  }
  XRRFreeScreenResources(resources);
  return found;
}

}  // namespace

bool IsXwayland(Request& request) {
  // False also means a lost connection, so it does not prove another kind of server.
  if (!request.alive()) return false;
  int opcode, eventBase, errorBase;
  if (XQueryExtension(request.display(), "XWAYLAND", &opcode, &eventBase, &errorBase)) return true;
  return HasXwaylandOutput(request);
}

}  // namespace platform_x11
