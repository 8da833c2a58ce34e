// The desktop's ScreenCast portal (org.freedesktop.portal.ScreenCast on the
// session bus): a session that casts one monitor or one window, chosen by
// the portal (which may ask the user), handed over as a PipeWire node on a
// connection of the portal's own.
#pragma once

#include <memory>
#include <string>

#include "kernel/win_types.h"

namespace platform_screencast {

enum class CastSource { kMonitor, kWindow };

// How the portal answered; every failure but kRefused means no portal here.
enum class CastResult {
  kStarted,
  kNoSessionBus,  // no D-Bus session bus to reach a portal on
  kNoPortal,      // nothing answers for the ScreenCast portal, or it has no such source
  kRefused,       // the user (or the portal) said no, or it gave no stream
  kFailed,        // the portal failed on the way
};

// A started cast. While it lives the portal's session stays open; its
// destruction closes it.
class ScreenCast {
 public:
  virtual ~ScreenCast() = default;
  // The PipeWire node to connect to, on a connection of the descriptor
  // (which stays the cast's: dup it to keep it).
  virtual uint32_t node() const = 0;
  virtual int pipeWireDescriptor() const = 0;
  // The stream's size as the portal announced it; 0 x 0 when it did not.
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Whether the portal still holds the session open (it closes it when the
  // user stops sharing); reads what arrived on the bus without waiting.
  virtual bool Open() = 0;
};

// Starts a cast of a monitor or a window without the cursor. The portal's
// grant is kept for the process (a restore token, where the portal gives
// one), so that later casts of the same process do not ask again.
PLATFORM_CXX_API CastResult StartScreenCast(CastSource source, std::unique_ptr<ScreenCast>& cast);

// What a result means, in words for messages.
PLATFORM_CXX_API const char* CastResultText(CastResult result);

}  // namespace platform_screencast
