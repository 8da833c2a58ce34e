// BitBlt, StretchBlt and AlphaBlend between the screen, windows and memory DCs.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "gdi_test_util.h"
#include "test_screen.h"

#include <X11/Xlib.h>

#include "gdi/gdi.h"
#include "gdi/gdi_testing.h"

namespace {

using gdi_test::MemoryBitmap;
using kestrin_test::ReadPixels;

// One row of the parameter table below. fromScreen picks GetDC(nullptr) over the window's own DC
// as the source, and sharedMemory is the setting passed to UseSharedMemoryForScreen.
struct CopyCase {
  const char* name;
  bool fromScreen;
  int bits;
  bool topDown;
  bool sharedMemory;
};
// gtest calls this to print a failing parameter instead of dumping its bytes. It is found through
// the argument's namespace, so it has to stay in the same one as CopyCase.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class ScreenToMemory : public ::testing::TestWithParam<CopyCase> {
 protected:
  // The switch is state outside the fixture. Restoring it here works even when an ASSERT leaves
  // the body early, so a plain case cannot change the copy path of the tests that follow.
  void TearDown() override { platform_gdi::UseSharedMemoryForScreen(true); }
};

TEST_P(ScreenToMemory, CopiesEqualXGetImage) {
  const CopyCase& c = GetParam();
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  kestrin_test::TestWindow window(client, 400, 300, 80, 60, 0);
  // Noise makes a copy that is shifted, flipped or has swapped channels differ from the expected
  // pixels, which a flat colour would not.
  window.Paint(0, 0, 80, 60, kestrin_test::NoisePixels(80 * 60, 21));
  platform_gdi::UseSharedMemoryForScreen(c.sharedMemory);
  HWND source = c.fromScreen ? nullptr : gdi_test::HandleOf(window.id());
  HDC sourceDc = GetDC(source);
  ASSERT_NE(sourceDc, nullptr);
  MemoryBitmap target(50, 40, c.bits, c.topDown);
  ASSERT_TRUE(target.ok());
  // Both pairs name the same pixel: the window sits at (400, 300), so its (10, 5) is (410, 305) on
  // the screen.
  const int x = c.fromScreen ? 410 : 10, y = c.fromScreen ? 305 : 5;
  // Drawn at (3, 2) of the bitmap: what would fall past its edge is cut.
  EXPECT_TRUE(BitBlt(target.dc(), 3, 2, 50, 40, sourceDc, x, y, SRCCOPY | CAPTUREBLT));
  // The expected pixels are read over the test's own X connection. A 50 x 40 copy placed at (3, 2)
  // of a 50 x 40 bitmap keeps 50 - 3 = 47 columns and 40 - 2 = 38 rows.
  const std::vector<uint32_t> expected =
      ReadPixels(client, c.fromScreen ? client.root() : window.id(), x, y, 47, 38);
  for (int row = 0; row < 38; ++row)
    for (int column = 0; column < 47; ++column) {
      ASSERT_EQ(target.Rgb(column + 3, row + 2), expected[row * 47 + column]) << column << "," << row;
      if (c.bits == 32) {
        ASSERT_EQ(target.At(column + 3, row + 2)[3], 0) << "the fourth byte of a copy is 0";
      }
    }
  // A new section reads as zero and (0, 0) lies above and left of (3, 2), so 0 here means that the
  // blit left the pixel alone.
  EXPECT_EQ(target.Rgb(0, 0), 0u) << "outside the destination rectangle nothing changed";
  EXPECT_EQ(ReleaseDC(source, sourceDc), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Bitmaps, ScreenToMemory,
    ::testing::Values(CopyCase{"screen_32_topdown_shm", true, 32, true, true},
                      CopyCase{"screen_32_topdown_plain", true, 32, true, false},
                      CopyCase{"screen_24_bottomup_shm", true, 24, false, true},
                      CopyCase{"window_32_bottomup_plain", false, 32, false, false},
                      CopyCase{"window_24_topdown_shm", false, 24, true, true},
                      CopyCase{"window_24_topdown_plain", false, 24, true, false}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

TEST(Blits, WhatIsNotOnTheScreenCopiesBlack) {
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  kestrin_test::TestWindow window(client, 1890, 1070, 30, 10, 0xFFFFFF);  // its visible part: 30 x 10
  HDC screenDc = GetDC(nullptr);
  MemoryBitmap target(40, 20, 32);
  ASSERT_TRUE(target.ok());
  // A colour that is neither the window's white nor black: the pixels expected to be black below
  // must have been written by the blit, not skipped.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) target.SetRgb(x, y, 0x123456, 0x77);
  // The source rectangle starts 30 columns and 10 rows before the screen's bottom-right corner, so
  // 30 x 10 of its 40 x 20 pixels exist. The rest must arrive as black, with the call still
  // succeeding.
  EXPECT_TRUE(BitBlt(target.dc(), 0, 0, 40, 20, screenDc, 1890, 1070, SRCCOPY));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(target.Rgb(x, y), (x < 30 && y < 10) ? 0xFFFFFFu : 0u) << x << "," << y;
  ReleaseDC(nullptr, screenDc);
}

TEST(Blits, MemoryToWindowShowsTheBitmap) {
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  kestrin_test::TestWindow window(client, 200, 100, 64, 32, 0);
  HWND handle = gdi_test::HandleOf(window.id());
  const std::vector<uint32_t> noise = kestrin_test::NoisePixels(32 * 16, 9);
  for (int bits : {32, 24})
    for (bool topDown : {true, false}) {
      MemoryBitmap source(32, 16, bits, topDown);
      ASSERT_TRUE(source.ok());
      // The fourth byte is 0 on purpose: a copy that took it for alpha would leave the window
      // black. In the 24-bit passes SetRgb drops it.
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) source.SetRgb(x, y, noise[y * 32 + x], 0x00);
      // The same window serves all four passes, so it is blackened each time; otherwise the noise
      // of one pass could make the next one succeed.
      window.Fill(0x000000);
      HDC windowDc = GetDC(handle);
      ASSERT_NE(windowDc, nullptr);
      EXPECT_TRUE(BitBlt(windowDc, 5, 4, 32, 16, source.dc(), 0, 0, SRCCOPY));
      // A source rectangle past the bitmap's edge: the part outside is black.
      EXPECT_TRUE(BitBlt(windowDc, 40, 0, 8, 8, source.dc(), 28, 12, SRCCOPY));
      EXPECT_EQ(ReleaseDC(handle, windowDc), 1);
      const std::vector<uint32_t> shown = ReadPixels(client, window.id(), 0, 0, 64, 32);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
          ASSERT_EQ(shown[(y + 4) * 64 + x + 5], noise[y * 32 + x]) << bits << " " << topDown << " " << x << "," << y;
      // The source (28, 12) of a 32 x 16 bitmap has 4 columns and 4 rows left, so the top-left 4 x
      // 4 of the square shows noise, starting with noise[12 * 32 + 28]. The square starts at
      // column 40, clear of the first copy, which ends at column 36.
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          ASSERT_EQ(shown[y * 64 + 40 + x], (x < 4 && y < 4) ? noise[(y + 12) * 32 + x + 28] : 0u) << x << "," << y;
    }
}

TEST(Blits, BetweenBitmapsAllFourBytesMove) {
  // The second bitmap is bottom-up while the others are top-down, so the copy into it must reverse
  // the stored rows.
  MemoryBitmap from(8, 8, 32), to(8, 8, 32, false), narrow(8, 8, 24);
  ASSERT_TRUE(from.ok() && to.ok() && narrow.ok());
  // The factor reaches 63, which gives 63, 126 and 189 in the three channels, so no channel
  // carries into the next. The fourth byte reaches 7 * 30 = 210 and differs in each column.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) from.SetRgb(x, y, 0x010203 * (x + 8 * y), static_cast<uint8_t>(x * 30));
  EXPECT_TRUE(BitBlt(to.dc(), 0, 0, 8, 8, from.dc(), 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(narrow.dc(), 0, 0, 8, 8, from.dc(), 0, 0, SRCCOPY));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      ASSERT_EQ(to.Rgb(x, y), from.Rgb(x, y));
      // Between two 32-bit bitmaps the fourth byte is carried over, whereas a copy from the screen
      // sets it to 0.
      ASSERT_EQ(to.At(x, y)[3], x * 30);
      ASSERT_EQ(narrow.Rgb(x, y), from.Rgb(x, y));
    }
  // Raster operations other than a plain copy are refused, and so is a negative width; neither is
  // quietly treated as something else.
  EXPECT_FALSE(BitBlt(to.dc(), 0, 0, 8, 8, from.dc(), 0, 0, 0x00EE0086 /* SRCPAINT */));
  EXPECT_FALSE(BitBlt(to.dc(), 0, 0, -1, 8, from.dc(), 0, 0, SRCCOPY));
}

TEST(Blits, StretchBltTakesTheNearestSourcePixel) {
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  kestrin_test::TestWindow window(client, 600, 100, 90, 50, 0);
  HWND handle = gdi_test::HandleOf(window.id());
  MemoryBitmap source(20, 10, 32);
  ASSERT_TRUE(source.ok());
  const std::vector<uint32_t> noise = kestrin_test::NoisePixels(200, 4);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) source.SetRgb(x, y, noise[y * 20 + x]);
  HDC windowDc = GetDC(handle);
  // Up by 3 x 2.5 into the window, and down to 7 x 4 into a bitmap.
  EXPECT_TRUE(StretchBlt(windowDc, 0, 0, 60, 25, source.dc(), 0, 0, 20, 10, SRCCOPY));
  MemoryBitmap small(7, 4, 24);
  ASSERT_TRUE(small.ok());
  EXPECT_TRUE(StretchBlt(small.dc(), 0, 0, 7, 4, source.dc(), 0, 0, 20, 10, SRCCOPY));
  // This is refused without drawing: the comparison below still has to find the first stretch in
  // the window.
  EXPECT_FALSE(StretchBlt(windowDc, 0, 0, -60, 25, source.dc(), 0, 0, 20, 10, SRCCOPY)) << "no mirroring";
  ReleaseDC(handle, windowDc);
  const std::vector<uint32_t> shown = ReadPixels(client, window.id(), 0, 0, 60, 25);
  // The centre of each destination pixel picks the source pixel. For x = 4, (2 * 4 + 1) * 20 / 120
  // = 1, so columns 3 to 5 show source column 1. For rows, y = 1 gives 30 / 50 = 0 and y = 2 gives
  // 50 / 50 = 1, so source rows cover two and three window rows in turn.
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 60; ++x)
      ASSERT_EQ(shown[y * 60 + x], noise[((2 * y + 1) * 10 / 50) * 20 + (2 * x + 1) * 20 / 120]) << x << "," << y;
  // Shrinking uses the same centre rule and averages nothing: the seven columns come from source
  // columns 1, 4, 7, 10, 12, 15 and 18, and y = 1 comes from row 30 / 8 = 3.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x)
      ASSERT_EQ(small.Rgb(x, y), noise[((2 * y + 1) * 10 / 8) * 20 + (2 * x + 1) * 20 / 14]) << x << "," << y;
}

// Source over, premultiplied: d = s * k + d * (1 - a * k), k the constant alpha.
uint32_t Blended(uint32_t under, uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint32_t constant) {
  auto scale = [&](uint32_t v) { return constant == 255 ? v : (v * constant + 127) / 255; };
  // The constant scales the source's alpha as well as its colours, each rounded separately. Pixel
  // {64, 32, 0, 128} at constant 100 over 0x808080: scale(128) = 50, so keep = 205 and the
  // background adds (128 * 205 + 127) / 255 = 103. Red is 25 + 103 = 128, green 13 + 103 = 116,
  // blue 103, together 0x807467.
  const uint32_t keep = 255 - scale(a);
  // For a premultiplied source the sum stays within 255, because scale(s) is at most scale(a) and
  // the other term at most keep. The cap matters for a colour above its alpha.
  auto channel = [&](uint32_t s, uint32_t d) { return std::min<uint32_t>(255, scale(s) + (d * keep + 127) / 255); };
  return channel(r, under >> 16 & 0xFF) << 16 | channel(g, under >> 8 & 0xFF) << 8 | channel(b, under & 0xFF);
}

TEST(Blits, AlphaBlendCompositesAPremultipliedSource) {
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  kestrin_test::TestWindow window(client, 700, 500, 40, 40, 0x808080);
  HWND handle = gdi_test::HandleOf(window.id());
  MemoryBitmap source(4, 2, 32);
  ASSERT_TRUE(source.ok());
  struct Pixel {
    uint8_t r, g, b, a;
  };
  // Premultiplied: no colour above its alpha.
  const Pixel pixels[8] = {{255, 0, 0, 255}, {0, 0, 0, 0},       {64, 32, 0, 128}, {10, 20, 30, 40},
                           {0, 200, 0, 200}, {128, 128, 128, 128}, {1, 1, 1, 1},     {255, 255, 255, 255}};
  for (int i = 0; i < 8; ++i) {
    // Written byte by byte in memory order, blue first, because the alpha has to land in the
    // fourth byte.
    uint8_t* p = source.At(i % 4, i / 4);
    p[0] = pixels[i].b, p[1] = pixels[i].g, p[2] = pixels[i].r, p[3] = pixels[i].a;
  }
  HDC windowDc = GetDC(handle);
  // The four blends go to separate places in the window, so each starts from the untouched
  // 0x808080 and a single read afterwards checks them all.
  EXPECT_TRUE(AlphaBlend(windowDc, 0, 0, 4, 2, source.dc(), 0, 0, 4, 2, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  EXPECT_TRUE(AlphaBlend(windowDc, 0, 10, 4, 2, source.dc(), 0, 0, 4, 2, {AC_SRC_OVER, 0, 100, AC_SRC_ALPHA}));
  // Scaled by two, with the constant alpha only.
  EXPECT_TRUE(AlphaBlend(windowDc, 0, 20, 8, 4, source.dc(), 0, 0, 4, 2, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  // Without AC_SRC_ALPHA the source's fourth byte is ignored and the constant 64 alone decides the
  // mix, even for the pixel whose alpha is 0.
  EXPECT_TRUE(AlphaBlend(windowDc, 20, 0, 4, 2, source.dc(), 0, 0, 4, 2, {AC_SRC_OVER, 0, 64, 0}));
  // Four columns from column 1 would need a fifth column in a bitmap of four. BitBlt fills such a
  // part with black, but AlphaBlend fails as a whole.
  EXPECT_FALSE(AlphaBlend(windowDc, 0, 0, 4, 2, source.dc(), 1, 0, 4, 2, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}))
      << "the source rectangle lies partly outside the bitmap";
  // A first field other than AC_SRC_OVER is refused. Both refused calls aim at (0, 0), where the
  // first blend is checked, so drawing there would show up.
  EXPECT_FALSE(AlphaBlend(windowDc, 0, 0, 4, 2, source.dc(), 0, 0, 4, 2, {1, 0, 255, AC_SRC_ALPHA}));
  ReleaseDC(handle, windowDc);

  const std::vector<uint32_t> shown = ReadPixels(client, window.id(), 0, 0, 40, 40);
  for (int i = 0; i < 8; ++i) {
    const Pixel& p = pixels[i];
    const int x = i % 4, y = i / 4;
    EXPECT_EQ(shown[y * 40 + x], Blended(0x808080, p.r, p.g, p.b, p.a, 255)) << i;
    EXPECT_EQ(shown[(10 + y) * 40 + x], Blended(0x808080, p.r, p.g, p.b, p.a, 100)) << i;
    // Scaled by two, each source pixel must fill a 2 x 2 block of equal colour, with no blending
    // between neighbours.
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx)
        EXPECT_EQ(shown[(20 + 2 * y + dy) * 40 + 2 * x + dx], Blended(0x808080, p.r, p.g, p.b, p.a, 255)) << i;
    // Both products are summed before one rounding, unlike Blended, which rounds each term; 191 is
    // 255 - 64. Red 255 over 0x80 gives (16320 + 24448 + 127) / 255 = 160.
    auto plain = [](uint32_t s, uint32_t d) { return (s * 64 + d * 191 + 127) / 255; };
    EXPECT_EQ(shown[y * 40 + 20 + x], plain(p.r, 0x80) << 16 | plain(p.g, 0x80) << 8 | plain(p.b, 0x80)) << i;
  }
}

TEST(Blits, AWindowThatIsGoneGivesFailedBlits) {
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  kestrin_test::TestWindow window(client, 50, 50, 20, 20, 0x00FF00);
  HWND handle = gdi_test::HandleOf(window.id());
  HDC windowDc = GetDC(handle);
  ASSERT_NE(windowDc, nullptr);
  MemoryBitmap bitmap(20, 20, 32);
  // A copy that works while the window exists shows that the later failures come from its
  // destruction and not from the DC or the bitmap.
  EXPECT_TRUE(BitBlt(bitmap.dc(), 0, 0, 20, 20, windowDc, 0, 0, SRCCOPY));
  EXPECT_EQ(bitmap.Rgb(5, 5), 0x00FF00u);
  // The DC is still held when its window goes. Requests on a destroyed window raise X errors,
  // which Xlib's default handler answers by ending the process; here each call has to return FALSE
  // instead.
  window.Destroy();
  EXPECT_FALSE(BitBlt(bitmap.dc(), 0, 0, 20, 20, windowDc, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(windowDc, 0, 0, 20, 20, bitmap.dc(), 0, 0, SRCCOPY));
  EXPECT_FALSE(StretchBlt(windowDc, 0, 0, 40, 40, bitmap.dc(), 0, 0, 20, 20, SRCCOPY));
  EXPECT_FALSE(AlphaBlend(windowDc, 0, 0, 20, 20, bitmap.dc(), 0, 0, 20, 20, {AC_SRC_OVER, 0, 255, 0}));
  // The DC outlives its window as an object and still has to be released by its holder.
  EXPECT_EQ(ReleaseDC(handle, windowDc), 1);
  HDC screenDc = GetDC(nullptr);
  EXPECT_TRUE(BitBlt(bitmap.dc(), 0, 0, 20, 20, screenDc, 0, 0, SRCCOPY)) << "the screen is still there";
  ReleaseDC(nullptr, screenDc);
}

}  // namespace
