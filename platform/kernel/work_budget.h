// How many pixels a file may ask its reader to make, against the file's size.
// Compression lets a few bytes stand for many pixels, and some formats leave
// pixels out for nothing (run-length skips, GIF and WebP frames smaller than
// their canvas, a WebP frame of one colour, which takes no bits at all), so a
// file of a hundred bytes can claim a 16383 x 16383 canvas and thousands of
// frames: gigabytes of memory and hours of work. Readers refuse what a file of
// its size cannot plausibly describe:
//
// - a canvas (one frame's width times height) of 2^24 pixels (4096 x 4096,
//   64 MiB of B, G, R, A) plus 2^12 pixels per byte of the file. A canvas of
//   16383 x 16383 needs 61 KB, which a real image of that size has many times
//   over;
// - canvas pixels times frames, the work of composing every frame, of 2^25
//   plus 2^15 per byte: 16 frames of 1920 x 1080 for any file, and a
//   1920 x 1080 animation of any length whose frames take 64 bytes each on
//   average. An encoder's frame for a small change takes about 90: 300 frames
//   of a 16-pixel square moving over 1920 x 1080 are 27 KB, and would be
//   refused below 18 KB.
//
// A file of 4 KB may so ask for a canvas of 33 M pixels and 168 M pixels of
// frames; 1 MB buys 4.3 G and 34 G.
//
// Still WebP pictures and TIFF pages are not held to it: a white lossless
// picture or a blank fax page is a few hundred bytes for tens of millions of
// pixels, real files that other decoders open, and one such picture is one
// decode, not one per frame.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint64_t kFreeCanvasPixels = uint64_t{1} << 24;
inline constexpr uint64_t kCanvasPixelsPerByte = uint64_t{1} << 12;
inline constexpr uint64_t kFreeFramePixels = uint64_t{1} << 25;
inline constexpr uint64_t kFramePixelsPerByte = uint64_t{1} << 15;

namespace detail {
// pixels <= free + perByte * fileBytes, without overflow.
constexpr bool WithinBudget(uint64_t pixels, uint64_t free, uint64_t perByte, uint64_t fileBytes) {
  return pixels <= free || (pixels - free - 1) / perByte < fileBytes;
}
}  // namespace detail

// True when a file of `fileBytes` bytes may describe a canvas of width x height.
constexpr bool CanvasFitsFile(uint64_t width, uint64_t height, uint64_t fileBytes) {
  if (width != 0 && height > UINT64_MAX / width) return false;
  return detail::WithinBudget(width * height, kFreeCanvasPixels, kCanvasPixelsPerByte, fileBytes);
}

// True when it may also describe `frames` frames over that canvas.
constexpr bool FramesFitFile(uint64_t width, uint64_t height, uint64_t frames, uint64_t fileBytes) {
  if (!CanvasFitsFile(width, height, fileBytes)) return false;
  const uint64_t canvas = width * height;
  if (canvas != 0 && frames > UINT64_MAX / canvas) return false;
  return detail::WithinBudget(canvas * frames, kFreeFramePixels, kFramePixelsPerByte, fileBytes);
}

}  // namespace platform
