/*
 * Assembles PNG and APNG byte streams from chunk descriptions, and decodes finished files through
 * libpng. The chunk makers fill a payload with the big-endian Put helpers, AppendChunk frames it
 * with length, type and CRC, and BuildPng puts the signature in front. Pixels go through
 * ImageData, whose zlib stream then becomes an IDAT payload or, behind a sequence number, an fdAT
 * one. Chunk order and field values are taken as given, so the caller supplies IHDR first and IEND
 * last for a well-formed file.
 */
#include "png_builder.h"

#include <png.h>
#include <zlib.h>

namespace kestrin_test::png {

void PutBe16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}
void PutBe32(std::vector<uint8_t>& out, uint32_t value) {
  // The shift is signed so that the loop can end below zero: 0x01020304 is appended as 01 02 03
  // 04.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}
void PutLe16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

namespace {

void AppendChunk(std::vector<uint8_t>& out, const RawChunk& chunk) {
  // Only the length field is falsified: 0x00100000 announces 1048576 bytes, while the real data
  // and a matching CRC still follow.
  PutBe32(out, chunk.badLength ? 0x00100000u : static_cast<uint32_t>(chunk.data.size()));
  const size_t typeAt = out.size();
  out.insert(out.end(), chunk.type.begin(), chunk.type.end());
  out.insert(out.end(), chunk.data.begin(), chunk.data.end());
  // The CRC covers type and data but not the length, and the 4 relies on a type of exactly four
  // characters.
  PutBe32(out, static_cast<uint32_t>(crc32(0, out.data() + typeAt, static_cast<uInt>(4 + chunk.data.size()))));
}

}  // namespace

std::vector<uint8_t> PngChunk(const std::string& type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  AppendChunk(out, RawChunk{type, data});
  return out;
}

std::vector<uint8_t> BuildPng(const std::vector<RawChunk>& chunks) {
  std::vector<uint8_t> out = {137, 80, 78, 71, 13, 10, 26, 10};
  for (const RawChunk& chunk : chunks) AppendChunk(out, chunk);
  return out;
}

RawChunk Ihdr(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType) {
  RawChunk chunk{"IHDR", {}};
  PutBe32(chunk.data, width);
  PutBe32(chunk.data, height);
  // The three zeros select deflate, the standard filter method and no interlacing, and complete
  // the 13 bytes of IHDR.
  chunk.data.insert(chunk.data.end(), {bitDepth, colourType, 0, 0, 0});
  return chunk;
}

RawChunk Actl(uint32_t frames, uint32_t plays) {
  RawChunk chunk{"acTL", {}};
  PutBe32(chunk.data, frames);
  PutBe32(chunk.data, plays);
  return chunk;
}

RawChunk Fctl(uint32_t sequence, uint32_t width, uint32_t height, uint32_t x, uint32_t y, uint16_t delayNum,
              uint16_t delayDen, uint8_t dispose, uint8_t blend) {
  RawChunk chunk{"fcTL", {}};
  PutBe32(chunk.data, sequence);
  PutBe32(chunk.data, width);
  PutBe32(chunk.data, height);
  PutBe32(chunk.data, x);
  PutBe32(chunk.data, y);
  PutBe16(chunk.data, delayNum);
  PutBe16(chunk.data, delayDen);
  chunk.data.push_back(dispose);
  chunk.data.push_back(blend);
  return chunk;
}

std::vector<uint8_t> ImageData(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                               uint32_t bytesPerPixel) {
  std::vector<uint8_t> raw;
  const size_t row = size_t{width} * bytesPerPixel;
  for (uint32_t y = 0; y < height; ++y) {
    // Each row starts with filter type 0, so a 2 x 2 RGBA image gives 2 * (1 + 8) = 18 raw bytes.
    // The pixels must hold at least height * row bytes.
    raw.push_back(0);
    raw.insert(raw.end(), pixels.begin() + y * row, pixels.begin() + (y + 1) * row);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

RawChunk Idat(const std::vector<uint8_t>& compressed) { return RawChunk{"IDAT", compressed}; }

RawChunk Fdat(uint32_t sequence, const std::vector<uint8_t>& compressed) {
  RawChunk chunk{"fdAT", {}};
  PutBe32(chunk.data, sequence);
  chunk.data.insert(chunk.data.end(), compressed.begin(), compressed.end());
  return chunk;
}

RawChunk Iend() { return RawChunk{"IEND", {}}; }

std::vector<uint8_t> Solid(uint32_t width, uint32_t height, uint32_t rgba) {
  std::vector<uint8_t> pixels;
  pixels.reserve(size_t{width} * height * 4);
  // Big-endian order makes the top byte red: 0xFF000080 becomes FF 00 00 80, half-transparent red.
  for (uint32_t i = 0; i < width * height; ++i) PutBe32(pixels, rgba);
  return pixels;
}

std::vector<uint8_t> DecodePngRgba(const std::vector<uint8_t>& png, uint32_t* width, uint32_t* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  // The format must be chosen before PNG_IMAGE_SIZE, which depends on it; libpng then converts to
  // 8-bit RGBA.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  *width = image.width;
  *height = image.height;
  return pixels;
}

}  // namespace kestrin_test::png
