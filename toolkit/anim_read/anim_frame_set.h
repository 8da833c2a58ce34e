// Animations decoded into memory: every frame as a full composed canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>
#include "frame/non_copyable.h"

struct GpImage;

namespace kestrin {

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

// Needs canvasWidth and canvasHeight set and count >= 1. Two allocations, one
// for all pixels and one for the entries; on failure the set is unchanged.
bool AllocateFrames(AnimFrameSet& set, uint32_t count);

// `count` entries with durations 0 and no pixels (pixels and pixelBlock stay
// null), for a holder that keeps only the frames' times: one allocation,
// whatever the canvas. On failure the set is unchanged.
bool AllocateFrameDurations(AnimFrameSet& set, uint32_t count);

// Releases the pixels and entries; safe on a zeroed set.
void ClearAnimFrameSet(AnimFrameSet& set);

// Owns a frame set, zeroed to start with, and releases it when it goes: its
// holder (an export, a playback thread) needs no release path of its own.
class AnimFrameSetOwner : NonCopyable {
 public:
  ~AnimFrameSetOwner() { ClearAnimFrameSet(set_); }
  AnimFrameSet& set() { return set_; }
  const AnimFrameSet& set() const { return set_; }

 private:
  AnimFrameSet set_{};
};

// What DecodeAnimFrames makes of one frame.
struct ConvertedFrame {
  GpImage* bitmap;     // bitmap mode: a new 32bppARGB bitmap
  int32_t durationMs;
  uint8_t* webpBytes;  // WebP mode: a lossless still WebP file, a LocalAlloc block
  int32_t webpSize;
};

// The converted frames of one decode. The list owns what its entries hold:
// bitmaps are disposed (GdipDisposeImage, so within the GDI+ session they were
// made in) and WebP bytes freed (LocalFree) when it goes, unless handed on.
class ConvertedFrameList : NonCopyable {
 public:
  ~ConvertedFrameList() { Release(); }

  // `count` zeroed entries, after releasing what the list held; false when
  // there is no memory for them.
  bool Reset(size_t count);
  size_t size() const { return entries_.size(); }
  ConvertedFrame& operator[](size_t i) { return entries_[i]; }
  const ConvertedFrame& operator[](size_t i) const { return entries_[i]; }
  std::vector<ConvertedFrame>::const_iterator begin() const { return entries_.begin(); }
  std::vector<ConvertedFrame>::const_iterator end() const { return entries_.end(); }
  // Releases what entry i holds and zeroes it.
  void ReleaseEntry(size_t i);
  // Entry i's bitmap, handed on: the list no longer disposes it.
  GpImage* TakeBitmap(size_t i);
  // Releases what every entry holds and empties the list.
  void Release();

 private:
  std::vector<ConvertedFrame> entries_;
};

// Decodes every frame of an animated WebP file into `set` (zeroed) and converts
// each, while the canvas is fresh, into a bitmap (encodeWebP false; needs a
// running GDI+ session) or a lossless still WebP (encodeWebP true). Noise
// applies to bitmap mode only. True when every frame decoded. On false, what was
// put into `set` and `convertedFrames` stays there, for their owners to release.
bool DecodeAnimFrames(const char16_t* fileName, AnimFrameSet& set, ConvertedFrameList& convertedFrames,
                      bool encodeWebP, int32_t addNoise, uint8_t noiseAmount);

}  // namespace kestrin
