// Exports and GDI+ calls on several threads at once: each export ends the
// GDI+ session it started, so none ends another's and none is left running;
// a file that never delivers (a FIFO without writer) holds up no other call.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <webp/decode.h>
#include <webp/encode.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "anim_timeline.h"
#include "gdiplus_support.h"
#include "kernel/clsid.h"
#include "kestrin.h"
#include "test_support.h"

namespace {

using kestrin_test::TempDir;

constexpr int kThreads = 8;
constexpr int kRounds = 6;

// A small still WebP of 24 x 16 opaque pixels.
std::vector<uint8_t> StillWebP() {
  std::vector<uint8_t> rgba(24 * 16 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i * 7);
  uint8_t* encoded = nullptr;
  const size_t size = WebPEncodeLosslessRGBA(rgba.data(), 24, 16, 24 * 4, &encoded);
  std::vector<uint8_t> bytes(encoded, encoded + size);
  WebPFree(encoded);
  return bytes;
}

class ExportThreads : public kestrin_test::ToolkitSuite {};

TEST_F(ExportThreads, ConvertingAndEncodingOnEightThreadsEndsEverySession) {
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  auto* convertGif = KESTRIN_EXPORT(WebP_ConvertGIF2WebP);
  auto* createBitmap = KESTRIN_EXPORT(WebP_BitmapCreateGDIp);
  auto* encodeLossy =
      KESTRIN_EXPORT(WebP_CreateWebPLossySimpleFromBitmap);
  ASSERT_TRUE(convertGif && createBitmap && encodeLossy);
  TempDir dir;
  const std::string gif = dir.File("clip.gif");
  ASSERT_TRUE(kestrin_test::Run("/usr/bin/convert -size 24x16 -delay 10 xc:red xc:lime xc:blue -loop 0 '" + gif + "'"));
  const std::vector<uint8_t> still = StillWebP();
  ASSERT_FALSE(still.empty());

  std::atomic<int> failures{0};
  {
    // The bitmaps WebP_BitmapCreateGDIp hands out live in the caller's session.
    kestrin_test::GdiplusSession caller;
    ASSERT_TRUE(caller.ok());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        WebPConfig config;
        WebPConfigInit(&config);
        for (int round = 0; round < kRounds; ++round) {
          const std::string name = std::to_string(t) + "_" + std::to_string(round);
          if (convertGif(kestrin_test::Wide(gif).c_str(), dir.WideFile("anim" + name + ".webp").c_str(), 0, &config,
                         nullptr) != 1)
            ++failures;
          void* bitmap = createBitmap(still.data(), still.size(), 0, 0, 0, 0, nullptr);
          if (!bitmap) {
            ++failures;
            continue;
          }
          if (encodeLossy(dir.WideFile("still" + name + ".webp").c_str(), static_cast<GpImage*>(bitmap), 75.0f) != 1)
            ++failures;
          if (GdipDisposeImage(static_cast<GpImage*>(bitmap)) != Ok) ++failures;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_FALSE(kestrin_test::GdiplusRunning()) << "a session started by an export is still running";

  for (int t = 0; t < kThreads; ++t) {
    for (int round = 0; round < kRounds; ++round) {
      const std::string name = std::to_string(t) + "_" + std::to_string(round);
      EXPECT_EQ(kestrin_test::DecodeWebP(dir.File("anim" + name + ".webp")).frames.size(), 3u) << name;
      const std::vector<uint8_t> bytes = kestrin_test::ReadBytes(dir.File("still" + name + ".webp"));
      int width = 0, height = 0;
      EXPECT_TRUE(WebPGetInfo(bytes.data(), bytes.size(), &width, &height) && width == 24 && height == 16) << name;
    }
  }
}

// Gives a FIFO both ends for a moment, every second after the first `seconds`,
// until stopped: a call blocked on the FIFO then returns, and the test can
// fail instead of hanging.
class FifoWatchdog {
 public:
  FifoWatchdog(std::string path, int seconds) : path_(std::move(path)) {
    thread_ = std::thread([this, seconds] {
      std::unique_lock<std::mutex> hold(lock_);
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
      while (!stopped_) {
        if (wake_.wait_until(hold, deadline) != std::cv_status::timeout) continue;
        fired_ = true;
        const int fd = open(path_.c_str(), O_RDWR | O_NONBLOCK);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (fd >= 0) close(fd);
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      }
    });
  }
  ~FifoWatchdog() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopped_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  bool fired() {
    std::lock_guard<std::mutex> hold(lock_);
    return fired_;
  }

 private:
  std::string path_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopped_ = false;
  bool fired_ = false;
  std::thread thread_;
};

// Writing into a FIFO whose reader went must not end the test process.
class IgnorePipeSignal {
 public:
  IgnorePipeSignal() { previous_ = signal(SIGPIPE, SIG_IGN); }
  ~IgnorePipeSignal() { signal(SIGPIPE, previous_); }

 private:
  sighandler_t previous_;
};

TEST_F(ExportThreads, AFifoOrDeviceFailsAtOnceAndHoldsUpNoOtherCall) {
  TempDir dir;
  const std::string fifo = dir.File("clip.gif");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  IgnorePipeSignal ignorePipe;
  auto* convertGif = KESTRIN_EXPORT(WebP_ConvertGIF2WebP);
  auto* createBitmap = KESTRIN_EXPORT(WebP_BitmapCreateGDIp);
  ASSERT_TRUE(convertGif && createBitmap);
  const std::vector<uint8_t> still = StillWebP();

  FifoWatchdog watchdog(fifo, 10);
  kestrin_test::GdiplusSession caller;
  ASSERT_TRUE(caller.ok());
  std::atomic<int32_t> converted{0};
  std::thread reader([&] {
    WebPConfig config;
    WebPConfigInit(&config);
    converted = convertGif(kestrin_test::Wide(fifo).c_str(), dir.WideFile("out.webp").c_str(), 0, &config, nullptr);
  });
  // Meanwhile GDI+ serves this thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  void* bitmap = createBitmap(still.data(), still.size(), 0, 0, 0, 0, nullptr);
  EXPECT_FALSE(watchdog.fired()) << "a bitmap was only made once the FIFO had been opened";
  reader.join();
  EXPECT_EQ(converted.load(), -4);
  ASSERT_NE(bitmap, nullptr);

  // The same for GDI+'s own calls, on a FIFO, a device and a folder.
  const struct {
    std::string path;
    GpStatus status;
  } sources[] = {{fifo, Win32Error}, {"/dev/zero", Win32Error}, {dir.path(), AccessDenied}};
  for (const auto& source : sources) {
    GpImage* image = nullptr;
    EXPECT_EQ(GdipLoadImageFromFile(kestrin_test::Wide(source.path).c_str(), &image), source.status) << source.path;
    EXPECT_EQ(image, nullptr);
  }
  CLSID png;
  ASSERT_EQ(CLSIDFromString(u"{557CF406-1A04-11D3-9A73-0000F81EF32E}", &png), S_OK);
  EXPECT_NE(GdipSaveImageToFile(static_cast<GpImage*>(bitmap), kestrin_test::Wide(fifo).c_str(), &png, nullptr), Ok);
  EXPECT_FALSE(watchdog.fired()) << "a call waited for the FIFO's other end";
  EXPECT_EQ(GdipDisposeImage(static_cast<GpImage*>(bitmap)), Ok);
  struct stat info;
  EXPECT_EQ(stat(fifo.c_str(), &info), 0);  // a failed save leaves the FIFO where it was
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
