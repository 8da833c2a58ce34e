/*
 * Lists the monitors through RandR, or describes the whole screen as one primary monitor. The
 * RandR list is read only once the extension's version is known to suffice, and an error or an
 * empty list there leads on to the root's geometry, so callers see one result for all these cases.
 */
#include "x11/x11_monitors.h"

#include <X11/extensions/Xrandr.h>

namespace platform_x11 {
namespace {

bool HasRandrMonitors(Display* display) {
  int opcode, eventBase, errorBase, major = 0, minor = 0;
  // Asked of the server first: libXrandr keeps (and never frees) a record
  // for a display without the extension.
  if (!XQueryExtension(display, "RANDR", &opcode, &eventBase, &errorBase)) return false;
  if (!XRRQueryVersion(display, &major, &minor)) return false;
  // Version 2.0 passes although its minor is below 5; 1.4 does not.
  return major > 1 || (major == 1 && minor >= 5);
}

}  // namespace

std::vector<MonitorArea> ReadMonitors(Request& request) {
  std::vector<MonitorArea> monitors;
  Display* display = request.display();
  if (!request.alive()) return monitors;
  if (HasRandrMonitors(display)) {
    int count = 0;
    // True asks for active monitors only.
    XRRMonitorInfo* listed = XRRGetMonitors(display, request.connection().root(), True, &count);
    for (int i = 0; listed && i < count; ++i)
      monitors.push_back({listed[i].name, listed[i].x, listed[i].y, listed[i].width, listed[i].height,
                          listed[i].primary != 0});
    if (listed) XRRFreeMonitors(listed);
    // An error drops what was listed, which sends the request on to the fallback below.
    if (!request.Check()) monitors.clear();
  }
  if (monitors.empty()) {
    Window root;
    int x, y;
    unsigned int width, height, border, depth;
    if (!XGetGeometry(display, request.connection().root(), &root, &x, &y, &width, &height, &border, &depth) ||
        !request.Check())
      return monitors;
    monitors.push_back({0, 0, 0, static_cast<int>(width), static_cast<int>(height), true});
    return monitors;
  }
  bool anyPrimary = false;
  for (const MonitorArea& m : monitors) anyPrimary = anyPrimary || m.primary;
  if (!anyPrimary) monitors.front().primary = true;
  return monitors;
}

}  // namespace platform_x11
