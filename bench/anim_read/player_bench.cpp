// The animation player on a 1920 x 1080 Xvfb of its own.
//
//  - Pacing: 60 frames of 40 ms played for `passes` passes (default 3), at
//    1920 x 1080 and at 480 x 270. For every frame: when a watcher on a
//    connection of its own first saw it in the window, against its due time
//    (its pass's start, taken when the callback of the pass's first frame
//    ran, plus the frames before it); when the playback thread woke after
//    each frame's time (the next callback) against the same due time; and
//    each pass's start against the first one's plus whole passes (drift).
//  - CPU: the playback thread's CPU clock, read in the callback, per frame;
//    and where one 1080p frame's time goes: decode, conversion into the DIB
//    section, BitBlt (opaque) or AlphaBlend (transparent) into the window.
//  - Memory: a process of its own plays a 1920 x 1080 animation of 300
//    frames; its peak resident memory while playing, beyond what it had
//    before the play, against the file's size.
//
//   player_bench [passes]
#include <time.h>
#include <unistd.h>

#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "anim_read/player/player_pixels.h"
#include "gdi/gdi.h"
#include "kestrin_anim_read.h"
#include "test_screen.h"
#include "test_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kFrames = 60, kFrameMs = 40;

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ThreadCpuMs() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void* HandleOf(unsigned long window) { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }

// Frame k carries its number in a marker block at the top-left corner, in
// colours far enough apart to survive lossy coding.
uint32_t MarkerRgb(int k) { return static_cast<uint32_t>((k % 8) * 32 + 16) << 16 | ((k / 8) * 32 + 16) << 8 | 128; }

int MarkerFrame(uint32_t rgb) {
  int best = -1;
  long bestDistance = 3 * 40 * 40;
  for (int k = 0; k < 64; ++k) {
    const uint32_t m = MarkerRgb(k);
    long distance = 0;
    for (int shift : {16, 8, 0}) {
      const long d = static_cast<long>((rgb >> shift) & 255) - static_cast<long>((m >> shift) & 255);
      distance += d * d;
    }
    if (distance < bestDistance) bestDistance = distance, best = k;
  }
  return best;
}

// A scene like a screen recording's: gradients, a moving disc, a scrolling
// band; lossy, every frame whole. Optionally with a transparent border.
std::vector<uint8_t> MakeAnimation(int width, int height, int frames, int frameMs, bool transparentBorder) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.quality = 75;
  config.method = 0;
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  bool ok = encoder != nullptr;
  for (int f = 0; f < frames && ok; ++f) {
    const double cx = width * (0.1 + 0.8 * f / frames), cy = height * (0.5 + 0.3 * std::sin(f * 0.15)),
                 r = height / 9.0;
    const int marker = std::max(16, width / 30);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        uint32_t rgb = static_cast<uint32_t>(x * 255 / width) << 16 | (((y + f * 8) / 40) % 2 ? 200u : 60u) << 8 |
                       static_cast<uint32_t>(y * 255 / height);
        if (std::hypot(x - cx, y - cy) < r) rgb = 0xFA1E1E;
        if (x < marker && y < marker) rgb = MarkerRgb(f % kFrames);
        p[0] = static_cast<uint8_t>(rgb >> 16);
        p[1] = static_cast<uint8_t>(rgb >> 8);
        p[2] = static_cast<uint8_t>(rgb);
        p[3] = transparentBorder && (x >= width - 8 || y >= height - 8) ? 0 : 255;
      }
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = width;
    picture.height = height;
    picture.use_argb = 1;
    ok = WebPPictureImportRGBA(&picture, rgba.data(), width * 4) &&
         WebPAnimEncoderAdd(encoder, &picture, f * frameMs, &config);
    WebPPictureFree(&picture);
  }
  WebPData data;
  WebPDataInit(&data);
  std::vector<uint8_t> bytes;
  if (ok && WebPAnimEncoderAdd(encoder, nullptr, frames * frameMs, nullptr) && WebPAnimEncoderAssemble(encoder, &data))
    bytes.assign(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return bytes;
}

// ---- pacing and CPU ----

struct Call {
  Clock::time_point when;
  double cpuMs;
};
std::vector<Call> calls;  // written by the playback thread only, read after the stop

int32_t RecordCall(int32_t, int32_t) {
  calls.push_back({Clock::now(), ThreadCpuMs()});
  return 1;
}

struct Sighting {
  int frame;
  Clock::time_point when;
};

// Reads one pixel of the marker again and again until told to stop.
void Watch(const std::string& display, unsigned long window, std::atomic<bool>& stop, std::vector<Sighting>& seen) {
  kestrin_test::XClient client(display);
  int last = -1;
  while (!stop) {
    XImage* image = XGetImage(client.display(), window, 4, 4, 1, 1, AllPlanes, ZPixmap);
    if (!image) continue;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    const int frame = MarkerFrame(static_cast<uint32_t>(pixel & 0xFFFFFF));
    if (frame != last && frame >= 0) seen.push_back({frame, Clock::now()});
    last = frame;
  }
}

struct Figures {
  double mean = 0, largest = 0;
  size_t count = 0;
  void Add(double v) {
    mean += v;
    largest = count == 0 ? v : std::max(largest, v);
    ++count;
  }
  double Mean() const { return count ? mean / count : 0; }
};

void PlayForPacing(const std::string& display, int width, int height, int passes) {
  const std::vector<uint8_t> bytes = MakeAnimation(width, height, kFrames, kFrameMs, false);
  if (bytes.empty()) {
    std::printf("could not make the %dx%d animation\n", width, height);
    return;
  }
  const std::string path = "/tmp/kestrin_player_bench_" + std::to_string(getpid()) + ".webp";
  kestrin_test::WriteBytes(path, bytes);
  const std::u16string name = kestrin_test::Wide(path);
  kestrin_test::XClient client(display);
  kestrin_test::TestWindow window(client, 0, 0, width, height, 0);
  calls.clear();
  calls.reserve(static_cast<size_t>(kFrames) * (passes + 2));
  std::atomic<bool> stop{false};
  std::vector<Sighting> seen;
  seen.reserve(static_cast<size_t>(kFrames) * (passes + 2));
  std::thread watcher(Watch, display, window.id(), std::ref(stop), std::ref(seen));
  PlayerHandle* handle = WebP_PlayAnimFile(name.c_str(), HandleOf(window.id()), 0, 0, &RecordCall);
  if (!handle) {
    std::printf("the play failed\n");
    stop = true;
    watcher.join();
    return;
  }
  const int passMs = kFrames * kFrameMs;
  // Stop during the first frame of the pass after the last one measured.
  std::this_thread::sleep_for(std::chrono::milliseconds(passMs * passes + kFrameMs / 2));
  WebP_StopAnimFile(handle);
  stop = true;
  watcher.join();
  std::remove(path.c_str());

  std::vector<Clock::time_point> passStarts;
  for (size_t i = 0; i < calls.size(); i += kFrames) passStarts.push_back(calls[i].when);
  Figures woke, shown, cpu;
  for (size_t i = 1; i < calls.size() && i < static_cast<size_t>(kFrames) * passes; ++i) {
    const size_t pass = i / kFrames, frame = i % kFrames;
    woke.Add(Ms(calls[i].when - (passStarts[pass] + std::chrono::milliseconds(kFrameMs * frame))));
  }
  for (size_t i = 1; i < calls.size(); ++i) cpu.Add(calls[i].cpuMs - calls[i - 1].cpuMs);
  // Sightings in order: a frame number lower than the last starts the next pass.
  size_t pass = 0;
  int previous = -1;
  for (const Sighting& s : seen) {
    if (s.frame < previous) ++pass;
    previous = s.frame;
    if (pass >= passStarts.size() || pass >= static_cast<size_t>(passes)) break;
    shown.Add(Ms(s.when - (passStarts[pass] + std::chrono::milliseconds(kFrameMs * s.frame))));
  }
  std::printf("%dx%d, %d passes of %d x %d ms:\n", width, height, passes, kFrames, kFrameMs);
  std::printf("  shown after its due time: mean %.2f ms, largest %.2f ms (%zu of %d frames seen)\n", shown.Mean(),
              shown.largest, shown.count, kFrames * passes);
  std::printf("  thread woke after a frame's time: mean %.2f ms, largest %.2f ms\n", woke.Mean(), woke.largest);
  std::printf("  pass starts against the first plus whole passes:");
  for (size_t p = 1; p < passStarts.size() && p < static_cast<size_t>(passes); ++p)
    std::printf(" %+.2f ms", Ms(passStarts[p] - (passStarts[0] + std::chrono::milliseconds(passMs * p))));
  std::printf("\n  playback thread CPU per frame: mean %.2f ms, largest %.2f ms\n", cpu.Mean(), cpu.largest);
}

// Decode, conversion and draw of one 1080p frame, each on its own.
void WhereTheTimeGoes(const std::string& display) {
  constexpr int kWidth = 1920, kHeight = 1080, kCount = 30;
  const std::vector<uint8_t> bytes = MakeAnimation(kWidth, kHeight, kCount, kFrameMs, true);
  WebPData data = {bytes.data(), bytes.size()};
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, nullptr);
  if (!decoder) return;
  std::vector<std::vector<uint8_t>> canvases;
  const Clock::time_point decodeStart = Clock::now();
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder, &canvas, &timestamp)) break;
    canvases.emplace_back(canvas, canvas + static_cast<size_t>(kWidth) * kHeight * 4);
  }
  const double decodeMs = Ms(Clock::now() - decodeStart) / std::max<size_t>(1, canvases.size());
  WebPAnimDecoderDelete(decoder);
  if (canvases.empty()) return;
  std::vector<uint8_t> opaque = canvases[0];
  for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;

  kestrin_test::XClient client(display);
  kestrin_test::TestWindow window(client, 0, 0, kWidth, kHeight, 0);
  HDC windowDc = GetDC(HandleOf(window.id()));
  HDC memoryDc = CreateCompatibleDC(windowDc);
  BITMAPV5HEADER header = {};
  header.bV5Size = sizeof header;
  header.bV5Width = kWidth;
  header.bV5Height = -kHeight;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(windowDc, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                 nullptr, 0);
  HGDIOBJ previous = dib ? SelectObject(memoryDc, dib) : nullptr;
  if (!windowDc || !memoryDc || !previous) {
    std::printf("no drawing surface\n");
    return;
  }
  auto timed = [](int runs, auto&& step) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < runs; ++i) step(i);
    return Ms(Clock::now() - start) / runs;
  };
  const size_t count = static_cast<size_t>(kWidth) * kHeight;
  auto* pixels = static_cast<uint32_t*>(bits);
  const double copyMs = timed(kCount, [&](int) { kestrin::ConvertCanvasToDib(opaque.data(), count, pixels); });
  const double compositeMs =
      timed(kCount, [&](int i) { kestrin::ConvertCanvasToDib(canvases[i % canvases.size()].data(), count, pixels); });
  const double bitBltMs =
      timed(kCount, [&](int) { BitBlt(windowDc, 0, 0, kWidth, kHeight, memoryDc, 0, 0, SRCCOPY); });
  const double alphaBlendMs = timed(kCount, [&](int) {
    AlphaBlend(windowDc, 0, 0, kWidth, kHeight, memoryDc, 0, 0, kWidth, kHeight, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  });
  std::printf("one 1920x1080 frame, mean of %d: decode %.2f ms; conversion %.2f ms opaque (copy), %.2f ms with "
              "transparency (over white); BitBlt %.2f ms, AlphaBlend %.2f ms\n",
              kCount, decodeMs, copyMs, compositeMs, bitBltMs, alphaBlendMs);
  SelectObject(memoryDc, previous);
  DeleteDC(memoryDc);
  ReleaseDC(HandleOf(window.id()), windowDc);
  DeleteObject(dib);
}

// ---- memory, in a process of its own ----

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

int32_t Count(int32_t, int32_t) {
  calls.push_back({Clock::now(), 0});
  return 1;
}

int MemoryChild(const std::string& path) {
  const char* display = std::getenv("DISPLAY");
  if (!display) return 2;
  kestrin_test::XClient client(display);
  kestrin_test::TestWindow window(client, 0, 0, 1920, 1080, 0);
  calls.reserve(1000);
  const long before = StatusKb("VmRSS:");
  const std::u16string name = kestrin_test::Wide(path);
  PlayerHandle* handle = WebP_PlayAnimFile(name.c_str(), HandleOf(window.id()), 0, 0, &Count);
  if (!handle) return 3;
  std::this_thread::sleep_for(std::chrono::seconds(4));  // 100 frames at 40 ms
  const size_t frames = calls.size();
  const long peak = StatusKb("VmHWM:");
  WebP_StopAnimFile(handle);
  std::printf("%ld %ld %zu\n", before, peak, frames);
  return 0;
}

void MeasureMemory(const char* self) {
  std::printf("making a 1920x1080 animation of 300 frames...\n");
  std::fflush(stdout);
  const std::vector<uint8_t> bytes = MakeAnimation(1920, 1080, 300, kFrameMs, false);
  const std::string path = "/tmp/kestrin_player_bench_hd_" + std::to_string(getpid()) + ".webp";
  kestrin_test::WriteBytes(path, bytes);
  const std::string command = std::string("'") + self + "' memory '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  long before = 0, peak = 0;
  size_t frames = 0;
  const bool read = pipe && std::fscanf(pipe, "%ld %ld %zu", &before, &peak, &frames) == 3;
  if (pipe) pclose(pipe);
  std::remove(path.c_str());
  if (!read) {
    std::printf("the memory run failed\n");
    return;
  }
  const double fileMb = bytes.size() / 1048576.0, grownMb = (peak - before) / 1024.0;
  std::printf("1920x1080, 300 frames, file %.1f MiB: resident %.1f MiB before the play, peak %.1f MiB while %zu frames "
              "played: %.1f MiB more, %.1f MiB beyond the file (all frames' pixels would be %.0f MiB)\n",
              fileMb, before / 1024.0, peak / 1024.0, frames, grownMb, grownMb - fileMb,
              1920.0 * 1080 * 4 * 300 / 1048576.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "memory") return MemoryChild(argv[2]);
  const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::string why;
  const kestrin_test::XvfbServer* screen = kestrin_test::TestScreen(&why);
  if (!screen) {
    std::printf("no screen: %s\n", why.c_str());
    return 1;
  }
  PlayForPacing(screen->name(), 480, 270, passes);
  PlayForPacing(screen->name(), 1920, 1080, passes);
  WhereTheTimeGoes(screen->name());
  MeasureMemory(argv[0]);
  return 0;
}
