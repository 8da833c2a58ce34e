#include "anim_read/frame_pixels.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <random>

#include "kernel/clock.h"

namespace {

std::mutex generatorMutex;
std::mt19937_64 generator;

double HighResolutionSeconds() {
  LARGE_INTEGER count, frequency;
  if (!QueryPerformanceCounter(&count) || !QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0)
    return static_cast<double>(GetTickCount64()) / 1000.0;
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// 53 random bits scaled into [0, 1): never 1.0, unlike a rounded division.
double NextUniform() { return static_cast<double>(generator() >> 11) * 0x1.0p-53; }

}  // namespace

uint8_t NoisyChannel(uint8_t value, double u, uint8_t amount) {
  const double n = amount;
  float noisy = static_cast<float>(static_cast<double>(value) + u * n - 0.5 * n);
  if (noisy > 255.0f) noisy = 255.0f;
  if (noisy < 0.0f) noisy = 0.0f;
  // nearbyint follows the default rounding mode: nearest, ties to even.
  return static_cast<uint8_t>(std::nearbyint(noisy));
}

void RgbaRowsToBgra(uint8_t* rows, uint32_t width, uint32_t height, int32_t stride, bool addNoise,
                    uint8_t noiseAmount) {
  std::lock_guard<std::mutex> lock(generatorMutex);
  // Seeded from the clock's bit pattern, so frames converted within the same
  // second still get different noise.
  double seconds = HighResolutionSeconds();
  uint64_t seed;
  std::memcpy(&seed, &seconds, sizeof seed);
  generator.seed(seed);

  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = rows + static_cast<ptrdiff_t>(y) * stride;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t t;
      std::memcpy(&t, row + x * 4u, 4);
      uint32_t r = t & 0xFF, g = (t >> 8) & 0xFF, b = (t >> 16) & 0xFF, a = t >> 24;
      if (addNoise) {
        b = NoisyChannel(static_cast<uint8_t>(b), NextUniform(), noiseAmount);
        g = NoisyChannel(static_cast<uint8_t>(g), NextUniform(), noiseAmount);
        r = NoisyChannel(static_cast<uint8_t>(r), NextUniform(), noiseAmount);
      }
      uint32_t out = a << 24 | r << 16 | g << 8 | b;
      std::memcpy(row + x * 4u, &out, 4);
    }
  }
}
