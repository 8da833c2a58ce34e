// The animation canvas of an APNG: frames are placed on it with their blend
// operation and taken off again with their dispose operation, as APNG viewers
// compose them. Pixels are B, G, R, A bytes with straight alpha.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrin {

// The operations as an fcTL chunk stores them; other values may come from a file.
enum class ApngDispose : uint8_t { None = 0, Background = 1, Previous = 2 };
enum class ApngBlend : uint8_t { Source = 0, Over = 1 };

class ApngCanvas {
 public:
  // A fully transparent canvas; false when its pixels cannot be allocated.
  bool Reset(uint32_t width, uint32_t height);

  // Draws a frame of frameWidth x frameHeight pixels (rows of `stride` bytes)
  // with its top-left corner at (x, y); whatever reaches past the canvas is
  // clipped. Source replaces the rectangle's pixels, alpha included; OVER
  // composites the frame over them. The dispose operation is kept for
  // DisposeFrame, which must be called before the next frame is placed.
  void PlaceFrame(const uint8_t* bgra, int32_t stride, uint32_t frameWidth, uint32_t frameHeight, uint32_t x,
                  uint32_t y, ApngBlend blend, ApngDispose dispose);

  // Applies the dispose operation of the frame placed last: NONE keeps the
  // canvas, BACKGROUND clears the frame's rectangle to transparent black,
  // PREVIOUS puts the rectangle back as it was before the frame (on the first
  // frame that is the empty canvas, so it acts as BACKGROUND). An unknown
  // operation counts as NONE.
  void DisposeFrame();

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  int32_t stride() const { return static_cast<int32_t>(width_ * 4); }
  const uint8_t* pixels() const { return pixels_.data(); }
  uint8_t* pixels() { return pixels_.data(); }

 private:
  struct Rect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
  };
  void ClearRect(const Rect& rect);

  uint32_t width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
  std::vector<uint8_t> saved_;  // the last frame's rectangle before it was drawn (PREVIOUS only)
  Rect lastRect_;
  ApngDispose lastDispose_ = ApngDispose::None;
  bool framePending_ = false;
};

}  // namespace kestrin
