// The graphics-capture recorder: a rectangle of the primary monitor recorded
// through the capture library for a number of seconds at a target frame
// rate. The newest frame is taken once per frame interval on a schedule fixed
// to the start, without waiting for one; the frames the library delivered
// are added at the time they arrived in it, in milliseconds since the start.
#pragma once

#include "kernel/wide_string.h"

#include <cstdint>

#include <webp/encode.h>

#include "kestrin_anim_write.h"
#include "recording/capture_binding.h"
#include "recording/capture_statistics.h"
#include "recording/frame_encoder.h"

namespace kestrin {

enum class CaptureRecordResult : int32_t {
  Written = 1, NoCaptureSupport = -1, NoSize = -2, BadLength = -3, NoFrameRate = -4, NoOutputPath = -5,
  NoCaptureLibrary = -6, CaptureRefused = -7, FormatRefused = -8, BadConfig = -9, PictureNotInitialised = -10,
  NoPicture = -11, NoBufferInfo = -12, AssemblyFailed = -14, WriteFailed = -15, EmptyResult = -16,
  ScreenLost = -17,
};

struct CaptureRecording {
  int32_t x, y, width, height;  // relative to the primary monitor's top-left corner
  int32_t seconds;
  uint16_t fps;
  const WCHAR* outputFile;
  bool captureCursor;
  int32_t loopCount;
  WebPConfig* config;  // its thread_level is set to 1
  ProgressCallback progress;
};

// Key frames from the frame rate and the length: with f = 0.5 up to 5 s, 1 up
// to 30 s, 2 up to 120 s and 4 beyond, and v = fps x f, kmin = floor(0.8 v)
// (at least 1) and kmax = ceil(1.25 v) (above kmin), kmax at most the
// larger of 300 and 10 fps, kmin below that cap.
KeyFrameLimits KeyFrameLimitsFor(int32_t seconds, uint16_t fps);

// The export's work: the checks, the capture library from the toolkit's own
// folder, then RecordThroughLibrary. `statistics`, when given, receives what
// was printed.
CaptureRecordResult RecordGraphicsCapture(const CaptureRecording& recording, EncoderDesign design,
                                          CaptureStatistics* statistics = nullptr);

// The recording from the region capture on, through `library`'s entries,
// which it unloads once the capture is cleaned up. One recording at a time:
// the capture library has one capture per process, so a second recording
// while one runs gets CaptureRefused instead of sharing, and ending, the first
// one's capture.
// `ringSlots` (the encoder thread's) 0: the recorder's own budget, 16 slots
// at 1080p. The screen going away (no frame for a while, and graphics
// capture no longer possible) ends the recording there: the frames so far
// are written, with a diagnostic line, and the result is ScreenLost
// (WriteFailed when they could not be written).
CaptureRecordResult RecordThroughLibrary(const CaptureRecording& recording, CaptureLibrary& library,
                                         EncoderDesign design, CaptureStatistics* statistics = nullptr,
                                         int ringSlots = 0);

}  // namespace kestrin
