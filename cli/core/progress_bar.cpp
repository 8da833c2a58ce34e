/*
 * Draws a one-line percentage bar on standard error, redrawn in place. The callback gets no
 * context, so the constructor, DrawProgress and the destructor share one file-level state, and a
 * second ProgressBar alive at the same time would reset the first.
 */
#include "core/progress_bar.h"

#include <cstdio>

#include "core/console.h"

namespace kcli {
namespace {

constexpr int kBarWidth = 30;

struct BarState {
  bool enabled = false;
  bool drawn = false;
  // No percentage drawn yet; -1 lets a first report of 0 through the repeat check.
  int32_t lastPercent = -1;
  std::string label;
};
BarState bar;

int32_t DrawProgress(int32_t percent, int32_t /*reserved*/) {
  if (!bar.enabled || percent == bar.lastPercent) return 1;
  bar.lastPercent = percent;
  bar.drawn = true;
  std::fprintf(stderr, "\r%s", ProgressLine(bar.label, percent).c_str());
  std::fflush(stderr);
  return 1;
}

}  // namespace

std::string ProgressLine(const std::string& label, int32_t percent) {
  const int32_t clamped = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  // Integer division rounds down: 50 gives 15 marks, 99 gives 29, and only 100 fills all 30.
  const int filled = clamped * kBarWidth / 100;
  std::string line = label + " [";
  line.append(filled, '#');
  line.append(kBarWidth - filled, ' ');
  // Clamping keeps the number to three digits, so the longest tail, "] 100%", takes 7 bytes with
  // its terminator.
  char tail[8];
  std::snprintf(tail, sizeof(tail), "] %3d%%", clamped);
  return line + tail;
}

ProgressBar::ProgressBar(const std::string& label) {
  bar = BarState{};
  bar.enabled = ConsoleLevel() != Verbosity::kQuiet && ErrorStreamIsTerminal();
  bar.label = label;
}

ProgressBar::~ProgressBar() {
  if (bar.drawn) {
    // Back to the line's start and clear it (ECMA-48 "erase in line").
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
  }
  bar = BarState{};
}

ProgressCallback ProgressBar::Callback() { return DrawProgress; }

}  // namespace kcli
