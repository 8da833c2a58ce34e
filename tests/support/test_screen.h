// A screen of the test's own: an Xvfb server started for the test process,
// monitors set on it, and small Xlib clients that draw known content and read
// pixels back. Tests never touch a display they did not start.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Xlib's own names, without its header: its macros (None, Bool, Status…)
// would break GoogleTest's. Suites that call Xlib include it after gtest.
struct _XDisplay;
struct _XGC;

namespace kestrin_test {

using XDisplay = ::_XDisplay;
using XWindow = unsigned long;  // Window and Drawable are XIDs

// An Xvfb server with one 24-bit screen, started with -displayfd (so parallel
// tests each get a free display number) and stopped, with its children, when
// the object goes. If the test process dies first, the server follows it.
class XvfbServer {
 public:
  XvfbServer(int width, int height, const std::vector<std::string>& extraArguments = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool running() const { return pid_ > 0 && !name_.empty(); }
  const std::string& name() const { return name_; }  // ":N"
  const std::string& error() const { return error_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void Stop();

  pid_t pid_ = -1;
  std::string name_;
  std::string error_;
  int width_;
  int height_;
};

// The test process's screen: a 1920 x 1080 Xvfb started on first use, with
// DISPLAY set to it for the code under test, stopped at exit. Null (with the
// reason in `why`) when Xvfb cannot be started.
const XvfbServer* TestScreen(std::string* why = nullptr);

// Starts the test screen or skips the test when Xvfb is not installed.
#define KESTRIN_REQUIRE_SCREEN(var)                                             \
  std::string var##_why;                                                         \
  const ::kestrin_test::XvfbServer* var = ::kestrin_test::TestScreen(&var##_why); \
  if (!var) GTEST_SKIP() << "no test screen: " << var##_why

// Sets DISPLAY (null: removes it) for the code under test, and puts the old
// value back when it goes: "no display" runs and displays of a test's own.
class ScopedDisplay {
 public:
  explicit ScopedDisplay(const char* value);
  ~ScopedDisplay();
  ScopedDisplay(const ScopedDisplay&) = delete;
  ScopedDisplay& operator=(const ScopedDisplay&) = delete;

 private:
  std::string saved_;
  bool hadValue_ = false;
};

// A connection of the test's own to a display.
class XClient {
 public:
  explicit XClient(const std::string& displayName);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  XDisplay* display() const { return display_; }
  XWindow root() const;
  bool connected() const { return display_ != nullptr; }
  // Waits until the server has handled every request sent so far.
  void Sync() const;

 private:
  XDisplay* display_ = nullptr;
};

// Monitors set with XRRSetMonitor. On Xvfb a monitor lives only while the
// client that set it stays connected, so the layout keeps its own connection
// until it goes. The output's own full-screen monitor stays listed beside
// them; RandR lists the primary monitor first.
class MonitorLayout {
 public:
  struct Monitor {
    int x, y, width, height;
    bool primary;
  };
  MonitorLayout(const std::string& displayName, const std::vector<Monitor>& monitors);
  // Deletes the monitors before disconnecting, so they are gone when it returns.
  ~MonitorLayout();
  MonitorLayout(const MonitorLayout&) = delete;
  MonitorLayout& operator=(const MonitorLayout&) = delete;
  bool ok() const { return ok_; }
  // Moves or resizes monitor `index` of the layout; it keeps its name.
  void Set(size_t index, const Monitor& monitor);

 private:
  XClient client_;
  std::vector<unsigned long> names_;  // the monitors' name atoms
  std::vector<bool> set_;             // which of them are set
  bool ok_ = false;
};

// The monitors the display reports, in RandR's order, read by a client of the test.
std::vector<MonitorLayout::Monitor> ListMonitors(const std::string& displayName);

// A top-level window of the test's own, mapped at a known place and filled
// with one colour (0xRRGGBB). Its background is that colour, so the server
// repaints it by itself after exposures.
class TestWindow {
 public:
  TestWindow(XClient& client, int x, int y, int width, int height, uint32_t rgb);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  XWindow id() const { return window_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Refills the whole window and sets it as the background.
  void Fill(uint32_t rgb);
  // Paints a rectangle of the window (not kept as background).
  void FillRect(int x, int y, int width, int height, uint32_t rgb);
  // Paints width x height pixels (0xRRGGBB, row by row) at (x, y) of the window.
  void Paint(int x, int y, int width, int height, const std::vector<uint32_t>& rgb);
  // Resizes the window and waits until the server has done so.
  void Resize(int width, int height);
  // Destroys the window now (the destructor then does nothing).
  void Destroy();

 private:
  XClient& client_;
  XWindow window_ = 0;
  _XGC* gc_ = nullptr;
  int width_;
  int height_;
};

// A small cursor of known shape: red (1), blue (2) and transparent (0)
// pixels, with its hot spot off its corner, for tests that look for it.
struct KnownCursor {
  int width, height, xHotspot, yHotspot;
  std::vector<uint8_t> values;
  uint32_t foregroundRgb, backgroundRgb;
  // What a pixel of the shape shows over `underRgb`.
  uint32_t RgbAt(int x, int y, uint32_t underRgb) const;
};
const KnownCursor& SampleCursorShape();

// A cursor of two colours drawn from `shape` (width x height values, row by
// row: 0 transparent, 1 foreground, 2 background), with its hot spot.
class TestCursor {
 public:
  TestCursor(XClient& client, int width, int height, int xHotspot, int yHotspot, const std::vector<uint8_t>& shape,
             uint32_t foregroundRgb, uint32_t backgroundRgb);
  // The shape's cursor, or one of its size that shows nothing.
  TestCursor(XClient& client, const KnownCursor& shape, bool blank = false);
  ~TestCursor();
  TestCursor(const TestCursor&) = delete;
  TestCursor& operator=(const TestCursor&) = delete;
  // The window's cursor from now on (shown while the pointer is over it).
  void DefineOn(XWindow window);

 private:
  XClient& client_;
  unsigned long cursor_ = 0;
};

// The pointer and the keyboard, driven through XTest (XWarpPointer for moves).
void MovePointer(const XClient& client, int x, int y);
void ClickAt(const XClient& client, int x, int y);
void PressKey(const XClient& client, unsigned long keysym);

// A top-level window with this name (WM_NAME), waited for up to `timeoutMs`;
// 0 when none showed up.
XWindow WaitForWindowNamed(const XClient& client, const std::string& name, int timeoutMs);
// Destroys a window of any client (a box that did not close as it should).
void CloseWindow(const XClient& client, XWindow window);
// Asks a window to close as a window manager's close button does
// (WM_DELETE_WINDOW of WM_PROTOCOLS).
void RequestClose(const XClient& client, XWindow window);
// Waits until `window` is mapped and has the keyboard focus.
bool WaitForFocus(const XClient& client, XWindow window, int timeoutMs);

// `count` pixels 0xRRGGBB of a fixed pseudo-random sequence: content in which
// any misplaced or mis-ordered byte shows.
std::vector<uint32_t> NoisePixels(size_t count, uint32_t seed);

// Pixels of a drawable read with XGetImage, as 0xRRGGBB row by row; empty
// when the read fails.
std::vector<uint32_t> ReadPixels(const XClient& client, XWindow drawable, int x, int y, int width, int height);

}  // namespace kestrin_test
