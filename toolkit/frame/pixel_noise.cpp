#include "frame/pixel_noise.h"

#include <cmath>
#include <cstring>
#include <random>

#include "kernel/clock.h"

namespace kestrin {

namespace {

std::mutex generatorMutex;
std::mt19937_64 generator;

double HighResolutionSeconds() {
  LARGE_INTEGER count, frequency;
  if (!QueryPerformanceCounter(&count) || !QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0)
    return static_cast<double>(GetTickCount64()) / 1000.0;
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

uint8_t NoisyChannel(uint8_t value, double u, uint32_t amount) {
  const double n = amount;
  float noisy = static_cast<float>(static_cast<double>(value) + u * n - 0.5 * n);
  if (noisy > 255.0f) noisy = 255.0f;
  if (noisy < 0.0f) noisy = 0.0f;
  // nearbyint rounds in the default mode: to nearest, ties to even.
  return static_cast<uint8_t>(std::nearbyint(noisy));
}

NoisePass::NoisePass() : lock_(generatorMutex) {
  // Seeded from the bit pattern of the seconds, so passes within one second
  // still differ.
  double seconds = HighResolutionSeconds();
  uint64_t seed;
  std::memcpy(&seed, &seconds, sizeof seed);
  generator.seed(seed);
}

// 53 random bits scaled into [0, 1).
double NoisePass::NextUniform() { return static_cast<double>(generator() >> 11) * 0x1.0p-53; }

}  // namespace kestrin
