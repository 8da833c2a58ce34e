// PNG and APNG files written byte by byte for the tests, with zlib for the
// image data and the chunk CRCs (independent of the code under test), and the
// byte-order appends hand-made files of other formats need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrin_test::png {

struct RawChunk {
  std::string type;
  std::vector<uint8_t> data;
  bool badLength = false;  // length field made to run past the end of the file
};

// One chunk: its length, type, data and CRC.
std::vector<uint8_t> PngChunk(const std::string& type, const std::vector<uint8_t>& data);
// The signature and the chunks.
std::vector<uint8_t> BuildPng(const std::vector<RawChunk>& chunks);

RawChunk Ihdr(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType);
RawChunk Actl(uint32_t frames, uint32_t plays);
RawChunk Fctl(uint32_t sequence, uint32_t width, uint32_t height, uint32_t x, uint32_t y, uint16_t delayNum,
              uint16_t delayDen, uint8_t dispose, uint8_t blend);
// Unfiltered scan lines of `bytesPerPixel` bytes, compressed with zlib.
std::vector<uint8_t> ImageData(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                               uint32_t bytesPerPixel);
RawChunk Idat(const std::vector<uint8_t>& compressed);
RawChunk Fdat(uint32_t sequence, const std::vector<uint8_t>& compressed);
RawChunk Iend();

// One RGBA colour over a whole width x height frame.
std::vector<uint8_t> Solid(uint32_t width, uint32_t height, uint32_t rgba);

// Pixels of a PNG file decoded by libpng as R, G, B, A; empty when it fails.
std::vector<uint8_t> DecodePngRgba(const std::vector<uint8_t>& png, uint32_t* width, uint32_t* height);

void PutBe16(std::vector<uint8_t>& out, uint16_t value);
void PutBe32(std::vector<uint8_t>& out, uint32_t value);
void PutLe16(std::vector<uint8_t>& out, uint16_t value);
void PutLe32(std::vector<uint8_t>& out, uint32_t value);

}  // namespace kestrin_test::png
