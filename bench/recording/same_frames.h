// The two encoder designs on the very same frames: frames copied from the
// screen (32-bit, as the GDI recorder copies them) at 30 fps into memory,
// then encoded by libwebp's animation encoder alone (today's single
// encoder) and by the changed-area encoder, each in a process of its own:
// file size, PSNR of every frame against what was copied, CPU seconds.
#pragma once

#include <cstdint>
#include <vector>

#include <webp/encode.h>

#include "recording/frame_encoder.h"

namespace recording_bench {

struct CopiedFrames {
  int width = 0, height = 0;
  std::vector<std::vector<uint8_t>> frames;  // B, G, R, X rows, width x 4 bytes each
  int intervalMs = 33;
};
// `count` copies of the screen's top-left width x height, one per interval.
CopiedFrames CopyScreen(int width, int height, int count);

struct SameFramesResult {
  bool ok = false;
  double bytes = 0;
  double cpuSeconds = 0;  // the process's, every thread
  double wallSeconds = 0;
  double meanPsnr = 0, minPsnr = 0;  // dB, over R, G, B of every copied frame
  double framesInFile = 0;
};
enum class SameFramesDesign { SingleEncoder, ChangedAreas };
SameFramesResult EncodeSameFrames(const CopiedFrames& copied, SameFramesDesign design, const WebPConfig& config,
                                  const kestrin::KeyFrameLimits& keyFrames);

}  // namespace recording_bench
