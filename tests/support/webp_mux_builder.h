// Animated WebP files assembled with libwebp's mux, frame by frame where the
// test places them.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrin_test::mux {

struct Frame {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // R, G, B, A rows without padding
  int x = 0;                  // even: the format stores offsets halved
  int y = 0;
  int durationMs = 0;
};

// Every frame encoded lossless and placed at its offset, without blending or
// disposal; endless loop, white background. A canvas of 0 x 0 is the mux's
// own, the frames' extent. Empty when libwebp refuses.
std::vector<uint8_t> Assemble(const std::vector<Frame>& frames, uint32_t canvasWidth = 0, uint32_t canvasHeight = 0);

}  // namespace kestrin_test::mux
