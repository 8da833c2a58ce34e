// Scrivel_x64.dll as its callers load it, under Wine, which has Direct3D 11
// but no Windows.Graphics.Capture: every Init fails with its code and leaves
// no capture and no COM apartment behind, the monitor calls answer from the
// system's monitors. (The toolkit's recorder over it: tests/windows.) On
// Windows 10 1903 or later the Inits start captures instead; capture_smoke.exe
// is the check there.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "scrivel.h"

namespace {

std::wstring ProgramFolder() {
  std::vector<wchar_t> name(MAX_PATH * 4);
  const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
  std::wstring path(name.data(), length);
  return path.substr(0, path.find_last_of(L'\\'));
}

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// A DLL of the build, loaded from beside the test program.
class Loaded {
 public:
  explicit Loaded(const wchar_t* name) : module_(LoadLibraryW((ProgramFolder() + L"\\" + name).c_str())) {}
  ~Loaded() {
    if (module_) FreeLibrary(module_);
  }
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  explicit operator bool() const { return module_ != nullptr; }
  template <class F>
  F* Get(const char* name) const {
    return reinterpret_cast<F*>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_;
};
#define ENTRY(library, name) (library).Get<decltype(::name)>(#name)

class CaptureDll : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(capture) << "Scrivel_x64.dll not loadable beside the tests";
    if (!UnderWine()) GTEST_SKIP() << "on Windows the Inits start captures: capture_smoke.exe checks them there";
  }
  Loaded capture{L"Scrivel_x64.dll"};
};

TEST_F(CaptureDll, EveryInitFailsWithItsCodeAndLeavesNothingBehind) {
  struct Case {
    const char* init;
    int (*call)(const Loaded&, int*, int*);
    int result;
  };
  const Case cases[] = {
      {"InitCapture", [](const Loaded& l, int* w, int* h) { return ENTRY(l, InitCapture)(GetDesktopWindow(), w, h); }, 0},
      {"InitPrimaryMonitorCapture", [](const Loaded& l, int* w, int* h) { return ENTRY(l, InitPrimaryMonitorCapture)(w, h); }, 0},
      {"InitMonitorCapture", [](const Loaded& l, int* w, int* h) { return ENTRY(l, InitMonitorCapture)(0, w, h); }, 0},
      {"InitRegionCapture",
       [](const Loaded& l, int* w, int* h) { return ENTRY(l, InitRegionCapture)(0, 0, 64, 48, w, h); }, 0},
      // The device of the Runtime is the first thing missing: a device failure.
      {"InitMonitorRegionCapture",
       [](const Loaded& l, int* w, int* h) { return ENTRY(l, InitMonitorRegionCapture)(0, 0, 0, 64, 48, w, h); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.init);
    int width = -7, height = -7;
    EXPECT_EQ(c.call(capture, &width, &height), c.result);
    EXPECT_EQ(width, -7);
    EXPECT_EQ(height, -7);
    EXPECT_EQ(ENTRY(capture, GetCaptureMode)(), -1) << "a record was left";
    int values[4] = {9, 9, 9, 9};
    EXPECT_EQ(ENTRY(capture, GetBufferInfo)(&values[0], &values[1], &values[2], &values[3]), 0);
    EXPECT_EQ(std::vector<int>(values, values + 4), std::vector<int>(4, 0));
    EXPECT_EQ(ENTRY(capture, GetCapturedFramePtr)(nullptr, nullptr), nullptr);
    EXPECT_EQ(ENTRY(capture, SetPixelFormatInt)(2), -1);
    ENTRY(capture, CleanupCapture)();
    // The Init's apartment was undone: this thread may still become single-threaded.
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(apartment, S_OK);
    if (SUCCEEDED(apartment)) CoUninitialize();
  }
}

struct SystemMonitor {
  RECT rect;
  bool primary;
};

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info))
    reinterpret_cast<std::vector<SystemMonitor>*>(data)->push_back({info.rcMonitor, (info.dwFlags & 1) != 0});
  return TRUE;
}

TEST_F(CaptureDll, MonitorCallsAnswerFromTheSystemsMonitors) {
  std::vector<SystemMonitor> monitors;
  EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
  ASSERT_FALSE(monitors.empty());
  EXPECT_EQ(ENTRY(capture, GetMonitorCount)(), static_cast<int>(monitors.size()));
  for (size_t i = 0; i < monitors.size(); ++i) {
    SCOPED_TRACE(i);
    int left = -1, top = -1, width = -1, height = -1, primary = -1;
    ASSERT_EQ(ENTRY(capture, GetCaptureMonitorInfo)(static_cast<int>(i), &left, &top, &width, &height, &primary), 1);
    const RECT& r = monitors[i].rect;
    EXPECT_EQ(std::vector<int>({left, top, width, height, primary}),
              std::vector<int>({int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top),
                                monitors[i].primary ? 1 : 0}));
  }
  for (int index : {-1, static_cast<int>(monitors.size())}) {
    int left = -5;
    EXPECT_EQ(ENTRY(capture, GetCaptureMonitorInfo)(index, &left, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(left, -5) << "written for index " << index;
  }
}

}  // namespace
