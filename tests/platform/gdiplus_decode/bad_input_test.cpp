// Input that is not an image, is cut short, claims more pixels than can be
// had, or is damaged at random: a status every time, never a crash or a hang.
#include <gtest/gtest.h>

#include <cstring>

#include "decode_test_util.h"
#include "kernel/pixel_limits.h"
#include "test_support.h"

namespace {

using namespace decode_test;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(BadInput, BytesNoDecoderRecognisesAreUnknownFormat) {
  const std::vector<uint8_t> cases[] = {
      {},
      Bytes("hello, world\n"),
      Bytes("BMW and other cars, a list\n"),  // "BM", but no bitmap header size
      Bytes("RIFF\x10\0\0\0WEBPVP8 "),
      Bytes("GIF8"),
      {0x89, 'P', 'N'},
  };
  for (const auto& bytes : cases) {
    std::unique_ptr<DecodedImage> image;
    EXPECT_EQ(Decode(bytes, image), DecodeStatus::UnknownFormat) << std::string(bytes.begin(), bytes.end());
    EXPECT_EQ(image, nullptr);
  }
}

class Damaged : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kestrin_test::HaveProgram(kConvert)) GTEST_SKIP() << "ImageMagick not installed";
    source_ = dir_.File("source.png");
    Convert("-size 40x30 -seed 5 plasma:fractal -depth 8 '" + source_ + "'");
  }
  // ImageMagick writes the source without metadata chunks, `coder` ("BMP3:")
  // naming the format where the file name does not.
  std::vector<uint8_t> Make(const std::string& name, const std::string& options, const std::string& coder = "") {
    std::string path = dir_.File(name);
    Convert("'" + source_ + "' -strip " + options + " " + coder + "'" + path + "'");
    return kestrin_test::ReadBytes(path);
  }
  kestrin_test::TempDir dir_;
  std::string source_;
};

TEST_F(Damaged, TruncatedFilesAreCorrupt) {
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } files[] = {
      {"png", Make("a.png", "")},
      {"interlaced png", Make("b.png", "-interlace PNG")},
      {"jpeg", Make("c.jpg", "")},
      {"progressive jpeg", Make("d.jpg", "-interlace JPEG")},
      {"bmp", Make("e.bmp", "", "BMP3:")},
      {"rle bmp", Make("f.bmp", "-colors 100 -type Palette -compress RLE")},
      {"tiff", Make("g.tif", "")},
      {"gif", Make("h.gif", "")},
  };
  for (auto& f : files) {
    SCOPED_TRACE(f.name);
    ASSERT_GT(f.bytes.size(), 200u);
    std::unique_ptr<DecodedImage> whole;
    ASSERT_EQ(Decode(f.bytes, whole), DecodeStatus::Ok);
    for (size_t keep : {size_t{10}, size_t{40}, f.bytes.size() / 2, f.bytes.size() - 100}) {
      std::vector<uint8_t> cut(f.bytes.begin(), f.bytes.begin() + keep);
      std::unique_ptr<DecodedImage> image;
      EXPECT_EQ(Decode(cut, image), DecodeStatus::Corrupt) << "kept " << keep << " of " << f.bytes.size();
    }
  }
  // A PNG whose pixel data is whole but whose end chunk is missing is shown.
  std::vector<uint8_t> png = files[0].bytes;
  png.resize(png.size() - 12);
  std::unique_ptr<DecodedImage> image;
  EXPECT_EQ(Decode(png, image), DecodeStatus::Ok);
}

TEST(BadInput, MalformedHeadersAreCorrupt) {
  std::vector<uint8_t> bmp = Bytes("BM");
  bmp.resize(54, 0);
  bmp[14] = 40;  // info header
  bmp[18] = 4, bmp[22] = 4, bmp[26] = 1;
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"bmp, zero width", bmp},
      {"png signature only", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}},
      {"jpeg start marker only", {0xFF, 0xD8, 0xFF}},
      {"gif header only", Bytes("GIF89a")},
      {"tiff header only", {'I', 'I', 42, 0, 8, 0, 0, 0}},
  };
  std::vector<uint8_t> jpegInBmp = bmp;
  jpegInBmp[18] = 4, jpegInBmp[28] = 24, jpegInBmp[30] = 4;  // BI_JPEG
  // A 52-byte header holds three masks; BI_ALPHABITFIELDS needs four, and
  // the file ends with the header.
  std::vector<uint8_t> alphaMasksBeyondTheHeader = Bytes("BM");
  alphaMasksBeyondTheHeader.resize(66, 0);
  alphaMasksBeyondTheHeader[14] = 52;
  alphaMasksBeyondTheHeader[18] = 1, alphaMasksBeyondTheHeader[22] = 1, alphaMasksBeyondTheHeader[26] = 1;
  alphaMasksBeyondTheHeader[28] = 32, alphaMasksBeyondTheHeader[30] = 6;
  alphaMasksBeyondTheHeader[56] = 0xFF, alphaMasksBeyondTheHeader[59] = 0xFF, alphaMasksBeyondTheHeader[62] = 0xFF;
  for (auto& c : cases) {
    std::unique_ptr<DecodedImage> image;
    EXPECT_EQ(Decode(c.bytes, image), DecodeStatus::Corrupt) << c.name;
  }
  std::unique_ptr<DecodedImage> image;
  EXPECT_EQ(Decode(jpegInBmp, image), DecodeStatus::Corrupt) << "compression not read";
  EXPECT_EQ(Decode(alphaMasksBeyondTheHeader, image), DecodeStatus::Corrupt) << "alpha mask past the header";
}

// A baseline gray JPEG of width x height whose Huffman tables give each block
// two bits (DC difference 0, end of block), and one byte of scan data, four
// blocks' worth, before the end-of-image marker.
std::vector<uint8_t> GrayJpegOfOneScanByte(uint16_t width, uint16_t height) {
  std::vector<uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
  jpeg.resize(jpeg.size() + 64, 1);
  jpeg.insert(jpeg.end(), {0xFF, 0xC0, 0, 11, 8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                           static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 1, 1, 0x11, 0});
  jpeg.insert(jpeg.end(), {0xFF, 0xC4, 0, 20, 0x00, 1});
  jpeg.resize(jpeg.size() + 15, 0);
  jpeg.push_back(0);
  jpeg.insert(jpeg.end(), {0xFF, 0xC4, 0, 20, 0x10, 1});
  jpeg.resize(jpeg.size() + 15, 0);
  jpeg.push_back(0);
  jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0, 0x00, 0xFF, 0xD9});
  return jpeg;
}

// Headers claiming 100000 x 100000 pixels (GIF and JPEG: their 16-bit
// maximum) in files of a few bytes.
TEST(BadInput, HugeClaimedSizesAreOutOfMemory) {
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr;
  PutBe32(ihdr, 100000);
  PutBe32(ihdr, 100000);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  for (auto& chunk : {PngChunk("IHDR", ihdr), PngChunk("IDAT", {0x78, 0x9c, 0x03, 0x00}), PngChunk("IEND", {})})
    png.insert(png.end(), chunk.begin(), chunk.end());

  std::vector<uint8_t> bmp{'B', 'M'};
  PutLe32(bmp, 0);
  PutLe32(bmp, 0);
  PutLe32(bmp, 54);
  PutLe32(bmp, 40);
  PutLe32(bmp, 100000);
  PutLe32(bmp, 100000);
  PutLe16(bmp, 1);
  PutLe16(bmp, 24);
  bmp.resize(64, 0);

  std::vector<uint8_t> gif = Bytes("GIF89a");
  PutLe16(gif, 65535);
  PutLe16(gif, 65535);
  gif.insert(gif.end(), {0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'});

  const std::vector<uint8_t> jpeg = GrayJpegOfOneScanByte(65500, 65500);

  // Little-endian TIFF, one 8-bit gray strip of 100000 x 100000.
  std::vector<uint8_t> tiff{'I', 'I', 42, 0};
  PutLe32(tiff, 8);
  const uint16_t tags[][2] = {{256, 4}, {257, 4}, {258, 3}, {259, 3}, {262, 3}, {273, 4}, {278, 4}, {279, 4}};
  const uint32_t values[] = {100000, 100000, 8, 1, 1, 0, 100000, 1};
  PutLe16(tiff, 8);
  for (int i = 0; i < 8; ++i) {
    PutLe16(tiff, tags[i][0]);
    PutLe16(tiff, tags[i][1]);
    PutLe32(tiff, 1);
    PutLe32(tiff, values[i]);
  }
  PutLe32(tiff, 0);

  struct {
    const char* name;
    const std::vector<uint8_t>& bytes;
  } cases[] = {{"png", png}, {"bmp", bmp}, {"gif", gif}, {"jpeg", jpeg}, {"tiff", tiff}};
  for (auto& c : cases) {
    std::unique_ptr<DecodedImage> image;
    EXPECT_EQ(Decode(c.bytes, image), DecodeStatus::OutOfMemory) << c.name;
  }
}

// Scan data that ends at a marker before the frame's last block: libjpeg
// would fill the rest with gray. Found by fuzzing, a file of 589 bytes whose
// scan ended after 35 bytes, claiming 21573 x 20556, took 39 s and 2 GB.
// Without pixel limits, which would refuse the size before the scan is read.
TEST(BadInput, JpegScanEndingBeforeItsLastBlockIsCorrupt) {
  const PIXEL_LIMITS none{0, 0};
  SetThreadPixelLimits(&none);
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
    DecodeStatus status;
  } cases[] = {
      {"16384 x 16384", GrayJpegOfOneScanByte(16384, 16384), DecodeStatus::Corrupt},
      {"8 x 24, three blocks", GrayJpegOfOneScanByte(8, 24), DecodeStatus::Ok},
  };
  for (const auto& c : cases) {
    std::unique_ptr<DecodedImage> image;
    EXPECT_EQ(Decode(c.bytes, image), c.status) << c.name;
  }
  SetThreadPixelLimits(nullptr);
}

// Random damage to real files of every format. A result that claims success
// must describe frames that exist and render.
TEST_F(Damaged, RandomDamageGivesAStatus) {
  std::vector<std::vector<uint8_t>> files = {
      Make("a.png", ""),         Make("b.png", "-interlace PNG -colors 30", "PNG8:"),
      Make("c.jpg", ""),         Make("d.jpg", "-interlace JPEG"),
      Make("e.bmp", "", "BMP3:"),    Make("f.bmp", "-colors 16 -type Palette -compress RLE"),
      Make("g.tif", "-compress LZW"),
  };
  std::string anim = dir_.File("anim.gif");
  Convert("-delay 5 '" + source_ + "' \\( '" + source_ + "' -crop 20x10+5+5 \\) \\( '" + source_ +
          "' -rotate 180 \\) -loop 0 '" + anim + "'");
  files.push_back(kestrin_test::ReadBytes(anim));
  uint32_t state = 0x1234567u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  size_t decoded = 0, rejected = 0;
  for (const auto& original : files) {
    for (int round = 0; round < 150; ++round) {
      std::vector<uint8_t> bytes = original;
      const int edits = 1 + next() % 6;
      for (int e = 0; e < edits; ++e) {
        size_t at = 8 + next() % (bytes.size() - 8);  // the signature stays, so the decoders are reached
        switch (next() % 4) {
          case 0: bytes[at] ^= static_cast<uint8_t>(1u << (next() % 8)); break;
          case 1: bytes[at] = static_cast<uint8_t>(next()); break;
          case 2: bytes[at] = (next() & 1) ? 0xFF : 0x00; break;
          case 3: bytes.resize(at); break;
        }
        if (bytes.size() <= 8) break;
      }
      std::unique_ptr<DecodedImage> image;
      DecodeStatus status = Decode(bytes, image);
      if (status != DecodeStatus::Ok) {
        EXPECT_EQ(image, nullptr);
        ++rejected;
        continue;
      }
      ++decoded;
      ASSERT_NE(image, nullptr);
      ASSERT_GE(image->frameCount(), 1u);
      for (uint32_t i = 0; i < std::min(image->frameCount(), 4u); ++i) {
        uint64_t w = image->width(i), h = image->height(i);
        ASSERT_TRUE(w > 0 && h > 0 && w * h * 4 < (uint64_t{1} << 31)) << w << " x " << h;
        std::vector<uint8_t> pixels(w * h * 4);
        image->RenderFrame(i, pixels.data());  // may fail, must not crash
      }
    }
  }
  // Both outcomes occur, so the damage reaches the decoders' inner parts.
  EXPECT_GT(decoded, 0u);
  EXPECT_GT(rejected, 0u);
}

}  // namespace
