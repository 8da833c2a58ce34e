/* Animation reading: information about animated WebP files and their frames
   as image files or GDI+ bitmaps, and playback into a window.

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

#include "kestrin_anim_write.h" /* ProgressCallback */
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
KESTRIN_API int64_t WebP_GetAmountOfAnimFrames(const KestrinWChar* fileName);

/* Canvas size packed as width | height << 16 (each cut to 16 bits); 0 on any
   failure and for a file that is not animated. */
KESTRIN_API uint32_t WebP_GetDimOfAnimFrames(const KestrinWChar* fileName);

/* Sum of the frame durations in milliseconds from the frame index; -1 when
   the file cannot be read, 0 when it is not WebP (a still image gives 0). */
KESTRIN_API int64_t WebP_GetLengthOfAnim(const KestrinWChar* fileName);

/* Decodes every frame and fills *info: 1. -1 missing file, -2 shorter than 15
   bytes, -3 not loadable or not WebP, -4 not animated, -5 decoder not created
   (also for an animation larger than its file can describe, see above),
   -6 animation info unreadable, -7 a frame does not decode, -8 no record.
   *info is written only on success. */
KESTRIN_API int32_t WebP_GetAnimFileInfo(const KestrinWChar* fileName, AnimFileInfo* info);

/* Writes every frame as <folder><number>_<base><format>, where format is one of
   "bmp" "gif" "jpg" "jpeg" "tif" "tiff" "png" "webp" (lower case, exactly).
   An empty folder means the input file's folder. Result: number of frames
   written, or -1 GDI+ not started, -2 unknown format, -3 not decodable (also
   an animation larger than its file can describe, see above). */
KESTRIN_API int32_t WebP_ExtractAnimFramesToDisk(const KestrinWChar* fileName, const KestrinWChar* outputFolder,
                                                 const char* format);

/* Fills (*entries)[0 .. frames-1] with a GDI+ bitmap and the duration of each
   frame; *entries must have room for WebP_GetAmountOfAnimFrames elements.
   addNoise != 0 adds uniform noise of noiseAmount to the colour channels.
   1 on success, with the GDI+ session this call started left running for the
   bitmaps, which the caller disposes; -1 *entries is null, -2 GDI+ not started,
   -3 not decodable (also an animation larger than its file can describe, see
   above). */
KESTRIN_API int32_t WebP_ExtractAnimFramesToMem(const KestrinWChar* fileName, BitmapFrameEntry** entries,
                                                int32_t addNoise, uint8_t noiseAmount);

/* The record behind a playback handle; 48 bytes. The player owns it: a
   caller passes the pointer back to WebP_StopAnimFile and writes nothing.
   status is written by the playback thread before it ends, so it is read
   once that thread has ended (a wait on `thread`). */
typedef struct PlayerHandle {
  const KestrinWChar* fileName;  /* the caller's file name, not copied */
  void* window;              /* the window drawn into (an HWND) */
  int32_t drawWidth;
  int32_t drawHeight;
  ProgressCallback callback; /* or null */
  void* thread;              /* the playback thread (a kernel HANDLE) */
  int32_t status;            /* 0, or the start-up code (-1 .. -7) of a playback that could not start */
} PlayerHandle;
KESTRIN_STATIC_ASSERT(sizeof(PlayerHandle) == 48, "PlayerHandle is 48 bytes");
KESTRIN_STATIC_ASSERT(offsetof(PlayerHandle, fileName) == 0, "PlayerHandle.fileName");
KESTRIN_STATIC_ASSERT(offsetof(PlayerHandle, window) == 8, "PlayerHandle.window");
KESTRIN_STATIC_ASSERT(offsetof(PlayerHandle, drawWidth) == 16, "PlayerHandle.drawWidth");
KESTRIN_STATIC_ASSERT(offsetof(PlayerHandle, drawHeight) == 20, "PlayerHandle.drawHeight");
KESTRIN_STATIC_ASSERT(offsetof(PlayerHandle, callback) == 24, "PlayerHandle.callback");
KESTRIN_STATIC_ASSERT(offsetof(PlayerHandle, thread) == 32, "PlayerHandle.thread");
KESTRIN_STATIC_ASSERT(offsetof(PlayerHandle, status) == 40, "PlayerHandle.status");

/* Plays an animated WebP file into `window` (an HWND: an X window id; null
   draws on the screen) on a playback thread of its own, from the first frame
   again after the last (the file's loop count is not applied), until
   WebP_StopAnimFile or the callback stops it. One animation plays at a time
   in the process. The file is read once; each frame is decoded when it is due
   and drawn at the window's (0, 0), and stays until the pass's start plus its
   timestamp, so decoding and drawing time never adds up (a late frame waits
   0). A frame that does not decode ends the pass, and the next pass starts
   from the first frame; when the first frame does not decode, playback ends
   by itself. A window that goes away while playing leaves failed draws, and
   playback goes on until it is stopped.
   Drawing: a frame whose pixels are all opaque is drawn at canvas size when
   drawWidth or drawHeight is 0, else stretched to drawWidth x drawHeight. A
   frame with any pixel not fully opaque is composited over white (fully
   transparent pixels white, opaque ones unchanged) and drawn at drawWidth x
   drawHeight, a 0 standing for that side of the canvas.
   callback, when given, is called on the playback thread before each frame
   with (percent, 0): the frame's number within the pass / the frame count x
   100, rounded with halves to even, so 1 .. 100 in every pass. A 0 result
   ends playback once that frame's time is over. When the playback cannot
   start, the callback is called once with (code, 0) and its result ignored.
   It must not call WebP_StopAnimFile.
   Result: a new handle, or null when an animation is already playing, no
   thread could be had, or the playback failed to start within 250 ms. Then
   the start-up code went to the callback and to a diagnostic line:
   -1 the file is empty, -2 the file is missing, unreadable or not WebP,
   -3 a still WebP, -4 the animation decoder cannot be created, -5 the
   animation's information cannot be read, -6 no memory for the frame list,
   -7 nothing to draw with: the window does not exist, there is no display,
   or the canvas's bitmap cannot be had. A start-up error later than 250 ms
   ends only the thread, leaving the code in status; no other animation
   starts until that handle has been stopped.
   Lifetime: fileName and window must stay valid until WebP_StopAnimFile has
   returned on the handle. The handle is valid until WebP_StopAnimFile has
   been called on it once, also when playback has already ended by itself (a
   callback result of 0, a stop with a null handle, a late start-up error):
   every handle is passed to WebP_StopAnimFile exactly once. Unloading the
   library stops every playback and frees every handle not yet stopped. */
KESTRIN_API PlayerHandle* WebP_PlayAnimFile(const KestrinWChar* fileName, void* window, int32_t drawWidth,
                                            int32_t drawHeight, ProgressCallback callback);

/* Stops the playback of `handle` and releases it: the thread finishes the
   frame being shown (waiting out its time), and the call returns once the
   thread has ended and the handle is freed.
   1 stopped and released, also when the playback had already ended by itself
   (another animation started since then goes on playing); -1 nothing is
   playing and `handle` is no handle of WebP_PlayAnimFile's that is still to
   be stopped; -2 null handle while an animation plays: it is told to stop
   and ends by itself, and its handle is still to be passed here.
   Calling it twice on one handle is the caller's error, as freeing memory
   twice is: by the second call the address may belong to a newer handle. */
KESTRIN_API int32_t WebP_StopAnimFile(PlayerHandle* handle);

#endif
