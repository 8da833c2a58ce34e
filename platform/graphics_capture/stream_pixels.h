// A stream frame (4 bytes a pixel in one of PipeWire's layouts) into a frame
// texture of the pool's format.
#pragma once

#include "graphics_capture/graphics_capture.h"
#include "graphics_capture/texture.h"
#include "screencast/pipewire_stream.h"

namespace graphics_capture {

// Copies `frame` to the texture's origin in the texture's format, alpha 255
// (a screen has no transparency; the X layouts' fourth byte is padding). What
// the texture does not cover is cut; the rest of the texture is 0.
void CopyStreamFrame(const platform_screencast::VideoFrame& frame, TextureMemory& memory, SizeInt32 size,
                     DirectXPixelFormat format);

}  // namespace graphics_capture
