#include "core/summary.h"

#include "core/command.h"
#include "core/paths.h"
#include "kestrin.h"

namespace kcli {

namespace {

// "1,234,567": byte counts are easier to read grouped.
std::string GroupedNumber(long long value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
  return value < 0 ? "-" + digits : digits;
}

}  // namespace

void PrintOutputSummary(const std::string& output, const Stopwatch& clock) {
  const double seconds = clock.Seconds();
  int64_t frames = 0;
  if (std::optional<std::u16string> wide = ToWide(output)) frames = WebP_GetAmountOfAnimFrames(wide->c_str());
  // A still file holds one frame, which the animation query does not count.
  if (frames <= 0) frames = 1;
  Note("%s: %s bytes, %lld frame%s, %.2f s", output.c_str(), GroupedNumber(FileSize(output)).c_str(),
       static_cast<long long>(frames), frames == 1 ? "" : "s", seconds);
}

}  // namespace kcli
