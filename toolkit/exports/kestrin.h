/* The toolkit library's exported interface, for C and C++ callers.

   Pixel limits. Every reader and converter makes at most so many pixels in
   one image (a still picture, a canvas, a TIFF page) and so many canvas
   pixels times frames in one conversion (GIF frames and TIFF pages through
   WebP_ConvertGIF2WebP, APNG frames with a hidden default image counted as
   one more, image lists, animated WebP frames extracted, re-encoded, played
   or measured). Past one, the export fails before the work starts, with its
   code for an input it cannot load or decode. The defaults are 200 000 000
   pixels an image and 2^32 a conversion; a caller sees and sets them with
   GetPixelLimits, SetPixelLimits (the process) and SetThreadPixelLimits (the
   calling thread) of the platform layer (kernel/pixel_limits.h, where a
   field of 0 is no limit). A WebP may be up to 16383 x 16383 (268 M pixels):
   a caller that expects such images raises the image limit. */
#ifndef KESTRIN_H
#define KESTRIN_H

#include "kestrin_frame.h"
#include "kestrin_still.h"
#include "kestrin_anim_read.h"
#include "kestrin_anim_write.h"
#include "kestrin_recording.h"

#endif
