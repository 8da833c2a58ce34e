// Bitmaps: creation, locks with conversion to and from every stored format.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>

#include "gdiplus_test_util.h"

using gdiplus_test::Pixels;
using gdiplus_test::Session;

namespace {

// These tests put pixels in by one route and read them by another: locked memory,
// GdipBitmapSetPixel and GdipBitmapGetPixel, or the caller's own buffer. A lock in the stored
// format shows the stored bytes, while a lock in another format works on converted pixels that
// reach the bitmap at unlock. A bitmap takes one lock at a time, and each successful lock is
// paired with an unlock before the bitmap is disposed. The fixture's session must be ok first; if
// it is not, the assertion in SetUp keeps the test body from running.
class GdiplusBitmap : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(session_.ok()); }
  Session session_;
};

TEST_F(GdiplusBitmap, OwnMemoryStartsTransparentAndReportsItsShape) {
  GpBitmap* bitmap = nullptr;
  // A null Scan0 with stride 0 makes the bitmap allocate its own rows.
  ASSERT_EQ(GdipCreateBitmapFromScan0(5, 3, 0, PixelFormat32bppARGB, nullptr, &bitmap), Ok);
  PixelFormat format = 0;
  EXPECT_EQ(GdipGetImagePixelFormat(bitmap, &format), Ok);
  EXPECT_EQ(format, PixelFormat32bppARGB);
  REAL w = 0, h = 0;
  EXPECT_EQ(GdipGetImageDimension(bitmap, &w, &h), Ok);
  EXPECT_EQ(w, 5.0f);
  EXPECT_EQ(h, 3.0f);
  BitmapData data{};
  GpRect rect{0, 0, 5, 3};
  ASSERT_EQ(GdipBitmapLockBits(bitmap, &rect, ImageLockModeRead, PixelFormat32bppARGB, &data), Ok);
  EXPECT_EQ(data.Width, 5u);
  EXPECT_EQ(data.Height, 3u);
  // Five pixels of four bytes need 20 bytes; a longer, padded row is allowed, which is why the
  // loop below steps by Stride.
  EXPECT_GE(data.Stride, 20);
  EXPECT_EQ(data.PixelFormat, PixelFormat32bppARGB);
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < 20; ++i) EXPECT_EQ(static_cast<uint8_t*>(data.Scan0)[y * data.Stride + i], 0);
  EXPECT_EQ(GdipBitmapUnlockBits(bitmap, &data), Ok);
  EXPECT_EQ(GdipDisposeImage(bitmap), Ok);
}

TEST_F(GdiplusBitmap, CallerMemoryIsTheBitmap) {
  // Bottom-up rows: a negative stride with Scan0 at the top row's place.
  uint8_t memory[2 * 8] = {};
  GpBitmap* bitmap = nullptr;
  // Rows are 8 bytes. Row 0 starts at memory + 8, and the stride of -8 puts row 1 at memory + 0.
  ASSERT_EQ(GdipCreateBitmapFromScan0(2, 2, -8, PixelFormat32bppARGB, memory + 8, &bitmap), Ok);
  EXPECT_EQ(GdipBitmapSetPixel(bitmap, 1, 0, 0x80112233), Ok);  // top row, right pixel
  // An ARGB value lies in memory with its lowest byte first: blue, green, red, alpha. Pixel (1, 0)
  // is 4 bytes into row 0, hence memory + 8 + 4.
  const uint8_t expected[4] = {0x33, 0x22, 0x11, 0x80};
  EXPECT_EQ(std::memcmp(memory + 8 + 4, expected, 4), 0);
  // These bytes are written behind the bitmap's back after its creation; reading them through
  // GdipBitmapGetPixel proves that the bitmap holds no copy.
  memory[0] = 0x44;  // bottom row, left pixel, blue
  memory[3] = 0xFF;
  ARGB color = 0;
  EXPECT_EQ(GdipBitmapGetPixel(bitmap, 0, 1, &color), Ok);
  EXPECT_EQ(color, 0xFF000044u);
  EXPECT_EQ(GdipDisposeImage(bitmap), Ok);
  EXPECT_EQ(memory[0], 0x44);  // the caller's memory stays the caller's
}

// One pixel's way through a format: `written` goes in as 32bppARGB, `native` is what must be
// stored, and `readBack` is what comes out. nativeBytes is both the length compared and the width
// of a pixel, and unused bytes of `native` are 0.
struct FormatCase {
  const char* name;
  PixelFormat format;
  ARGB written;
  ARGB readBack;        // through 32bppARGB
  uint8_t native[4];    // the stored bytes of that pixel
  int nativeBytes;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }


// GdiplusBitmap already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class GdiplusFormats : public GdiplusBitmap, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(GdiplusFormats, ConvertsThroughArgbBothWays) {
  const FormatCase& c = GetParam();
  GpBitmap* bitmap = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(3, 2, 0, c.format, nullptr, &bitmap), Ok);
  // Written as 32bppARGB into one pixel of a sub-rectangle.
  BitmapData data{};
  GpRect one{1, 1, 1, 1};
  ASSERT_EQ(GdipBitmapLockBits(bitmap, &one, ImageLockModeWrite, PixelFormat32bppARGB, &data), Ok);
  // Scan0 of a sub-rectangle lock points at the rectangle's first pixel, here (1, 1), so no offset
  // is added.
  std::memcpy(data.Scan0, &c.written, 4);
  ASSERT_EQ(GdipBitmapUnlockBits(bitmap, &data), Ok);
  // The stored layout.
  GpRect all{0, 0, 3, 2};
  ASSERT_EQ(GdipBitmapLockBits(bitmap, &all, ImageLockModeRead, c.format, &data), Ok);
  EXPECT_EQ(data.PixelFormat, c.format);
  // One stride down and one pixel to the right reaches (1, 1); for the 24-bit format that is
  // Stride + 3 bytes.
  const uint8_t* stored = static_cast<uint8_t*>(data.Scan0) + data.Stride + c.nativeBytes;
  EXPECT_EQ(std::memcmp(stored, c.native, static_cast<size_t>(c.nativeBytes)), 0) << c.name;
  ASSERT_EQ(GdipBitmapUnlockBits(bitmap, &data), Ok);
  // Read back through ARGB; the neighbours stayed as they were.
  ARGB color = 0;
  EXPECT_EQ(GdipBitmapGetPixel(bitmap, 1, 1, &color), Ok);
  EXPECT_EQ(color, c.readBack) << c.name;
  ARGB zero = 0;
  EXPECT_EQ(GdipBitmapGetPixel(bitmap, 0, 1, &zero), Ok);
  // Alpha is masked off because formats without it read back as opaque, while the others keep 0.
  EXPECT_EQ(zero & 0x00FFFFFF, 0u);
  EXPECT_EQ(GdipDisposeImage(bitmap), Ok);
}

// The premultiplied case scales by alpha 128: red 255 becomes 128 (0x80), and green 64 becomes 64
// * 128 / 255, about 32 (0x20). The 16-bit cases fill one channel and store the low byte first:
// full green in 565 is 63 << 5 = 0x07E0, stored as E0 07. In 1555 the top bit is alpha, so opaque
// blue is 0x801F. Full channels survive the narrowing exactly, so readBack can equal `written`.
INSTANTIATE_TEST_SUITE_P(
    StoredFormats, GdiplusFormats,
    ::testing::Values(FormatCase{"argb", PixelFormat32bppARGB, 0x80102030, 0x80102030, {0x30, 0x20, 0x10, 0x80}, 4},
                      FormatCase{"pargb", PixelFormat32bppPARGB, 0x80FF4000, 0x80FF4000, {0x00, 0x20, 0x80, 0x80}, 4},
                      FormatCase{"rgb32", PixelFormat32bppRGB, 0x80102030, 0xFF102030, {0x30, 0x20, 0x10, 0xFF}, 4},
                      FormatCase{"rgb24", PixelFormat24bppRGB, 0x00102030, 0xFF102030, {0x30, 0x20, 0x10, 0}, 3},
                      FormatCase{"rgb565", PixelFormat16bppRGB565, 0xFF00FF00, 0xFF00FF00, {0xE0, 0x07, 0, 0}, 2},
                      FormatCase{"rgb555", PixelFormat16bppRGB555, 0xFFFF0000, 0xFFFF0000, {0x00, 0x7C, 0, 0}, 2},
                      FormatCase{"argb1555", PixelFormat16bppARGB1555, 0xFF0000FF, 0xFF0000FF, {0x1F, 0x80, 0, 0}, 2}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(GdiplusBitmap, ConvertedWritesLandAtUnlockOnly) {
  GpBitmap* bitmap = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(4, 4, 0, PixelFormat24bppRGB, nullptr, &bitmap), Ok);
  BitmapData data{};
  // A null rectangle locks the whole bitmap. Read mode fills the converted buffer and write mode
  // stores it back, and the loop below needs both.
  ASSERT_EQ(GdipBitmapLockBits(bitmap, nullptr, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, &data),
            Ok);
  EXPECT_EQ(data.Width, 4u);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = static_cast<uint8_t*>(data.Scan0) + y * data.Stride + x * 4;
      EXPECT_EQ(p[3], 255);  // a 24-bit bitmap reads opaque
      // Byte 2 is red. Pixel (3, 2) gets 3 * 16 + 2 = 50, the 0x32 expected after the unlock.
      p[2] = static_cast<uint8_t>(x * 16 + y);
    }
  ARGB before = 0;
  // Reading a pixel is allowed while the lock is held, and it must still see the old black.
  EXPECT_EQ(GdipBitmapGetPixel(bitmap, 3, 2, &before), Ok);
  EXPECT_EQ(before, 0xFF000000u);
  EXPECT_EQ(GdipBitmapUnlockBits(bitmap, &data), Ok);
  ARGB after = 0;
  EXPECT_EQ(GdipBitmapGetPixel(bitmap, 3, 2, &after), Ok);
  EXPECT_EQ(after, 0xFF320000u);
  EXPECT_EQ(GdipDisposeImage(bitmap), Ok);
}

TEST_F(GdiplusBitmap, LockOnCallerBuffer) {
  GpBitmap* bitmap = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(2, 1, 0, PixelFormat32bppARGB, nullptr, &bitmap), Ok);
  uint8_t buffer[2][6] = {{1, 2, 3, 4, 5, 6}, {}};  // 24-bit pixels in the caller's rows
  BitmapData data{};
  data.Scan0 = buffer;
  // With ImageLockModeUserInputBuf, Scan0 and Stride are inputs and must be set before the lock.
  // The bitmap is one row high, so a stride of 8 never leads outside the 12-byte buffer.
  data.Stride = 8;
  ASSERT_EQ(GdipBitmapLockBits(bitmap, nullptr, ImageLockModeWrite | ImageLockModeUserInputBuf, PixelFormat24bppRGB,
                               &data),
            Ok);
  EXPECT_EQ(data.Scan0, static_cast<void*>(buffer));
  ASSERT_EQ(GdipBitmapUnlockBits(bitmap, &data), Ok);
  ARGB color = 0;
  EXPECT_EQ(GdipBitmapGetPixel(bitmap, 1, 0, &color), Ok);
  // The second pixel is bytes 4, 5, 6 as blue, green, red; 24-bit data has no alpha, so it arrives
  // opaque.
  EXPECT_EQ(color, 0xFF060504u);
  EXPECT_EQ(GdipDisposeImage(bitmap), Ok);
}

TEST_F(GdiplusBitmap, BadRequestsGiveStatuses) {
  GpBitmap* bitmap = nullptr;
  EXPECT_EQ(GdipCreateBitmapFromScan0(0, 4, 0, PixelFormat32bppARGB, nullptr, &bitmap), InvalidParameter);
  EXPECT_EQ(GdipCreateBitmapFromScan0(4, 4, 0, PixelFormat8bppIndexed + 0x7F, nullptr, &bitmap), InvalidParameter);
  uint8_t small[8];
  // Four 32-bit pixels need 16 bytes a row, so a stride of 8 is too short.
  EXPECT_EQ(GdipCreateBitmapFromScan0(4, 1, 8, PixelFormat32bppARGB, small, &bitmap), InvalidParameter);
  // The pixels would take 40,000,000,000 bytes, more than 32 bits can count. A size computed in 32
  // bits would wrap instead of failing.
  EXPECT_EQ(GdipCreateBitmapFromScan0(100000, 100000, 0, PixelFormat32bppARGB, nullptr, &bitmap), OutOfMemory);
  // Not one of the failed calls may have stored a bitmap.
  EXPECT_EQ(bitmap, nullptr);

  ASSERT_EQ(GdipCreateBitmapFromScan0(4, 4, 0, PixelFormat32bppARGB, nullptr, &bitmap), Ok);
  BitmapData data{};
  // `outside` spans columns 2 to 4 of a bitmap whose last column is 3. A rectangle that sticks out
  // is refused, not cut to fit.
  const GpRect outside{2, 2, 3, 1}, empty{0, 0, 0, 1}, negative{-1, 0, 2, 2};
  for (const GpRect& r : {outside, empty, negative})
    EXPECT_EQ(GdipBitmapLockBits(bitmap, &r, ImageLockModeRead, PixelFormat32bppARGB, &data), InvalidParameter);
  EXPECT_EQ(GdipBitmapLockBits(bitmap, nullptr, 0, PixelFormat32bppARGB, &data), InvalidParameter);
  EXPECT_EQ(GdipBitmapLockBits(bitmap, nullptr, ImageLockModeRead, PixelFormat8bppIndexed, &data), InvalidParameter);
  // Failed locks must leave the bitmap unlocked, so there is nothing to unlock here.
  EXPECT_EQ(GdipBitmapUnlockBits(bitmap, &data), WrongState);
  ASSERT_EQ(GdipBitmapLockBits(bitmap, nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), Ok);
  BitmapData second{};
  // The refused second lock must not disturb the first, whose unlock still succeeds.
  EXPECT_EQ(GdipBitmapLockBits(bitmap, nullptr, ImageLockModeRead, PixelFormat32bppARGB, &second), WrongState);
  EXPECT_EQ(GdipBitmapUnlockBits(bitmap, &data), Ok);
  ARGB color;
  EXPECT_EQ(GdipBitmapGetPixel(bitmap, 4, 0, &color), InvalidParameter);
  EXPECT_EQ(GdipDisposeImage(bitmap), Ok);
}

TEST_F(GdiplusBitmap, CloneIsIndependent) {
  Pixels source = gdiplus_test::Gradient(7, 5, true);
  GpBitmap* bitmap = gdiplus_test::MakeBitmap(source);
  ASSERT_NE(bitmap, nullptr);
  GpImage* clone = nullptr;
  ASSERT_EQ(GdipCloneImage(bitmap, &clone), Ok);
  // The original is changed after the cloning, so storage shared between the two would show up in
  // the clone's pixels.
  EXPECT_EQ(GdipBitmapSetPixel(bitmap, 0, 0, 0xFFFFFFFF), Ok);
  EXPECT_EQ(gdiplus_test::MaxDifference(gdiplus_test::ReadPixels(clone), source), 0);
  EXPECT_EQ(GdipDisposeImage(clone), Ok);
  EXPECT_EQ(GdipDisposeImage(bitmap), Ok);
}

}  // namespace
