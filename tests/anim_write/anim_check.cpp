/*
 * Supplies the animation tests with inputs and with independent readings to compare against:
 * pattern frames computed from a seed, PNG and WebP files built in memory, and the frames
 * ImageMagick draws from a finished file. The functions share no state and return their results by
 * value. When ImageMagick or libwebp fails, the caller learns it only from the result, through
 * `ok` or an empty byte vector, so callers have to check it.
 */
#include "anim_check.h"

#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "gdiplus/gdiplus_flat.h"
#include "png_builder.h"
#include "test_support.h"

namespace anim_check {

// Works in two runs: identify lists each frame's delay and canvas size, then convert writes every
// coalesced frame to a raw file of its own. `ok` is set only after all frames were read, so an
// early return may leave some in `frames`.
Animation CoalesceWithImageMagick(const std::string& path, int zeroDelayMs, const std::string& frames) {
  Animation result;
  kestrin_test::TempDir dir;
  const std::string delays = dir.File("delays.txt");
  const std::string input = frames.empty() ? path : path + "[" + frames + "]";
  if (!kestrin_test::Run("/usr/bin/identify -format '%T %W %H\\n' '" + input + "' > '" + delays + "'")) return result;
  std::vector<int> centiseconds;
  {
    std::ifstream in(delays);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      int value = 0;
      fields >> value >> result.width >> result.height;
      centiseconds.push_back(value);
    }
  }
  if (centiseconds.empty()) return result;
  // A range is drawn over a clear screen, the one frames before it leave when
  // they draw nothing; that extra first frame is not read back.
  const std::string screen = frames.empty() ? std::string()
                                            : "-size " + std::to_string(result.width) + "x" +
                                                  std::to_string(result.height) + " xc:none ";
  // With a range, f0.rgba is the clear screen, so three picked frames are read from f1 to f3.
  const size_t first = frames.empty() ? 0 : 1;
  if (!kestrin_test::Run("/usr/bin/convert " + screen + "'" + input + "' -coalesce -scene 0 -depth 8 +adjoin 'rgba:" +
                         dir.File("f%d.rgba") + "'"))
    return result;
  for (size_t i = 0; i < centiseconds.size(); ++i) {
    Frame frame;
    frame.rgba = kestrin_test::ReadBytes(dir.File("f" + std::to_string(i + first) + ".rgba"));
    if (frame.rgba.size() != static_cast<size_t>(result.width) * result.height * 4) return result;
    // GIF delays count hundredths of a second: 7 becomes 70 ms.
    frame.durationMs = centiseconds[i] == 0 ? zeroDelayMs : centiseconds[i] * 10;
    result.frames.push_back(std::move(frame));
  }
  result.ok = true;
  return result;
}

int SingleFrameDuration(const std::string& path, int durationMs) {
  const std::vector<uint8_t> bytes = kestrin_test::ReadBytes(path);
  // WebPData only points at the bytes, so `bytes` must outlive the demuxer.
  WebPData data = {bytes.data(), bytes.size()};
  WebPDemuxer* demux = WebPDemux(&data);
  // A file that libwebp cannot parse gives a null demuxer and counts as not animated.
  const bool animated = demux && (WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG);
  WebPDemuxDelete(demux);
  return animated ? durationMs : 0;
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
  // Keeps the colours under fully transparent pixels, which lossless coding alone may change.
  config.exact = 1;
  bool ok = true;
  for (size_t i = 0; i < rgbaFrames.size() && ok; ++i) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = width;
    picture.height = height;
    picture.use_argb = 1;
    // `startMs` needs an entry for each frame, and each frame needs width * height * 4 bytes.
    ok = WebPPictureImportRGBA(&picture, rgbaFrames[i].data(), width * 4) &&
         WebPAnimEncoderAdd(encoder, &picture, startMs[i], &config);
    WebPPictureFree(&picture);
  }
  WebPData assembled;
  WebPDataInit(&assembled);
  // The null frame only marks the end time: with starts 0 and 100 and `endMs` 250, the second
  // frame lasts 150 ms.
  if (ok && WebPAnimEncoderAdd(encoder, nullptr, endMs, nullptr) && WebPAnimEncoderAssemble(encoder, &assembled))
    out.assign(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  WebPAnimEncoderDelete(encoder);
  return out;
}

std::vector<uint8_t> GreyPng(int width, int height) {
  using namespace kestrin_test::png;
  const std::vector<uint8_t> grey(static_cast<size_t>(width) * height, 128);
  return BuildPng({Ihdr(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 8, 0),
                   Idat(ImageData(grey, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1)), Iend()});
}

std::vector<uint8_t> PatternFrame(int width, int height, int seed, bool withAlpha) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  // The state depends on the seed alone, so a test can rebuild the same frame later as its
  // expected image.
  uint32_t state = 2463534242u + static_cast<uint32_t>(seed) * 7919u;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      // Wraps at 256: x = 24 with seed 2 gives 192 + 80 = 272, stored as 16.
      p[0] = static_cast<uint8_t>((x * 8 + seed * 40) & 0xFF);
      p[1] = static_cast<uint8_t>((y * 8 + seed * 90) & 0xFF);
      p[2] = static_cast<uint8_t>(state & 0xFF);
      // Every third diagonal is fully transparent, yet keeps its colour bytes; the other pixels
      // get an alpha from 128 to 255.
      p[3] = withAlpha ? static_cast<uint8_t>((x + y + seed) % 3 == 0 ? 0 : 128 + (state >> 8) % 128) : 255;
    }
  return rgba;
}

}  // namespace anim_check
