/* Animation reading: information about animated WebP files and their frames
   as image files or GDI+ bitmaps.

   A file of a few bytes can claim a 16383 x 16383 canvas and thousands of
   frames, gigabytes and hours of decoding. Readers that decode frames treat
   an animation as one no decoder can be made for when its file is too small
   to describe it: a canvas of more than 2^24 pixels plus 2^12 per byte of the
   file, or canvas pixels times frames of more than 2^25 plus 2^15 per byte.
   Any file may so have 16 frames of 1920 x 1080; 300 of them need 18 KB,
   which a real animation of that size has. The frame count, canvas size and
   length queries read the file's index only and answer for any file. */
#ifndef KESTRIN_ANIM_READ_H
#define KESTRIN_ANIM_READ_H

#include <stddef.h>
#include <stdint.h>

#include "kestrin_api.h"

/* GDI+ objects, opaque to callers. */
struct GpImage;

/* Filled by WebP_GetAnimFileInfo; 24 bytes, little-endian. */
typedef struct AnimFileInfo {
  uint32_t canvasWidth;
  uint32_t canvasHeight;
  uint32_t frameCount;
  int32_t totalDurationMs;  /* timestamp of the last decoded frame */
  double framesPerSecond;   /* 0.0 for fewer than 2 frames or no duration */
} AnimFileInfo;
KESTRIN_STATIC_ASSERT(sizeof(AnimFileInfo) == 24, "AnimFileInfo is 24 bytes");
KESTRIN_STATIC_ASSERT(offsetof(AnimFileInfo, canvasWidth) == 0, "AnimFileInfo.canvasWidth");
KESTRIN_STATIC_ASSERT(offsetof(AnimFileInfo, canvasHeight) == 4, "AnimFileInfo.canvasHeight");
KESTRIN_STATIC_ASSERT(offsetof(AnimFileInfo, frameCount) == 8, "AnimFileInfo.frameCount");
KESTRIN_STATIC_ASSERT(offsetof(AnimFileInfo, totalDurationMs) == 12, "AnimFileInfo.totalDurationMs");
KESTRIN_STATIC_ASSERT(offsetof(AnimFileInfo, framesPerSecond) == 16, "AnimFileInfo.framesPerSecond");

/* One element of the array WebP_ExtractAnimFramesToMem fills; 16 bytes. */
typedef struct BitmapFrameEntry {
  struct GpImage* bitmap; /* 32bppARGB, canvas size; the caller's to dispose */
  int64_t durationMs;
} BitmapFrameEntry;
KESTRIN_STATIC_ASSERT(sizeof(BitmapFrameEntry) == 16, "BitmapFrameEntry is 16 bytes");
KESTRIN_STATIC_ASSERT(offsetof(BitmapFrameEntry, bitmap) == 0, "BitmapFrameEntry.bitmap");
KESTRIN_STATIC_ASSERT(offsetof(BitmapFrameEntry, durationMs) == 8, "BitmapFrameEntry.durationMs");

/* Number of frames of an animated WebP file; 0 on any failure and for a file
   that is not animated. Decodes no pixels. */
KESTRIN_API int64_t WebP_GetAmountOfAnimFrames(const char16_t* fileName);

/* Canvas size packed as width | height << 16 (each cut to 16 bits); 0 on any
   failure and for a file that is not animated. */
KESTRIN_API uint32_t WebP_GetDimOfAnimFrames(const char16_t* fileName);

/* Sum of the frame durations in milliseconds from the frame index; -1 when
   the file cannot be read, 0 when it is not WebP (a still image gives 0). */
KESTRIN_API int64_t WebP_GetLengthOfAnim(const char16_t* fileName);

/* Decodes every frame and fills *info: 1. -1 missing file, -2 shorter than 15
   bytes, -3 not loadable or not WebP, -4 not animated, -5 decoder not created
   (also for an animation larger than its file can describe, see above),
   -6 animation info unreadable, -7 a frame does not decode, -8 no record.
   *info is written only on success. */
KESTRIN_API int32_t WebP_GetAnimFileInfo(const char16_t* fileName, AnimFileInfo* info);

/* Writes every frame as <folder><number>_<base><format>, where format is one of
   "bmp" "gif" "jpg" "jpeg" "tif" "tiff" "png" "webp" (lower case, exactly).
   An empty folder means the input file's folder. Result: number of frames
   written, or -1 GDI+ not started, -2 unknown format, -3 not decodable (also
   an animation larger than its file can describe, see above). */
KESTRIN_API int32_t WebP_ExtractAnimFramesToDisk(const char16_t* fileName, const char16_t* outputFolder,
                                                 const char* format);

/* Fills (*entries)[0 .. frames-1] with a GDI+ bitmap and the duration of each
   frame; *entries must have room for WebP_GetAmountOfAnimFrames elements.
   addNoise != 0 adds uniform noise of noiseAmount to the colour channels.
   1 on success, with the GDI+ session this call started left running for the
   bitmaps, which the caller disposes; -1 *entries is null, -2 GDI+ not started,
   -3 not decodable (also an animation larger than its file can describe, see
   above). */
KESTRIN_API int32_t WebP_ExtractAnimFramesToMem(const char16_t* fileName, BitmapFrameEntry** entries,
                                                int32_t addNoise, uint8_t noiseAmount);

#endif
