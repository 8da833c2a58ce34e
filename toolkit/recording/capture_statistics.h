// The console report of a graphics-capture recording: six lines of counts
// and rates, with a seventh when the encoder thread had to drop frames.
#pragma once

#include <cstdint>
#include <string>

namespace kestrin {

struct CaptureStatistics {
  double totalSeconds = 0;    // from the start of the first cycle to the end of the closing call
  int64_t frames = 0;         // frames taken from the capture library and added to the encoder
  int64_t cycles = 0;         // passes of the frame loop
  int64_t expectedFrames = 0; // fps x seconds
  int32_t fps = 0;
  int32_t frameIntervalMs = 0;
  double busySeconds = 0;     // spent inside cycles and the closing call
  int64_t dropped = 0;        // taken, but found the encoder thread's ring full
};

// The lines, each ended by CR LF:
//   ellapsed: <total> seconds
//   frames captured: <frames> | <frames / total> fps
//   frame index: <cycles> | <cycles / total> fps
//   delta : <cycles - frames> | <frames / cycles, 0 when equal> %
//   total frames: <expected> | target fps <fps> | delta: <frames / expected> %
//   average frame encoding speed: <a> ms, max encoding delay: <interval> ms -> <interval - a>
//   frames dropped: <dropped>                         (only when some were)
// where a = busy / frames x 1000 ms. Fractional numbers are printed as
// "%.16g"; a ratio with nothing to divide by is 0. Items of a line ("|"
// above) are padded with spaces to the next column that is a multiple of 14;
// when that column lies past the last one of a console `columns` wide, the
// next item starts a new line instead.
std::string FormatCaptureStatistics(const CaptureStatistics& statistics, int columns);

// The columns of the terminal standard output shows on; 80 when it is none.
int ConsoleColumns();

// FormatCaptureStatistics for the console, written in one piece to standard output.
void PrintCaptureStatistics(const CaptureStatistics& statistics);

}  // namespace kestrin
