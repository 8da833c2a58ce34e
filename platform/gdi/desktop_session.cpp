/*
 * Classifies the desktop by asking the shared X connection first and reading environment variables
 * only when there is none, then hands callers that answer as an enum value or as a refusal text.
 */
#include "gdi/desktop_session.h"

#include <cstdlib>
#include <cstring>

#include "x11/x11_connection.h"
#include "x11/x11_xwayland.h"

namespace platform_gdi {

bool EnvironmentNamesWayland() {
  // An empty WAYLAND_DISPLAY counts as unset, leaving XDG_SESSION_TYPE to decide; that match is
  // exact, so "Wayland" with a capital fails.
  const char* socket = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (socket && *socket) || (type && std::strcmp(type, "wayland") == 0);
}

namespace {

// The session, with the name of the X display it was asked of.
DesktopSession AskSession(std::string* displayName) {
  if (platform_x11::Connection* connection = platform_x11::SharedConnection()) {
    // Filled only when a connection exists; the kXwayland answer arises only on this path, so
    // ScreenRefusal has a name to quote there.
    if (displayName) *displayName = connection->name();
    platform_x11::Request request(*connection);
    return platform_x11::IsXwayland(request) ? DesktopSession::kXwayland : DesktopSession::kDesktopShown;
  }
  return EnvironmentNamesWayland() ? DesktopSession::kWaylandWithoutX : DesktopSession::kNoDisplay;
}

}  // namespace

DesktopSession CurrentDesktopSession() { return AskSession(nullptr); }

std::string ScreenRefusal() {
  std::string display;
  switch (AskSession(&display)) {
    case DesktopSession::kXwayland:
      return "the X display " + display +
             " is Xwayland, the X server of a Wayland session: it holds X clients' windows only, not the "
             "screen; graphics capture records a Wayland desktop through its screen-cast portal";
    case DesktopSession::kWaylandWithoutX:
      return "this is a Wayland session without an X display (WAYLAND_DISPLAY is set, DISPLAY is not)";
    case DesktopSession::kNoDisplay:
    case DesktopSession::kDesktopShown:
      break;
  }
  return {};
}

}  // namespace platform_gdi
