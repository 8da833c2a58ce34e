// Drawing an image into a bitmap, and GDI bitmaps made from GDI+ bitmaps.
#include <gtest/gtest.h>

#include <cstring>

#include "gdiplus_test_util.h"

using gdiplus_test::Pixels;
using gdiplus_test::Session;

namespace {

// Each drawing test makes a canvas bitmap, takes a graphics context from it, draws or clears
// through that context, and compares the canvas pixels with values worked out by hand. Solid and
// At build and read the small pictures this needs. The last two tests leave GDI+ for GDI: they
// turn a bitmap into an HBITMAP and inspect its memory or load it back. Contexts are deleted
// before their canvas is disposed, and an HBITMAP is released with DeleteObject, separately from
// the bitmap it came from.
class GdiplusDraw : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(session_.ok()); }
  Session session_;
};

// Copying the ARGB value whole lays it down as blue, green, red, alpha on a little-endian machine,
// the order of `bgra`. The cast comes first so that the size is multiplied as size_t, not int.
Pixels Solid(int w, int h, ARGB color) {
  Pixels p;
  p.width = w;
  p.height = h;
  p.bgra.resize(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < p.bgra.size(); i += 4) std::memcpy(&p.bgra[i], &color, 4);
  return p;
}

// memcpy reads the four bytes without any demand on alignment.
ARGB At(const Pixels& p, int x, int y) {
  ARGB v;
  std::memcpy(&v, p.at(x, y), 4);
  return v;
}

TEST_F(GdiplusDraw, UnscaledDrawOntoTransparentCanvasCopiesExactly) {
  Pixels frame = gdiplus_test::Gradient(6, 4, true);
  GpBitmap* source = gdiplus_test::MakeBitmap(frame);
  GpBitmap* canvas = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(10, 7, 0, PixelFormat32bppARGB, nullptr, &canvas), Ok);
  GpGraphics* graphics = nullptr;
  ASSERT_EQ(GdipGetImageGraphicsContext(canvas, &graphics), Ok);
  ASSERT_EQ(GdipDrawImageRectI(graphics, source, 3, 2, 6, 4), Ok);
  ASSERT_EQ(GdipDeleteGraphics(graphics), Ok);
  Pixels out = gdiplus_test::ReadPixels(canvas);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x) {
      // A 6 x 4 picture at (3, 2) covers columns 3 to 8 and rows 2 to 5.
      bool inside = x >= 3 && x < 9 && y >= 2 && y < 6;
      ARGB expected = 0;
      if (inside) std::memcpy(&expected, frame.at(x - 3, y - 2), 4);
      // A transparent source pixel leaves the canvas as it was: all zero.
      if (inside && (expected >> 24) == 0) expected = 0;
      ASSERT_EQ(At(out, x, y), expected) << x << "," << y;
    }
  GdipDisposeImage(source);
  GdipDisposeImage(canvas);
}

TEST_F(GdiplusDraw, BlendsSourceOverAndClipsAtTheEdges) {
  GpBitmap* canvas = gdiplus_test::MakeBitmap(Solid(4, 4, 0xFF0000FF));  // opaque blue
  GpBitmap* half = gdiplus_test::MakeBitmap(Solid(3, 3, 0x80FF0000));   // half-transparent red
  GpGraphics* graphics = nullptr;
  ASSERT_EQ(GdipGetImageGraphicsContext(canvas, &graphics), Ok);
  // The rectangle spans columns 2 to 4 and rows -1 to 1, so only columns 2 and 3 of rows 0 and 1
  // land on the canvas.
  ASSERT_EQ(GdipDrawImageRectI(graphics, half, 2, -1, 3, 3), Ok);  // reaches past two edges
  Pixels out = gdiplus_test::ReadPixels(canvas);
  const uint8_t* mixed = out.at(3, 1);
  EXPECT_EQ(mixed[3], 255);
  // Alpha 0x80 is 128 of 255: red becomes 255 * 128 / 255 = 128, and 255 * 127 / 255 = 127 of the
  // blue remains. The tolerance of 1 leaves room for rounding.
  EXPECT_NEAR(mixed[2], 128, 1);  // red
  EXPECT_NEAR(mixed[0], 127, 1);  // blue
  EXPECT_EQ(At(out, 1, 1), 0xFF0000FFu);
  EXPECT_EQ(At(out, 2, 2), 0xFF0000FFu);  // row 2 is outside the drawn rectangle (rows -1..1)
  // Drawing wholly outside, or with an empty rectangle, changes nothing.
  EXPECT_EQ(GdipDrawImageRectI(graphics, half, 10, 10, 3, 3), Ok);
  EXPECT_EQ(GdipDrawImageRectI(graphics, half, 0, 0, 0, 3), Ok);
  // A width of 0 is a valid request that draws nothing, but a negative width is an error, not a
  // mirrored picture.
  EXPECT_EQ(GdipDrawImageRectI(graphics, half, 0, 0, -3, 3), InvalidParameter);
  EXPECT_EQ(gdiplus_test::MaxDifference(gdiplus_test::ReadPixels(canvas), out), 0);
  GdipDeleteGraphics(graphics);
  GdipDisposeImage(half);
  GdipDisposeImage(canvas);
}

TEST_F(GdiplusDraw, ScalesToTheRectangle) {
  // 2x1 source, black and white, drawn 8 wide: the left quarter black, the
  // right quarter white, a ramp between.
  Pixels two = Solid(2, 1, 0xFF000000);
  // The second pixel starts at byte 4; four bytes of 0xFF make it opaque white.
  std::memset(two.bgra.data() + 4, 0xFF, 4);
  GpBitmap* source = gdiplus_test::MakeBitmap(two);
  GpBitmap* canvas = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(8, 2, 0, PixelFormat32bppARGB, nullptr, &canvas), Ok);
  GpGraphics* graphics = nullptr;
  ASSERT_EQ(GdipGetImageGraphicsContext(canvas, &graphics), Ok);
  ASSERT_EQ(GdipDrawImageRect(graphics, source, 0.0f, 0.0f, 8.0f, 2.0f), Ok);
  Pixels out = gdiplus_test::ReadPixels(canvas);
  EXPECT_EQ(At(out, 0, 0), 0xFF000000u);
  EXPECT_EQ(At(out, 1, 1), 0xFF000000u);
  EXPECT_EQ(At(out, 7, 0), 0xFFFFFFFFu);
  // The picture is grey, so green alone gives the level; it may never fall from left to right.
  for (int x = 1; x < 8; ++x) EXPECT_GE(out.at(x, 0)[1], out.at(x - 1, 0)[1]);
  // Column 4 lies between the two source pixels' centres, so it must be a mixture. Repeating the
  // nearest pixel would give pure white or black here.
  EXPECT_GT(out.at(4, 0)[1], 0);
  EXPECT_LT(out.at(4, 0)[1], 255);
  GdipDeleteGraphics(graphics);
  GdipDisposeImage(source);
  GdipDisposeImage(canvas);
}

TEST_F(GdiplusDraw, ClearFillsTheTargetInItsFormat) {
  GpBitmap* canvas = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(3, 3, 0, PixelFormat24bppRGB, nullptr, &canvas), Ok);
  GpGraphics* graphics = nullptr;
  ASSERT_EQ(GdipGetImageGraphicsContext(canvas, &graphics), Ok);
  ASSERT_EQ(GdipGraphicsClear(graphics, 0x40123456), Ok);
  ARGB color = 0;
  EXPECT_EQ(GdipBitmapGetPixel(canvas, 2, 2, &color), Ok);
  // Clearing replaces and does not blend: the colour arrives undimmed by its alpha of 0x40, and
  // the 24-bit target reads back opaque.
  EXPECT_EQ(color, 0xFF123456u);
  GdipDeleteGraphics(graphics);
  GdipDisposeImage(canvas);
}

TEST_F(GdiplusDraw, HbitmapIsComposedOverTheBackground) {
  Pixels p = Solid(3, 2, 0x00FFFFFF);  // transparent white
  const ARGB opaque = 0xFF102030, half = 0x80FF0000;
  // The offsets 4 and 8 make the top row transparent, opaque, half-transparent; the second row
  // stays transparent.
  std::memcpy(p.bgra.data() + 4, &opaque, 4);
  std::memcpy(p.bgra.data() + 8, &half, 4);
  GpBitmap* bitmap = gdiplus_test::MakeBitmap(p);
  HBITMAP hbm = nullptr;
  ASSERT_EQ(GdipCreateHBITMAPFromBitmap(bitmap, &hbm, 0xFF000000), Ok);
  ASSERT_NE(hbm, nullptr);
  GdipDisposeImage(bitmap);

  DIBSECTION ds{};
  // GetObject returns the number of bytes it filled. The full DIBSECTION size shows that the
  // handle is a DIB section with reachable pixels, not a plain bitmap.
  ASSERT_EQ(GetObject(hbm, sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
  EXPECT_EQ(ds.dsBm.bmWidth, 3);
  EXPECT_EQ(ds.dsBm.bmHeight, 2);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
  EXPECT_LT(ds.dsBmih.biHeight, 0);  // top-down rows
  ASSERT_NE(ds.dsBm.bmBits, nullptr);
  const auto* bits = static_cast<const uint8_t*>(ds.dsBm.bmBits);
  ARGB px[3];
  // These 12 bytes are the three pixels of the top row, which come first because the rows run
  // top-down.
  std::memcpy(px, bits, 12);
  EXPECT_EQ(px[0], 0xFF000000u);  // transparent comes out black
  EXPECT_EQ(px[1], opaque);
  // Red is masked out here and checked below with a tolerance: over black it is 255 * 128 / 255 =
  // 128.
  EXPECT_EQ(px[2] & 0xFF00FFFF, 0xFF000000u);
  EXPECT_NEAR(static_cast<int>((px[2] >> 16) & 0xFF), 128, 1);
  EXPECT_TRUE(DeleteObject(hbm));
  // The first delete ended the handle, so a second one has to fail.
  EXPECT_FALSE(DeleteObject(hbm));
}

TEST_F(GdiplusDraw, HbitmapOutlivesTheSessionAndComesBack) {
  HBITMAP hbm = nullptr;
  {
    // This session ends at the closing brace while hbm, declared outside, is used after it.
    Session inner;
    GpBitmap* bitmap = gdiplus_test::MakeBitmap(Solid(2, 2, 0xFF336699));
    ASSERT_EQ(GdipCreateHBITMAPFromBitmap(bitmap, &hbm, 0xFFFFFFFF), Ok);
  }
  GpBitmap* back = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromHBITMAP(hbm, nullptr, &back), Ok);
  PixelFormat format = 0;
  EXPECT_EQ(GdipGetImagePixelFormat(back, &format), Ok);
  // The bitmap comes back in a format without alpha, so its pixels read as opaque.
  EXPECT_EQ(format, PixelFormat32bppRGB);
  ARGB color = 0;
  EXPECT_EQ(GdipBitmapGetPixel(back, 1, 1, &color), Ok);
  EXPECT_EQ(color, 0xFF336699u);
  GdipDisposeImage(back);
  EXPECT_TRUE(DeleteObject(hbm));
  EXPECT_EQ(GdipCreateBitmapFromHBITMAP(hbm, nullptr, &back), InvalidParameter);
}

}  // namespace
