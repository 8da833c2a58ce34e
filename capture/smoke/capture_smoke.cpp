// capture_smoke: does graphics capture work on this Windows machine? Through
// Scrivel_x64.dll beside it, as callers load it, it captures the primary
// monitor and then a window of its own for 2 s each, and says how many frames
// arrived and whether they show what the window drew (four coloured quarters).
// Exit code: 0 both worked, 1 a capture failed or showed something else,
// 2 graphics capture is not supported here (so under Wine).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/com_ptr.h"
#include "scrivel.h"
#include "winrt/runtime_entry_points.h"

namespace {

constexpr int kWindowWidth = 320, kWindowHeight = 240;
constexpr auto kCaptureTime = std::chrono::seconds(2);
// The quarters' colours as 0x00BBGGRR: top left, top right, bottom left, bottom right.
constexpr COLORREF kQuarters[4] = {RGB(220, 30, 30), RGB(30, 200, 40), RGB(40, 60, 230), RGB(240, 220, 20)};

struct Library {
  HMODULE module = nullptr;
  template <class F>
  F* Get(const char* name) const {
    return reinterpret_cast<F*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  }
};
#define CALL(library, name) (library).Get<decltype(::name)>(#name)

std::wstring ProgramFolder() {
  std::vector<wchar_t> name(32768);
  const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
  std::wstring path(name.data(), length);
  return path.substr(0, path.find_last_of(L'\\'));
}

// Why graphics capture cannot run here, or "" when the system says it can.
std::string WhyNotSupported() {
  ComPtr<scrivel::abi::IGraphicsCaptureSessionStatics> statics;
  const HRESULT found = scrivel::winrt::EntryPoints().activationFactory(
      scrivel::abi::kCaptureSessionClass, __uuidof(scrivel::abi::IGraphicsCaptureSessionStatics),
      reinterpret_cast<void**>(statics.put()));
  char text[96];
  if (FAILED(found) || !statics) {
    std::snprintf(text, sizeof text, "no GraphicsCaptureSession class: 0x%08lX", static_cast<unsigned long>(found));
    return text;
  }
  boolean supported = 0;
  const HRESULT asked = statics->IsSupported(&supported);
  if (FAILED(asked)) {
    std::snprintf(text, sizeof text, "IsSupported failed: 0x%08lX", static_cast<unsigned long>(asked));
    return text;
  }
  return supported ? "" : "the system answers IsSupported with false";
}

LRESULT CALLBACK PaintQuarters(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  for (int i = 0; i < 4; ++i) {
    const RECT quarter = {(i % 2) * kWindowWidth / 2, (i / 2) * kWindowHeight / 2,
                          (i % 2 + 1) * kWindowWidth / 2, (i / 2 + 1) * kWindowHeight / 2};
    HBRUSH brush = CreateSolidBrush(kQuarters[i]);
    FillRect(dc, &quarter, brush);
    DeleteObject(brush);
  }
  EndPaint(window, &paint);
  return 0;
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

struct Result {
  int64_t frames = 0;
  int width = 0, height = 0;
  bool shows = false;
};

// Whether the B, G, R, A frame shows the quarters with the window's top left
// at (left, top) of it.
bool ShowsQuarters(const std::vector<uint8_t>& frame, int width, int height, int left, int top) {
  for (int i = 0; i < 4; ++i) {
    const int x = left + (i % 2) * kWindowWidth / 2 + kWindowWidth / 4;
    const int y = top + (i / 2) * kWindowHeight / 2 + kWindowHeight / 4;
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const uint8_t* pixel = &frame[(size_t(y) * width + x) * 4];
    const int expected[3] = {GetBValue(kQuarters[i]), GetGValue(kQuarters[i]), GetRValue(kQuarters[i])};
    for (int c = 0; c < 3; ++c)
      if (std::abs(pixel[c] - expected[c]) > 8) return false;
  }
  return true;
}

// Reads frames for the capture time after a started Init; the last one is checked.
Result Capture(const Library& scrivel, int width, int height, int left, int top) {
  Result result;
  result.width = width;
  result.height = height;
  CALL(scrivel, SetPixelFormatInt)(SCRIVEL_LAYOUT_BGRA);
  std::vector<uint8_t> frame(size_t(width) * height * 4), last;
  const auto end = std::chrono::steady_clock::now() + kCaptureTime;
  while (std::chrono::steady_clock::now() < end) {
    Pump();
    if (CALL(scrivel, GetCapturedFrame)(frame.data(), static_cast<int>(frame.size())) == 1) last = frame;
  }
  CALL(scrivel, GetLastFrameTiming)(nullptr, &result.frames);
  CALL(scrivel, CleanupCapture)();
  result.shows = !last.empty() && ShowsQuarters(last, width, height, left, top);
  return result;
}

void Report(const char* what, const Result& result) {
  std::printf("%s %dx%d: %lld frames in %lld s; shows the window: %s\n", what, result.width, result.height,
              static_cast<long long>(result.frames), static_cast<long long>(kCaptureTime.count()),
              result.shows ? "yes" : "no");
}

}  // namespace

int main() {
  // Pixels, not scaled units: the window's place is compared with the capture's.
  SetProcessDPIAware();
  const std::wstring path = ProgramFolder() + L"\\Scrivel_x64.dll";
  Library scrivel{LoadLibraryW(path.c_str())};
  if (!scrivel.module) {
    std::printf("Unable to load %ls\n", path.c_str());
    return 1;
  }
  const std::string why = WhyNotSupported();
  if (!why.empty()) {
    std::printf("Graphics capture is not supported on this system (%s)\n", why.c_str());
    return 2;
  }

  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = PaintQuarters;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"KestrinCaptureSmoke";
  RegisterClassW(&windowClass);
  const int left = 100, top = 100;
  HWND window = CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"capture smoke", WS_POPUP | WS_VISIBLE,
                                monitor.rcMonitor.left + left, monitor.rcMonitor.top + top, kWindowWidth,
                                kWindowHeight, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (!window) {
    std::printf("Unable to create the window (error %lu)\n", GetLastError());
    return 1;
  }
  UpdateWindow(window);
  Pump();

  int width = 0, height = 0;
  Result onMonitor, onWindow;
  if (CALL(scrivel, InitPrimaryMonitorCapture)(&width, &height) == 1)
    onMonitor = Capture(scrivel, width, height, left, top);
  else
    std::printf("InitPrimaryMonitorCapture failed\n");
  Report("primary monitor", onMonitor);
  if (CALL(scrivel, InitCapture)(window, &width, &height) == 1)
    onWindow = Capture(scrivel, width, height, 0, 0);
  else
    std::printf("InitCapture failed for the window\n");
  Report("window", onWindow);

  DestroyWindow(window);
  FreeLibrary(scrivel.module);
  const bool worked = onMonitor.frames > 0 && onMonitor.shows && onWindow.frames > 0 && onWindow.shows;
  std::printf("%s\n", worked ? "Graphics capture works" : "Graphics capture did not show what was drawn");
  return worked ? 0 : 1;
}
