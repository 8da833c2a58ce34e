// How much image a reader or converter of ours agrees to make: at most so
// many pixels in one image (a still picture, a frame's canvas, a TIFF page),
// and at most so many canvas pixels times frames in one conversion (GIF
// frames, TIFF pages, APNG frames with a hidden default image, animated WebP
// frames decoded in turn). A file may be small and still ask for hours of
// work and gigabytes; these are what callers may see and set. They sit beside
// the budget a file's own size buys (kernel/work_budget.h): a file must pass
// both.
//
// The defaults open the photos and animations people make: 200 M pixels an
// image (a 150-megapixel camera's 14204 x 10652, a 600 dpi A4 fax page of
// 35 M; 763 MiB of B, G, R, A), and 2^32 canvas pixels times frames a
// conversion (4.3 G: 2000 frames of 1920 x 1080, 256 of 4096 x 4096). Larger
// images exist (a WebP may be 16383 x 16383, 268 M): a caller that expects
// them sets a higher limit, or none.
// A reader refuses an image past the limit with its code for an image it
// cannot load; a converter stops before its first frame with its code for an
// input it cannot load.
#pragma once

#include "win_types.h"

typedef struct _PIXEL_LIMITS {
  ULONGLONG imagePixels;       // width x height of one image
  ULONGLONG conversionPixels;  // canvas width x height x frames of one conversion
} PIXEL_LIMITS;

#define PIXEL_LIMIT_DEFAULT_IMAGE 200000000ull
#define PIXEL_LIMIT_DEFAULT_CONVERSION (1ull << 32)
// What GetPixelLimits reports for a limit set to 0 (none).
#define PIXEL_LIMIT_NONE (~0ull)

// The limits in force on the calling thread: its own, when it set some, else
// the process's.
PLATFORM_API void WINAPI GetPixelLimits(PIXEL_LIMITS* limits);
// The process's limits; a field of 0 is no limit. Null sets the defaults.
PLATFORM_API void WINAPI SetPixelLimits(const PIXEL_LIMITS* limits);
// Limits for the calling thread only, over the process's (0: no limit); null
// gives the thread the process's again. A call that hands work to a thread of
// its own (the player) hands the caller's limits on with it.
PLATFORM_API void WINAPI SetThreadPixelLimits(const PIXEL_LIMITS* limits);

#ifdef __cplusplus
namespace platform {

// True when one width x height image is within the limit in force.
inline bool ImageWithinLimits(uint64_t width, uint64_t height) {
  PIXEL_LIMITS limits;
  GetPixelLimits(&limits);
  return limits.imagePixels == PIXEL_LIMIT_NONE || height == 0 || width <= limits.imagePixels / height;
}

// True when `frames` frames of a width x height canvas are as well.
inline bool ConversionWithinLimits(uint64_t width, uint64_t height, uint64_t frames) {
  if (!ImageWithinLimits(width, height)) return false;
  PIXEL_LIMITS limits;
  GetPixelLimits(&limits);
  if (limits.conversionPixels == PIXEL_LIMIT_NONE || width == 0 || height == 0) return true;
  // canvas x frames <= limit, without overflow.
  return frames <= limits.conversionPixels / width / height;
}

}  // namespace platform
#endif
