// Windows shows its own desktop: its screen can always be read.
#include "gdi/desktop_session.h"

namespace platform_gdi {

DesktopSession CurrentDesktopSession() { return DesktopSession::kDesktopShown; }
bool EnvironmentNamesWayland() { return false; }
std::string ScreenRefusal() { return {}; }

}  // namespace platform_gdi
