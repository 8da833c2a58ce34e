/*
 * Decodes an animated WebP into one block of RGBA canvases and converts each canvas to a GDI+
 * bitmap or a still WebP file. DecodeAnimFrames first stores the canvas size, because
 * AllocateFrames computes the block from it, then fills set and list in step, one index for both.
 * Memory has three origins, each with its own release: WebPMalloc for pixels and entries,
 * LocalAlloc for WebP bytes, GDI+ for bitmaps. New memory is handed to the set only after every
 * allocation has succeeded.
 */
#include "anim_read/anim_frame_set.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <cstring>
#include <string>

#include "anim_read/frame_bitmap.h"
#include "frame/diagnostics.h"
#include "frame/file_io.h"
#include "frame/try_allocate.h"
#include "frame/webp_owners.h"
#include "gdiplus/gdiplus_flat.h"
#include "kernel/memory.h"
#include "kernel/utf16.h"
#include "kestrin_frame.h"

namespace kestrin {
namespace {

// One frame as a stand-alone lossless still WebP in a LocalAlloc block; the
// entry is left as it is when any step fails.
void EncodeFrameAsWebP(const uint8_t* rgba, uint32_t width, uint32_t height, ConvertedFrame& entry) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) return;
  config.lossless = 1;
  PictureOwner picture;
  if (!WebPPictureInit(&picture.picture)) return;
  // Set before WebPPictureAlloc, which then allocates the ARGB plane that lossless encoding reads.
  picture.picture.use_argb = 1;
  picture.picture.width = static_cast<int>(width);
  picture.picture.height = static_cast<int>(height);
  MemoryWriterOwner output;
  if (!WebPPictureAlloc(&picture.picture) ||
      !WebPPictureImportRGBA(&picture.picture, rgba, static_cast<int>(width * 4)))
    return;
  picture.picture.writer = WebPMemoryWrite;
  picture.picture.custom_ptr = &output.writer;
  // The upper bound keeps the size within webpSize, a signed 32-bit field.
  if (!WebPEncode(&config, &picture.picture) || output.writer.size == 0 || output.writer.size > INT32_MAX) return;
  // The writer's memory is released with output, so the bytes move to a block that ReleaseEntry
  // can pass to LocalFree.
  auto* copy = static_cast<uint8_t*>(LocalAlloc(LPTR, output.writer.size));
  if (!copy) return;
  std::memcpy(copy, output.writer.mem, output.writer.size);
  entry.webpBytes = copy;
  entry.webpSize = static_cast<int32_t>(output.writer.size);
}

}  // namespace

bool AllocateFrames(AnimFrameSet& set, uint32_t count) {
  if (count == 0) return false;
  const uint64_t frameSize = static_cast<uint64_t>(set.canvasWidth) * set.canvasHeight * 4;
  // Dividing avoids overflow in frameSize * count. A 1920 x 1080 canvas takes 8,294,400 bytes, so
  // 100 frames need 829,440,000.
  if (frameSize == 0 || frameSize > SIZE_MAX / count) return false;
  // The block has an owner that frees it on an early return; entries is a plain pointer and is
  // freed by hand below.
  WebPBytes block(static_cast<uint8_t*>(WebPMalloc(static_cast<size_t>(frameSize * count))));
  auto* entries = static_cast<AnimFrame*>(WebPMalloc(sizeof(AnimFrame) * count));
  if (!block.bytes || !entries) {
    WebPFree(entries);
    return false;
  }
  // The old memory goes only now that both allocations have succeeded, so a failure leaves the set
  // as it was.
  WebPFree(set.pixelBlock);
  WebPFree(set.frames);
  set.frameCount = count;
  set.frames = entries;
  // Frame i starts i * frameSize bytes into the block: on a 2 x 2 canvas, 16 bytes a frame, frame
  // 3 starts at byte 48.
  for (uint32_t i = 0; i < count; ++i) entries[i] = AnimFrame{block.bytes + i * frameSize, 0, 0};
  set.pixelBlock = block.bytes;
  // The set owns the block from here; without this the local owner would free it on return.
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

// Nulling the pointers lets a second call free nothing twice. The canvas size, loop count,
// background colour and kind keep their values.
void ClearAnimFrameSet(AnimFrameSet& set) {
  WebPFree(set.pixelBlock);
  WebPFree(set.frames);
  set.frameCount = 0;
  set.frames = nullptr;
  set.pixelBlock = nullptr;
}

bool ConvertedFrameList::Reset(size_t count) {
  // The entries hold raw pointers, so overwriting them without releasing first would leak what
  // they point at.
  Release();
  return TryAllocate([&] { entries_.assign(count, ConvertedFrame{}); });
}

void ConvertedFrameList::ReleaseEntry(size_t i) {
  ConvertedFrame& entry = entries_[i];
  if (entry.bitmap) GdipDisposeImage(entry.bitmap);
  if (entry.webpBytes) LocalFree(entry.webpBytes);
  entry = ConvertedFrame{};
}

GpImage* ConvertedFrameList::TakeBitmap(size_t i) {
  GpImage* bitmap = entries_[i].bitmap;
  // With the pointer cleared, ReleaseEntry skips the bitmap and the caller must dispose it; WebP
  // bytes in the entry stay with the list.
  entries_[i].bitmap = nullptr;
  return bitmap;
}

void ConvertedFrameList::Release() {
  for (size_t i = 0; i < entries_.size(); ++i) ReleaseEntry(i);
  entries_.clear();
}

bool DecodeAnimFrames(const char16_t* fileName, AnimFrameSet& set, ConvertedFrameList& convertedFrames,
                      bool encodeWebP, int32_t addNoise, uint8_t noiseAmount) {
  FileBytes file;
  if (file.Load(fileName) <= 0) return false;
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(file.bytes, static_cast<size_t>(file.size), &features) != VP8_STATUS_OK ||
      !features.has_animation)
    return false;

  const WebPData data = {file.bytes, static_cast<size_t>(file.size)};
  AnimDecoderOwner anim;
  if (!anim.Open(data)) {
    const std::string fileNameText = platform::Utf16ToUtf8Lenient(fileName);
    DIAGNOSTIC_LINE("Error parsing image: " + fileNameText);
    return false;
  }
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(anim.get(), &info)) {
    DIAGNOSTIC_LINE("Error getting global info about the animation!");
    return false;
  }
  set.canvasWidth = info.canvas_width;
  set.canvasHeight = info.canvas_height;
  set.loopCount = info.loop_count;
  set.bgColor = info.bgcolor;
  if (!AllocateFrames(set, info.frame_count) || !convertedFrames.Reset(set.frameCount)) {
    DIAGNOSTIC_LINE("Error allocating frames!");
    return false;
  }

  const size_t frameSize = static_cast<size_t>(set.canvasWidth) * set.canvasHeight * 4;
  uint32_t frameIndex = 0;
  int previousTimestamp = 0;
  // The frameCount bound keeps the index inside both arrays, which were sized from the decoder's
  // own count.
  while (frameIndex < set.frameCount && WebPAnimDecoderHasMoreFrames(anim.get())) {
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(anim.get(), &canvas, &timestamp)) {
      DIAGNOSTIC_LINE("Error decoding frame #" + std::to_string(frameIndex));
      return false;
    }
    AnimFrame& frame = set.frames[frameIndex];
    // The decoder reports when a frame ends, counted from the start: timestamps 40 and 100 give
    // durations 40 and 60.
    frame.durationMs = timestamp - previousTimestamp;
    frame.isKeyFrame = 0;
    // The canvas belongs to the decoder and is reused for the next frame, so the pixels are copied
    // out.
    std::memcpy(frame.pixels, canvas, frameSize);
    ConvertedFrame& converted = convertedFrames[frameIndex];
    converted.durationMs = frame.durationMs;
    // A frame that cannot be encoded does not end the decode: its entry keeps the duration and has
    // no WebP bytes.
    if (encodeWebP)
      EncodeFrameAsWebP(frame.pixels, set.canvasWidth, set.canvasHeight, converted);
    else
      converted.bitmap = CreateFrameBitmap(frame.pixels, set.canvasWidth, set.canvasHeight, addNoise, noiseAmount);
    ++frameIndex;
    previousTimestamp = timestamp;
  }
  // The index promised more frames than the decoder delivered.
  if (frameIndex < set.frameCount) {
    DIAGNOSTIC_LINE("Error decoding frame #" + std::to_string(frameIndex));
    return false;
  }
  // Set last, so a set left behind by a failed decode is not marked as complete.
  set.kind = 1;
  return true;
}

}  // namespace kestrin
