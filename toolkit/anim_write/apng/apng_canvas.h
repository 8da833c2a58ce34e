// The animation canvas of an APNG: frames are placed on it with their blend
// operation and taken off again with their dispose operation, as APNG viewers
// compose them. Pixels are B, G, R, A bytes with straight alpha.
#pragma once

#include <cstdint>
#include <vector>

enum ApngDisposeOp : uint8_t { kApngDisposeNone = 0, kApngDisposeBackground = 1, kApngDisposePrevious = 2 };
enum ApngBlendOp : uint8_t { kApngBlendSource = 0, kApngBlendOver = 1 };

class ApngCanvas {
 public:
  // A fully transparent canvas; false when its pixels cannot be allocated.
  bool Reset(uint32_t width, uint32_t height);

  // Draws a frame of frameWidth x frameHeight pixels (rows of `stride` bytes)
  // with its top-left corner at (x, y); whatever reaches past the canvas is
  // clipped. SOURCE replaces the rectangle's pixels, alpha included; OVER
  // composites the frame over them. The dispose operation is kept for
  // DisposeFrame, which must be called before the next frame is placed.
  void PlaceFrame(const uint8_t* bgra, int32_t stride, uint32_t frameWidth, uint32_t frameHeight, uint32_t x,
                  uint32_t y, uint8_t blendOp, uint8_t disposeOp);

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
  uint8_t lastDispose_ = kApngDisposeNone;
  bool framePending_ = false;
};
