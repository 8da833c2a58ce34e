// A headless Wayland session of the test's own (the `wayland-session`
// script: sway with its Xwayland, PipeWire, WirePlumber and the desktop
// portal on a private bus), and a native Wayland window drawn by the tests'
// wl_shm client. The session is stopped with every process it started;
// Stop() says which, if any, outlived it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrin_test {

class WaylandSession {
 public:
  // Starts a session whose one output is width x height. One per process:
  // the screen layer under test keeps the X display it opened first (ctest
  // runs each test in a process of its own; by hand, one test at a time).
  WaylandSession(int width, int height);
  ~WaylandSession();
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  bool running() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& waylandDisplay() const { return waylandDisplay_; }  // the socket's path
  const std::string& xDisplay() const { return xDisplay_; }              // its Xwayland, ":N"
  const std::string& busAddress() const { return busAddress_; }
  // "VAR=value" for a child process that is to run in the session.
  std::vector<std::string> Environment() const;
  // Points WAYLAND_DISPLAY, DISPLAY and DBUS_SESSION_BUS_ADDRESS of this
  // process at the session (for the code under test), for good.
  void Enter() const;

  // Stops the session and waits for it; returns the processes of it that
  // were still alive afterwards ("pid name"), which it then kills.
  std::vector<std::string> Stop();

 private:
  pid_t pid_ = -1;
  int input_ = -1;  // the script's standard input: closing it ends the session
  int width_, height_;
  std::string folder_;
  std::string error_;
  std::string waylandDisplay_, xDisplay_, busAddress_;
};

// Whether this machine has what a session needs; false with the missing part in `why`.
bool CanStartWaylandSession(std::string* why);

// Skips the test when the session's programs are not installed; starts a
// session of the size given in `var` and fails the test when it does not come up.
#define KESTRIN_REQUIRE_WAYLAND_SESSION(var, width, height)                                 \
  std::string var##_why;                                                                    \
  if (!::kestrin_test::CanStartWaylandSession(&var##_why)) GTEST_SKIP() << var##_why;       \
  ::kestrin_test::WaylandSession var(width, height);                                        \
  ASSERT_TRUE(var.running()) << var.error()

// A fullscreen window of the tests' own Wayland client, one colour at a time.
class WaylandWindow {
 public:
  explicit WaylandWindow(const WaylandSession& session);
  ~WaylandWindow();
  WaylandWindow(const WaylandWindow&) = delete;
  WaylandWindow& operator=(const WaylandWindow&) = delete;

  bool shown() const { return pid_ > 0 && width_ > 0; }
  const std::string& error() const { return error_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Fills the window with 0xRRGGBB; true once the compositor presented it.
  // `committedNs`, when given, receives the steady clock's reading (ns) at
  // the commit.
  bool Fill(uint32_t rgb, int64_t* committedNs = nullptr);
  // Starts `frames` frames of changing colour, one per output refresh.
  void StartAnimation(int frames);
  // Waits until an animation started here has shown all its frames.
  bool WaitForAnimation(int timeoutMs);

 private:
  bool ReadLine(std::string& line, int timeoutMs);

  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
  int width_ = 0, height_ = 0;
  std::string pending_;
  std::string error_;
};

}  // namespace kestrin_test
