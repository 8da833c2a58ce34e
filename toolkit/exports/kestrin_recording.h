/* Screen recording: a rectangle of the screen recorded into an animated WebP
   file. */
#ifndef KESTRIN_RECORDING_H
#define KESTRIN_RECORDING_H

#include <stdint.h>

#include <webp/encode.h>

#include "kestrin_anim_write.h"

/* Records the rectangle (x, y, width, height) of the screen for `seconds` at
   `fps` frames per second into an animated WebP file; each frame's
   timestamp is the time elapsed since the start, and the last frame lasts
   until the recording ended. captureCursor non-zero draws the mouse cursor
   into every frame; a negative loopCount is written as 0 (endless). The
   config's thread_level is set to 1. progress, when given, is called before
   every frame with the percent of the time elapsed (0..100); a 0 result ends
   the recording, which is written from the frames so far. The 32-bit variant
   copies the screen at 32 bits per pixel on the millisecond clock, the XP
   variant at 24 bits on a 32-bit tick count extended to 64 bits.
   1 written; -1 width or height 0, -2 seconds below 1 or above 2147483,
   -3 fps 0, -4 no output path, -5 bad config, -6 the frame picture could not
   be allocated (a negative size), -7 it could not be initialised, -8 assembly
   failed (no frames), -9 write failed, -10 empty result, -11 the screen, a
   memory DC or the capture bitmap could not be had (no display, too large);
   nothing is written for -1 to -8, -10 and -11. */
KESTRIN_API int32_t WebP_CreateWebPCreateAnimFromScreenCapture(int32_t x, int32_t y, int32_t width, int32_t height,
                                                               int32_t seconds, uint16_t fps,
                                                               const char16_t* outputFile, uint8_t captureCursor,
                                                               int32_t loopCount, WebPConfig* config,
                                                               ProgressCallback progress);
KESTRIN_API int32_t WebP_CreateWebPCreateAnimFromScreenCaptureXP(int32_t x, int32_t y, int32_t width, int32_t height,
                                                                 int32_t seconds, uint16_t fps,
                                                                 const char16_t* outputFile, uint8_t captureCursor,
                                                                 int32_t loopCount, WebPConfig* config,
                                                                 ProgressCallback progress);

#endif
