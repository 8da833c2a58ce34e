// Reading animations back for comparison: our output through libwebp's
// decoder, GIF references through ImageMagick's coalescing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace anim_check {

// One shown frame: full-canvas R, G, B, A pixels and its display time.
struct Frame {
  std::vector<uint8_t> rgba;
  int durationMs = 0;
};

struct Animation {
  bool ok = false;
  int width = 0;
  int height = 0;
  uint32_t loopCount = 0;
  uint32_t bgcolor = 0;
  std::vector<Frame> frames;
};

// Every frame of an animated WebP as the decoder composes it.
Animation DecodeWebP(const std::string& path);
Animation DecodeWebPBytes(const std::vector<uint8_t>& bytes);

// The frames ImageMagick composes from a GIF (-coalesce), with their delays
// in milliseconds; a delay of 0 is given as `zeroDelayMs`.
Animation CoalesceWithImageMagick(const std::string& path, int zeroDelayMs);

// Transparent pixels compare equal whatever their colour channels hold.
void ClearTransparentColour(Animation& animation);
// Consecutive identical frames merged into one shown for their summed time:
// an encoder may fold a repeated frame into the one before it.
std::vector<Frame> Timeline(const Animation& animation);

// A description of the first difference between the timelines, "" when equal.
std::string CompareTimelines(const Animation& expected, const Animation& actual);

// An animated WebP made with libwebp from the given frames (lossless, exact),
// at the given start times; the last frame ends at `endMs`.
std::vector<uint8_t> EncodeWebP(int width, int height, const std::vector<std::vector<uint8_t>>& rgbaFrames,
                                const std::vector<int>& startMs, int endMs, int loopCount);

// Distinct test pattern frames of R, G, B, A bytes.
std::vector<uint8_t> PatternFrame(int width, int height, int seed, bool withAlpha);

}  // namespace anim_check
