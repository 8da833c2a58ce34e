// PNG, JPEG, BMP and TIFF decoding against ImageMagick's pixels, over the
// colour types, bit depths and layouts each format has. Fixtures are made
// here: by ImageMagick from one generated picture, and by libpng, libjpeg and
// a small BMP writer for the variants ImageMagick does not write.
#include <png.h>
#include <stdio.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <gtest/gtest.h>

#include <cstring>

#include "decode_test_util.h"
#include "fax_tiff.h"
#include "gdiplus/gdiplus_flat.h"
#include "test_support.h"

namespace {

using namespace decode_test;
using gdiplus_codec::ContainerFormat;

// At 1 bit per pixel a row is 37 bits, so 5 bytes with 3 bits left over, and BMP pads it to 8.
// SetUp spells the same size out again as text, so the two must change together.
constexpr uint32_t kWidth = 37, kHeight = 29;  // odd, so rows need padding and partial bytes

// A xorshift generator, used so that fixtures are identical on each run. The state must start
// nonzero: zero maps to zero and would give no noise at all.
uint32_t Next(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Decodes `path`, compares frame `frame` with ImageMagick's reading of
// `reference` (the same file unless given) and checks the reported format.
void ExpectMatchesReference(const std::string& path, int32_t pixelFormat, int tolerance, bool alphaScaled = false,
                            bool oneBitAlpha = false) {
  // Only the first frame is checked here; TiffEveryPageIsAFrame covers the later ones. A failed
  // ASSERT leaves just this helper, so a caller's loop still goes on to its next case.
  const uint32_t frame = 0;
  std::unique_ptr<DecodedImage> image;
  ASSERT_EQ(Decode(kestrin_test::ReadBytes(path), image), DecodeStatus::Ok);
  ASSERT_LT(frame, image->frameCount());
  EXPECT_EQ(image->pixelFormat(frame), pixelFormat);
  const uint32_t w = image->width(frame), h = image->height(frame);
  // Render's pixels are indexed as B, G, R, A in this file, while ReferenceRgba's are R, G, B, A.
  // Both go to Compare as they are.
  std::vector<uint8_t> ours = Render(*image, frame);
  std::vector<uint8_t> ref = ReferenceRgba(path);
  ASSERT_EQ(ref.size(), size_t{w} * h * 4) << "size differs from the reference";
  // ImageMagick reads a set 1-bit alpha as 128.
  if (oneBitAlpha)
    for (size_t i = 3; i < ref.size(); i += 4) ref[i] = ref[i] ? 255 : 0;
  // Compare gets bare pointers and takes the size from w and h, so the size check above has to
  // come first.
  Mismatch m = Compare(ours.data(), ref.data(), w, h, tolerance, alphaScaled);
  EXPECT_EQ(m.count, 0u) << m.first << " (worst difference " << m.worst << ")";
  // A second render decodes again and gives the same pixels.
  if (image->frameCount() == 1) {
    EXPECT_EQ(Render(*image, frame), ours);
  }
}

// Gives each test its own temporary directory and source picture. Tests that build their fixtures
// without ImageMagick use plain TEST instead, so they still run where it is not installed.
class StillDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, and googletest then does not run the test body, so no test
    // sees an empty source_.
    if (!kestrin_test::HaveProgram(kConvert)) GTEST_SKIP() << "ImageMagick not installed";
    // A smooth picture with an alpha ramp, the source of ImageMagick's fixtures.
    source_ = dir_.File("source.png");
    // The gradient is drawn 29x37 and turned by 90 degrees to fit the 37x29 picture, which makes
    // alpha change from column to column rather than from row to row. The fixed seed keeps the
    // plasma repeatable.
    Convert("-size 37x29 -seed 3 plasma:fractal \\( -size 29x37 gradient:white-black -rotate 90 \\) -alpha off "
            "-compose CopyOpacity -composite -depth 8 '" + source_ + "'");
  }
  // ImageMagick writes source.png with `options` to a file named `name`; a
  // trailing "FORMAT:" among the options names the coder.
  std::string Make(const std::string& name, std::string options) {
    // Reusing a name overwrites the earlier file. The loops below rely on that and finish with one
    // case before making the next.
    std::string path = dir_.File(name);
    std::string coder;
    // Splits the coder off because it has to stand directly before the output path. "-alpha off
    // PNG24:" has its last space at 10, so the coder is "PNG24:" and "-alpha off " stays as
    // options. With "PNG32:" alone there is no space and the options end up empty. Without a coder
    // the file extension decides the format.
    if (!options.empty() && options.back() == ':') {
      size_t space = options.find_last_of(' ');
      size_t start = space == std::string::npos ? 0 : space + 1;
      coder = options.substr(start);
      options.erase(start);
    }
    Convert("'" + source_ + "' " + options + " " + coder + "'" + path + "'");
    return path;
  }
  kestrin_test::TempDir dir_;
  std::string source_;
};

// ---- PNG ----

struct PngCase {
  const char* name;
  int colorType;
  int bitDepth;
  // For palette images this writes an alpha for each palette entry; for gray and RGB it names one
  // colour that is transparent.
  bool trns;
  bool interlace;
  int32_t pixelFormat;
};

// The write callback for libpng, which calls it many times with successive pieces of the file. The
// io pointer is the vector handed to png_set_write_fn, so that vector must outlive the write
// struct.
void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Random samples of the case's layout; tRNS picks the first pixel's value, so
// some pixels are transparent.
std::vector<uint8_t> WritePng(const PngCase& c) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, WriteToVector, nullptr);
  png_set_IHDR(png, info, kWidth, kHeight, c.bitDepth, c.colorType,
               c.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Palette and plain gray images both store one sample per pixel and take the final 1.
  const int channels = c.colorType == PNG_COLOR_TYPE_RGB ? 3 : c.colorType == PNG_COLOR_TYPE_RGBA ? 4
                     : c.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  // Rounds up to whole bytes: 37 one-bit pixels need (37 + 7) / 8 = 5 bytes, and 37 pixels of
  // 16-bit RGB need 222.
  const size_t rowBytes = (size_t{kWidth} * channels * c.bitDepth + 7) / 8;
  // The seed depends on the colour type and depth only, so "gray8" and "gray8 tRNS" hold the same
  // samples and differ just in transparency.
  uint32_t state = 0x9E3779B9u ^ static_cast<uint32_t>(c.colorType * 131 + c.bitDepth);
  std::vector<uint8_t> pixels(rowBytes * kHeight);
  for (auto& b : pixels) b = static_cast<uint8_t>(Next(state));
  png_color palette[256];
  png_byte alphas[256];
  if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
    // The random samples can hold any index of this depth, so the palette must be full: 16 entries
    // at 4 bits. A shorter one would leave pixels pointing past its end.
    const int entries = 1 << c.bitDepth;
    for (int i = 0; i < entries; ++i) {
      // One draw fills a whole entry: the low three bytes are the colour and the top byte its
      // alpha.
      uint32_t v = Next(state);
      palette[i] = {static_cast<png_byte>(v), static_cast<png_byte>(v >> 8), static_cast<png_byte>(v >> 16)};
      alphas[i] = static_cast<png_byte>(v >> 24);
    }
    png_set_PLTE(png, info, palette, entries);
    if (c.trns) png_set_tRNS(png, info, alphas, entries, nullptr);
  } else if (c.trns) {
    png_color_16 key{};
    const uint8_t* p = pixels.data();
    if (c.colorType == PNG_COLOR_TYPE_GRAY) {
      // PNG stores 16-bit samples high byte first, and packs smaller ones with the leftmost pixel
      // in the high bits. At depth 2 a first byte of 0xB4 (10110100) is shifted right by 6 and
      // gives key 2.
      key.gray = c.bitDepth == 16 ? static_cast<png_uint_16>(p[0] << 8 | p[1])
               : static_cast<png_uint_16>(p[0] >> (8 - c.bitDepth));
    } else if (c.bitDepth == 16) {
      key.red = static_cast<png_uint_16>(p[0] << 8 | p[1]);
      key.green = static_cast<png_uint_16>(p[2] << 8 | p[3]);
      key.blue = static_cast<png_uint_16>(p[4] << 8 | p[5]);
    } else {
      key.red = p[0], key.green = p[1], key.blue = p[2];
    }
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  // Writes the header, palette and tRNS chunks, so everything set on info has to be set before
  // this call.
  png_write_info(png, info);
  std::vector<png_bytep> rows(kHeight);
  // libpng takes an array of row pointers; they point into pixels, which must stay alive and
  // unresized until the image is written.
  for (uint32_t y = 0; y < kHeight; ++y) rows[y] = pixels.data() + y * rowBytes;
  // Handles Adam7 by itself, going over the rows once per pass, so interlaced and plain cases
  // share this code.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST_F(StillDecode, PngEveryColourTypeAndBitDepthMatchesImageMagick) {
  // Expected formats follow what GDI+ can express. It has no 2-bit format, so 2-bit palettes
  // become 4bpp and 2-bit and 4-bit gray becomes 8bpp. A tRNS key turns gray and RGB into an ARGB
  // format, while a palette stays indexed because its entries can carry alpha.
  const PngCase cases[] = {
      {"gray1", PNG_COLOR_TYPE_GRAY, 1, false, false, PixelFormat1bppIndexed},
      {"gray2", PNG_COLOR_TYPE_GRAY, 2, false, false, PixelFormat8bppIndexed},
      {"gray4", PNG_COLOR_TYPE_GRAY, 4, false, false, PixelFormat8bppIndexed},
      {"gray8", PNG_COLOR_TYPE_GRAY, 8, false, false, PixelFormat8bppIndexed},
      {"gray16", PNG_COLOR_TYPE_GRAY, 16, false, false, PixelFormat48bppRGB},
      {"gray2 tRNS", PNG_COLOR_TYPE_GRAY, 2, true, false, PixelFormat32bppARGB},
      {"gray8 tRNS", PNG_COLOR_TYPE_GRAY, 8, true, false, PixelFormat32bppARGB},
      {"gray16 tRNS", PNG_COLOR_TYPE_GRAY, 16, true, false, PixelFormat64bppARGB},
      {"gray+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false, PixelFormat32bppARGB},
      {"gray+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false, PixelFormat64bppARGB},
      {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false, PixelFormat24bppRGB},
      {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false, PixelFormat48bppRGB},
      {"rgb8 tRNS", PNG_COLOR_TYPE_RGB, 8, true, false, PixelFormat32bppARGB},
      {"rgb16 tRNS", PNG_COLOR_TYPE_RGB, 16, true, false, PixelFormat64bppARGB},
      {"rgba8", PNG_COLOR_TYPE_RGBA, 8, false, false, PixelFormat32bppARGB},
      {"rgba16", PNG_COLOR_TYPE_RGBA, 16, false, false, PixelFormat64bppARGB},
      {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, false, PixelFormat1bppIndexed},
      {"palette2 tRNS", PNG_COLOR_TYPE_PALETTE, 2, true, false, PixelFormat4bppIndexed},
      {"palette4", PNG_COLOR_TYPE_PALETTE, 4, false, false, PixelFormat4bppIndexed},
      {"palette4 tRNS", PNG_COLOR_TYPE_PALETTE, 4, true, false, PixelFormat4bppIndexed},
      {"palette8 tRNS", PNG_COLOR_TYPE_PALETTE, 8, true, false, PixelFormat8bppIndexed},
      {"rgba8 Adam7", PNG_COLOR_TYPE_RGBA, 8, false, true, PixelFormat32bppARGB},
      {"palette2 Adam7", PNG_COLOR_TYPE_PALETTE, 2, false, true, PixelFormat4bppIndexed},
      {"gray+alpha 16 Adam7", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, true, PixelFormat64bppARGB},
  };
  for (const PngCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_.File("case.png");
    kestrin_test::WriteBytes(path, WritePng(c));
    // 16-bit samples are rounded to 8 bits; ImageMagick truncates them, so
    // those cases may differ by one level.
    ExpectMatchesReference(path, c.pixelFormat, c.bitDepth == 16 ? 1 : 0);
  }
}

TEST_F(StillDecode, PngWrittenByImageMagick) {
  ExpectMatchesReference(Make("a.png", "PNG32:"), PixelFormat32bppARGB, 0);
  ExpectMatchesReference(Make("b.png", "-alpha off PNG24:"), PixelFormat24bppRGB, 0);
  // 64 colours do not fit the 16 entries of a 4-bit palette, so an 8-bit indexed format is needed.
  ExpectMatchesReference(Make("c.png", "-colors 64 PNG8:"), PixelFormat8bppIndexed, 0);
}

// ---- JPEG ----

TEST_F(StillDecode, JpegWithinTwoLevelsOfImageMagick) {
  struct {
    const char* options;
    int32_t pixelFormat;
  } cases[] = {
      {"-alpha off -quality 90", PixelFormat24bppRGB},
      {"-alpha off -quality 75 -sampling-factor 1x1", PixelFormat24bppRGB},
      {"-alpha off -quality 85 -interlace JPEG", PixelFormat24bppRGB},
      {"-alpha off -colorspace Gray", PixelFormat8bppIndexed},
      {"-alpha off -colorspace CMYK -quality 95", PixelFormat24bppRGB},  // Adobe, inverted
  };
  // Both sides decode the same JPEG, so what the encoder lost does not count. The two levels leave
  // room for decoders that round the inverse transform and colour conversion differently.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    ExpectMatchesReference(Make("case.jpg", c.options), c.pixelFormat, 2);
  }
}

// A flat 16x16 CMYK or YCCK JPEG of one colour, written by libjpeg. `inverted`
// stores the ink values the way Adobe's writers do; `adobe` writes the marker
// that says so.
std::vector<uint8_t> WriteCmykJpeg(const uint8_t cmyk[4], bool ycck, bool inverted, bool adobe) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The error manager must be in place before jpeg_create_compress, which may already report
  // through it.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the output itself, and the pointer and size are final
  // only after jpeg_finish_compress. Destroying the compressor does not release that memory, hence
  // the free below.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = 16;
  cinfo.image_height = 16;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  // Needs in_color_space to be set already, and overwrites the other settings, so the colour
  // space, marker and quality calls must follow it.
  jpeg_set_defaults(&cinfo);
  // The input rows stay CMYK either way; for YCCK libjpeg converts them while compressing.
  jpeg_set_colorspace(&cinfo, ycck ? JCS_YCCK : JCS_CMYK);
  // Must come after jpeg_set_colorspace, which turns the marker on for both CMYK and YCCK. Set
  // earlier, the case without a marker would still get one.
  cinfo.write_Adobe_marker = adobe;
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  uint8_t row[16 * 4];
  for (int x = 0; x < 16; ++x)
    for (int c = 0; c < 4; ++c) row[4 * x + c] = inverted ? 255 - cmyk[c] : cmyk[c];
  // The picture is flat, so the same row is written 16 times; jpeg_write_scanlines advances
  // next_scanline.
  while (cinfo.next_scanline < 16) {
    JSAMPROW r = row;
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  free(buffer);
  return out;
}

TEST(JpegCmyk, InkValuesBecomeTheColourTheyPrint) {
  // Full magenta and yellow over half black: a dark red.
  const uint8_t ink[4] = {0, 255, 255, 128};
  // Each channel is (255 - ink) * (255 - black) / 255. Red is 255 * 127 / 255 = 127; green and
  // blue have full ink and come to 0.
  const uint8_t expected[3] = {127, 0, 0};  // R, G, B
  // There is no YCCK case without the marker, because libjpeg takes a four-component file that
  // lacks it as plain CMYK.
  struct {
    const char* name;
    bool ycck, inverted, adobe;
  } cases[] = {
      {"CMYK, Adobe marker, inverted", false, true, true},
      {"YCCK, Adobe marker, inverted", true, true, true},
      {"CMYK, no marker, plain", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<DecodedImage> image;
    ASSERT_EQ(Decode(WriteCmykJpeg(ink, c.ycck, c.inverted, c.adobe), image), DecodeStatus::Ok);
    std::vector<uint8_t> px = Render(*image, 0);
    ASSERT_EQ(px.size(), 16u * 16 * 4);
    // Pixels are B, G, R, A, so red is at offset 2. Three levels of slack cover JPEG rounding, but
    // alpha must be exactly 255 since JPEG has none.
    for (size_t i = 0; i < px.size(); i += 4) {
      ASSERT_NEAR(px[i + 2], expected[0], 3) << "pixel " << i / 4;
      ASSERT_NEAR(px[i + 1], expected[1], 3);
      ASSERT_NEAR(px[i], expected[2], 3);
      ASSERT_EQ(px[i + 3], 255);
    }
  }
}

// ---- BMP ----

// A BMP written here from ImageMagick's pixels of the source, in layouts
// ImageMagick does not write: top-down rows, 32-bit and 16-bit BI_RGB (whose
// spare bits must be ignored), 2-bit palettes, the core header.
struct BmpLayout {
  const char* name;
  int bpp;
  // Not to be combined with coreHeader: top-down order is marked by a negative height, and the
  // core header's height is written as a plain 16-bit number.
  bool topDown;
  // Selects the 12-byte header, which has 16-bit dimensions and 3-byte palette entries instead of
  // 4-byte ones.
  bool coreHeader;
  int32_t pixelFormat;
  int paletteBits = 0;  // palette of 2^paletteBits entries; 0: as many as bpp allows
};

std::vector<uint8_t> WriteBmp(const BmpLayout& layout, const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
  const int bpp = layout.bpp;
  const bool indexed = bpp <= 8;
  // Indexed layouts: a gray ramp palette, each pixel its nearest entry.
  const int entries = indexed ? 1 << (layout.paletteBits ? layout.paletteBits : bpp) : 0;
  auto indexOf = [&](const uint8_t* p) {
    // A weighted gray, then rounded to the nearest ramp entry. Pure red gives 765 / 10 = 76; with
    // 4 entries (76 * 3 + 127) / 255 = 1, the entry of value 85.
    int gray = (p[0] * 3 + p[1] * 6 + p[2]) / 10;
    return (gray * (entries - 1) + 127) / 255;
  };
  // BMP rows are padded to a multiple of 4 bytes: 37 pixels at 24 bits use 111 bytes and the
  // stride is 112.
  const uint32_t stride = (w * bpp + 31) / 32 * 4;
  const uint32_t header = layout.coreHeader ? 12 : 40;
  const uint32_t paletteBytes = entries * (layout.coreHeader ? 3 : 4);
  std::vector<uint8_t> out{'B', 'M'};
  PutLe32(out, 14 + header + paletteBytes + stride * h);
  PutLe32(out, 0);
  // Offset of the pixel data from the start of the file: 54 for a 24-bit layout, which has no
  // palette, and 14 + 12 + 6 = 32 for 1-bit with the core header.
  PutLe32(out, 14 + header + paletteBytes);
  PutLe32(out, header);
  if (layout.coreHeader) {
    PutLe16(out, static_cast<uint16_t>(w));
    PutLe16(out, static_cast<uint16_t>(h));
    PutLe16(out, 1);
    PutLe16(out, static_cast<uint16_t>(bpp));
  } else {
    PutLe32(out, w);
    // A negative height tells the reader that the first stored row is the top one; 29 becomes
    // 0xFFFFFFE3.
    PutLe32(out, layout.topDown ? static_cast<uint32_t>(-static_cast<int32_t>(h)) : h);
    PutLe16(out, 1);
    PutLe16(out, static_cast<uint16_t>(bpp));
    for (int i = 0; i < 6; ++i) PutLe32(out, 0);  // BI_RGB, sizes, colours used
  }
  for (int i = 0; i < entries; ++i) {
    // Spreads the entries evenly from 0 to 255, for example 0, 85, 170, 255 for four. Indexed
    // layouts have at least 2 entries, so the divisor is never zero.
    uint8_t v = static_cast<uint8_t>(i * 255 / (entries - 1));
    out.insert(out.end(), {v, v, v});
    if (!layout.coreHeader) out.push_back(0);
  }
  // A fixed start makes the noise, and so the whole file, the same on each call.
  uint32_t state = 12345;
  for (uint32_t row = 0; row < h; ++row) {
    // Without topDown the file starts with the bottom row, so file row 0 is picture row 28 of 29.
    uint32_t y = layout.topDown ? row : h - 1 - row;
    // Must start as zeros: the indexed branch ORs pixels into shared bytes, and the padding at the
    // end is never written.
    std::vector<uint8_t> line(stride, 0);
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = rgba.data() + (size_t{y} * w + x) * 4;
      if (indexed) {
        // The leftmost pixel takes the high bits. At 2 bits, x = 5 starts at bit 10, so it goes
        // into byte 1, shifted left by 8 - 2 - 2 = 4.
        line[x * bpp / 8] |= static_cast<uint8_t>(indexOf(p) << (8 - bpp - x * bpp % 8));
      } else if (bpp == 16) {
        // Five bits per channel with red highest, stored low byte first. The low three bits of
        // each channel are lost, so the decoded picture has to be compared with this file's pixels
        // and not with the source's.
        uint16_t v = static_cast<uint16_t>((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | p[2] >> 3 |
                                           (Next(state) & 1) << 15);  // the spare bit is noise
        line[2 * x] = static_cast<uint8_t>(v), line[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      } else {
        uint8_t* q = line.data() + x * (bpp / 8);
        q[0] = p[2], q[1] = p[1], q[2] = p[0];
        if (bpp == 32) q[3] = static_cast<uint8_t>(Next(state));  // padding byte, noise
      }
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

TEST_F(StillDecode, BmpWrittenByImageMagick) {
  struct {
    const char* name;
    const char* options;
    // The format follows the stored layout, except that RLE8 is expected as 32bpp ARGB although
    // the file has a palette.
    int32_t pixelFormat;
    // Set only for the 1555 case; it makes ExpectMatchesReference turn any nonzero reference alpha
    // into 255 before comparing.
    bool oneBitAlpha = false;
  } cases[] = {
      {"24-bit", "-alpha off -type TrueColor BMP3:", PixelFormat24bppRGB},
      {"8-bit palette", "-alpha off -colors 200 -type Palette -compress None BMP3:", PixelFormat8bppIndexed},
      {"4-bit palette", "-alpha off -colors 16 -type Palette BMP3:", PixelFormat4bppIndexed},
      {"1-bit", "-alpha off -monochrome BMP3:", PixelFormat1bppIndexed},
      {"RLE8", "-alpha off -colors 200 -type Palette -compress RLE BMP3:", PixelFormat32bppARGB},
      {"16-bit 565 bit fields", "-alpha off -define bmp:subtype=RGB565 BMP:", PixelFormat16bppRGB565},
      {"16-bit 555 bit fields", "-alpha off -define bmp:subtype=RGB555 BMP:", PixelFormat16bppRGB555},
      {"16-bit 1555 bit fields", "-define bmp:subtype=ARGB1555 BMP:", PixelFormat16bppARGB1555, true},
      {"32-bit bit fields with alpha", "-type TrueColorAlpha BMP:", PixelFormat32bppARGB},
      {"core header, 8-bit", "-alpha off -colors 200 -type Palette BMP2:", PixelFormat8bppIndexed},
      {"core header, 24-bit", "-alpha off -type TrueColor BMP2:", PixelFormat24bppRGB},
  };
  // No tolerance is given: BMP stores pixels without loss, so even the widening of 5-bit and 6-bit
  // channels has to agree exactly.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectMatchesReference(Make("case.bmp", c.options), c.pixelFormat, 0, false, c.oneBitAlpha);
  }
}

TEST_F(StillDecode, BmpLayoutsWrittenHere) {
  std::vector<uint8_t> rgba = ReferenceRgba(source_, "-alpha off");
  // WriteBmp indexes this buffer by width and height without checking, so a wrong size has to stop
  // the test here.
  ASSERT_EQ(rgba.size(), size_t{kWidth} * kHeight * 4);
  const BmpLayout layouts[] = {
      {"24-bit top-down", 24, true, false, PixelFormat24bppRGB},
      {"32-bit BI_RGB", 32, false, false, PixelFormat32bppRGB},
      {"32-bit BI_RGB top-down", 32, true, false, PixelFormat32bppRGB},
      {"16-bit BI_RGB", 16, false, false, PixelFormat16bppRGB555},
      {"2-bit", 2, false, false, PixelFormat4bppIndexed},
      {"4-bit top-down", 4, true, false, PixelFormat4bppIndexed},
      {"1-bit core header", 1, false, true, PixelFormat1bppIndexed},
  };
  for (const BmpLayout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // These bytes are what gets decoded. The file at path serves only the reference, which is why
    // the 2-bit case can replace it without changing the input under test.
    std::vector<uint8_t> bytes = WriteBmp(layout, rgba, kWidth, kHeight);
    std::string path = dir_.File("layout.bmp");
    kestrin_test::WriteBytes(path, bytes);
    // ImageMagick reads the spare bits of BI_RGB pixels as alpha, so its
    // reference comes from the same file with alpha turned off. It reads no
    // 2-bit BMP: that one is compared with the same picture and palette
    // written at 8 bits.
    if (layout.bpp == 2) {
      BmpLayout wide = layout;
      wide.bpp = 8;
      // Keeps the four-entry gray ramp at 8 bits per pixel, so indexOf picks the same entry for
      // each pixel as in the 2-bit file.
      wide.paletteBits = 2;
      kestrin_test::WriteBytes(path, WriteBmp(wide, rgba, kWidth, kHeight));
    }
    std::unique_ptr<DecodedImage> image;
    ASSERT_EQ(Decode(bytes, image), DecodeStatus::Ok);
    EXPECT_EQ(image->pixelFormat(0), layout.pixelFormat);
    std::vector<uint8_t> ours = Render(*image, 0);
    std::vector<uint8_t> ref = ReferenceRgba(path, "-alpha off");
    ASSERT_EQ(ref.size(), ours.size());
    Mismatch m = Compare(ours.data(), ref.data(), kWidth, kHeight, 0);
    EXPECT_EQ(m.count, 0u) << m.first;
    for (size_t i = 3; i < ours.size(); i += 4) ASSERT_EQ(ours[i], 255) << "spare bits read as alpha";
  }
}

// ---- TIFF ----

TEST_F(StillDecode, TiffMatchesImageMagick) {
  struct {
    const char* name;
    const char* options;
    int32_t pixelFormat;
    int tolerance;
    // Passed on as alphaScaled. At alpha 51 a colour of 202 is stored as 40 and comes back as 200,
    // so the allowed difference has to grow as alpha falls.
    bool associated = false;
  } cases[] = {
      {"RGB", "-alpha off", PixelFormat24bppRGB, 0},
      {"RGBA, unassociated alpha", "", PixelFormat32bppARGB, 0},
      {"gray", "-alpha off -colorspace Gray", PixelFormat8bppIndexed, 0},
      {"16-bit RGB", "-alpha off -depth 16", PixelFormat48bppRGB, 1},  // ImageMagick truncates to 8 bits
      {"LZW", "-alpha off -compress LZW", PixelFormat24bppRGB, 0},
      {"Deflate with alpha", "-compress Zip", PixelFormat32bppARGB, 0},
      {"JPEG-compressed", "-alpha off -compress JPEG", PixelFormat24bppRGB, 2},
      {"palette", "-alpha off -colors 50 -type Palette", PixelFormat8bppIndexed, 1},  // 16-bit colour map
      {"bilevel Group 4", "-alpha off -monochrome -compress Group4", PixelFormat1bppIndexed, 0},
      {"tiled", "-alpha off -define tiff:tile-geometry=16x16", PixelFormat24bppRGB, 0},
      {"CMYK", "-alpha off -colorspace CMYK", PixelFormat24bppRGB, 2},
      {"RGBA, associated alpha", "-define tiff:alpha=associated", PixelFormat32bppARGB, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Associated alpha is stored premultiplied; straightening it costs up to
    // 255/alpha levels of colour.
    ExpectMatchesReference(Make("case.tif", c.options), c.pixelFormat, c.tolerance, c.associated);
  }
}

TEST_F(StillDecode, TiffEveryPageIsAFrame) {
  // The three pages differ in size and pixel format, so a page returned for the wrong index shows
  // up. The "!" makes ImageMagick resize to exactly that size and ignore the aspect ratio.
  std::string rgb = Make("rgb.tif", "-alpha off");
  std::string gray = Make("gray.tif", "-alpha off -colorspace Gray -resize 20x13!");
  std::string alpha = Make("alpha.tif", "-resize 11x40!");
  std::string pages = dir_.File("pages.tif");
  Convert("'" + rgb + "' '" + gray + "' '" + alpha + "' '" + pages + "'");
  std::unique_ptr<DecodedImage> image;
  ASSERT_EQ(Decode(kestrin_test::ReadBytes(pages), image), DecodeStatus::Ok);
  EXPECT_EQ(image->format(), ContainerFormat::Tiff);
  // Pages of a document are not steps of an animation, though both are reached as frames.
  EXPECT_FALSE(image->framesAreTime());
  ASSERT_EQ(image->frameCount(), 3u);
  EXPECT_EQ(image->width(1), 20u);
  EXPECT_EQ(image->height(2), 40u);
  // Pages in any order, each against ImageMagick's reading of that page.
  const int32_t formats[3] = {PixelFormat24bppRGB, PixelFormat8bppIndexed, PixelFormat32bppARGB};
  // Starts at the last page, goes back and ends on page 2 again, so decoding must not depend on
  // reading pages in file order or only once.
  for (uint32_t page : {2u, 0u, 1u, 2u}) {
    SCOPED_TRACE("page " + std::to_string(page));
    EXPECT_EQ(image->pixelFormat(page), formats[page]);
    std::vector<uint8_t> ours = Render(*image, page);
    // ImageMagick selects a page by a zero-based index in brackets, the same numbering as the
    // frames here.
    std::vector<uint8_t> ref = ReferenceRgba(pages + "[" + std::to_string(page) + "]");
    ASSERT_EQ(ref.size(), ours.size());
    EXPECT_EQ(Compare(ours.data(), ref.data(), image->width(page), image->height(page), 0).count, 0u);
  }
}

// Scanned documents: a blank A4 page at 600 dpi is a kilobyte for 35 million
// pixels, and pages may share one page's data. Such files are real and open.
TEST(TiffFax, SmallFilesOfLargeBlankPagesOpen) {
  // These hide the file-level constants of the same names. One page is 34,799,360 pixels, so a
  // render takes about 139 MB.
  const uint32_t kWidth = 4960, kHeight = 7016;
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t pages;
  } cases[] = {
      {"one page", kestrin_test::BlankFaxTiff(kWidth, kHeight), 1},
      {"3 pages on one strip", kestrin_test::BlankFaxTiff(kWidth, kHeight, 3), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.bytes.size()) + " bytes");
    ASSERT_FALSE(c.bytes.empty());
    std::unique_ptr<DecodedImage> image;
    const DecodeStatus status = Decode(c.bytes, image);
    EXPECT_EQ(status, DecodeStatus::Ok);
    // Moves on to the next case instead of ending the test, and keeps image from being used after
    // a failed decode.
    if (status != DecodeStatus::Ok) continue;
    ASSERT_EQ(image->frameCount(), c.pages);
    EXPECT_EQ(image->width(c.pages - 1), kWidth);
    EXPECT_EQ(image->height(c.pages - 1), kHeight);
    // The last page is the telling one: in the three-page file it has to come out full size from
    // the strip it shares with the others.
    const std::vector<uint8_t> last = Render(*image, c.pages - 1);
    ASSERT_EQ(last.size(), size_t{kWidth} * kHeight * 4);
    // The bottom right pixel, which is the end of the page's data, so it is white only if decoding
    // got that far.
    const size_t corner = last.size() - 4;
    // The top byte is widened to uint32_t before the shift, since 255 << 24 does not fit a signed
    // int.
    EXPECT_EQ(last[corner] | last[corner + 1] << 8 | last[corner + 2] << 16 | uint32_t{last[corner + 3]} << 24,
              0xFFFFFFFFu);  // white
  }
}

}  // namespace
