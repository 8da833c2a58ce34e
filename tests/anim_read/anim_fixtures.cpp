/*
 * Makes animated WebP inputs for tests and supplies the means to check how they are read.
 * Generated frames become an animation either through PNG files and the img2webp command or in
 * memory through the mux builder, and an animation can then be damaged on purpose in one frame.
 * For checking, libwebp's own decoder gives reference canvases and timings, webpmux gives the
 * container's figures, and a comparison finds the first pixel that differs visibly. The helpers
 * keep no shared state, but those that run commands need the tools installed and put scratch files
 * beside the paths they are given.
 */
#include "anim_fixtures.h"

#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "test_support.h"
#include "webp_mux_builder.h"

namespace anim_fixtures {

namespace {

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// The top byte is widened before its shift, as 0x80 or more shifted by 24 would not fit an int.
uint32_t ReadLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

// The result depends only on size and index, so a test can make the same frame again. Rows where
// (y + index) % 5 is 0 get partial alpha: rows 0, 5, 10 in frame 0, rows 4, 9, 14 in frame 1. The
// top left corner, a quarter of each side, is zero in every frame. Colours wrap at 256, and so
// does the partial alpha from x = 66 on.
Image PatternFrame(uint32_t width, uint32_t height, int index) {
  Image image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &image.rgba[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(x * 7 + index * 40);
      p[1] = static_cast<uint8_t>(y * 11 + index * 23);
      p[2] = static_cast<uint8_t>((x + y) * 5 + index * 61);
      // A band of partial alpha and a corner of full transparency that moves per frame.
      if (x < width / 4 && y < height / 4)
        p[0] = p[1] = p[2] = p[3] = 0;
      else if ((y + static_cast<uint32_t>(index)) % 5 == 0)
        p[3] = static_cast<uint8_t>(60 + x * 3);
      else
        p[3] = 255;
    }
  }
  return image;
}

bool WritePng(const std::string& path, const Image& image) {
  // Raw RGBA has no header, so the size and depth must be given on the command line. The scratch
  // file is removed whether or not the conversion worked.
  const std::string raw = path + ".rgba";
  kestrin_test::WriteBytes(raw, image.rgba);
  bool ok = kestrin_test::Run("/usr/bin/convert -size " + std::to_string(image.width) + "x" +
                              std::to_string(image.height) + " -depth 8 " + Quote("rgba:" + raw) + " " +
                              Quote("png32:" + path) + " 2>/dev/null");
  std::remove(raw.c_str());
  return ok;
}

bool ReadWithImageMagick(const std::string& path, uint32_t width, uint32_t height, Image& out) {
  const std::string raw = path + ".read.rgba";
  // The [0] picks the first image of a file that holds several.
  bool ok = kestrin_test::Run("/usr/bin/convert " + Quote(path + "[0]") + " -depth 8 " + Quote("rgba:" + raw) +
                              " 2>/dev/null");
  out = Image{width, height, ok ? kestrin_test::ReadBytes(raw) : std::vector<uint8_t>()};
  std::remove(raw.c_str());
  // The raw output does not state its size, so the byte count is what gets compared: 800 for 10 x
  // 20.
  return ok && out.rgba.size() == static_cast<size_t>(width) * height * 4;
}

// durations needs an entry for each frame. The source PNGs stay in dir, and a second call with the
// same dir overwrites them.
bool MakeWithImg2webp(const std::string& dir, const std::string& output, const std::vector<Image>& frames,
                      const std::vector<int>& durations, int loopCount) {
  std::string command = "img2webp -lossless -loop " + std::to_string(loopCount);
  for (size_t i = 0; i < frames.size(); ++i) {
    const std::string png = dir + "/source_" + std::to_string(i) + ".png";
    if (!WritePng(png, frames[i])) return false;
    // img2webp applies -d to the images after it, so the duration goes before its file.
    command += " -d " + std::to_string(durations[i]) + " " + Quote(png);
  }
  return kestrin_test::Run(command + " -o " + Quote(output) + " >/dev/null 2>&1");
}

std::vector<uint8_t> MakeWithMux(const std::vector<Image>& frames, const std::vector<int>& durations,
                                 uint32_t canvasWidth, uint32_t canvasHeight, int offset) {
  std::vector<kestrin_test::mux::Frame> placed;
  for (size_t i = 0; i < frames.size(); ++i)
    placed.push_back({frames[i].width, frames[i].height, frames[i].rgba, offset, offset, durations[i]});
  return kestrin_test::mux::Assemble(placed, canvasWidth, canvasHeight);
}

bool DecodeReference(const std::string& path, Reference& out) {
  const std::vector<uint8_t> bytes = kestrin_test::ReadBytes(path);
  WebPData data = {bytes.data(), bytes.size()};
  // The decoder reads from bytes without copying them, so that vector must outlive it. Null
  // options select plain RGBA output, not premultiplied.
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, nullptr);
  if (!decoder) return false;
  WebPAnimInfo info;
  bool ok = WebPAnimDecoderGetInfo(decoder, &info);
  out = Reference{info.canvas_width, info.canvas_height, {}, {}, 0};
  const size_t size = static_cast<size_t>(info.canvas_width) * info.canvas_height * 4;
  int previous = 0;
  while (ok && WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    ok = WebPAnimDecoderGetNext(decoder, &canvas, &timestamp);
    if (!ok) break;
    // The canvas belongs to the decoder and is overwritten by the next frame, hence the copy.
    out.canvases.emplace_back(canvas, canvas + size);
    // A timestamp is the time at which its frame ends: 50, 120, 150 give durations 50, 70, 30 and
    // a total of 150.
    out.durations.push_back(timestamp - previous);
    previous = out.totalMs = timestamp;
  }
  WebPAnimDecoderDelete(decoder);
  return ok;
}

bool ReadMuxInfo(const std::string& path, MuxInfo& out) {
  FILE* pipe = popen(("webpmux -info " + Quote(path) + " 2>/dev/null").c_str(), "r");
  if (!pipe) return false;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  // A failed command returns before out is touched.
  if (pclose(pipe) != 0) return false;
  out = MuxInfo{};
  std::istringstream lines(text);
  std::string line;
  bool table = false;
  while (std::getline(lines, line)) {
    unsigned w, h, frames;
    if (std::sscanf(line.c_str(), "Canvas size: %u x %u", &w, &h) == 2) {
      out.width = w;
      out.height = h;
    } else if (std::sscanf(line.c_str(), "Number of frames: %u", &frames) == 1) {
      out.frames = frames;
    } else if (line.rfind("No.:", 0) == 0) {
      table = true;
    } else if (table) {
      // "  1:    79    71   yes        0        4       50 ..."
      unsigned index, fw, fh, xo, yo;
      int duration;
      char alpha[8];
      // %7s leaves room in alpha for the terminator. The other fields are parsed only to reach the
      // duration, and a line without all seven adds nothing.
      if (std::sscanf(line.c_str(), " %u: %u %u %7s %u %u %d", &index, &fw, &fh, alpha, &xo, &yo, &duration) == 7)
        out.durationSum += duration;
    }
  }
  return out.frames > 0;
}

std::vector<uint8_t> CorruptFrame(const std::vector<uint8_t>& bytes, int index) {
  std::vector<uint8_t> out = bytes;
  int frame = -1;
  // Chunks begin after the 12 bytes of RIFF, file size and WEBP. Each has an 8-byte header and is
  // padded to an even length, so one of size 5 moves pos by 14.
  for (size_t pos = 12; pos + 8 <= out.size();) {
    const uint32_t size = ReadLe32(&out[pos + 4]);
    // The && makes the counter advance on ANMF chunks alone, so index counts animation frames from
    // 0.
    if (std::memcmp(&out[pos], "ANMF", 4) == 0 && ++frame == index) {
      // Sub-chunks follow the 16-byte frame header; spoil the image chunk.
      for (size_t sub = pos + 8 + 16; sub + 8 <= pos + 8 + size;) {
        const uint32_t subSize = ReadLe32(&out[sub + 4]);
        if (std::memcmp(&out[sub], "VP8L", 4) == 0 || std::memcmp(&out[sub], "VP8 ", 4) == 0) {
          uint32_t state = 12345;
          // The first 10 bytes of the image data stay, which covers the signature and dimensions
          // of both formats, and no size changes: the damage lies in the compressed data. The
          // fixed seed gives the same bytes on every run.
          for (size_t i = sub + 8 + 10; i < sub + 8 + subSize && i < out.size(); ++i) {
            state = state * 1103515245u + 12345u;
            out[i] = static_cast<uint8_t>(state >> 24);
          }
          return out;
        }
        sub += 8 + subSize + (subSize & 1);
      }
    }
    pos += 8 + size + (size & 1);
  }
  // Without a frame of that index the copy comes back unchanged.
  return out;
}

int64_t FirstVisibleDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Buffers of different sizes count as different from the start; only -1 means equal.
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i + 3 < a.size(); i += 4) {
    if (a[i + 3] != b[i + 3]) return static_cast<int64_t>(i);
    // Alphas are equal here, so colour is ignored where both pixels are fully transparent. The
    // result is a byte offset: the fourth pixel gives 12.
    if (a[i + 3] != 0 && std::memcmp(&a[i], &b[i], 3) != 0) return static_cast<int64_t>(i);
  }
  return -1;
}

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const std::vector<std::string>& SharedAnimations() {
  static const std::vector<std::string> names = {
      "webp/anim_lossless_alpha_offsets_mixed.webp", "webp/anim_lossless_blend_offsets.webp",
      "webp/anim_lossless_noblend_dispose_bg.webp",  "webp/anim_lossless_random_3f.webp",
      "webp/anim_lossy_alpha_dispose_bg.webp",       "webp/anim_lossy_dispose_bg.webp",
      "webp/anim_lossy_mixed_alph.webp"};
  return names;
}

}  // namespace anim_fixtures
