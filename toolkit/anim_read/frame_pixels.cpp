#include "anim_read/frame_pixels.h"

#include "frame/pixel_noise.h"
#include "kernel/byte_order.h"

namespace kestrin {

void RgbaRowsToBgra(uint8_t* rows, uint32_t width, uint32_t height, int32_t stride, bool addNoise,
                    uint8_t noiseAmount) {
  NoisePass noise;  // reseeded whether or not noise is on
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = rows + static_cast<ptrdiff_t>(y) * stride;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t t = platform::LoadLe32(row + x * 4u);
      uint32_t r = t & 0xFF, g = (t >> 8) & 0xFF, b = (t >> 16) & 0xFF, a = t >> 24;
      if (addNoise) {
        b = NoisyChannel(static_cast<uint8_t>(b), noise.NextUniform(), noiseAmount);
        g = NoisyChannel(static_cast<uint8_t>(g), noise.NextUniform(), noiseAmount);
        r = NoisyChannel(static_cast<uint8_t>(r), noise.NextUniform(), noiseAmount);
      }
      uint32_t out = a << 24 | r << 16 | g << 8 | b;
      platform::StoreLe32(row + x * 4u, out);
    }
  }
}

}  // namespace kestrin
