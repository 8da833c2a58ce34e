// Animated WebP fixtures made at test time, and reference canvases to compare
// decoded frames with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace anim_fixtures {

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // R, G, B, A, rows without padding
};

// Distinct frames: a gradient per frame index with opaque, partly transparent
// and fully transparent (transparent black) areas.
Image PatternFrame(uint32_t width, uint32_t height, int index);

// Writes an RGBA image as PNG through ImageMagick.
bool WritePng(const std::string& path, const Image& image);
// Reads any image file ImageMagick knows as 8-bit RGBA of the expected size.
bool ReadWithImageMagick(const std::string& path, uint32_t width, uint32_t height, Image& out);

// An animation made by libwebp's img2webp (lossless) from PNGs
// of `frames`, each shown for its duration; true when the tool succeeded.
bool MakeWithImg2webp(const std::string& dir, const std::string& output, const std::vector<Image>& frames,
                      const std::vector<int>& durations, int loopCount);

// An animation assembled with libwebp's mux: every frame full-canvas,
// lossless, no blending, at (offset, offset); allows zero durations, which the
// animation encoder does not, and one frame (the mux keeps a lone frame
// animated only when it is offset). canvas 0 takes the first frame's size.
std::vector<uint8_t> MakeWithMux(const std::vector<Image>& frames, const std::vector<int>& durations,
                                 uint32_t canvasWidth = 0, uint32_t canvasHeight = 0, int offset = 0);

// What libwebp's own animation decoder composes for every frame.
struct Reference {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<std::vector<uint8_t>> canvases;
  std::vector<int> durations;
  int totalMs = 0;
};
bool DecodeReference(const std::string& path, Reference& out);

// What webpmux -info reports.
struct MuxInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frames = 0;
  int64_t durationSum = 0;
};
bool ReadMuxInfo(const std::string& path, MuxInfo& out);

// The bytes of `bytes` with frame `index`'s image data overwritten by noise
// past its header, so that its chunk still parses but the frame cannot decode.
std::vector<uint8_t> CorruptFrame(const std::vector<uint8_t>& bytes, int index);

// First index where two RGBA buffers differ in alpha, or in colour where alpha
// is not zero; -1 when they agree.
int64_t FirstVisibleDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// The animated files of the shared corpus.
const std::vector<std::string>& SharedAnimations();

}  // namespace anim_fixtures
