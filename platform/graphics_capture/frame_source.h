// What a frame pool's worker captures from: the X side of a capture item,
// behind an interface so that the pool's own logic (buffers, pacing, events)
// does not depend on it.
#pragma once

#include "graphics_capture/graphics_capture.h"
#include "graphics_capture/texture.h"

namespace graphics_capture {

struct SourceNews {
  bool changed = false;  // the content may differ from the last capture
  bool closed = false;   // the window or monitor is gone
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Starts watching the target; false when it can no longer be captured.
  virtual bool Start() = 0;
  // A descriptor that becomes readable when news may be waiting (-1: none),
  // and whether news is already read from it and queued.
  virtual int EventDescriptor() = 0;
  virtual bool NewsQueued() = 0;
  virtual SourceNews ReadNews() = 0;
  // How often, in milliseconds, the source wants ReadNews called even when
  // its descriptor stays quiet (-1: only when it does not).
  virtual int RecheckInterval() { return -1; }
  // Refresh rate in Hz of the monitor the target is on.
  virtual double RefreshRate() = 0;
  // Captures the content into `memory`, a texture of `size` in `format`
  // (alpha 255): what the texture does not cover is cut, the rest of the
  // texture is 0. `content` receives the content's own size.
  virtual bool Capture(TextureMemory& memory, SizeInt32 size, DirectXPixelFormat format, bool withCursor,
                       SizeInt32& content) = 0;
};

}  // namespace graphics_capture
