// Reading animations back for comparison: our WebP output through libwebp's
// decoder, the APNG reference through apngdis's composed frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace apng_test {

struct Frame {
  std::vector<uint8_t> rgba;  // full canvas, R, G, B, A
  int durationMs = 0;
};

struct Animation {
  bool ok = false;
  int width = 0;
  int height = 0;
  uint32_t loopCount = 0;
  std::vector<Frame> frames;
};

// Every frame as WebPAnimDecoder composes it, with its own display time.
Animation DecodeWebP(const std::string& path);

// The frames apngdis composes from an APNG, delays in milliseconds (a delay
// denominator of 0 taken as 100). Frames come out in `workDir`.
Animation ApngdisReference(const std::string& apngPath, const std::string& workDir);

// What a viewer shows: transparent pixels alike whatever their colour, and a
// frame repeated unchanged shown once for the summed time (the encoder folds
// such frames into the one before).
std::vector<Frame> Timeline(const Animation& animation);

// The first difference between the shown timelines, "" when they agree.
std::string CompareTimelines(const Animation& expected, const Animation& actual);

}  // namespace apng_test
