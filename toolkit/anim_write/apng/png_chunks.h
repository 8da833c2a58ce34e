// PNG chunks and the single-image PNG rebuilt around one APNG frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrin {

// Continues a CRC-32 (the PNG/zlib one) over more bytes:
// Crc32Update(Crc32Update(0, a), b) is the CRC of a followed by b.
uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, size_t length);

// Length (big-endian), the four type characters, the data, and the CRC of type
// and data (big-endian). `type` points at four characters.
std::vector<uint8_t> MakePngChunk(const char* type, std::span<const uint8_t> data);

// Chunks of the source that a frame's PNG needs besides its header and image
// data: without the palette an indexed frame cannot be decoded, without tRNS
// a palette or grey/RGB frame loses its transparency.
struct CarriedPngChunks {
  bool hasPalette = false;
  std::vector<uint8_t> palette;       // PLTE data
  bool hasTransparency = false;
  std::vector<uint8_t> transparency;  // tRNS data
};

// The 8-byte signature, IHDR (the template as given), PLTE and tRNS when the
// source had them, one IDAT holding `imageData`, and IEND.
std::vector<uint8_t> BuildFramePng(std::span<const uint8_t> ihdrTemplate, const CarriedPngChunks& carried,
                                   std::span<const uint8_t> imageData);

}  // namespace kestrin
