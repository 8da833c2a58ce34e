// Whether a WebP file's size can account for the pixels its headers claim
// (kernel/work_budget.h). A lossless picture of one colour takes no bits, so
// 38 bytes can claim 16383 x 16383 pixels, a gigabyte for every copy made of
// them, and an animation's frames can be one pixel each over such a canvas.
#pragma once

#include <cstddef>
#include <cstdint>

#include <webp/decode.h>
#include <webp/demux.h>

#include "kernel/work_budget.h"

namespace kestrin {

// A still picture (or an animation's canvas). True for bytes that are not
// WebP: the decoder refuses those itself.
inline bool StillWebPFitsItsSize(const uint8_t* data, size_t size) {
  int width = 0, height = 0;
  if (!WebPGetInfo(data, size, &width, &height)) return true;
  return platform::CanvasFitsFile(static_cast<uint64_t>(width), static_cast<uint64_t>(height), size);
}

// An animation's canvas and its frames over it.
inline bool AnimationFitsItsSize(const WebPData& data) {
  WebPDemuxer* demuxer = WebPDemux(&data);
  if (!demuxer) return true;
  const bool fits = platform::FramesFitFile(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH),
                                            WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT),
                                            WebPDemuxGetI(demuxer, WEBP_FF_FRAME_COUNT), data.size);
  WebPDemuxDelete(demuxer);
  return fits;
}

}  // namespace kestrin
