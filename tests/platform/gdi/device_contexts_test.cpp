// Device contexts: which exist, what SelectObject hands back, and that a
// bitmap is never deleted while a DC holds it.
#include <gtest/gtest.h>

#include "gdi_test_util.h"
#include "test_screen.h"

#include "gdi/gdi.h"
#include "gdi/gdi_testing.h"

namespace {

// Makes a top-down 32-bit section, the negative height giving the row order. No pointer to the
// pixels is asked for, as these tests use just the handle, which the caller deletes.
HBITMAP NewDib(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
}

TEST(DeviceContexts, ScreenAndWindowDcsExistForWhatIsThere) {
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  kestrin_test::TestWindow window(client, 10, 10, 30, 20, 0x445566);
  const size_t before = platform_gdi::LiveGdiObjectCount();
  HDC screenDc = GetDC(nullptr);
  HDC windowDc = GetDC(gdi_test::HandleOf(window.id()));
  ASSERT_NE(screenDc, nullptr);
  ASSERT_NE(windowDc, nullptr);
  // Each DC of GetDC counts as one live object until it is released.
  EXPECT_EQ(platform_gdi::LiveGdiObjectCount(), before + 2);
  // The refusal must leave the DC usable: ReleaseDC still succeeds on it below.
  EXPECT_FALSE(DeleteDC(windowDc)) << "a DC of GetDC is released, not deleted";
  EXPECT_EQ(ReleaseDC(nullptr, screenDc), 1);
  EXPECT_EQ(ReleaseDC(gdi_test::HandleOf(window.id()), windowDc), 1);
  EXPECT_EQ(ReleaseDC(nullptr, screenDc), 0) << "released once";
  EXPECT_EQ(platform_gdi::LiveGdiObjectCount(), before);

  // Kept from before Destroy, so that the handle below names a window that existed and is gone.
  const unsigned long id = window.id();
  window.Destroy();
  EXPECT_EQ(GetDC(gdi_test::HandleOf(id)), nullptr);
}

TEST(DeviceContexts, SelectObjectHandsBackWhatItReplaced) {
  HDC first = CreateCompatibleDC(nullptr);
  HDC second = CreateCompatibleDC(first);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  HBITMAP a = NewDib(4, 4), b = NewDib(2, 2);
  ASSERT_NE(a, nullptr);

  // From here the first DC holds the stock bitmap, then a, then b, then the stock bitmap again,
  // and each SelectObject returns the one before. A refused selection returns null and changes
  // nothing, as the next successful call shows.
  HGDIOBJ stock = SelectObject(first, a);
  ASSERT_NE(stock, nullptr) << "a new memory DC holds a bitmap of its own";
  EXPECT_EQ(SelectObject(second, a), nullptr) << "a bitmap is in one DC at a time";
  EXPECT_FALSE(DeleteObject(a)) << "not while it is selected";
  EXPECT_EQ(SelectObject(first, b), a);
  EXPECT_TRUE(DeleteObject(a));
  EXPECT_EQ(SelectObject(first, a), nullptr) << "a deleted bitmap";
  EXPECT_EQ(SelectObject(first, stock), b);
  EXPECT_TRUE(DeleteObject(stock)) << "the stock bitmap: a no-op";
  // The first DC holds the stock bitmap again at this point, so the rule of one DC at a time does
  // not apply to it.
  EXPECT_NE(SelectObject(second, stock), nullptr) << "and it is still there";

  EXPECT_EQ(SelectObject(second, b), stock);
  EXPECT_TRUE(DeleteDC(second));
  EXPECT_TRUE(DeleteObject(b)) << "deleting the DC selected the bitmap out";
  EXPECT_FALSE(DeleteDC(second));
  EXPECT_TRUE(DeleteDC(first));
  // The address of a local variable is neither null nor a DC, so the function has to recognise its
  // own handles rather than accept any pointer.
  EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(&stock)), nullptr) << "not a DC";
}

// Memory DCs and sections need no X server. What depends on the screen returns null, and a blit
// given that null source fails.
TEST(DeviceContexts, WithoutADisplayOnlyMemoryDcsExist) {
  kestrin_test::ScopedDisplay none(nullptr);
  EXPECT_EQ(GetDC(nullptr), nullptr);
  EXPECT_EQ(GetDesktopWindow(), nullptr);
  HDC memory = CreateCompatibleDC(nullptr);
  ASSERT_NE(memory, nullptr);
  gdi_test::MemoryBitmap target(4, 4, 32);
  EXPECT_FALSE(BitBlt(target.dc(), 0, 0, 4, 4, GetDC(nullptr), 0, 0, SRCCOPY));
  EXPECT_TRUE(DeleteDC(memory));
}

}  // namespace
