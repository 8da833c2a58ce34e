// WebP_ConvertGIF2WebP against gif2webp on the same 60-frame 480 x 270 GIF at
// the same settings (lossless, and lossy quality 75; method 4, no key frames
// beyond the first), one run, with the time GDI+ spends composing the frames.
//
//   gif_convert_bench [runs]     (best of `runs`, default 3)
#include <sys/wait.h>
#include <unistd.h>

#include <webp/encode.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gdiplus/gdiplus_flat.h"
#include "kestrin_anim_write.h"

namespace {

// Generates two GIFs with ImageMagick and measures how long the library and the gif2webp program
// each take to turn them into WebP. For each GIF, main first times GDI+ reading the frames alone,
// then runs both converters in turn for the lossless and the lossy setting. It keeps the shortest
// time of each and prints them with the output sizes. The helpers report failure as -1 or false,
// and main turns most failures into a count that decides the exit code.
constexpr int kWidth = 480, kHeight = 270, kFrames = 60;

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

int64_t FileSize(const std::string& path) {
  // The error_code overload does not throw, so a missing output file prints as -1 bytes instead of
  // ending the benchmark.
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<int64_t>(size);
}

// Scenes of the kinds GIFs hold, quantised by ImageMagick: a still backdrop
// with a moving, changing figure (small frame updates), or the same over a
// scrolling backdrop (every pixel changes every frame).
bool MakeGif(const std::string& folder, const std::string& gif, bool scrolling) {
  // All frames lie one after another in a single buffer: 480 * 270 * 4 * 60 = 31,104,000 bytes.
  std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4 * kFrames);
  for (int f = 0; f < kFrames; ++f) {
    // The disc never leaves the picture: cx runs from 60 to 414, cy stays within 55 to 215 and r
    // within 20 to 40.
    const double cx = 60 + f * 6.0, cy = 135 + 80 * std::sin(f * 0.2), r = 30 + 10 * std::sin(f * 0.5);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = &rgba[((static_cast<size_t>(f) * kHeight + y) * kWidth + x) * 4];
        // Scrolling shifts the pattern 5 pixels a frame, so sx reaches 479 + 59 * 5 = 774; the %
        // kWidth below wraps it, which keeps the red value between 0 and 254.
        const int sx = scrolling ? x + f * 5 : x;
        const bool stripe = ((sx / 24) + (y / 24)) % 2 == 0;
        p[0] = static_cast<uint8_t>((sx % kWidth) * 255 / kWidth);
        p[1] = static_cast<uint8_t>(stripe ? 180 : 90);
        p[2] = static_cast<uint8_t>(y * 255 / kHeight);
        p[3] = 255;
        const double d = std::hypot(x - cx, y - cy);
        if (d < r) {
          // d is below r, at most 40, so red stays above 255 - 160 = 95 and the cast cannot wrap.
          p[0] = static_cast<uint8_t>(255 - d * 4);
          p[1] = static_cast<uint8_t>((f * 4) & 0xFF);
          p[2] = 40;
        }
      }
  }
  const std::string raw = folder + "/frames.rgba";
  // The stream is a temporary, destroyed at the end of this statement, so the data is flushed and
  // the file closed before convert opens it.
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(rgba.data()),
                                             static_cast<std::streamsize>(rgba.size()));
  // Raw RGBA has no header, so the size and depth must be given, and convert splits the data into
  // frames by that size. A delay of 4 is in hundredths of a second, or 40 ms a frame.
  const std::string command = "/usr/bin/convert -delay 4 -size " + std::to_string(kWidth) + "x" +
                              std::to_string(kHeight) + " -depth 8 'rgba:" + raw + "' -layers optimize '" + gif + "'";
  return std::system(command.c_str()) == 0;
}

double RunGif2WebP(const std::vector<std::string>& args) {
  // The time covers starting the process as well as its work, while the library is called inside
  // this process.
  const double start = Seconds();
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    // execvp finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only if execvp failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent, so pending output is not printed twice; the parent sees status 127 and returns
    // -1.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double elapsed = Seconds() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

// What GDI+ alone costs: load, select every frame, lock it as 32bppARGB.
double ComposeOnly(const std::string& gif) {
  ULONG_PTR token = 0;
  GdiplusStartupInput input = {1, nullptr, FALSE, FALSE};
  if (GdiplusStartup(&token, &input, nullptr) != Ok) return -1;
  // Taken after GdiplusStartup, so the cost of starting GDI+ is left out, as are the dispose and
  // shutdown below.
  const double start = Seconds();
  GpImage* image = nullptr;
  const std::u16string path = Wide(gif);
  double elapsed = -1;
  if (GdipLoadImageFromFile(path.c_str(), &image) == Ok) {
    GUID dimension = FrameDimensionTime;
    UINT frames = 0;
    GdipImageGetFrameCount(image, &dimension, &frames);
    for (UINT i = 0; i < frames; ++i) {
      GdipImageSelectActiveFrame(image, &dimension, i);
      const GpRect rect = {0, 0, kWidth, kHeight};
      BitmapData lock;
      std::memset(&lock, 0, sizeof(lock));
      if (GdipBitmapLockBits(reinterpret_cast<GpBitmap*>(image), &rect, ImageLockModeRead, PixelFormat32bppARGB,
                             &lock) == Ok)
        GdipBitmapUnlockBits(reinterpret_cast<GpBitmap*>(image), &lock);
    }
    elapsed = Seconds() - start;
    // With another number of frames the time would not describe the same work, so it is reported
    // as a failure.
    if (frames != kFrames) elapsed = -1;
    // The image has to be released before GdiplusShutdown, after which GDI+ calls are no longer
    // allowed.
    GdipDisposeImage(image);
  }
  GdiplusShutdown(token);
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number gives 0 from atoi, which is raised to 1 run.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/gif-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string folder = pattern;
  int failures = 0;
  for (const bool scrolling : {false, true}) {
    const std::string gif = folder + (scrolling ? "/scrolling.gif" : "/figure.gif");
    if (!MakeGif(folder, gif, scrolling)) {
      std::fprintf(stderr, "could not make the GIF with /usr/bin/convert\n");
      return 1;
    }
    std::printf("%s: %d frames %dx%d, %lld bytes, best of %d runs\n",
                scrolling ? "scrolling backdrop" : "moving figure", kFrames, kWidth, kHeight,
                static_cast<long long>(FileSize(gif)), runs);
    double compose = 1e9;
    // A failed run's -1 is lower than any time, so min keeps it and the check below catches a
    // single failure among good runs.
    for (int r = 0; r < runs; ++r) compose = std::min(compose, ComposeOnly(gif));
    if (compose < 0) {
      std::fprintf(stderr, "GDI+ could not read the GIF\n");
      ++failures;
    }
    std::printf("  GDI+ load, frame composition and 32bppARGB locks alone: %.4f s\n", compose);

    for (const bool lossless : {true, false}) {
      WebPConfig config;
      WebPConfigInit(&config);  // quality 75, method 4
      config.lossless = lossless ? 1 : 0;
      const std::string ours = folder + "/ours.webp", theirs = folder + "/gif2webp.webp";
      std::vector<std::string> args = {"gif2webp", "-quiet", "-q", "75", "-m", "4", "-kmin", "0", "-kmax", "0"};
      // gif2webp is lossless unless told otherwise, so only the lossy pass needs a flag.
      if (!lossless) args.push_back("-lossy");
      // These go to execvp without a shell, so the paths need no quotes, unlike in MakeGif.
      args.insert(args.end(), {gif, "-o", theirs});

      double oursBest = 1e9, theirsBest = 1e9;
      // The two converters alternate, so a slow spell of the machine tends to touch both. Each run
      // overwrites the previous output, and the sizes printed later are those of the last files
      // written.
      for (int r = 0; r < runs; ++r) {
        const std::u16string in = Wide(gif), out = Wide(ours);
        const double start = Seconds();
        const int32_t result = WebP_ConvertGIF2WebP(in.c_str(), out.c_str(), 0, &config, nullptr);
        const double elapsed = Seconds() - start;
        if (result != 1) {
          std::fprintf(stderr, "WebP_ConvertGIF2WebP returned %d\n", result);
          ++failures;
          // Ends the runs of this setting only; the other settings still go ahead, and the failure
          // count makes the exit code 1.
          break;
        }
        oursBest = std::min(oursBest, elapsed);
        const double other = RunGif2WebP(args);
        if (other < 0) {
          std::fprintf(stderr, "gif2webp failed\n");
          ++failures;
          break;
        }
        theirsBest = std::min(theirsBest, other);
      }
      // A ratio below 1 means the library was faster: 0.2 s against 0.4 s prints 0.500.
      std::printf("  %-8s ours %.3f s, %lld bytes | gif2webp %.3f s, %lld bytes | time ratio %.3f\n",
                  lossless ? "lossless" : "lossy75", oursBest, static_cast<long long>(FileSize(ours)), theirsBest,
                  static_cast<long long>(FileSize(theirs)), oursBest / theirsBest);
    }
  }
  std::filesystem::remove_all(folder);
  return failures ? 1 : 0;
}
