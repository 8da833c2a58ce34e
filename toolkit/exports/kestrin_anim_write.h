/* Animation writing: animated WebP files from image lists, GIF and APNG files,
   and from other animated WebP files. */
#ifndef KESTRIN_ANIM_WRITE_H
#define KESTRIN_ANIM_WRITE_H

#include <stddef.h>
#include <stdint.h>

#include <webp/encode.h>

#include "kestrin_api.h"

/* Called between frames with (percent done 0..100, 0). Returning 0 asks the
   producer to stop taking frames; it still writes what it has. */
typedef int32_t (*ProgressCallback)(int32_t percent, int32_t reserved);

/* Input of WebP_CreateWebPCreateAnim; the count is a separate argument. The
   caller owns both arrays and the strings. */
typedef struct AnimSourceList {
  const KestrinWChar* const* fileNames; /* count null-terminated UTF-16 paths */
  const uint32_t* delaysMs;         /* count display times in milliseconds */
} AnimSourceList;
KESTRIN_STATIC_ASSERT(sizeof(AnimSourceList) == 16, "AnimSourceList is 16 bytes");
KESTRIN_STATIC_ASSERT(offsetof(AnimSourceList, fileNames) == 0, "AnimSourceList.fileNames");
KESTRIN_STATIC_ASSERT(offsetof(AnimSourceList, delaysMs) == 8, "AnimSourceList.delaysMs");

/* An animation from image files (bmp, gif, jpg, jpeg, tif, tiff, png, webp),
   frame i shown for delaysMs[i]. 1 written; -1 count < 2, -2 no output path,
   -3 a file is missing, -4 no GDI+ session, -5 first file not loadable,
   -6 first file's size unreadable or outside 1..16383, -7 first WebP file
   unreadable, -8 first WebP file not WebP, -9 bad config, -10 assembly failed,
   -11 empty result, -12 write failed. */
KESTRIN_API int32_t WebP_CreateWebPCreateAnim(const AnimSourceList* list, uint64_t count,
                                              const KestrinWChar* outputFile, int32_t loopCount,
                                              WebPConfig* config, ProgressCallback progress);

/* An animated GIF (or any multi-frame image GDI+ opens) as animated WebP.
   1 written; -1 no input path, -2 no output path, -3 no GDI+ session,
   -4 input not loadable (GDI+ also refuses a GIF larger than its file can
   describe, by the limits kestrin_anim_read.h gives), -5 fewer than 2 frames,
   -6 size unreadable or outside 1..16383, -7 bad config, -8 no encoder,
   -9 assembly failed, -10 empty result, -11 write failed. */
KESTRIN_API int32_t WebP_ConvertGIF2WebP(const KestrinWChar* inputFile, const KestrinWChar* outputFile,
                                         int32_t loopCount, WebPConfig* config,
                                         ProgressCallback progress);

/* An animated PNG as animated WebP; defaultDenominator stands in for a frame
   delay denominator of 0 (and is taken as 100 when it is 0 itself). A
   lossless config without near-lossless gets its exact set to 1. 1 written;
   -1 no input path, -2 no output path, -3 no GDI+ session, -4 input missing,
   -5 fewer than 2 frames, -6 input not loadable (also an animation whose
   canvas times its fcTL count is larger than its file can describe, by the
   limits kestrin_anim_read.h gives), -7 size unreadable or outside 1..16383,
   -9 bad config, -10 no encoder, -11 assembly failed, -12 empty result,
   -13 write failed. */
KESTRIN_API int32_t WebP_ConvertAPNG2WebP(const KestrinWChar* inputFile, const KestrinWChar* outputFile,
                                          int32_t loopCount, uint16_t defaultDenominator,
                                          WebPConfig* config, ProgressCallback progress);

/* Re-encodes an animated (or still) WebP file with config, scaled when width
   and height are both non-zero; a null outputFile writes inputFile + ".webp".
   1 written; -1 bad config, -2 input unreadable, -3 not a WebP animation (or
   one larger than its file can describe, by the limits kestrin_anim_read.h
   gives), -4 no encoder, -5 a frame did not decode, -6 import failed,
   -7 rescale failed, -8 the encoder refused a frame, -9 assembly failed,
   -10 write failed. */
KESTRIN_API int32_t WebP_ReencodeAnimWebPImage(const KestrinWChar* inputFile, const KestrinWChar* outputFile,
                                               WebPConfig* config, uint16_t width, uint16_t height);

#endif
