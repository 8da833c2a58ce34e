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
   Each frame is compared with the one before, and only the rectangle that
   changed is encoded (the whole frame at least as often as libwebp's key
   frames would come), on as many threads as the cores the process may run
   on (up to 384 MiB of frame copies and encodes in hand); the frames are
   joined in order, each placed over the one before. A frame the same as the
   one before lengthens that one; a frame that finds every copy in use is
   dropped (a diagnostic line counts them) and the frame before it lasts
   longer. The file is written once every frame is in; a frame that cannot
   be encoded fails the recording with -8.
   1 written; -1 width or height 0, -2 seconds below 1 or above 2147483,
   -3 fps 0, -4 no output path, -5 bad config, -6 the frame picture could not
   be allocated (a negative size), -7 it could not be initialised, -8 assembly
   failed (no frames, or one could not be encoded), -9 write failed, -10
   empty result, -11 the screen, a memory DC or the capture bitmap could not
   be had (no display; Xwayland, the X server of a Wayland session, whose
   screen X11 cannot read, which a diagnostic line says; too large), -12 the
   screen went away during the recording (a copy of it failed): the frames
   until then were written, and a diagnostic line says when; nothing is
   written for -1 to -8, -10 and -11. */
KESTRIN_API int32_t WebP_CreateWebPCreateAnimFromScreenCapture(int32_t x, int32_t y, int32_t width, int32_t height,
                                                               int32_t seconds, uint16_t fps,
                                                               const KestrinWChar* outputFile, uint8_t captureCursor,
                                                               int32_t loopCount, WebPConfig* config,
                                                               ProgressCallback progress);
KESTRIN_API int32_t WebP_CreateWebPCreateAnimFromScreenCaptureXP(int32_t x, int32_t y, int32_t width, int32_t height,
                                                                 int32_t seconds, uint16_t fps,
                                                                 const KestrinWChar* outputFile, uint8_t captureCursor,
                                                                 int32_t loopCount, WebPConfig* config,
                                                                 ProgressCallback progress);

/* Records the rectangle (x, y, width, height) of the primary monitor, its
   corner relative to the monitor's top-left corner, for `seconds` at `fps`
   frames per second through the capture library, and writes an animated
   WebP file. The capture library (Scrivel_x64.so) is loaded from the folder
   of the toolkit library itself (for a program that carries the toolkit, the
   program's folder), never from the current folder. The rectangle is clipped
   to the monitor: the canvas is the clipped size. Once per frame interval
   (1000 / fps ms, on a schedule fixed to the start) the newest frame the
   library has is taken, if it has a new one, and added with the milliseconds
   elapsed since the start; the last frame lasts until the recording ended.
   captureCursor non-zero shows the mouse cursor in the frames; a negative
   loopCount is written as 0 (endless). The config's thread_level is set to
   1; key frames are kept between kmin and kmax derived from fps and seconds.
   progress, when given, is called before every cycle with the percent of
   the time elapsed (0..100); a 0 result ends the recording, which is written
   from the frames so far. Frames are encoded as the screen recorders'
   are: each frame's changed rectangle on one of a thread per core, joined in
   order, key frames (the whole canvas) at most kmax frames apart and from
   kmin on whenever half of it changed; a frame that finds every frame copy
   in use is dropped and counted. No frame for 500 ms makes the recorder ask
   whether the screen is still there: when it went away the recording ends.
   One recording at a time: another one while it runs gets -7.

   When the recording is over, these lines go to standard output (CR LF
   ends; numbers with a fraction as printf "%.16g"; the items of a line are
   padded to the next console column that is a multiple of 14, or start a
   new line when that column lies past the terminal's width, 80 when
   standard output is no terminal):
     ellapsed: <seconds from the start to the closing call> seconds
     frames captured: <frames added>   <frames / seconds> fps
     frame index: <cycles of the loop>   <cycles / seconds> fps
     delta : <cycles - frames>   <frames / cycles, 0 when equal> %
     total frames: <fps x seconds>   target fps <fps>   delta: <frames / (fps x seconds)> %
     average frame encoding speed: <a> ms, max encoding delay: <interval> ms -> <interval - a>
   where a is the time spent inside the cycles, the closing call and the
   frames' encodes per frame in ms (0 without frames); and, only when frames
   were dropped,
     frames dropped: <count>
   The ratios are fractions (0.95, not 95).

   On a Wayland desktop (its X display is Xwayland) the monitor is cast
   through the desktop's screen-cast portal and PipeWire: the portal may ask
   the user which screen to share once per process; the mouse cursor is not
   shown there.

   1 written; -1 no graphics capture here (no X display, or one without
   RandR or XDamage), checked before the arguments; -2 width or height below
   1, -3 seconds below 1 or above 2147483, -4 fps 0, -5 no output path; -6
   the capture library could not be loaded and bound; -7 the region capture
   did not start (a rectangle off the monitor, another recording running, or
   on Wayland no portal, or the cast refused; a diagnostic line says which
   session it met),
   -8 the capture refused the 3-byte layout, -9 bad config, -10 the frame
   picture could not be initialised, -11 nor allocated, -12 the capture
   reported no buffer; -14 assembly failed (no frames, or one could not be
   encoded), -15 write failed, -16 empty result, -17 the screen went away
   during the recording: the frames until then were written, and a
   diagnostic line after the statistics says when. Nothing is written except
   for 1, -15 and -17; the lines are printed from -14 on. */
KESTRIN_API int32_t WebP_CreateWebPCreateAnimFromGraphicsCapture(int32_t x, int32_t y, int32_t width, int32_t height,
                                                                 int32_t seconds, uint16_t fps,
                                                                 const KestrinWChar* outputFile, uint8_t captureCursor,
                                                                 int32_t loopCount, WebPConfig* config,
                                                                 ProgressCallback progress);

#endif
