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
// in milliseconds; a delay of 0 is given as `zeroDelayMs`. `frames` picks a
// range in ImageMagick's notation ("1-3"), all frames when empty.
Animation CoalesceWithImageMagick(const std::string& path, int zeroDelayMs, const std::string& frames = "");

// libwebp writes a one-frame animation as a still image, which has no
// duration: `durationMs` when the file is animated, else 0 as decoded.
int SingleFrameDuration(const std::string& path, int durationMs);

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

// Files of sizes ImageMagick refuses to make (a side above 16000): a PNG of
// opaque grey pixels, and a GIF of `frames` 1 x 1 frames on such a screen.
std::vector<uint8_t> GreyPng(int width, int height);
std::vector<uint8_t> TinyFramesGif(int screenWidth, int screenHeight, int frames);

// Whether a GDI+ session is running in the process: producers must end the
// sessions they start.
bool GdiplusRunning();

// Distinct test pattern frames of R, G, B, A bytes.
std::vector<uint8_t> PatternFrame(int width, int height, int seed, bool withAlpha);

}  // namespace anim_check
