/*
 * Turns an animated WebP file into a sequence of canvases with durations. Open loads the bytes,
 * checks for animation and starts the decoder; Next then advances it one frame per call. Before a
 * successful Open, Next just returns false.
 */
#include "anim_read/anim_frame_reader.h"

#include <webp/decode.h>

#include <string>

#include "frame/diagnostics.h"
#include "kernel/utf16.h"

namespace kestrin {

bool AnimFrameReader::Open(const WCHAR* fileName) {
  if (file_.Load(fileName) <= 0) return false;
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(file_.bytes, static_cast<size_t>(file_.size), &features) != VP8_STATUS_OK ||
      !features.has_animation)
    return false;
  // This only points at file_'s bytes, which the decoder goes on reading, so they must stay loaded
  // as long as it is used.
  const WebPData data = {file_.bytes, static_cast<size_t>(file_.size)};
  if (!decoder_.Open(data)) {
    const std::string fileNameText = platform::Utf16ToUtf8Lenient(fileName);
    DIAGNOSTIC_LINE("Error parsing image: " + fileNameText);
    return false;
  }
  if (!WebPAnimDecoderGetInfo(decoder_.get(), &info_)) {
    // Zeroing the record puts frame_count at 0, so Next refuses to deliver anything.
    info_ = WebPAnimInfo{};
    DIAGNOSTIC_LINE("Error getting global info about the animation!");
    return false;
  }
  return true;
}

bool AnimFrameReader::Next(const uint8_t*& rgba, int32_t& durationMs) {
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (next_ >= info_.frame_count || !decoder_.get() || !WebPAnimDecoderHasMoreFrames(decoder_.get()) ||
      !WebPAnimDecoderGetNext(decoder_.get(), &canvas, &timestamp)) {
    DIAGNOSTIC_LINE("Error decoding frame #" + std::to_string(next_));
    return false;
  }
  rgba = canvas;
  // Timestamps are cumulative: 100 followed by 150 gives durations of 100 and 50.
  durationMs = timestamp - previousTimestamp_;
  previousTimestamp_ = timestamp;
  ++next_;
  return true;
}

}  // namespace kestrin
