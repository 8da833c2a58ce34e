// ImportBitmapIntoPicture through its own header.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "anim_write/bitmap_import.h"

namespace {

using namespace kestrin;

// Every test runs inside its own GDI+ session, because no GpBitmap can be made before
// GdiplusStartup. TearDown goes the other way round: it frees the picture, disposes of the bitmap
// while GDI+ is still up, and shuts GDI+ down last. The fixture keeps one bitmap pointer, so a
// test may call Bitmap() only once; a second call would overwrite the pointer and leak the first
// bitmap.
class BitmapImport : public testing::Test {
 protected:
  void SetUp() override {
    GdiplusStartupInput input = {1, nullptr, FALSE, FALSE};
    ASSERT_EQ(GdiplusStartup(&token_, &input, nullptr), Ok);
    WebPPictureInit(&picture_);
  }
  void TearDown() override {
    WebPPictureFree(&picture_);
    if (bitmap_) GdipDisposeImage(reinterpret_cast<GpImage*>(bitmap_));
    if (token_) GdiplusShutdown(token_);
  }
  // A 3 x 2 bitmap whose pixels are 0xAARRGGBB values with straight alpha.
  GpImage* Bitmap() {
    EXPECT_EQ(GdipCreateBitmapFromScan0(3, 2, 0, PixelFormat32bppARGB, nullptr, &bitmap_), Ok);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) GdipBitmapSetPixel(bitmap_, x, y, kPixels[y * 3 + x]);
    return reinterpret_cast<GpImage*>(bitmap_);
  }

  // Stored row by row, so pixel (x, y) is entry y * 3 + x; (1, 1) is entry 4, 0x400000FF. Opaque,
  // partly clear and fully clear values are mixed so that a lost or premultiplied alpha would
  // show.
  static constexpr ARGB kPixels[6] = {0xFF102030, 0x80FF0000, 0x00000000, 0xFF00FF00, 0x400000FF, 0xFFFFFFFF};
  ULONG_PTR token_ = 0;
  GpBitmap* bitmap_ = nullptr;
  WebPPicture picture_;
};

TEST_F(BitmapImport, CopiesThePixelsAsArgb) {
  bool filled = false;
  EXPECT_EQ(ImportBitmapIntoPicture(Bitmap(), 3, 2, &picture_, &filled), 1);
  EXPECT_TRUE(filled);
  EXPECT_EQ(picture_.use_argb, 1);
  ASSERT_EQ(picture_.width, 3);
  ASSERT_EQ(picture_.height, 2);
  // argb_stride counts pixels and may exceed the width, so rows in the picture are stepped by it,
  // while kPixels has no gap between rows.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(picture_.argb[y * picture_.argb_stride + x], kPixels[y * 3 + x]) << x << "," << y;
}

TEST_F(BitmapImport, NullArgumentsAreRefused) {
  // Starts as true so that the false expected below proves the routine wrote it.
  bool filled = true;
  EXPECT_EQ(ImportBitmapIntoPicture(Bitmap(), 3, 2, nullptr, &filled), 0);
  EXPECT_FALSE(filled);
  EXPECT_EQ(ImportBitmapIntoPicture(nullptr, 3, 2, &picture_, &filled), -1);
  EXPECT_FALSE(filled);
}

// A size the bitmap does not have cannot be locked: the routine still returns
// 1, reports the failed import, and says the picture was not filled.
TEST_F(BitmapImport, UnlockableSizeIsReportedAndLeavesThePictureUnfilled) {
  bool filled = true;
  // The failure is reported on stdout, so capturing has to begin before the call.
  testing::internal::CaptureStdout();
  EXPECT_EQ(ImportBitmapIntoPicture(Bitmap(), 4, 2, &picture_, &filled), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(filled);
  EXPECT_NE(out.find("toolkit/anim_write/bitmap_import.cpp ("), std::string::npos) << out;
  EXPECT_NE(out.find(" \"WebPPictureImportBGRA failed!\" = WebPPictureImportBGRA failed!\r\n"), std::string::npos)
      << out;
}

}  // namespace
