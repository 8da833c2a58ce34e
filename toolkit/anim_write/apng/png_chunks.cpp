/*
 * Rebuilds one frame as a complete PNG in memory. BuildFramePng reserves the space once, writes
 * the signature and then appends the chunks through AppendChunk, the same routine MakePngChunk
 * uses for a single chunk. Checksums come from a 256-entry table that handles one byte per step.
 */
#include "anim_write/apng/png_chunks.h"

#include <array>
#include <cstring>

#include "kernel/byte_order.h"

namespace kestrin {
namespace {

constexpr uint32_t kCrcPolynomial = 0xEDB88320u;

// Entry n is the result of eight one-bit steps on byte n. For n = 128, seven shifts leave 1 and
// the eighth gives 0 ^ kCrcPolynomial, so table[128] is 0xEDB88320.
std::array<uint32_t, 256> BuildCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t value = n;
    for (int step = 0; step < 8; ++step) value = (value & 1u) ? (value >> 1) ^ kCrcPolynomial : value >> 1;
    table[n] = value;
  }
  return table;
}

// Built on first use and kept for the life of the module; a function-local
// static is complete before any thread can read it.
const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = BuildCrcTable();
  return table;
}

void AppendBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[4];
  platform::StoreBe32(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

void AppendChunk(std::vector<uint8_t>& out, const char* type, std::span<const uint8_t> data) {
  const uint8_t* typeBytes = reinterpret_cast<const uint8_t*>(type);
  // The CRC runs over type and data but not the length field. Empty data, as for IEND, leaves the
  // CRC of the type alone.
  uint32_t crc = Crc32Update(Crc32Update(0, typeBytes, 4), data.data(), data.size());
  AppendBigEndian32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), typeBytes, typeBytes + 4);
  out.insert(out.end(), data.begin(), data.end());
  AppendBigEndian32(out, crc);
}

constexpr uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

}  // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, size_t length) {
  const std::array<uint32_t, 256>& table = CrcTable();
  // This inversion undoes the one at the return, which lets a finished CRC be passed back in and
  // continued.
  uint32_t c = crc ^ 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) c = table[(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> MakePngChunk(const char* type, std::span<const uint8_t> data) {
  std::vector<uint8_t> chunk;
  chunk.reserve(data.size() + 12);
  AppendChunk(chunk, type, data);
  return chunk;
}

std::vector<uint8_t> BuildFramePng(std::span<const uint8_t> ihdrTemplate, const CarriedPngChunks& carried,
                                   std::span<const uint8_t> imageData) {
  // Five chunks at 12 bytes each for length, type and CRC; the reserve is 12 bytes too large for
  // each of PLTE and tRNS that is absent.
  size_t size = sizeof kPngSignature + 5 * 12 + ihdrTemplate.size() + imageData.size() +
                carried.palette.size() + carried.transparency.size();
  std::vector<uint8_t> png;
  png.reserve(size);
  png.insert(png.end(), kPngSignature, kPngSignature + sizeof kPngSignature);
  AppendChunk(png, "IHDR", ihdrTemplate);
  // PNG wants PLTE before tRNS, whatever order the source had them in.
  if (carried.hasPalette) AppendChunk(png, "PLTE", carried.palette);
  if (carried.hasTransparency) AppendChunk(png, "tRNS", carried.transparency);
  AppendChunk(png, "IDAT", imageData);
  AppendChunk(png, "IEND", {});
  return png;
}

}  // namespace kestrin
