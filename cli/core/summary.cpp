#include "core/summary.h"

#include <webp/demux.h>

#include "core/console.h"
#include "core/file_kind.h"
#include "core/paths.h"
#include "kestrin.h"

namespace kcli {

std::string GroupedNumber(long long value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string grouped = value < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

void PrintOutputSummary(const std::string& output, int64_t bytes, int64_t frames, double seconds) {
  Note("%s: %s bytes, %lld frame%s, %.2f s", output.c_str(), GroupedNumber(bytes).c_str(),
       static_cast<long long>(frames), frames == 1 ? "" : "s", seconds);
}

int64_t FramesInFile(const std::string& path) {
  // Any other image is one frame: the query would read it all to say so.
  const FileKind kind = KindOfFile(path);
  if (kind != FileKind::kWebP && kind != FileKind::kAnimatedWebP) return 1;
  int64_t frames = 0;
  if (std::optional<std::u16string> wide = ToWide(path)) frames = WebP_GetAmountOfAnimFrames(wide->c_str());
  // A still file holds one frame, which the animation query does not count.
  return frames > 0 ? frames : 1;
}

int64_t FramesInBytes(const uint8_t* data, size_t size) {
  const WebPData bytes{data, size};
  WebPDemuxer* demuxer = WebPDemux(&bytes);
  if (!demuxer) return 1;
  const int64_t frames = WebPDemuxGetI(demuxer, WEBP_FF_FRAME_COUNT);
  WebPDemuxDelete(demuxer);
  return frames > 0 ? frames : 1;
}

}  // namespace kcli
