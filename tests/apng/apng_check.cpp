/*
 * Builds the expected animation for a test by letting apngdis unpack a copy of the APNG in the
 * work directory, then reading back the PNG and the delay text it leaves for each frame. A failure
 * returns early with `ok` still false, possibly with the frames read so far.
 */
#include "apng_check.h"

#include <webp/demux.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "png_builder.h"
#include "test_support.h"

namespace apng_test {

Animation ApngdisReference(const std::string& apngPath, const std::string& workDir) {
  Animation animation;
  const std::string copy = workDir + "/ref.png";
  kestrin_test::WriteBytes(copy, kestrin_test::ReadBytes(apngPath));
  if (!kestrin_test::Run("cd '" + workDir + "' && apngdis ref.png f >/dev/null 2>&1")) return animation;
  // Frames are f1, f2 ... (zero-padded to the width of the count); a default
  // image that is not part of the animation comes out as f0 and is skipped.
  std::vector<std::pair<int, std::string>> names;
  for (const auto& entry : std::filesystem::directory_iterator(workDir)) {
    const std::string name = entry.path().filename().string();
    int index = 0;
    char tail[8] = {};
    // For `f01.png` the index is 1 and the tail `.png`; `f01.txt` fails on its tail and `ref.png`
    // on its first letter.
    if (std::sscanf(name.c_str(), "f%d%7s", &index, tail) == 2 && std::string(tail) == ".png" && index > 0)
      names.emplace_back(index, workDir + "/" + name.substr(0, name.size() - 4));
  }
  // Directory order is unspecified; sorting by the number puts 2 before 10 whatever the padding.
  std::sort(names.begin(), names.end());
  for (const auto& [index, base] : names) {
    uint32_t width = 0, height = 0;
    Frame frame;
    frame.rgba = kestrin_test::png::DecodePngRgba(kestrin_test::ReadBytes(base + ".png"), &width, &height);
    std::ifstream text(base + ".txt");
    unsigned numerator = 0, denominator = 0;
    std::string line;
    std::getline(text, line);
    if (frame.rgba.empty() || std::sscanf(line.c_str(), "delay=%u/%u", &numerator, &denominator) != 2)
      return animation;
    // Integer division, so 1/30 gives 33 ms.
    frame.durationMs = static_cast<int>(numerator * 1000 / (denominator ? denominator : 100));
    animation.width = static_cast<int>(width);
    animation.height = static_cast<int>(height);
    animation.frames.push_back(std::move(frame));
  }
  animation.ok = !animation.frames.empty();
  return animation;
}

}  // namespace apng_test
