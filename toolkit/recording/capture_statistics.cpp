/*
 * Turns the counters of a recording into report text. FormatCaptureStatistics computes the rates
 * and passes each line's items to AddLine, which sets them at column stops. PrintCaptureStatistics
 * supplies the console's width and writes the result.
 */
#include "recording/capture_statistics.h"

#include <cstdio>
#include <initializer_list>

#include "frame/diagnostics.h"
#include "kernel/console.h"
#include "kernel/files.h"

namespace kestrin {
namespace {

constexpr int kColumnStep = 14;
constexpr int kDefaultColumns = 80;

std::string Decimal(double value) {
  // The longest "%.16g" result has 23 characters (sign, 16 digits, point, "e-308"), so 40 leave
  // room.
  char text[40];
  std::snprintf(text, sizeof text, "%.16g", value);
  return text;
}

double Ratio(double numerator, double denominator) { return denominator != 0 ? numerator / denominator : 0.0; }

// One line of items; between items the column steps to the next multiple of
// 14, or the line breaks when that column would be past the console's edge.
void AddLine(std::string& text, int columns, std::initializer_list<std::string> items) {
  int column = 0;
  // Needs at least one item. The last one gets no padding, so lines end without trailing spaces.
  const std::string* last = items.end() - 1;
  for (const std::string* item = items.begin(); item != items.end(); ++item) {
    text += *item;
    column += static_cast<int>(item->size());
    if (item == last) break;
    // The next stop is strictly later, so items stay at least one space apart: column 13 goes to
    // 14, column 14 to 28.
    const int next = (column / kColumnStep + 1) * kColumnStep;
    // On 80 columns a stop at 70 is used, but one at 84 breaks the line.
    if (next >= columns) {
      text += "\r\n";
      column = 0;
    } else {
      text.append(static_cast<size_t>(next - column), ' ');
      column = next;
    }
  }
  text += "\r\n";
}

}  // namespace

std::string FormatCaptureStatistics(const CaptureStatistics& s, int columns) {
  const double frames = static_cast<double>(s.frames), cycles = static_cast<double>(s.cycles);
  const double average = Ratio(s.busySeconds, frames) * 1000.0;
  std::string text;
  AddLine(text, columns, {"ellapsed: " + Decimal(s.totalSeconds) + " seconds"});
  AddLine(text, columns,
          {"frames captured: " + std::to_string(s.frames), Decimal(Ratio(frames, s.totalSeconds)) + " fps"});
  AddLine(text, columns, {"frame index: " + std::to_string(s.cycles), Decimal(Ratio(cycles, s.totalSeconds)) + " fps"});
  AddLine(text, columns, {"delta : " + std::to_string(s.cycles - s.frames),
                          Decimal(s.cycles == s.frames ? 0.0 : Ratio(frames, cycles)) + " %"});
  AddLine(text, columns, {"total frames: " + std::to_string(s.expectedFrames), "target fps " + std::to_string(s.fps),
                          "delta: " + Decimal(Ratio(frames, static_cast<double>(s.expectedFrames))) + " %"});
  // The last number is the time to spare: a 33 ms interval and a 20 ms average leave 13. It turns
  // negative when encoding is slower than the interval.
  AddLine(text, columns, {"average frame encoding speed: " + Decimal(average) + " ms, max encoding delay: " +
                          std::to_string(s.frameIntervalMs) + " ms -> " + Decimal(s.frameIntervalMs - average)});
  if (s.dropped > 0) AddLine(text, columns, {"frames dropped: " + std::to_string(s.dropped)});
  return text;
}

int ConsoleColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  // A zero width counts as no console, since AddLine would then break after every item but the
  // last.
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) && info.dwSize.X > 0) return info.dwSize.X;
  return kDefaultColumns;
}

void PrintCaptureStatistics(const CaptureStatistics& statistics) {
  WriteStandardOutput(FormatCaptureStatistics(statistics, ConsoleColumns()));
}

}  // namespace kestrin
