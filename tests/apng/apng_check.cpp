#include "apng_check.h"

#include <webp/demux.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "apng_builder.h"
#include "test_support.h"

namespace apng_test {

Animation DecodeWebP(const std::string& path) {
  Animation animation;
  std::vector<uint8_t> bytes = kestrin_test::ReadBytes(path);
  if (bytes.empty()) return animation;
  WebPData data = {bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return animation;
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return animation;
  WebPAnimInfo info;
  if (WebPAnimDecoderGetInfo(decoder, &info)) {
    animation.width = static_cast<int>(info.canvas_width);
    animation.height = static_cast<int>(info.canvas_height);
    animation.loopCount = info.loop_count;
    animation.ok = true;
    int previousEnd = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
      uint8_t* pixels = nullptr;
      int timestamp = 0;
      if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) {
        animation.ok = false;
        break;
      }
      Frame frame;
      frame.rgba.assign(pixels, pixels + size_t{info.canvas_width} * info.canvas_height * 4);
      frame.durationMs = timestamp - previousEnd;
      previousEnd = timestamp;
      animation.frames.push_back(std::move(frame));
    }
  }
  WebPAnimDecoderDelete(decoder);
  return animation;
}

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
    if (std::sscanf(name.c_str(), "f%d%7s", &index, tail) == 2 && std::string(tail) == ".png" && index > 0)
      names.emplace_back(index, workDir + "/" + name.substr(0, name.size() - 4));
  }
  std::sort(names.begin(), names.end());
  for (const auto& [index, base] : names) {
    uint32_t width = 0, height = 0;
    Frame frame;
    frame.rgba = DecodePngRgba(kestrin_test::ReadBytes(base + ".png"), &width, &height);
    std::ifstream text(base + ".txt");
    unsigned numerator = 0, denominator = 0;
    std::string line;
    std::getline(text, line);
    if (frame.rgba.empty() || std::sscanf(line.c_str(), "delay=%u/%u", &numerator, &denominator) != 2)
      return animation;
    frame.durationMs = static_cast<int>(numerator * 1000 / (denominator ? denominator : 100));
    animation.width = static_cast<int>(width);
    animation.height = static_cast<int>(height);
    animation.frames.push_back(std::move(frame));
  }
  animation.ok = !animation.frames.empty();
  return animation;
}

std::vector<Frame> Timeline(const Animation& animation) {
  std::vector<Frame> shown;
  for (Frame frame : animation.frames) {
    for (size_t i = 0; i + 3 < frame.rgba.size(); i += 4)
      if (frame.rgba[i + 3] == 0) frame.rgba[i] = frame.rgba[i + 1] = frame.rgba[i + 2] = 0;
    if (!shown.empty() && shown.back().rgba == frame.rgba) {
      shown.back().durationMs += frame.durationMs;
    } else {
      shown.push_back(std::move(frame));
    }
  }
  return shown;
}

std::string CompareTimelines(const Animation& expected, const Animation& actual) {
  if (!expected.ok) return "no reference";
  if (!actual.ok) return "output does not decode";
  if (expected.width != actual.width || expected.height != actual.height) return "canvas size differs";
  std::vector<Frame> want = Timeline(expected), got = Timeline(actual);
  std::ostringstream out;
  for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
    if (want[i].rgba != got[i].rgba) {
      for (size_t p = 0; p < want[i].rgba.size(); p += 4) {
        if (std::equal(want[i].rgba.begin() + p, want[i].rgba.begin() + p + 4, got[i].rgba.begin() + p)) continue;
        const size_t pixel = p / 4;
        out << "shown frame " << i << " differs at (" << pixel % expected.width << ", " << pixel / expected.width
            << "): want";
        for (int c = 0; c < 4; ++c) out << ' ' << int(want[i].rgba[p + c]);
        out << ", got";
        for (int c = 0; c < 4; ++c) out << ' ' << int(got[i].rgba[p + c]);
        return out.str();
      }
    }
    // One shown frame is written as a still image, which has no duration.
    const bool still = want.size() == 1 && got.size() == 1;
    if (!still && want[i].durationMs != got[i].durationMs) {
      out << "shown frame " << i << " lasts " << got[i].durationMs << " ms, want " << want[i].durationMs;
      return out.str();
    }
  }
  if (want.size() != got.size()) {
    out << got.size() << " shown frames, want " << want.size();
    return out.str();
  }
  return "";
}

}  // namespace apng_test
