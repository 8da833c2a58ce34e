#include "anim_check.h"

#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "test_support.h"

namespace anim_check {

Animation DecodeWebPBytes(const std::vector<uint8_t>& bytes) {
  Animation result;
  WebPData data = {bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return result;
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return result;
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder, &info)) {
    WebPAnimDecoderDelete(decoder);
    return result;
  }
  result.width = static_cast<int>(info.canvas_width);
  result.height = static_cast<int>(info.canvas_height);
  result.loopCount = info.loop_count;
  result.bgcolor = info.bgcolor;
  const size_t frameBytes = static_cast<size_t>(result.width) * result.height * 4;
  int previousEnd = 0;
  bool ok = true;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* pixels = nullptr;
    int end = 0;
    if (!WebPAnimDecoderGetNext(decoder, &pixels, &end)) {
      ok = false;
      break;
    }
    Frame frame;
    frame.rgba.assign(pixels, pixels + frameBytes);
    frame.durationMs = end - previousEnd;
    previousEnd = end;
    result.frames.push_back(std::move(frame));
  }
  WebPAnimDecoderDelete(decoder);
  result.ok = ok;
  return result;
}

Animation DecodeWebP(const std::string& path) { return DecodeWebPBytes(kestrin_test::ReadBytes(path)); }

Animation CoalesceWithImageMagick(const std::string& path, int zeroDelayMs) {
  Animation result;
  kestrin_test::TempDir dir;
  const std::string delays = dir.File("delays.txt");
  if (!kestrin_test::Run("/usr/bin/identify -format '%T %W %H\\n' '" + path + "' > '" + delays + "'")) return result;
  if (!kestrin_test::Run("/usr/bin/convert '" + path + "' -coalesce -depth 8 +adjoin 'rgba:" + dir.File("f%d.rgba") +
                         "'"))
    return result;
  std::ifstream in(delays);
  std::string line;
  size_t index = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int centiseconds = 0;
    fields >> centiseconds >> result.width >> result.height;
    Frame frame;
    frame.rgba = kestrin_test::ReadBytes(dir.File("f" + std::to_string(index++) + ".rgba"));
    if (frame.rgba.size() != static_cast<size_t>(result.width) * result.height * 4) return result;
    frame.durationMs = centiseconds == 0 ? zeroDelayMs : centiseconds * 10;
    result.frames.push_back(std::move(frame));
  }
  result.ok = !result.frames.empty();
  return result;
}

void ClearTransparentColour(Animation& animation) {
  for (Frame& frame : animation.frames)
    for (size_t i = 0; i + 3 < frame.rgba.size(); i += 4)
      if (frame.rgba[i + 3] == 0) frame.rgba[i] = frame.rgba[i + 1] = frame.rgba[i + 2] = 0;
}

std::vector<Frame> Timeline(const Animation& animation) {
  std::vector<Frame> timeline;
  for (const Frame& frame : animation.frames) {
    if (!timeline.empty() && timeline.back().rgba == frame.rgba)
      timeline.back().durationMs += frame.durationMs;
    else
      timeline.push_back(frame);
  }
  return timeline;
}

std::string CompareTimelines(const Animation& expectedIn, const Animation& actualIn) {
  if (!expectedIn.ok) return "reference could not be read";
  if (!actualIn.ok) return "output could not be decoded";
  if (expectedIn.width != actualIn.width || expectedIn.height != actualIn.height)
    return "canvas " + std::to_string(actualIn.width) + "x" + std::to_string(actualIn.height) + ", expected " +
           std::to_string(expectedIn.width) + "x" + std::to_string(expectedIn.height);
  Animation expected = expectedIn, actual = actualIn;
  ClearTransparentColour(expected);
  ClearTransparentColour(actual);
  const std::vector<Frame> want = Timeline(expected), got = Timeline(actual);
  const size_t shared = std::min(want.size(), got.size());
  for (size_t i = 0; i < shared; ++i) {
    if (want[i].rgba != got[i].rgba) {
      size_t pixel = 0;
      while (pixel * 4 < want[i].rgba.size() &&
             std::memcmp(&want[i].rgba[pixel * 4], &got[i].rgba[pixel * 4], 4) == 0)
        ++pixel;
      char text[160];
      std::snprintf(text, sizeof(text), "shown frame %zu differs first at (%zu, %zu): %02x%02x%02x%02x, expected %02x%02x%02x%02x",
                    i, pixel % expected.width, pixel / expected.width, got[i].rgba[pixel * 4],
                    got[i].rgba[pixel * 4 + 1], got[i].rgba[pixel * 4 + 2], got[i].rgba[pixel * 4 + 3],
                    want[i].rgba[pixel * 4], want[i].rgba[pixel * 4 + 1], want[i].rgba[pixel * 4 + 2],
                    want[i].rgba[pixel * 4 + 3]);
      return text;
    }
    if (want[i].durationMs != got[i].durationMs)
      return "shown frame " + std::to_string(i) + " lasts " + std::to_string(got[i].durationMs) + " ms, expected " +
             std::to_string(want[i].durationMs);
  }
  if (want.size() != got.size())
    return std::to_string(got.size()) + " shown frames, expected " + std::to_string(want.size());
  return "";
}

std::vector<uint8_t> EncodeWebP(int width, int height, const std::vector<std::vector<uint8_t>>& rgbaFrames,
                                const std::vector<int>& startMs, int endMs, int loopCount) {
  std::vector<uint8_t> out;
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  options.anim_params.loop_count = loopCount;
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
  if (!encoder) return out;
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  config.exact = 1;
  bool ok = true;
  for (size_t i = 0; i < rgbaFrames.size() && ok; ++i) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = width;
    picture.height = height;
    picture.use_argb = 1;
    ok = WebPPictureImportRGBA(&picture, rgbaFrames[i].data(), width * 4) &&
         WebPAnimEncoderAdd(encoder, &picture, startMs[i], &config);
    WebPPictureFree(&picture);
  }
  WebPData assembled;
  WebPDataInit(&assembled);
  if (ok && WebPAnimEncoderAdd(encoder, nullptr, endMs, nullptr) && WebPAnimEncoderAssemble(encoder, &assembled))
    out.assign(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  WebPAnimEncoderDelete(encoder);
  return out;
}

std::vector<uint8_t> PatternFrame(int width, int height, int seed, bool withAlpha) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  uint32_t state = 2463534242u + static_cast<uint32_t>(seed) * 7919u;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      p[0] = static_cast<uint8_t>((x * 8 + seed * 40) & 0xFF);
      p[1] = static_cast<uint8_t>((y * 8 + seed * 90) & 0xFF);
      p[2] = static_cast<uint8_t>(state & 0xFF);
      p[3] = withAlpha ? static_cast<uint8_t>((x + y + seed) % 3 == 0 ? 0 : 128 + (state >> 8) % 128) : 255;
    }
  return rgba;
}

}  // namespace anim_check
