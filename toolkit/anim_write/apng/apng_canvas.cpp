/*
 * Composes animation frames on one pixel buffer. PlaceFrame clips a frame, saves the covered
 * pixels if they must come back, and draws; the caller reads the canvas, then DisposeFrame
 * prepares it for the next frame. The rectangle, operation and saved pixels pass between the two
 * calls through members, so they must alternate.
 */
#include "anim_write/apng/apng_canvas.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include "frame/try_allocate.h"

namespace kestrin {
namespace {

// The frame pixel over the canvas pixel, both straight alpha, in integers:
// weights sa*255 for the frame and (255-sa)*da for what shows through.
inline void BlendOver(uint8_t* dst, const uint8_t* src) {
  uint32_t sa = src[3];
  // An opaque frame pixel or an empty canvas pixel needs no mixing. Past these exits both alphas
  // are at least 1, so the division below never has a zero divisor.
  if (sa == 255 || dst[3] == 0) {
    if (sa != 0) std::memcpy(dst, src, 4);
    return;
  }
  if (sa == 0) return;
  uint32_t u = sa * 255;
  uint32_t v = (255 - sa) * dst[3];
  uint32_t total = u + v;
  // For example, frame alpha 128 over canvas alpha 255 gives u = 32640, v = 32385 and total =
  // 65025; colour 200 over 100 becomes 150, and alpha 255.
  for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>((src[c] * u + dst[c] * v) / total);
  dst[3] = static_cast<uint8_t>(total / 255);
}

}  // namespace

bool ApngCanvas::Reset(uint32_t width, uint32_t height) {
  // The size stays 0 x 0 if allocation fails, and PlaceFrame then clips every frame to nothing.
  width_ = height_ = 0;
  framePending_ = false;
  lastDispose_ = ApngDispose::None;
  lastRect_ = {};
  if (!TryAllocate([&] { pixels_.assign(static_cast<size_t>(width) * height * 4, 0); })) {
    pixels_.clear();
    pixels_.shrink_to_fit();
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

void ApngCanvas::ClearRect(const Rect& rect) {
  for (uint32_t row = 0; row < rect.height; ++row)
    std::memset(&pixels_[(static_cast<size_t>(rect.y + row) * width_ + rect.x) * 4], 0, rect.width * 4u);
}

void ApngCanvas::PlaceFrame(const uint8_t* bgra, int32_t stride, uint32_t frameWidth, uint32_t frameHeight,
                            uint32_t x, uint32_t y, ApngBlend blend, ApngDispose dispose) {
  Rect rect;
  // A corner outside the canvas leaves the rectangle empty, and the test keeps the subtractions
  // from wrapping. On a canvas 100 wide, a frame of 50 at x = 80 keeps 20 columns.
  if (x < width_ && y < height_) {
    rect.x = x;
    rect.y = y;
    rect.width = std::min(frameWidth, width_ - x);
    rect.height = std::min(frameHeight, height_ - y);
  }
  lastRect_ = rect;
  lastDispose_ = dispose;
  framePending_ = true;

  const size_t rowBytes = static_cast<size_t>(rect.width) * 4;
  if (dispose == ApngDispose::Previous) {
    // Without room to remember the rectangle it can only be cleared.
    if (TryAllocate([&] { saved_.resize(rowBytes * rect.height); })) {
      for (uint32_t row = 0; row < rect.height; ++row)
        std::memcpy(&saved_[row * rowBytes], &pixels_[(static_cast<size_t>(rect.y + row) * width_ + rect.x) * 4],
                    rowBytes);
    } else {
      lastDispose_ = ApngDispose::Background;
    }
  }

  for (uint32_t row = 0; row < rect.height; ++row) {
    // The signed offset lets a negative stride step backwards through memory, as in bottom-up
    // bitmaps.
    const uint8_t* src = bgra + static_cast<ptrdiff_t>(row) * stride;
    uint8_t* dst = &pixels_[(static_cast<size_t>(rect.y + row) * width_ + rect.x) * 4];
    if (blend == ApngBlend::Over) {
      for (uint32_t column = 0; column < rect.width; ++column) BlendOver(dst + column * 4, src + column * 4);
    } else {
      std::memcpy(dst, src, rowBytes);
    }
  }
}

void ApngCanvas::DisposeFrame() {
  if (!framePending_) return;
  framePending_ = false;
  if (lastDispose_ == ApngDispose::Background) {
    ClearRect(lastRect_);
  } else if (lastDispose_ == ApngDispose::Previous) {
    // Saved rows are packed at the clipped width, not at the canvas stride, so this must match the
    // layout PlaceFrame used.
    const size_t rowBytes = static_cast<size_t>(lastRect_.width) * 4;
    for (uint32_t row = 0; row < lastRect_.height; ++row)
      std::memcpy(&pixels_[(static_cast<size_t>(lastRect_.y + row) * width_ + lastRect_.x) * 4],
                  &saved_[row * rowBytes], rowBytes);
  }
}

}  // namespace kestrin
