// Animations decoded into memory: every frame as a full composed canvas.
#pragma once

#include <cstdint>
#include <vector>

struct GpImage;

struct AnimFrame {
  uint8_t* pixels;     // canvasWidth x canvasHeight pixels, bytes R, G, B, A, no row padding
  int32_t durationMs;  // this frame's timestamp minus the previous one's
  int32_t isKeyFrame;  // always 0
};

// Starts all zero; released with ClearAnimFrameSet. frames and pixelBlock come
// from WebPMalloc; frames[i].pixels points at frame i inside pixelBlock.
struct AnimFrameSet {
  int32_t kind;  // 1 once it holds a completely decoded animation
  uint32_t canvasWidth;
  uint32_t canvasHeight;
  uint32_t bgColor;
  uint32_t loopCount;  // 0 = endless
  AnimFrame* frames;
  uint32_t frameCount;
  uint8_t* pixelBlock;
};

// What DecodeAnimFrames makes of one frame; the caller owns what it holds.
struct ConvertedFrame {
  GpImage* bitmap;     // bitmap mode: a new 32bppARGB bitmap, dispose with GdipDisposeImage
  int32_t durationMs;
  uint8_t* webpBytes;  // WebP mode: a lossless still WebP file, release with LocalFree
  int32_t webpSize;
};

using ConvertedFrameList = std::vector<ConvertedFrame>;

// Needs canvasWidth and canvasHeight set and count >= 1. Two allocations, one
// for all pixels and one for the entries; on failure the set is unchanged.
bool AllocateFrames(AnimFrameSet& set, uint32_t count);

// Releases the pixels and entries; safe on a zeroed set.
void ClearAnimFrameSet(AnimFrameSet& set);

// Decodes every frame of an animated WebP file into `set` (zeroed) and converts
// each, while the canvas is fresh, into a bitmap (encodeWebP false; needs a
// running GDI+ session) or a lossless still WebP (encodeWebP true). Noise
// applies to bitmap mode only. True when every frame decoded. On false, what was
// put into `set` and `convertedFrames` stays there for the caller to release
// (ReleaseConvertedFrames, ClearAnimFrameSet).
bool DecodeAnimFrames(const char16_t* fileName, AnimFrameSet& set, ConvertedFrameList& convertedFrames,
                      bool encodeWebP, int32_t addNoise, uint8_t noiseAmount);

// Disposes the bitmaps and frees the WebP bytes still held, then empties the list.
void ReleaseConvertedFrames(ConvertedFrameList& convertedFrames);
