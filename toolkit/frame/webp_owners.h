// Small owners of what the toolkit's libwebp work holds, so every way out of
// an export releases it. None can be copied.
#pragma once

#include <cstdint>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include "frame/non_copyable.h"
#include "kernel/pixel_limits.h"
#include "kernel/work_budget.h"

namespace kestrin {

// A picture record, released with WebPPictureFree when the owner goes (a
// zeroed or initialised picture that holds nothing releases nothing).
struct PictureOwner : NonCopyable {
  WebPPicture picture{};
  ~PictureOwner() { WebPPictureFree(&picture); }
};

// libwebp's memory writer, initialised, cleared when the owner goes unless
// its bytes were handed on.
struct MemoryWriterOwner : NonCopyable {
  WebPMemoryWriter writer{};
  MemoryWriterOwner() { WebPMemoryWriterInit(&writer); }
  ~MemoryWriterOwner() { WebPMemoryWriterClear(&writer); }
  // Hands the bytes on (they are released with WebPFree); the writer is left empty.
  uint8_t* Release() {
    uint8_t* bytes = writer.mem;
    WebPMemoryWriterInit(&writer);
    return bytes;
  }
};

// Bytes libwebp allocated (decoded pixels, encoded files), released with WebPFree.
struct WebPBytes : NonCopyable {
  uint8_t* bytes = nullptr;
  WebPBytes() = default;
  explicit WebPBytes(uint8_t* allocated) : bytes(allocated) {}
  ~WebPBytes() { WebPFree(bytes); }
  void Release() {
    WebPFree(bytes);
    bytes = nullptr;
  }
};

// An animation decoder, deleted when the owner goes.
class AnimDecoderOwner : NonCopyable {
 public:
  ~AnimDecoderOwner() { WebPAnimDecoderDelete(decoder_); }
  // A decoder of `data` (null options: RGBA, no worker threads); false when
  // libwebp makes none, and, before libwebp allocates two canvases, for an
  // animation whose canvas or canvas times frames is more than its size can
  // describe (kernel/work_budget.h) or than one image or conversion may have
  // (kernel/pixel_limits.h). `data` must outlive the decoder.
  bool Open(const WebPData& data, const WebPAnimDecoderOptions* options = nullptr) {
    WebPAnimDecoderDelete(decoder_);
    decoder_ = nullptr;
    if (!FitsItsSize(data)) return false;
    decoder_ = WebPAnimDecoderNew(&data, options);
    return decoder_ != nullptr;
  }
  WebPAnimDecoder* get() const { return decoder_; }

 private:
  static bool FitsItsSize(const WebPData& data) {
    WebPDemuxer* demuxer = WebPDemux(&data);
    if (!demuxer) return true;  // libwebp refuses it itself
    const uint32_t width = WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH);
    const uint32_t height = WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT);
    const uint32_t frames = WebPDemuxGetI(demuxer, WEBP_FF_FRAME_COUNT);
    const bool fits = platform::FramesFitFile(width, height, frames, data.size) &&
                      platform::ConversionWithinLimits(width, height, frames);
    WebPDemuxDelete(demuxer);
    return fits;
  }

  WebPAnimDecoder* decoder_ = nullptr;
};

}  // namespace kestrin
