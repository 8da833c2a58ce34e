// The cursor: its image, hot spot and place as the pointer shows them, the
// bitmaps of GetIconInfo, and DrawIcon's composition, clipped.
#include <gtest/gtest.h>

#include <vector>

#include "gdi_test_util.h"
#include "test_screen.h"

#include <X11/Xlib.h>

#include "gdi/gdi.h"
#include "gdi/gdi_testing.h"

namespace {

using gdi_test::MemoryBitmap;

const kestrin_test::KnownCursor& kShape = kestrin_test::SampleCursorShape();

TEST(Cursor, TheImageAndHotSpotAreWhereThePointerIs) {
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  kestrin_test::TestWindow window(client, 300, 300, 100, 100, 0x808080);
  kestrin_test::TestCursor cursor(client, kShape);
  cursor.DefineOn(window.id());
  // (350, 340) lies inside the window, which covers 300 to 399 both ways, so the cursor defined on
  // it is the one showing.
  kestrin_test::MovePointer(client, 350, 340);

  CURSORINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetCursorInfo(&info));
  EXPECT_EQ(info.flags, CURSOR_SHOWING);
  EXPECT_EQ(info.ptScreenPos.x, 350);
  EXPECT_EQ(info.ptScreenPos.y, 340);
  HDC stock = CreateCompatibleDC(nullptr);  // makes the stock bitmap, which stays
  DeleteDC(stock);
  // Counted after the stock bitmap exists, so it is in both counts and the comparison at the end
  // reveals just what this test failed to free.
  const size_t before = platform_gdi::LiveGdiObjectCount();
  HICON copy = CopyIcon(info.hCursor);
  ASSERT_NE(copy, nullptr);

  ICONINFO icon{};
  ASSERT_TRUE(GetIconInfo(copy, &icon));
  // FALSE marks a cursor rather than an icon.
  EXPECT_FALSE(icon.fIcon);
  EXPECT_EQ(icon.xHotspot, static_cast<DWORD>(kShape.xHotspot));
  EXPECT_EQ(icon.yHotspot, static_cast<DWORD>(kShape.yHotspot));
  // GetIconInfo hands over two bitmaps that the caller must delete, as is done below. Both are
  // read as DIB sections to reach their pixels through bmBits.
  DIBSECTION color{}, mask{};
  ASSERT_EQ(GetObject(icon.hbmColor, sizeof(color), &color), static_cast<int>(sizeof(color)));
  ASSERT_EQ(GetObject(icon.hbmMask, sizeof(mask), &mask), static_cast<int>(sizeof(mask)));
  ASSERT_EQ(color.dsBm.bmWidth, kShape.width);
  ASSERT_EQ(color.dsBm.bmHeight, kShape.height);
  for (int y = 0; y < kShape.height; ++y)
    for (int x = 0; x < kShape.width; ++x) {
      // Rows are addressed from the top, and the mask is walked with 4 bytes per pixel just like
      // the colour bitmap.
      const uint8_t* c = static_cast<const uint8_t*>(color.dsBm.bmBits) + y * color.dsBm.bmWidthBytes + 4 * x;
      const uint8_t* m = static_cast<const uint8_t*>(mask.dsBm.bmBits) + y * mask.dsBm.bmWidthBytes + 4 * x;
      const uint8_t v = kShape.values[y * kShape.width + x];
      const uint32_t bgra = c[0] | c[1] << 8 | c[2] << 16 | static_cast<uint32_t>(c[3]) << 24;
      // With blue in the lowest byte, shape value 1 is opaque red, 2 is opaque blue and 0 is fully
      // transparent, with its colour bytes 0 too.
      ASSERT_EQ(bgra, v == 1 ? 0xFFFF0000u : v == 2 ? 0xFF0000FFu : 0u) << x << "," << y;
      // The mask is the inverse of the drawn area: 0xFF where the background shows through, 0
      // where the cursor has a colour.
      ASSERT_EQ(m[0], v == 0 ? 0xFF : 0) << x << "," << y;
    }
  EXPECT_TRUE(DeleteObject(icon.hbmMask));
  EXPECT_TRUE(DeleteObject(icon.hbmColor));

  {
    // Into a bitmap, partly past its top-left corner.
    MemoryBitmap bitmap(6, 4, 32);
    ASSERT_TRUE(bitmap.ok());
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) bitmap.SetRgb(x, y, 0x00FF00);
    // The position names the image's top-left corner, not its hot spot. Drawn at (-1, -2), bitmap
    // pixel (0, 0) shows shape pixel (1, 2), and transparent pixels keep the green.
    EXPECT_TRUE(DrawIcon(bitmap.dc(), -1, -2, copy));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) ASSERT_EQ(bitmap.Rgb(x, y), kShape.RgbAt(x + 1, y + 2, 0x00FF00)) << x << "," << y;
  }

  // Into a window, past its bottom-right corner.
  HDC windowDc = GetDC(gdi_test::HandleOf(window.id()));
  // In a 100 x 100 window, drawing at (95, 97) leaves 5 columns and 3 rows visible; that part is
  // read back.
  EXPECT_TRUE(DrawIcon(windowDc, 95, 97, copy));
  ReleaseDC(gdi_test::HandleOf(window.id()), windowDc);
  const std::vector<uint32_t> shown = kestrin_test::ReadPixels(client, window.id(), 95, 97, 5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(shown[y * 5 + x], kShape.RgbAt(x, y, 0x808080)) << x << "," << y;

  // The handle from GetCursorInfo cannot be destroyed by its receiver, while the one from CopyIcon
  // can, exactly once.
  EXPECT_FALSE(DestroyIcon(info.hCursor)) << "the shared cursor is not the caller's";
  EXPECT_TRUE(DestroyIcon(copy));
  EXPECT_FALSE(DestroyIcon(copy));
  EXPECT_EQ(platform_gdi::LiveGdiObjectCount(), before);
}

TEST(Cursor, ACursorThatShowsNothingIsNotShowing) {
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  kestrin_test::TestWindow window(client, 500, 500, 50, 50, 0x808080);
  // A 4 x 4 cursor whose sixteen values are all 0, so every pixel is transparent.
  kestrin_test::TestCursor blank(client, 4, 4, 0, 0, std::vector<uint8_t>(16, 0), 0, 0);
  blank.DefineOn(window.id());
  kestrin_test::MovePointer(client, 520, 520);
  CURSORINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetCursorInfo(&info));
  // The call succeeds and reports the invisible cursor through the flags, so callers have to test
  // CURSOR_SHOWING and not just the return value.
  EXPECT_EQ(info.flags, 0u);
  // cbSize has to be set before the call; a size smaller than the structure makes it fail.
  info.cbSize = sizeof(info) - 8;
  EXPECT_FALSE(GetCursorInfo(&info));
}

TEST(Cursor, WithoutADisplayThereIsNone) {
  kestrin_test::ScopedDisplay none(nullptr);
  CURSORINFO info{};
  info.cbSize = sizeof(info);
  EXPECT_FALSE(GetCursorInfo(&info));
  // A caller that passes on the null handle of a failed GetCursorInfo gets null back, not a crash.
  EXPECT_EQ(CopyIcon(nullptr), nullptr);
}

}  // namespace
