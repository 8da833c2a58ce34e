// References for the animation producers: GIF frames through ImageMagick's
// coalescing, and inputs of shapes the tools cannot make.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "anim_timeline.h"
#include "gdiplus_support.h"

namespace anim_check {

using kestrin_test::Animation;
using kestrin_test::CompareTimelines;
using kestrin_test::DecodeWebP;
using kestrin_test::DecodeWebPBytes;
using kestrin_test::Frame;
using kestrin_test::Timeline;

// The frames ImageMagick composes from a GIF (-coalesce), with their delays
// in milliseconds; a delay of 0 is given as `zeroDelayMs`. `frames` picks a
// range in ImageMagick's notation ("1-3"), all frames when empty.
Animation CoalesceWithImageMagick(const std::string& path, int zeroDelayMs, const std::string& frames = "");

// libwebp writes a one-frame animation as a still image, which has no
// duration: `durationMs` when the file is animated, else 0 as decoded.
int SingleFrameDuration(const std::string& path, int durationMs);

// An animated WebP made with libwebp from the given frames (lossless, exact),
// at the given start times; the last frame ends at `endMs`.
std::vector<uint8_t> EncodeWebP(int width, int height, const std::vector<std::vector<uint8_t>>& rgbaFrames,
                                const std::vector<int>& startMs, int endMs, int loopCount);

// A file of a size ImageMagick refuses to make (a side above 16000): a PNG of
// opaque grey pixels.
std::vector<uint8_t> GreyPng(int width, int height);

using kestrin_test::GdiplusRunning;

// Distinct test pattern frames of R, G, B, A bytes.
std::vector<uint8_t> PatternFrame(int width, int height, int seed, bool withAlpha);

}  // namespace anim_check
