// The two GDI screen recorders: a rectangle of the screen copied into a DIB
// section at a target frame rate, each copy added to the animation encoder
// with the milliseconds elapsed since the start, paced by sleeps.
#pragma once

#include "kernel/wide_string.h"

#include <cstdint>

#include <webp/encode.h>

#include "kestrin_anim_write.h"
#include "recording/frame_encoder.h"

namespace kestrin {

enum class ScreenRecordResult : int32_t {
  Written = 1, NoSize = -1, BadLength = -2, NoFrameRate = -3, NoOutputPath = -4, BadConfig = -5,
  NoPicture = -6, PictureNotInitialised = -7, AssemblyFailed = -8, WriteFailed = -9, EmptyResult = -10,
  NoCaptureObjects = -11, ScreenLost = -12,
};

// What tells the two recorders apart.
struct ScreenRecorderVariant {
  int bitsPerPixel;        // of the DIB section
  int useArgb;             // of the picture
  int (*import)(WebPPicture* picture, const uint8_t* pixels, int stride);
  uint64_t (*clockMs)();   // the millisecond clock
};
// 32 bits, imported as B, G, R and padding (the fourth byte of a screen copy
// is no alpha), on GetTickCountMs.
extern const ScreenRecorderVariant kScreenRecorder32;
// 24 bits, imported as B, G, R into YUV, on the 32-bit tick extender.
extern const ScreenRecorderVariant kScreenRecorderXP;

struct ScreenRecording {
  int32_t x, y, width, height;
  int32_t seconds;
  uint16_t fps;
  const WCHAR* outputFile;
  bool captureCursor;
  int32_t loopCount;
  WebPConfig* config;  // its thread_level is set to 1
  ProgressCallback progress;
};

// What a recording did, for benchmarks and tests.
struct RecordingCounts {
  int32_t captured = 0;  // frames copied from the screen
  int32_t dropped = 0;   // of those, frames the encoder had no room for
  unsigned workers = 0;  // threads that encoded (0: the caller's own, or one of the ring)
};

// The screen going away (a copy that fails) ends the recording there: the
// frames so far are written, with a diagnostic line, and the result is
// ScreenLost (WriteFailed when they could not be written).
ScreenRecordResult RecordScreen(const ScreenRecording& recording, const ScreenRecorderVariant& variant,
                                EncoderDesign design, RecordingCounts* counts = nullptr);

}  // namespace kestrin
