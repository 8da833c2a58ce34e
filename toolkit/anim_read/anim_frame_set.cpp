#include "anim_read/anim_frame_set.h"

#include <webp/types.h>

#include "frame/webp_owners.h"

namespace kestrin {

bool AllocateFrames(AnimFrameSet& set, uint32_t count) {
  if (count == 0) return false;
  const uint64_t frameSize = static_cast<uint64_t>(set.canvasWidth) * set.canvasHeight * 4;
  if (frameSize == 0 || frameSize > SIZE_MAX / count) return false;
  WebPBytes block(static_cast<uint8_t*>(WebPMalloc(static_cast<size_t>(frameSize * count))));
  auto* entries = static_cast<AnimFrame*>(WebPMalloc(sizeof(AnimFrame) * count));
  if (!block.bytes || !entries) {
    WebPFree(entries);
    return false;
  }
  WebPFree(set.pixelBlock);
  WebPFree(set.frames);
  set.frameCount = count;
  set.frames = entries;
  for (uint32_t i = 0; i < count; ++i) entries[i] = AnimFrame{block.bytes + i * frameSize, 0, 0};
  set.pixelBlock = block.bytes;
  block.bytes = nullptr;
  return true;
}

bool AllocateFrameDurations(AnimFrameSet& set, uint32_t count) {
  if (count == 0) return false;
  auto* entries = static_cast<AnimFrame*>(WebPMalloc(sizeof(AnimFrame) * count));
  if (!entries) return false;
  WebPFree(set.pixelBlock);
  WebPFree(set.frames);
  set.frameCount = count;
  set.frames = entries;
  for (uint32_t i = 0; i < count; ++i) entries[i] = AnimFrame{nullptr, 0, 0};
  set.pixelBlock = nullptr;
  return true;
}

void ClearAnimFrameSet(AnimFrameSet& set) {
  WebPFree(set.pixelBlock);
  WebPFree(set.frames);
  set.frameCount = 0;
  set.frames = nullptr;
  set.pixelBlock = nullptr;
}

}  // namespace kestrin
