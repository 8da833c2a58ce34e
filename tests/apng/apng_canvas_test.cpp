/*
 * Checks how APNG frames are put together on a canvas of B, G, R, A pixels, using small frames of
 * one colour so that a single pixel tells what happened. A test sizes the canvas with Reset and
 * then repeats two steps: PlaceFrame draws a frame, and DisposeFrame applies that frame's disposal
 * before the next one is placed. Pixels read between the two steps are what an encoder would be
 * given; pixels read after DisposeFrame are what the next frame is drawn on. The blend mode acts
 * in the first step and the disposal in the second, so their order matters throughout.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "anim_write/apng/apng_canvas.h"

namespace {

using namespace kestrin;

using Pixel = std::array<uint8_t, 4>;  // B, G, R, A

std::vector<uint8_t> Fill(uint32_t width, uint32_t height, Pixel pixel) {
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < width * height; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
  return out;
}

// Canvas rows follow each other without padding, four bytes a pixel: on a canvas 4 wide, (1, 1)
// starts at byte (1 * 4 + 1) * 4 = 20.
Pixel At(const ApngCanvas& canvas, uint32_t x, uint32_t y) {
  const uint8_t* p = canvas.pixels() + (size_t{y} * canvas.width() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// The frame buffer is gone when this returns, while the tests go on to read and dispose of the
// canvas. The canvas must therefore not hold on to the caller's pixels after PlaceFrame.
void Place(ApngCanvas& canvas, uint32_t w, uint32_t h, uint32_t x, uint32_t y, Pixel pixel, ApngBlend blend,
           ApngDispose dispose) {
  std::vector<uint8_t> frame = Fill(w, h, pixel);
  canvas.PlaceFrame(frame.data(), static_cast<int32_t>(w * 4), w, h, x, y, blend, dispose);
}

constexpr Pixel kClear = {0, 0, 0, 0};
constexpr Pixel kRed = {0, 0, 255, 255};
constexpr Pixel kBlue = {255, 0, 0, 255};

// Half blue over opaque red gives blue 255 * 128 / 255 = 128 and red 255 * 127 / 255 = 127. In the
// last case the weights are 128 * 255 = 32640 for the frame and 128 * 127 = 16256 for the canvas,
// 48896 together, so blue is 200 * 32640 / 48896 = 133 and red is 200 * 16256 / 48896 = 66, both
// rounded down.
TEST(ApngCanvas, BlendOverCompositesStraightAlpha) {
  struct Case {
    Pixel below, frame, expected;
  } cases[] = {
      {kRed, {255, 0, 0, 0}, kRed},                   // clear frame pixel keeps the canvas
      {kRed, kBlue, kBlue},                           // opaque replaces
      {kClear, {10, 20, 30, 77}, {10, 20, 30, 77}},   // nothing below: taken as it is
      {kRed, {255, 0, 0, 128}, {128, 0, 127, 255}},   // half blue over opaque red
      // 128 over 128: alpha 128 + 127*128/255 = 191; colour weights 32640 and 16256.
      {{0, 0, 200, 128}, {200, 0, 0, 128}, {133, 0, 66, 191}},
  };
  for (const Case& c : cases) {
    ApngCanvas canvas;
    ASSERT_TRUE(canvas.Reset(1, 1));
    // The lower pixel is set with Source so that it lands on the canvas exactly as given, and
    // disposal None leaves it there for the frame under test.
    Place(canvas, 1, 1, 0, 0, c.below, ApngBlend::Source, ApngDispose::None);
    canvas.DisposeFrame();
    Place(canvas, 1, 1, 0, 0, c.frame, ApngBlend::Over, ApngDispose::None);
    EXPECT_EQ(At(canvas, 0, 0), c.expected) << int(c.frame[3]) << " over " << int(c.below[3]);
  }
}

TEST(ApngCanvas, BlendSourceReplacesAlphaToo) {
  ApngCanvas canvas;
  ASSERT_TRUE(canvas.Reset(4, 4));
  Place(canvas, 4, 4, 0, 0, kRed, ApngBlend::Source, ApngDispose::None);
  canvas.DisposeFrame();
  // The 2 x 2 frame at (1, 1) covers up to (2, 2), so the corners stay red. Its alpha is 0, yet
  // its colour values are expected on the canvas too: Source copies all four bytes and does not
  // treat a clear pixel as nothing.
  Place(canvas, 2, 2, 1, 1, {5, 6, 7, 0}, ApngBlend::Source, ApngDispose::None);
  EXPECT_EQ(At(canvas, 0, 0), kRed);
  EXPECT_EQ(At(canvas, 1, 1), (Pixel{5, 6, 7, 0}));
  EXPECT_EQ(At(canvas, 2, 2), (Pixel{5, 6, 7, 0}));
  EXPECT_EQ(At(canvas, 3, 3), kRed);
}

TEST(ApngCanvas, DisposeOpsAfterTheFrameWasShown) {
  struct Case {
    ApngDispose dispose;
    Pixel afterwards;
  } cases[] = {
      {ApngDispose::None, kBlue},
      {ApngDispose::Background, kClear},
      {ApngDispose::Previous, kRed},
      {static_cast<ApngDispose>(7), kBlue},  // unknown: kept
  };
  for (const Case& c : cases) {
    ApngCanvas canvas;
    ASSERT_TRUE(canvas.Reset(3, 3));
    Place(canvas, 3, 3, 0, 0, kRed, ApngBlend::Source, ApngDispose::None);
    canvas.DisposeFrame();
    Place(canvas, 1, 1, 1, 1, kBlue, ApngBlend::Source, c.dispose);
    // The disposal must not show yet: whatever the mode, the frame is visible until DisposeFrame
    // is called.
    EXPECT_EQ(At(canvas, 1, 1), kBlue);  // what the encoder gets
    canvas.DisposeFrame();
    EXPECT_EQ(At(canvas, 1, 1), c.afterwards) << static_cast<int>(c.dispose);
    EXPECT_EQ(At(canvas, 0, 0), kRed);  // outside the rectangle nothing changes
    EXPECT_EQ(At(canvas, 2, 2), kRed);
  }
}

TEST(ApngCanvas, PreviousRestoresTheStateBeforeTheFrameEvenOnTheFirst) {
  ApngCanvas canvas;
  ASSERT_TRUE(canvas.Reset(2, 1));
  Place(canvas, 2, 1, 0, 0, kRed, ApngBlend::Source, ApngDispose::Previous);
  canvas.DisposeFrame();
  EXPECT_EQ(At(canvas, 0, 0), kClear);  // first frame: as BACKGROUND
  Place(canvas, 2, 1, 0, 0, kRed, ApngBlend::Source, ApngDispose::None);
  canvas.DisposeFrame();
  // Makes the two pixels differ, red and green, so that the restore below has to bring back real
  // content and not just one colour or a cleared canvas.
  Place(canvas, 1, 1, 1, 0, {0, 255, 0, 255}, ApngBlend::Over, ApngDispose::None);
  canvas.DisposeFrame();
  Place(canvas, 2, 1, 0, 0, kBlue, ApngBlend::Source, ApngDispose::Previous);
  canvas.DisposeFrame();
  EXPECT_EQ(At(canvas, 0, 0), kRed);
  EXPECT_EQ(At(canvas, 1, 0), (Pixel{0, 255, 0, 255}));
}

TEST(ApngCanvas, RectanglesReachingPastTheCanvasAreClipped) {
  ApngCanvas canvas;
  ASSERT_TRUE(canvas.Reset(4, 3));
  // Of the 10 x 10 frame at (2, 1) only columns 2 and 3 and rows 1 and 2 lie on the 4 x 3 canvas.
  // Drawing and clearing both have to keep to that 2 x 2 part.
  Place(canvas, 10, 10, 2, 1, kBlue, ApngBlend::Source, ApngDispose::Background);
  EXPECT_EQ(At(canvas, 1, 1), kClear);
  EXPECT_EQ(At(canvas, 2, 1), kBlue);
  EXPECT_EQ(At(canvas, 3, 2), kBlue);
  EXPECT_EQ(At(canvas, 3, 0), kClear);
  canvas.DisposeFrame();
  EXPECT_EQ(At(canvas, 3, 2), kClear);

  // Entirely outside: nothing is drawn and nothing is cleared.
  Place(canvas, 4, 3, 0, 0, kRed, ApngBlend::Source, ApngDispose::None);
  canvas.DisposeFrame();
  // Column 4 is the first one past a canvas 4 wide, so not a single pixel overlaps.
  Place(canvas, 5, 5, 4, 0, kBlue, ApngBlend::Source, ApngDispose::Background);
  canvas.DisposeFrame();
  // An offset near the top of the 32-bit range, which read as a signed number would be -16. It
  // must count as far below the canvas, not as slightly above it.
  Place(canvas, 5, 5, 0, 0xFFFFFFF0u, kBlue, ApngBlend::Source, ApngDispose::Background);
  canvas.DisposeFrame();
  // All twelve pixels must still be red, since a Background disposal with an empty visible part
  // has nothing to clear.
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(At(canvas, x, y), kRed) << x << "," << y;
}

}  // namespace
