// Time and peak memory of the colour count.
//   color_count_bench        runs every case, each in a fresh process
//   color_count_bench IMAGE  one case: IMAGE photo (1920x1080, 120 thousand
//                            colours) or many (4096x4096, nearly all distinct)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "still/color_count.h"

namespace {

struct Image {
  uint32_t width, height;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows without padding
};

// Smooth gradients with sensor-like grain: the colours of a photograph.
Image PhotoLike(uint32_t w, uint32_t h) {
  // Multiplies as size_t, so the pixel count is not limited to 32 bits.
  Image image{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  uint32_t state = 7;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // Arithmetic wraps modulo 2^32 and the seed is fixed, so each run counts exactly the same
      // picture and timings can be compared.
      state = state * 1664525u + 1013904223u;
      // Four high bits give 0 to 15, so the grain runs from -8 to 7. One value serves all three
      // channels of a pixel.
      int grain = static_cast<int>((state >> 26) & 15) - 8;
      auto c = [&](int v) { return static_cast<uint32_t>(std::clamp(v + grain, 0, 255)); };
      // At w = 1920 the last column gives 1919 * 255 / 1920 = 254; the clamp matters once grain is
      // added near either end.
      uint32_t r = c(static_cast<int>(x * 255 / w)), g = c(static_cast<int>(y * 255 / h));
      uint32_t b = c(static_cast<int>((x + y) * 255 / (w + h)));
      image.pixels[static_cast<size_t>(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  return image;
}

// Nearly every pixel a different 32-bit value, spread over the whole range.
Image ManyColours(uint32_t w, uint32_t h) {
  Image image{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    // Starting at i + 1 keeps the first pixel from being 0. Both steps are one-to-one on 64 bits,
    // so each z differs; only keeping the upper half can make two pixels equal.
    uint64_t z = (i + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 31)) * 0xBF58476D1CE4E5B9ull;
    image.pixels[i] = static_cast<uint32_t>(z >> 32);
  }
  return image;
}

long PeakResidentKiB() {
  rusage usage{};
  // Linux reports this in KiB, and it is a high-water mark that does not fall when memory is
  // freed. Two cases in one process would therefore hide each other's peaks.
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int RunCase(const std::string& imageName) {
  Image image = imageName == "photo" ? PhotoLike(1920, 1080) : ManyColours(4096, 4096);
  long before = PeakResidentKiB();
  std::vector<double> times;
  uint32_t count = 0;
  for (int run = 0; run < 5; ++run) {
    auto start = std::chrono::steady_clock::now();
    count = kestrin::CountDistinctColors(reinterpret_cast<const uint8_t*>(image.pixels.data()), image.width,
                                         image.height, static_cast<int32_t>(image.width * 4));
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%-6s %5ux%-5u colours %9u  median %8.1f ms  best %8.1f ms  peak RSS %7.1f MiB (image %6.1f MiB)\n",
              imageName.c_str(), image.width, image.height, count, times[times.size() / 2],
              times[0], PeakResidentKiB() / 1024.0, before / 1024.0);
  return count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) return RunCase(argv[1]);
  int failures = 0;
  for (const char* image : {"photo", "many"}) {
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
      execl("/proc/self/exe", argv[0], image, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    failures += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  return failures ? 1 : 0;
}
