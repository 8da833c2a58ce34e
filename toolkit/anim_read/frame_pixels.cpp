/*
 * Swaps red and blue pixel by pixel, adding noise in between when asked; each pixel is read whole
 * before it is written, which lets source and destination be the same rows.
 */
#include "anim_read/frame_pixels.h"

#include <optional>

#include "frame/pixel_noise.h"
#include "kernel/byte_order.h"

namespace kestrin {

void RgbaRowsToBgra(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride, uint32_t width,
                    uint32_t height, bool addNoise, uint8_t noiseAmount) {
  std::optional<NoisePass> noise;  // the generator is held only while noise is drawn
  if (addNoise) noise.emplace();
  for (uint32_t y = 0; y < height; ++y) {
    // The row index is made signed before the multiplication, so a negative stride steps backwards
    // through memory.
    const uint8_t* in = src + static_cast<ptrdiff_t>(y) * srcStride;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstStride;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t t = platform::LoadLe32(in + x * 4u);
      uint32_t r = t & 0xFF, g = (t >> 8) & 0xFF, b = (t >> 16) & 0xFF, a = t >> 24;
      if (addNoise) {
        b = NoisyChannel(static_cast<uint8_t>(b), noise->NextUniform(), noiseAmount);
        g = NoisyChannel(static_cast<uint8_t>(g), noise->NextUniform(), noiseAmount);
        r = NoisyChannel(static_cast<uint8_t>(r), noise->NextUniform(), noiseAmount);
      }
      // Without noise, bytes 10 20 30 FF (hex) load as 0xFF302010 and are stored as 0xFF102030,
      // which is 30 20 10 FF in memory.
      platform::StoreLe32(out + x * 4u, a << 24 | r << 16 | g << 8 | b);
    }
  }
}

}  // namespace kestrin
