/*
 * Checks the CRC helper, the single-chunk writer and the whole-image builder in turn, each layer
 * resting on the one before it. Expected results come from elsewhere: zlib's crc32, literal bytes,
 * and a decoder that turns a finished PNG back into RGBA. The header and image data come from the
 * builder helpers, so the image tests need only vary the carried chunks. The tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "anim_write/apng/png_chunks.h"
#include "png_builder.h"

namespace {

using namespace kestrin;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(Crc32Update, MatchesZlibAndContinuesAcrossPieces) {
  const std::vector<uint8_t> iend = Bytes("IEND");
  // An IEND chunk has no data, so its CRC covers the four type bytes alone.
  EXPECT_EQ(Crc32Update(0, iend.data(), iend.size()), 0xAE426082u);

  std::vector<uint8_t> data(1000);
  // i * 7 alone would repeat every 256 bytes; i >> 3 adds 32 over that span, so bytes 0 and 256
  // are 0 and 32.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 3));
  const uint32_t whole = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
  EXPECT_EQ(Crc32Update(0, data.data(), data.size()), whole);
  // Splits at 0 and at 1000 leave one piece empty, which must pass the running CRC through.
  for (size_t split : {size_t{0}, size_t{1}, size_t{333}, data.size()}) {
    uint32_t first = Crc32Update(0, data.data(), split);
    EXPECT_EQ(Crc32Update(first, data.data() + split, data.size() - split), whole) << split;
  }
  EXPECT_EQ(Crc32Update(0x12345678u, data.data(), 0), 0x12345678u);
}

TEST(MakePngChunk, LaysOutLengthTypeDataAndCrc) {
  std::vector<uint8_t> empty = MakePngChunk("IEND", {});
  EXPECT_EQ(empty, (std::vector<uint8_t>{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));

  std::vector<uint8_t> data = {1, 2, 3, 4, 5};
  std::vector<uint8_t> chunk = MakePngChunk("tEXt", data);
  ASSERT_EQ(chunk.size(), 17u);
  EXPECT_EQ(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 8),
            (std::vector<uint8_t>{0, 0, 0, 5, 't', 'E', 'X', 't'}));
  EXPECT_EQ(std::vector<uint8_t>(chunk.begin() + 8, chunk.begin() + 13), data);
  // The CRC covers type and data, 4 + 5 = 9 bytes from offset 4, and leaves out the length field.
  uint32_t crc = static_cast<uint32_t>(crc32(0, chunk.data() + 4, 9));
  EXPECT_EQ(chunk[13], crc >> 24);
  EXPECT_EQ(chunk[14], (crc >> 16) & 0xFF);
  EXPECT_EQ(chunk[15], (crc >> 8) & 0xFF);
  EXPECT_EQ(chunk[16], crc & 0xFF);
}

// An independent decoder must read the rebuilt PNG, and a palette image only
// decodes, with its transparency, when PLTE and tRNS are carried over.
TEST(BuildFramePng, PaletteAndTransparencyAreCarried) {
  using namespace kestrin_test::png;
  const std::vector<uint8_t> indices = {0, 1, 2, 1, 0, 2};  // 3 x 2, one byte per pixel
  std::vector<uint8_t> ihdr = Ihdr(3, 2, 8, 3).data;
  CarriedPngChunks carried;
  carried.hasPalette = true;
  carried.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  carried.hasTransparency = true;
  carried.transparency = {0, 128};  // index 0 clear, 1 half, 2 opaque
  std::vector<uint8_t> png = BuildFramePng(ihdr, carried, ImageData(indices, 3, 2, 1));

  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba = DecodePngRgba(png, &width, &height);
  // 3 x 2 pixels of 4 bytes; the loop below reads up to byte 23, so a shorter result must stop
  // here.
  ASSERT_EQ(rgba.size(), 24u);
  EXPECT_EQ(width, 3u);
  EXPECT_EQ(height, 2u);
  const uint8_t expected[6][4] = {{255, 0, 0, 0}, {0, 255, 0, 128}, {0, 0, 255, 255},
                                  {0, 255, 0, 128}, {255, 0, 0, 0}, {0, 0, 255, 255}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(std::memcmp(&rgba[i * 4], expected[i], 4), 0) << "pixel " << i;

  CarriedPngChunks none;
  uint32_t w2 = 0, h2 = 0;
  // Colour type 3 cannot be decoded without PLTE, so the empty result shows that the image above
  // depended on its carried chunks.
  EXPECT_TRUE(DecodePngRgba(BuildFramePng(ihdr, none, ImageData(indices, 3, 2, 1)), &w2, &h2).empty());
}

TEST(BuildFramePng, ChunkOrderIsHeaderPaletteTransparencyDataEnd) {
  CarriedPngChunks carried;
  carried.hasTransparency = true;
  carried.transparency = {0, 0, 0, 0, 0, 0};
  carried.hasPalette = true;
  carried.palette = {1, 2, 3};
  std::vector<uint8_t> ihdr = kestrin_test::png::Ihdr(1, 1, 8, 2).data;
  // The two data bytes are never decoded; only the chunk framing matters here.
  std::vector<uint8_t> png = BuildFramePng(ihdr, carried, std::vector<uint8_t>{9, 9});
  std::vector<std::string> types;
  // Starts after the 8-byte signature; 12 is the length, type and CRC around each chunk's data.
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t length = (uint32_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    types.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
    at += 12 + length;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
  EXPECT_EQ(png.size(), 8u + 5 * 12 + 13 + 3 + 6 + 2);
}

}  // namespace
