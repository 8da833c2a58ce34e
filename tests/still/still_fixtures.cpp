/*
 * Makes RGBA pictures in memory, encodes them with libwebp and decodes files back into the same
 * form. Rows are tightly packed throughout, so the stride handed to libwebp is width * 4. Buffers
 * that libwebp allocates are copied into vectors and freed at once.
 */
#include "still_fixtures.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include "test_support.h"

namespace still_test {

Rgba PhotoLike(int width, int height, uint32_t seed, bool withAlpha) {
  Rgba image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Unsigned arithmetic wraps modulo 2^32, so the same seed and size give the same bytes on
      // every run.
      state = state * 1664525u + 1013904223u;
      // Four high bits give 0 to 15, shifted to -8 to 7; the low bits of such a generator repeat
      // quickly.
      int grain = static_cast<int>((state >> 24) & 15) - 8;
      uint8_t* p = &image.bytes[(static_cast<size_t>(y) * width + x) * 4];
      auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      // Dividing by width - 1 brings the last column to 255 before grain; a one-pixel side divides
      // by 1 instead of 0.
      p[0] = clamp(x * 255 / (width > 1 ? width - 1 : 1) + grain);
      p[1] = clamp(y * 255 / (height > 1 ? height - 1 : 1) - grain);
      p[2] = clamp(((x + y) * 3) % 256 + grain);
      p[3] = withAlpha ? clamp(x * 255 / (width > 1 ? width - 1 : 1)) : 255;
    }
  }
  return image;
}

Rgba Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Rgba image{width, height, {}};
  image.bytes.reserve(static_cast<size_t>(width) * height * 4);
  for (int i = 0; i < width * height; ++i) image.bytes.insert(image.bytes.end(), {r, g, b, a});
  return image;
}

namespace {
// Takes ownership of the buffer. A failed encode arrives as null and 0 and gives an empty vector.
std::vector<uint8_t> Take(uint8_t* output, size_t size) {
  std::vector<uint8_t> bytes(output, output + size);
  WebPFree(output);
  return bytes;
}
}  // namespace

std::vector<uint8_t> EncodeLossless(const Rgba& image) {
  uint8_t* output = nullptr;
  size_t size = WebPEncodeLosslessRGBA(image.bytes.data(), image.width, image.height, image.width * 4, &output);
  return Take(output, size);
}

std::vector<uint8_t> EncodeLossy(const Rgba& image, float quality) {
  uint8_t* output = nullptr;
  size_t size = WebPEncodeRGBA(image.bytes.data(), image.width, image.height, image.width * 4, quality, &output);
  return Take(output, size);
}

std::vector<uint8_t> ToBgra(const Rgba& image) {
  std::vector<uint8_t> bgra = image.bytes;
  for (size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  return bgra;
}

Rgba DecodeFile(const std::string& path) {
  std::vector<uint8_t> bytes = kestrin_test::ReadBytes(path);
  Rgba image;
  uint8_t* pixels = WebPDecodeRGBA(bytes.data(), bytes.size(), &image.width, &image.height);
  // Returns a fresh Rgba, so sides that were set before the failure don't leak out.
  if (!pixels) return {};
  image.bytes.assign(pixels, pixels + static_cast<size_t>(image.width) * image.height * 4);
  WebPFree(pixels);
  return image;
}

}  // namespace still_test
