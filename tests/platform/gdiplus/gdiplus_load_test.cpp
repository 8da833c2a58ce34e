// Reading files and streams: every format decodes to the pixels an
// independent decoder (ImageMagick) gives; animated GIFs frame by frame as the
// composed canvas, with the file's own delays; bad input gives a status.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>

#include "gdiplus_test_util.h"
#include "kernel/memory.h"
#include "oversized_claims.h"
#include "png_builder.h"
#include "test_support.h"

using gdiplus_test::Pixels;
using gdiplus_test::Session;

namespace {

// Loads images through the flat GDI+ calls and compares what comes back with a reference obtained
// some other way: ImageMagick's decoding, the source pixels, or the file's own bytes read by small
// scanners. The fixture opens a session before the test body and holds it, with a temporary
// directory, until the test is over. Tests write or locate a file, open it through Load or a
// direct call, select a frame where there are several, and then read pixels or properties of the
// active one. Malformed and oversized files are judged by the returned status and the null image
// pointer.
class GdiplusLoad : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test here runs without a
  // started session.
  void SetUp() override { ASSERT_TRUE(session_.ok()); }
  // Declared before the directory, so it is destroyed after it: the session ends last.
  Session session_;
  kestrin_test::TempDir dir_;
};

// A wrong status is recorded but does not stop the test, so callers that go on to use the image
// must check it for null. The pointer starts as null, which lets the failure tests see that a
// refused load hands out no image.
GpImage* Load(const std::string& path, GpStatus expected = Ok) {
  GpImage* image = nullptr;
  EXPECT_EQ(GdipLoadImageFromFile(kestrin_test::Wide(path).c_str(), &image), expected) << path;
  return image;
}

// The delays the file itself stores (1/100 s), in frame order.
std::vector<uint32_t> GifDelays(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> delays;
  // Looks for the graphic control extension, 21 F9 04, then a flags byte and the delay, low byte
  // first: 21 F9 04 00 0A 00 gives 10, a tenth of a second. The bound keeps the whole 8-byte block
  // inside the file, and adding to i instead of subtracting from size() avoids unsigned wrap on
  // very short input.
  for (size_t i = 0; i + 7 < bytes.size(); ++i)
    if (bytes[i] == 0x21 && bytes[i + 1] == 0xF9 && bytes[i + 2] == 4)
      delays.push_back(bytes[i + 4] | (bytes[i + 5] << 8));
  return delays;
}

// Returns the repeat count the file stores, or -1 when it has no such block. Zero cannot serve for
// that, as it is a valid count meaning endless repetition.
int GifLoopCount(const std::vector<uint8_t>& bytes) {
  static const char kApp[] = "NETSCAPE2.0";
  // The 11-byte name is followed by the sub-block length 3, the id 1 and the count, low byte
  // first: 03 01 02 00 gives 2.
  for (size_t i = 0; i + 16 < bytes.size(); ++i)
    if (std::memcmp(&bytes[i], kApp, 11) == 0 && bytes[i + 11] == 3 && bytes[i + 12] == 1)
      return bytes[i + 13] | (bytes[i + 14] << 8);
  return -1;
}

// Gives the raw value bytes of a property. If either call fails the result is empty and type keeps
// its former value, so type means something only after a success.
std::vector<uint8_t> Property(GpImage* image, PROPID id, WORD& type) {
  UINT size = 0;
  if (GdipGetPropertyItemSize(image, id, &size) != Ok) return {};
  // The reported size covers the PropertyItem struct and the value behind it, so a single buffer
  // takes both.
  std::vector<uint8_t> buffer(size);
  auto* item = reinterpret_cast<PropertyItem*>(buffer.data());
  if (GdipGetPropertyItem(image, id, size, item) != Ok) return {};
  type = item->type;
  const auto* value = static_cast<const uint8_t*>(item->value);
  // Copied out because the buffer that backs the item is gone on return.
  return std::vector<uint8_t>(value, value + item->length);
}

class SharedGifs : public GdiplusLoad, public ::testing::WithParamInterface<const char*> {};

TEST_P(SharedGifs, FramesMatchTheCoalescedReference) {
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  KESTRIN_REQUIRE_SHARED(path, std::string("gif/") + GetParam());
  // GIF frames may cover only part of the canvas, so the reference has to be composed too; the
  // still and TIFF tests pass false here.
  std::vector<Pixels> reference = gdiplus_test::ReadWithImageMagick(path, true);
  ASSERT_FALSE(reference.empty());
  GpImage* image = Load(path);
  ASSERT_NE(image, nullptr);

  UINT dimensions = 0;
  ASSERT_EQ(GdipImageGetFrameDimensionsCount(image, &dimensions), Ok);
  ASSERT_EQ(dimensions, 1u);
  GUID dimension{};
  ASSERT_EQ(GdipImageGetFrameDimensionsList(image, &dimension, 1), Ok);
  EXPECT_TRUE(dimension == FrameDimensionTime);
  UINT frames = 0;
  ASSERT_EQ(GdipImageGetFrameCount(image, &dimension, &frames), Ok);
  // Must be fatal: the loop below indexes the reference by frame number.
  ASSERT_EQ(frames, reference.size());
  GUID raw{};
  EXPECT_EQ(GdipGetImageRawFormat(image, &raw), Ok);
  EXPECT_TRUE(raw == ImageFormatGIF);

  for (UINT i = 0; i < frames; ++i) {
    // Selection changes the image itself; the size and pixel calls that follow see this frame.
    ASSERT_EQ(GdipImageSelectActiveFrame(image, &dimension, i), Ok);
    REAL w = 0, h = 0;
    ASSERT_EQ(GdipGetImageDimension(image, &w, &h), Ok);
    EXPECT_EQ(w, static_cast<REAL>(reference[i].width));
    EXPECT_EQ(h, static_cast<REAL>(reference[i].height));
    // Stops at the first bad frame, since later frames are composed over earlier ones and would
    // mostly repeat the same error.
    ASSERT_EQ(gdiplus_test::MaxVisibleDifference(gdiplus_test::ReadPixels(image), reference[i]), 0)
        << GetParam() << " frame " << i;
  }
  // Valid indices run from 0 to frames - 1, so frames is the first one out of range. The page
  // dimension is refused even for index 0, because a GIF has only the time dimension.
  EXPECT_EQ(GdipImageSelectActiveFrame(image, &dimension, frames), InvalidParameter);
  EXPECT_EQ(GdipImageSelectActiveFrame(image, &FrameDimensionPage, 0), InvalidParameter);

  std::vector<uint8_t> bytes = kestrin_test::ReadBytes(path);
  WORD type = 0;
  std::vector<uint8_t> delays = Property(image, PropertyTagFrameDelay, type);
  EXPECT_EQ(type, PropertyTagTypeLong);
  std::vector<uint32_t> stored = GifDelays(bytes);
  // One 32-bit value for each frame, packed without gaps.
  ASSERT_EQ(delays.size(), frames * 4u);
  // Also bounded by the stored delays, as a GIF frame need not have a control block of its own.
  for (UINT i = 0; i < frames && i < stored.size(); ++i) {
    uint32_t delay;
    // A byte vector promises no alignment for uint32_t, hence the copy instead of a cast.
    std::memcpy(&delay, delays.data() + i * 4, 4);
    EXPECT_EQ(delay, stored[i]) << "frame " << i;
  }
  int loops = GifLoopCount(bytes);
  // Files without a repeat block are not checked for the property.
  if (loops >= 0) {
    std::vector<uint8_t> loop = Property(image, PropertyTagLoopCount, type);
    ASSERT_GE(loop.size(), 2u);
    EXPECT_EQ(loop[0] | (loop[1] << 8), loops);
  }
  EXPECT_EQ(GdipDisposeImage(image), Ok);
}

INSTANTIATE_TEST_SUITE_P(Corpus, SharedGifs,
                         ::testing::Values("beacon_delay0.gif", "delay1_delay10000_lct.gif",
                                           "dispose_bg_transparency_varied_delays.gif", "dispose_prev_delay0_lct.gif",
                                           "first_frame_restoreprev.gif", "frames_out_of_bounds.gif",
                                           "gif87a_no_gct_dispose_bg.gif",
                                           "interlaced_anim_lct.gif", "mixed_disposal_1_2_3_lct.gif",
                                           "muybridge_380f_small_delays.gif", "red_blue_loop2_transparent.gif",
                                           "restoreprev_transparent.gif"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           // Test names may hold only letters, digits and underscores, so the
                           // extension is dropped: "beacon_delay0.gif" becomes "beacon_delay0".
                           return name.substr(0, name.find('.'));
                         });

// Tolerances: 16-bit samples reduce to 8 by rounding or by truncation (1 level);
// 5- and 6-bit BMP channels widen by bit replication or by scaling (1 level);
// JPEG decoders may differ in their colour conversion (2 levels).
struct StillCase {
  // Becomes the test's name suffix, so it must be unique and free of punctuation other than
  // underscores.
  const char* name;
  // The extension tells ImageMagick the format, unless the options end in a prefix such as BMP3:
  // that overrides it.
  const char* file;     // written by ImageMagick
  const char* options;  // how
  bool alpha;
  // Largest difference accepted; 0 demands an exact match.
  int tolerance;
};
// GoogleTest finds this by argument lookup; otherwise it would print the struct's raw bytes,
// pointers included.
void PrintTo(const StillCase& c, std::ostream* os) { *os << c.name; }


class Stills : public GdiplusLoad, public ::testing::WithParamInterface<StillCase> {};

TEST_P(Stills, DecodeAsTheIndependentDecoderDoes) {
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  const StillCase& c = GetParam();
  std::string path = dir_.File(c.file);
  // The odd width exercises row padding: 29 pixels take 87 bytes at 24 bits, padded to 88 in a
  // BMP, and at 1 bit they leave 3 unused bits in the fourth byte.
  ASSERT_TRUE(gdiplus_test::WriteWithImageMagick(gdiplus_test::Gradient(29, 13, c.alpha), path, c.options));
  // Read back from the file, not taken from the gradient, because options such as -colors 40 or
  // JPEG compression already change the picture when it is written.
  std::vector<Pixels> reference = gdiplus_test::ReadWithImageMagick(path, false);
  ASSERT_EQ(reference.size(), 1u);
  GpImage* image = Load(path);
  ASSERT_NE(image, nullptr);
  EXPECT_LE(gdiplus_test::MaxVisibleDifference(gdiplus_test::ReadPixels(image), reference[0]), c.tolerance)
      << c.name;
  EXPECT_EQ(GdipDisposeImage(image), Ok);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Stills,
    ::testing::Values(StillCase{"png_rgba8", "a.png", "-define png:color-type=6 -depth 8", true, 0},
                      StillCase{"png_rgba16", "a.png", "-define png:color-type=6 -depth 16", true, 1},
                      StillCase{"png_rgb16", "a.png", "-define png:color-type=2 -depth 16", false, 1},
                      StillCase{"png_gray1", "a.png", "-colorspace Gray -define png:color-type=0 -depth 1", false, 0},
                      StillCase{"png_gray4", "a.png", "-colorspace Gray -define png:color-type=0 -depth 4", false, 0},
                      StillCase{"png_gray_alpha", "a.png", "-colorspace Gray -define png:color-type=4", true, 0},
                      StillCase{"png_palette_trns", "a.png", "-colors 40 PNG8:", true, 0},
                      StillCase{"jpeg_rgb", "a.jpg", "-quality 90", false, 2},
                      StillCase{"jpeg_gray", "a.jpg", "-colorspace Gray", false, 2},
                      StillCase{"jpeg_cmyk", "a.jpg", "-colorspace CMYK", false, 2},
                      StillCase{"tiff_rgba", "a.tif", "-compress lzw", true, 0},
                      StillCase{"tiff_rgb16", "a.tif", "-depth 16", false, 1},
                      StillCase{"bmp_32_bitfields", "a.bmp", "", true, 0},
                      StillCase{"bmp_24", "a.bmp", "-alpha off BMP3:", false, 0},
                      StillCase{"bmp_8", "a.bmp", "-alpha off -colors 200 -type Palette BMP3:", false, 0},
                      StillCase{"bmp_4", "a.bmp", "-alpha off -colors 14 -type Palette BMP3:", false, 0},
                      StillCase{"bmp_1", "a.bmp", "-alpha off -type Bilevel BMP3:", false, 0},
                      StillCase{"bmp_565", "a.bmp", "-alpha off -define bmp:subtype=RGB565", false, 1}),
    [](const ::testing::TestParamInfo<StillCase>& info) { return std::string(info.param.name); });

TEST_F(GdiplusLoad, TopDownBmpReadsAsItsBottomUpTwin) {
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  Pixels pixels = gdiplus_test::Gradient(7, 5, false);
  std::string path = dir_.File("up.bmp");
  ASSERT_TRUE(gdiplus_test::WriteWithImageMagick(pixels, path, "-alpha off BMP3:"));
  std::vector<uint8_t> bytes = kestrin_test::ReadBytes(path);
  // 54 bytes are the 14-byte file header and the 40-byte info header, which the fixed offsets
  // below rely on.
  ASSERT_GT(bytes.size(), 54u);
  // Rows reversed and the height negated: the same picture, stored top-down.
  uint32_t offset = bytes[10] | (bytes[11] << 8) | (bytes[12] << 16) | (static_cast<uint32_t>(bytes[13]) << 24);
  // BMP rows are padded to 4 bytes: 7 * 3 = 21, plus 3 is 24, and clearing the low two bits leaves
  // 24.
  const size_t stride = (7 * 3 + 3) & ~size_t{3};
  // Makes sure the pixel rows run exactly to the end of the file, so the row copies stay in
  // bounds.
  ASSERT_EQ(bytes.size(), offset + stride * 5);
  std::vector<uint8_t> flipped(bytes.begin(), bytes.begin() + offset);
  // The last stored row is the top of the picture in a bottom-up file, so it goes first.
  for (int row = 4; row >= 0; --row)
    flipped.insert(flipped.end(), bytes.begin() + offset + row * stride, bytes.begin() + offset + (row + 1) * stride);
  int32_t height = -5;
  // The signed height sits 8 bytes into the info header, at 14 + 8 = 22; a negative value marks
  // rows stored from the top.
  std::memcpy(&flipped[22], &height, 4);
  std::string down = dir_.File("down.bmp");
  kestrin_test::WriteBytes(down, flipped);
  GpImage* image = Load(down);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(gdiplus_test::MaxDifference(gdiplus_test::ReadPixels(image), pixels), 0);
  EXPECT_EQ(GdipDisposeImage(image), Ok);
}

TEST_F(GdiplusLoad, TiffPagesAreFramesOfThePageDimension) {
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  std::string a = dir_.File("a.png"), b = dir_.File("b.png"), tiff = dir_.File("pages.tif");
  // The pages differ in size, 8 x 6 and 5 x 9, so a reader that kept the first page's size would
  // fail on the second.
  ASSERT_TRUE(gdiplus_test::WriteWithImageMagick(gdiplus_test::Gradient(8, 6, false), a));
  ASSERT_TRUE(gdiplus_test::WriteWithImageMagick(gdiplus_test::Gradient(5, 9, false), b));
  ASSERT_TRUE(kestrin_test::Run("/usr/bin/convert '" + a + "' '" + b + "' '" + tiff + "'"));
  std::vector<Pixels> reference = gdiplus_test::ReadWithImageMagick(tiff, false);
  ASSERT_EQ(reference.size(), 2u);
  GpImage* image = Load(tiff);
  ASSERT_NE(image, nullptr);
  GUID dimension{};
  ASSERT_EQ(GdipImageGetFrameDimensionsList(image, &dimension, 1), Ok);
  EXPECT_TRUE(dimension == FrameDimensionPage);
  UINT frames = 0;
  ASSERT_EQ(GdipImageGetFrameCount(image, &dimension, &frames), Ok);
  ASSERT_EQ(frames, 2u);
  for (UINT i = 0; i < 2; ++i) {
    ASSERT_EQ(GdipImageSelectActiveFrame(image, &dimension, i), Ok);
    EXPECT_EQ(gdiplus_test::MaxVisibleDifference(gdiplus_test::ReadPixels(image), reference[i]), 0) << i;
  }
  EXPECT_EQ(GdipDisposeImage(image), Ok);
}

TEST_F(GdiplusLoad, StreamBitmapOutlivesTheCallersReference) {
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  Pixels pixels = gdiplus_test::Gradient(10, 4, true);
  std::string path = dir_.File("s.png");
  ASSERT_TRUE(gdiplus_test::WriteWithImageMagick(pixels, path));
  std::vector<uint8_t> bytes = kestrin_test::ReadBytes(path);
  // A stream needs a global handle, and a moveable block has to be locked to get at its bytes.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  ASSERT_NE(block, nullptr);
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  IStream* stream = nullptr;
  // TRUE hands the block to the stream, which is why the test never frees it itself.
  ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
  GpBitmap* bitmap = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromStream(stream, &bitmap), Ok);
  // A count of 0 shows that the bitmap kept no reference to the stream, so the pixels read next
  // cannot depend on it.
  EXPECT_EQ(stream->Release(), 0u);  // frees the block
  EXPECT_EQ(gdiplus_test::MaxVisibleDifference(gdiplus_test::ReadPixels(bitmap), pixels), 0);
  // Written pixels of a loaded image land too.
  EXPECT_EQ(GdipBitmapSetPixel(bitmap, 0, 0, 0xFF010203), Ok);
  ARGB color = 0;
  EXPECT_EQ(GdipBitmapGetPixel(bitmap, 0, 0, &color), Ok);
  EXPECT_EQ(color, 0xFF010203u);
  WORD type;
  EXPECT_TRUE(Property(bitmap, PropertyTagFrameDelay, type).empty());
  UINT size = 0;
  // Property returns empty for any failure; this pins down which one it was.
  EXPECT_EQ(GdipGetPropertyItemSize(bitmap, PropertyTagFrameDelay, &size), PropertyNotFound);
  EXPECT_EQ(GdipDisposeImage(bitmap), Ok);
  EXPECT_EQ(GdipCreateBitmapFromStream(nullptr, &bitmap), InvalidParameter);
}

// A PNG signature and IHDR claiming width x height, then an empty IDAT and IEND.
std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height) {
  using namespace kestrin_test::png;
  // Bit depth 8 and colour type 6, RGBA, so each claimed pixel stands for 4 bytes.
  return BuildPng({Ihdr(width, height, 8, 6), Idat({}), Iend()});
}

TEST_F(GdiplusLoad, BadInputGivesStatuses) {
  std::string text = dir_.File("notes.png");  // the name does not make it an image
  kestrin_test::WriteText(text, "just some text, long enough to look at\n");
  EXPECT_EQ(Load(text, UnknownImageFormat), nullptr);
  std::string empty = dir_.File("empty.gif");
  kestrin_test::WriteBytes(empty, {});
  EXPECT_EQ(Load(empty, UnknownImageFormat), nullptr);
  EXPECT_EQ(Load(dir_.File("missing.png"), FileNotFound), nullptr);
  GpImage* image = nullptr;
  EXPECT_EQ(GdipLoadImageFromFile(nullptr, &image), InvalidParameter);

  std::string huge = dir_.File("huge.png");
  // 100,000 x 100,000 pixels at 4 bytes would need 40 GB, claimed by a file with no pixel data.
  kestrin_test::WriteBytes(huge, PngHeaderOnly(100000, 100000));
  EXPECT_EQ(Load(huge, OutOfMemory), nullptr);
}

// Small files that claim huge canvases or many frames over one (the last two
// once took 0.85-2.7 GB, 52 s through a still encoder's calls, and 6.4 GB)
// are refused before anything is made; what their size does pay for loads.
TEST_F(GdiplusLoad, ClaimsBeyondWhatTheFileCanDescribeAreOutOfMemory) {
  using namespace kestrin_test::oversized;
  // The Ok rows keep the limit from becoming too strict: 4096 x 4096 is about 16.8 million pixels
  // and must load, while 8 x 12,648,452 is about 101 million and must not.
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
    GpStatus status;
  } cases[] = {
      {"RLE8 bitmap of 6,225,928 x 52", RleBmp(6225928, 52), OutOfMemory},
      {"RLE8 bitmap of 8 x 12,648,452", RleBmp(8, 12648452), OutOfMemory},
      {"RLE8 bitmap of 4096 x 4096", RleBmp(4096, 4096), Ok},
      {"GIF of 16383 x 16383, 3 frames", GifOfDots(16383, 16383, 3), OutOfMemory},
      {"GIF of 16383 x 16383, 1000 frames", GifOfDots(16383, 16383, 1000), OutOfMemory},
      {"GIF of 1920 x 1080, 16 frames", GifOfDots(1920, 1080, 16), Ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.bytes.size()) + " bytes");
    // The same name is rewritten for each case and has no extension, so the format has to come
    // from the content.
    const std::string path = dir_.File("claim");
    kestrin_test::WriteBytes(path, c.bytes);
    GpImage* image = Load(path, c.status);
    EXPECT_EQ(image != nullptr, c.status == Ok);
    if (image) GdipDisposeImage(image);
  }
}

TEST_F(GdiplusLoad, TruncatedFilesFailOrKeepWholeFrames) {
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  std::string png = dir_.File("t.png"), jpg = dir_.File("t.jpg"), tif = dir_.File("t.tif"), bmp = dir_.File("t.bmp");
  Pixels pixels = gdiplus_test::Gradient(40, 30, false);
  for (const std::string& path : {png, jpg, tif, bmp}) {
    ASSERT_TRUE(gdiplus_test::WriteWithImageMagick(pixels, path));
    std::vector<uint8_t> bytes = kestrin_test::ReadBytes(path);
    // Half the file loses picture data; 20 bytes end inside the headers, for PNG just after the
    // width in IHDR.
    for (size_t keep : {bytes.size() / 2, static_cast<size_t>(20)}) {
      std::string cut = path + ".cut";
      kestrin_test::WriteBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + keep));
      GpImage* image = nullptr;
      GpStatus status = GdipLoadImageFromFile(kestrin_test::Wide(cut).c_str(), &image);
      EXPECT_NE(status, Ok) << path << " cut at " << keep;
      EXPECT_EQ(image, nullptr);
      // Reached with an image only when the check above has failed; it keeps that failure from
      // leaking too.
      if (image) GdipDisposeImage(image);
    }
  }
  KESTRIN_REQUIRE_SHARED(gif, "gif/dispose_prev_delay0_lct.gif");
  std::vector<uint8_t> bytes = kestrin_test::ReadBytes(gif);
  std::string cut = dir_.File("cut.gif");
  kestrin_test::WriteBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() * 2 / 3));
  GpImage* image = nullptr;
  // Refusing the cut file is accepted as well. If it does load, 1 to 4 frames must remain and each
  // must be selectable.
  if (GdipLoadImageFromFile(kestrin_test::Wide(cut).c_str(), &image) == Ok) {
    UINT frames = 0;
    EXPECT_EQ(GdipImageGetFrameCount(image, &FrameDimensionTime, &frames), Ok);
    EXPECT_GE(frames, 1u);
    EXPECT_LT(frames, 5u);
    for (UINT i = 0; i < frames; ++i) EXPECT_EQ(GdipImageSelectActiveFrame(image, &FrameDimensionTime, i), Ok);
    GdipDisposeImage(image);
  }
}

}  // namespace
