/*
 * Decodes WebP files into full-canvas frames with durations and compares two such animations by
 * what a viewer would see. Comparison works on copies: hidden colour is cleared, equal
 * neighbouring frames are merged, and the resulting timelines are walked side by side. A decode
 * that fails partway keeps the frames it got but leaves ok false, and the comparison checks that
 * flag before anything else.
 */
#include "anim_timeline.h"

#include <webp/demux.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "test_support.h"

namespace kestrin_test {

WebPConfig LosslessExactConfig() {
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  config.exact = 1;
  config.method = 0;
  return config;
}

Animation DecodeWebPBytes(const std::vector<uint8_t>& bytes) {
  Animation result;
  WebPData data = {bytes.data(), bytes.size()};
  WebPDemuxer* demux = WebPDemux(&data);
  if (!demux) return result;
  // The flag comes from the container because the animation decoder also accepts a still file and
  // presents it as a single frame.
  result.animated = (WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) != 0;
  WebPDemuxDelete(demux);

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
    // The pixels belong to the decoder and are valid only until its next call, so each canvas is
    // copied.
    frame.rgba.assign(pixels, pixels + frameBytes);
    // libwebp reports when a frame ends, not how long it lasts: ends of 100 and 250 give durations
    // of 100 and 150.
    frame.durationMs = end - previousEnd;
    previousEnd = end;
    result.frames.push_back(std::move(frame));
  }
  WebPAnimDecoderDelete(decoder);
  result.ok = ok;
  return result;
}

Animation DecodeWebP(const std::string& path) { return DecodeWebPBytes(ReadBytes(path)); }

void ClearTransparentColour(Animation& animation) {
  for (Frame& frame : animation.frames)
    for (size_t i = 0; i + 3 < frame.rgba.size(); i += 4)
      if (frame.rgba[i + 3] == 0) frame.rgba[i] = frame.rgba[i + 1] = frame.rgba[i + 2] = 0;
}

std::vector<Frame> Timeline(const Animation& animation) {
  std::vector<Frame> timeline;
  for (const Frame& frame : animation.frames) {
    // Only neighbours merge. With 100 ms each, A A B A becomes A for 200, B for 100 and A for 100.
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
  // Must come before Timeline, or frames that differ only in invisible colour would not merge and
  // the counts would disagree.
  ClearTransparentColour(expected);
  ClearTransparentColour(actual);
  const std::vector<Frame> want = Timeline(expected), got = Timeline(actual);
  // The common part is compared first, so a wrong picture or duration is reported before a wrong
  // number of frames.
  const size_t shared = std::min(want.size(), got.size());
  for (size_t i = 0; i < shared; ++i) {
    if (want[i].rgba != got[i].rgba) {
      size_t pixel = 0;
      // Finds the first differing pixel, which the message turns into column and row: index 205 on
      // a canvas 100 wide is (5, 2).
      while (pixel * 4 < want[i].rgba.size() &&
             std::memcmp(&want[i].rgba[pixel * 4], &got[i].rgba[pixel * 4], 4) == 0)
        ++pixel;
      char text[160];
      std::snprintf(text, sizeof(text),
                    "shown frame %zu differs first at (%zu, %zu): %02x%02x%02x%02x, expected %02x%02x%02x%02x", i,
                    pixel % expected.width, pixel / expected.width, got[i].rgba[pixel * 4],
                    got[i].rgba[pixel * 4 + 1], got[i].rgba[pixel * 4 + 2], got[i].rgba[pixel * 4 + 3],
                    want[i].rgba[pixel * 4], want[i].rgba[pixel * 4 + 1], want[i].rgba[pixel * 4 + 2],
                    want[i].rgba[pixel * 4 + 3]);
      return text;
    }
    if (actual.animated && want[i].durationMs != got[i].durationMs)
      return "shown frame " + std::to_string(i) + " lasts " + std::to_string(got[i].durationMs) + " ms, expected " +
             std::to_string(want[i].durationMs);
  }
  if (want.size() != got.size())
    return std::to_string(got.size()) + " shown frames, expected " + std::to_string(want.size());
  return "";
}

}  // namespace kestrin_test
