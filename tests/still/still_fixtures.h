// Images made at test time for the still-image tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace still_test {

// R, G, B, A rows without padding.
struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;
};

// Smooth gradients with a little deterministic grain: photo-like, many colours.
Rgba PhotoLike(int width, int height, uint32_t seed = 1, bool withAlpha = false);
// One colour everywhere.
Rgba Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// Encoded by libwebp with the settings given.
std::vector<uint8_t> EncodeLossless(const Rgba& image);
std::vector<uint8_t> EncodeLossy(const Rgba& image, float quality);

// The image as B, G, R, A rows (the layout GDI+ bitmaps hold).
std::vector<uint8_t> ToBgra(const Rgba& image);

// libwebp's decode of a file's bytes, as R, G, B, A rows (empty on failure).
Rgba DecodeFile(const std::string& path);

}  // namespace still_test
