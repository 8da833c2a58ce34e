/*
 * Copies a run of screen images into memory and encodes it with either of two WebP animation
 * encoders, so both can be measured on identical input. CopyScreen fills a CopiedFrames at a
 * steady pace. EncodeSameFrames hands it to one encoder in a child process, decodes the result
 * there and compares each copied frame with the one shown at its time. The child returns six
 * doubles, which the parent unpacks by position, so both ends must keep the same order. Frame
 * index times intervalMs is the common clock of encoding and comparison.
 */
#include "same_frames.h"

#include <sys/resource.h>
#include <unistd.h>

#include <webp/demux.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "anim_write/anim_pipeline.h"
#include "gdi/gdi.h"
#include "recording/changed_area_encoder.h"
#include "recording_bench_support.h"
#include "test_support.h"

namespace recording_bench {
namespace {

// User plus system time of all threads in the process so far; the difference between two calls is
// the cost of the work in between.
double ProcessCpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
}

// libwebp's animation encoder alone, as the single-encoder recorders drive it.
std::vector<uint8_t> SingleEncoder(const CopiedFrames& c, const WebPConfig& config,
                                   const kestrin::KeyFrameLimits& keyFrames) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  options.kmin = keyFrames.kmin;
  options.kmax = keyFrames.kmax;
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(c.width, c.height, &options);
  WebPPicture picture;
  WebPPictureInit(&picture);
  picture.width = c.width;
  picture.height = c.height;
  // Makes the import below fill the ARGB buffer instead of converting to YUV at once.
  picture.use_argb = 1;
  for (size_t i = 0; i < c.frames.size(); ++i) {
    // One picture serves all frames, as the encoder is done with it when Add returns. BGRX ignores
    // the fourth byte, so the frames are opaque.
    WebPPictureImportBGRX(&picture, c.frames[i].data(), c.width * 4);
    WebPAnimEncoderAdd(encoder, &picture, static_cast<int>(i) * c.intervalMs, &config);
  }
  WebPPictureFree(&picture);
  // A null frame gives the end of the last one: with 60 frames of 33 ms, the last starts at 1947
  // and ends at 1980.
  WebPAnimEncoderAdd(encoder, nullptr, static_cast<int>(c.frames.size()) * c.intervalMs, nullptr);
  WebPData data;
  WebPDataInit(&data);
  std::vector<uint8_t> bytes;
  // Copied because WebPDataClear frees the assembled data. After a failure the result stays empty.
  if (WebPAnimEncoderAssemble(encoder, &data)) bytes.assign(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return bytes;
}

std::vector<uint8_t> ChangedAreas(const CopiedFrames& c, const WebPConfig& config,
                                  const kestrin::KeyFrameLimits& keyFrames) {
  // Declared outside the inner block because the assembled animation is written from it after the
  // encoder is gone.
  kestrin::AnimPipeline pipeline;
  std::vector<uint8_t> bytes;
  {
    kestrin::ChangedAreaEncoder encoder(pipeline, {&WebPPictureImportBGRX, c.width * 4, c.height, &config, c.width, 4, 1},
                                        keyFrames);
    // At the recording's pace, as the recorder hands them over.
    const double start = Now();
    // Each frame's due time is counted from the common start, so one slow frame does not shift the
    // later ones. The wall time therefore includes this waiting.
    for (size_t i = 0; i < c.frames.size(); ++i) {
      while (Now() < start + static_cast<double>(i) * c.intervalMs / 1000.0) usleep(500);
      encoder.Encode(c.frames[i].data(), static_cast<int>(i) * c.intervalMs);
    }
    // The same end time as in SingleEncoder, so both files last equally long.
    encoder.Close(static_cast<int>(c.frames.size()) * c.intervalMs);
    if (encoder.Assemble(0) != kestrin::AnimStep::Done) return bytes;
  }
  // WriteAssembled takes a path, so the bytes go through a temporary file.
  kestrin_test::TempDir dir;
  if (pipeline.WriteAssembled(dir.WideFile("areas.webp").c_str()) == kestrin::AnimStep::Done)
    bytes = kestrin_test::ReadBytes(dir.File("areas.webp"));
  return bytes;
}

// PSNR of R, G, B of `shown` (R, G, B, A) against `copied` (B, G, R, X).
double Psnr(const uint8_t* shown, const std::vector<uint8_t>& copied) {
  double squared = 0;
  const size_t pixels = copied.size() / 4;
  for (size_t p = 0; p < pixels; ++p)
    for (int c = 0; c < 3; ++c) {
      // The index 2 - c turns B, G, R into R, G, B: for red, byte 0 of `shown` meets byte 2 of
      // `copied`.
      const double d = double(shown[p * 4 + c]) - double(copied[p * 4 + 2 - c]);
      squared += d * d;
    }
  const double mse = squared / (3.0 * pixels);
  // Identical images would give infinity and spoil the mean, so they count as 99 dB. A mean
  // squared error of 65.025 gives 30 dB.
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

CopiedFrames CopyScreen(int width, int height, int count) {
  CopiedFrames c;
  c.width = width;
  c.height = height;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  // The negative height makes the rows run from the top down, the order in which the decoder
  // returns them. At 32 bits a pixel the rows have no padding.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, section);
  const double start = Now();
  for (int i = 0; i < count; ++i) {
    while (Now() < start + i * c.intervalMs / 1000.0) usleep(1000);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY | CAPTUREBLT);
    const auto* p = static_cast<const uint8_t*>(bits);
    // The next BitBlt overwrites the section's memory, so each frame needs its own copy.
    c.frames.emplace_back(p, p + static_cast<size_t>(width) * height * 4);
  }
  // A bitmap must be out of its device context before it is deleted.
  SelectObject(memory, old);
  DeleteObject(section);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return c;
}

SameFramesResult EncodeSameFrames(const CopiedFrames& copied, SameFramesDesign design, const WebPConfig& config,
                                  const kestrin::KeyFrameLimits& keyFrames) {
  const Usage usage = RunChild([&] {
    const double cpu = ProcessCpuSeconds(), wall = Now();
    const std::vector<uint8_t> bytes = design == SameFramesDesign::SingleEncoder
                                           ? SingleEncoder(copied, config, keyFrames)
                                           : ChangedAreas(copied, config, keyFrames);
    // Read before decoding starts, so the cost of the comparison stays out of the figures.
    const double cpuSeconds = ProcessCpuSeconds() - cpu, wallSeconds = Now() - wall;
    // Each copied frame against the frame shown at its time.
    WebPData data = {bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    // Bytes that cannot be decoded send back no values, which leaves `ok` false in the parent.
    if (!decoder) return std::vector<double>{};
    std::vector<std::pair<int, std::vector<uint8_t>>> shown;
    uint8_t* pixels = nullptr;
    int timestamp = 0;
    int previousEnd = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder) && WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) {
      // The decoder reuses its canvas for the next frame, so the pixels are copied. Each is stored
      // with its start, which is the end of the frame before.
      shown.emplace_back(previousEnd, std::vector<uint8_t>(pixels, pixels + size_t(copied.width) * copied.height * 4));
      previousEnd = timestamp;  // the decoder's timestamp is the frame's end
    }
    WebPAnimDecoderDelete(decoder);
    double sum = 0, lowest = 1e9;
    for (size_t i = 0; i < copied.frames.size(); ++i) {
      const int at = static_cast<int>(i) * copied.intervalMs;
      // Finds the last frame that has started by `at`. With starts 0, 33 and 99, the copy due at
      // 66 is compared with the frame from 33, as happens when an encoder merges equal frames.
      size_t f = 0;
      while (f + 1 < shown.size() && shown[f + 1].first <= at) ++f;
      const double psnr = Psnr(shown[f].second.data(), copied.frames[i]);
      sum += psnr;
      lowest = std::min(lowest, psnr);
    }
    return std::vector<double>{double(bytes.size()), cpuSeconds, wallSeconds, sum / copied.frames.size(), lowest,
                               double(shown.size())};
  });
  SameFramesResult r;
  // Fewer than six values mean that the child did not finish its measurement; the result then
  // keeps its defaults.
  if (usage.values.size() < 6) return r;
  r.ok = true;
  r.bytes = usage.values[0];
  r.cpuSeconds = usage.values[1];
  r.wallSeconds = usage.values[2];
  r.meanPsnr = usage.values[3];
  r.minPsnr = usage.values[4];
  r.framesInFile = usage.values[5];
  return r;
}

}  // namespace recording_bench
