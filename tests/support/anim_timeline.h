// Reading animated WebP files back for comparison, and comparing what a
// viewer would show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <webp/encode.h>

namespace kestrin_test {

// One shown frame: full-canvas R, G, B, A pixels and its display time.
struct Frame {
  std::vector<uint8_t> rgba;
  int durationMs = 0;
};

struct Animation {
  bool ok = false;
  bool animated = true;  // false: a still image, which has no duration
  int width = 0;
  int height = 0;
  uint32_t loopCount = 0;
  uint32_t bgcolor = 0;
  std::vector<Frame> frames;
};

// Lossless, keeping colour under transparent pixels, fastest method: output
// that must decode to exactly the frames it was made from.
WebPConfig LosslessExactConfig();

// Every frame as libwebp's animation decoder composes it, with its own time.
Animation DecodeWebPBytes(const std::vector<uint8_t>& bytes);
Animation DecodeWebP(const std::string& path);

// Transparent pixels compare equal whatever their colour channels hold.
void ClearTransparentColour(Animation& animation);
// Consecutive identical frames merged into one shown for their summed time:
// an encoder may fold a repeated frame into the one before it.
std::vector<Frame> Timeline(const Animation& animation);
// The first difference between the shown timelines (transparent colour
// ignored), "" when they agree. A still `actual` has no duration to compare.
std::string CompareTimelines(const Animation& expected, const Animation& actual);

}  // namespace kestrin_test
