// The toolkit on the desktop: the GDI recorders copy a window of known colour
// from the screen, the player draws into a window of ours, the version box
// shows its text, and the graphics-capture recorder asks the system's version.
#include <gtest/gtest.h>

#include <webp/mux.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "kernel/clock.h"
#include "kernel/threads.h"
#include "win32_extra.h"
#include "wine_support.h"

namespace {

using wine_test::DecodeAnimation;
using wine_test::DecodedAnimation;
using wine_test::ReadBytes;
using wine_test::TempDir;

// A borderless window on top, filled with one colour (0x00BBGGRR).
class ColourWindow {
 public:
  ColourWindow(int x, int y, int width, int height, DWORD colour) {
    static const WORD atom = [] {
      WNDCLASSW windowClass{};
      windowClass.lpfnWndProc = &DefWindowProcW;
      windowClass.hInstance = GetModuleHandleW(nullptr);
      windowClass.lpszClassName = L"KestrinTestWindow";
      return RegisterClassW(&windowClass);
    }();
    (void)atom;
    brush_ = CreateSolidBrush(colour);
    window_ = CreateWindowExW(WS_EX_TOPMOST, L"KestrinTestWindow", L"kestrin test", WS_POPUP | WS_VISIBLE, x, y,
                              width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_) {
      // The class has no background brush: paint it ourselves, once shown.
      HDC dc = GetDC(window_);
      RECT all{0, 0, width, height};
      FillRect(dc, &all, brush_);
      ReleaseDC(window_, dc);
      Pump();
    }
  }
  ~ColourWindow() {
    if (window_) DestroyWindow(window_);
    if (brush_) DeleteObject(brush_);
  }
  HWND window() const { return window_; }
  static void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

 private:
  void* brush_ = nullptr;
  HWND window_ = nullptr;
};

using Recorder = decltype(&WebP_CreateWebPCreateAnimFromScreenCapture);

struct RecorderCase {
  const char* name;
  const char* exportName;
  int tolerance;  // per channel: the 24-bit variant's frames go through YUV
};

class WindowsRecorders : public testing::TestWithParam<RecorderCase> {};

TEST_P(WindowsRecorders, RecordTheScreenRegionAsShown) {
  ColourWindow red(100, 80, 120, 90, 0x000000FFu);
  ASSERT_NE(red.window(), nullptr);
  auto record = wine_test::Export<std::remove_pointer_t<Recorder>>(GetParam().exportName);
  ASSERT_NE(record, nullptr);
  TempDir dir;
  const std::wstring file = dir.File(L"screen.webp");
  WebPConfig config;
  ASSERT_TRUE(WebPConfigInit(&config));
  config.lossless = 1;
  // The region lies inside the window, without the cursor.
  ASSERT_EQ(record(110, 90, 64, 48, 1, 10, file.c_str(), 0, 0, &config, nullptr), 1);
  DecodedAnimation animation;
  ASSERT_TRUE(DecodeAnimation(ReadBytes(file), animation));
  EXPECT_EQ(animation.width, 64);
  EXPECT_EQ(animation.height, 48);
  ASSERT_GE(animation.frames.size(), 1u);
  const int tolerance = GetParam().tolerance;
  for (uint32_t pixel : animation.frames.front()) {
    ASSERT_EQ(pixel >> 24, 0xFFu);
    ASSERT_NEAR(static_cast<int>(pixel >> 16 & 0xFF), 255, tolerance);
    ASSERT_NEAR(static_cast<int>(pixel >> 8 & 0xFF), 0, tolerance);
    ASSERT_NEAR(static_cast<int>(pixel & 0xFF), 0, tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Both, WindowsRecorders,
    testing::Values(RecorderCase{"Bits32", "WebP_CreateWebPCreateAnimFromScreenCapture", 0},
                    RecorderCase{"Bits24", "WebP_CreateWebPCreateAnimFromScreenCaptureXP", 6}),
    [](const testing::TestParamInfo<RecorderCase>& info) { return std::string(info.param.name); });

// Two opaque frames of one colour each, 64 x 48.
std::vector<uint8_t> TwoColourAnimation() {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(64, 48, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  int timestamp = 0;
  for (uint32_t colour : {0xFF00FF00u, 0xFF0000FFu}) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.use_argb = 1;
    picture.width = 64;
    picture.height = 48;
    WebPPictureAlloc(&picture);
    for (int i = 0; i < 64 * 48; ++i) picture.argb[i] = colour;
    WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
    WebPPictureFree(&picture);
    timestamp += 300;
  }
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  std::vector<uint8_t> bytes(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return bytes;
}

// The callback of the second frame holds the playback thread until the test
// has looked, so the first frame is what the window shows meanwhile.
std::atomic<int> secondFrameDue{0};
std::atomic<int> looked{0};
int32_t HoldAtSecondFrame(int32_t percent, int32_t) {
  if (percent == 100 && !secondFrameDue.exchange(1)) {
    while (!looked.load()) Sleep(5);
  }
  return 1;
}

TEST(WindowsPlayer, DrawsTheFramesIntoTheCallersWindow) {
  ColourWindow window(300, 200, 64, 48, 0x00FFFFFFu);
  ASSERT_NE(window.window(), nullptr);
  TempDir dir;
  const std::wstring file = dir.File(L"two.webp");
  {
    const std::vector<uint8_t> bytes = TwoColourAnimation();
    HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(out);
  }
  secondFrameDue = 0;
  looked = 0;
  PlayerHandle* handle = KESTRIN_EXPORT(WebP_PlayAnimFile)(file.c_str(), window.window(), 0, 0, &HoldAtSecondFrame);
  ASSERT_NE(handle, nullptr);
  // Waits on the playback's own signal: its callback for the second frame.
  for (int i = 0; i < 6000 && !secondFrameDue.load(); ++i) {
    ColourWindow::Pump();
    Sleep(5);
  }
  ASSERT_TRUE(secondFrameDue.load()) << "the player never reached its second frame";
  HDC dc = GetDC(window.window());
  const DWORD centre = GetPixel(dc, 32, 24), corner = GetPixel(dc, 63, 47);
  ReleaseDC(window.window(), dc);
  looked = 1;
  EXPECT_EQ(KESTRIN_EXPORT(WebP_StopAnimFile)(handle), 1);
  EXPECT_EQ(centre, 0x0000FF00u);  // GetPixel: 0x00BBGGRR
  EXPECT_EQ(corner, 0x0000FF00u);
}

TEST(WindowsVersionBox, ShowsTheLibraryAndLibwebpVersions) {
  std::thread shown([] { KESTRIN_EXPORT(WebP_DLL_Version)(); });
  HWND box = nullptr;
  for (int i = 0; i < 6000 && !box; ++i) {
    box = FindWindowW(nullptr, L"DLL Information");
    if (!box) Sleep(5);
  }
  std::wstring text(1024, L'\0');
  if (box) text.resize(GetDlgItemTextW(box, 0xFFFF, text.data(), static_cast<int>(text.size())));
  if (box) PostMessageW(box, WM_COMMAND, IDOK, 0);
  shown.join();
  ASSERT_NE(box, nullptr) << "no box captioned \"DLL Information\"";
  const int version = WebPGetDecoderVersion();
  const std::wstring libwebp = L"Libwebp v" + std::to_wstring(version >> 16) + L"." +
                               std::to_wstring((version >> 8) & 0xFF) + L"." + std::to_wstring(version & 0xFF);
  EXPECT_EQ(text.rfind(L"_Kestrin_x64.dll\r\n\r\nv0.5.1 build 2025-08-28 beta\r\n" + libwebp + L"\r\n", 0), 0u)
      << wine_test::Narrow(text);
  EXPECT_NE(text.find(L"the system's GDI+"), std::wstring::npos) << wine_test::Narrow(text);
}

// The recorder's first check is the system's build number. A new enough
// system gets to the capture library beside the toolkit, whose region capture
// cannot start under Wine (-7), and writes nothing; one set to an older
// version (KESTRIN_EXPECT_OLD_WINDOWS, the run's second program) stops at -1.
TEST(WindowsGraphicsCapture, TheSystemsBuildNumberIsTheFirstCheck) {
  TempDir dir;
  WebPConfig config;
  ASSERT_TRUE(WebPConfigInit(&config));
  const std::wstring file = dir.File(L"capture.webp");
  const int32_t result = KESTRIN_EXPORT(WebP_CreateWebPCreateAnimFromGraphicsCapture)(0, 0, 0, 0, 0, 0, file.c_str(),
                                                                                        0, 0, &config, nullptr);
  const char* old = std::getenv("KESTRIN_EXPECT_OLD_WINDOWS");
  if (old && *old == '1') {
    EXPECT_EQ(result, -1);
  } else {
    EXPECT_EQ(result, -2);  // width 0, checked right after the build number
    EXPECT_EQ(KESTRIN_EXPORT(WebP_CreateWebPCreateAnimFromGraphicsCapture)(0, 0, 64, 48, 1, 10, file.c_str(), 0, 0,
                                                                           &config, nullptr),
              -7);
    EXPECT_FALSE(std::filesystem::exists(file)) << "a file was written";
  }
}

}  // namespace
