// Animations decoded into memory: every frame as a full composed canvas, or
// only the frames' times.
#pragma once

#include <cstddef>
#include <cstdint>
#include "frame/non_copyable.h"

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

}  // namespace kestrin
