/*
 * Changes 32-bit pixels in place, either by a 3x3 average or by random noise, leaving the fourth
 * byte alone. Both passes find rows through one helper; only the smoothing needs a second copy of
 * the image.
 */
#include "still/pixel_passes.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "frame/pixel_noise.h"
#include "frame/try_allocate.h"

namespace kestrin {
namespace {

// Both factors are signed and pointer-sized, so a negative stride steps backwards through memory
// instead of wrapping.
uint8_t* RowAt(uint8_t* rows, int32_t stride, uint32_t y) {
  return rows + static_cast<ptrdiff_t>(stride) * static_cast<ptrdiff_t>(y);
}

}  // namespace

bool SmoothPixels(uint8_t* rows, uint32_t width, uint32_t height, int32_t stride) {
  if (width < 3 || height < 3) return true;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> snapshot;
  if (!TryAllocate([&] { snapshot.resize(rowBytes * height); })) return false;
  for (uint32_t y = 0; y < height; ++y) std::memcpy(&snapshot[rowBytes * y], RowAt(rows, stride, y), rowBytes);

  for (uint32_t y = 1; y + 1 < height; ++y) {
    uint8_t* out = RowAt(rows, stride, y);
    const uint8_t* above = &snapshot[rowBytes * (y - 1)];
    const uint8_t* here = above + rowBytes;
    const uint8_t* below = here + rowBytes;
    for (uint32_t x = 1; x + 1 < width; ++x) {
      for (uint32_t c = 0; c < 3; ++c) {  // B, G, R; alpha (c = 3) stays
        uint32_t sum = 0;
        for (uint32_t dx = x - 1; dx <= x + 1; ++dx) {
          size_t i = dx * 4 + c;
          sum += above[i] + here[i] + below[i];
        }
        // Nine bytes sum to at most 2295, so the quotient fits a byte. The division truncates: one
        // 255 among eight zeros gives 28.
        out[x * 4 + c] = static_cast<uint8_t>(sum / 9);
      }
    }
  }
  return true;
}

void AddUniformNoise(uint8_t* rows, uint32_t width, uint32_t height, int32_t stride, uint8_t amount) {
  // The zero case is tested first: 0 gives 1, 200 gives 64, 30 stays 30.
  uint32_t n = amount == 0 ? 1 : amount > 64 ? 64 : amount;
  if (width < 1 || height < 1) return;
  NoisePass noise;

  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* pixel = RowAt(rows, stride, y);
    for (uint32_t x = 0; x < width; ++x, pixel += 4) {
      pixel[2] = NoisyChannel(pixel[2], noise.NextUniform(), n);  // R
      pixel[1] = NoisyChannel(pixel[1], noise.NextUniform(), n);  // G
      pixel[0] = NoisyChannel(pixel[0], noise.NextUniform(), n);  // B
    }
  }
}

}  // namespace kestrin
