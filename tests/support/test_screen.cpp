/*
 * Runs an Xvfb server for the test process and drives it through Xlib, RandR and XTest. TestScreen
 * starts one shared server on first use and points DISPLAY at it; XClient connections then carry
 * the monitors, windows, cursors and input that tests set up. Drawing and input helpers finish
 * with a Sync, so the server has handled their requests before the test goes on. MonitorLayout
 * owns its connection, while TestWindow and TestCursor borrow an XClient that must outlive them,
 * because their destructors still use it.
 */
#include "test_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "test_support.h"

namespace kestrin_test {
namespace {

constexpr int kStartTimeoutMs = 20000;
// This limits a single wait, not a whole operation: Resize starts a new one for each event it
// looks at.
constexpr int kEventTimeoutMs = 5000;

// Reads the display number Xvfb writes once it accepts connections.
std::string ReadDisplayNumber(int fd, std::string& error) {
  std::string number;
  // One deadline covers the whole number. The time left is worked out again on each pass, so
  // interrupted polls and slow bytes do not extend it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      error = "Xvfb did not report a display in time";
      return "";
    }
    pollfd wait = {fd, POLLIN, 0};
    int ready = poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A poll that timed out goes round again, and the check at the top of the loop then reports
    // the error.
    if (ready <= 0) continue;
    char c;
    ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    // A read of zero bytes means that no process holds the write end any more, which is how a
    // failed exec or an early exit of the server shows up.
    if (got <= 0) {
      error = "Xvfb ended before it reported a display";
      return "";
    }
    // The newline marks the number as complete: "12" and a newline return "12", while digits
    // without it are never taken for a display.
    if (c == '\n') return number;
    number.push_back(c);
  }
}

// Waits for an event of `type` on `window`, without blocking forever.
bool WaitForWindowEvent(Display* display, Window window, int type, XEvent& event) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventTimeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // The check takes only the matching event and leaves others queued. When it finds none it also
    // flushes the output buffer, so the request that should cause the event does get sent.
    if (XCheckTypedWindowEvent(display, window, type, &event)) return true;
    pollfd wait = {ConnectionNumber(display), POLLIN, 0};
    // The short poll saves spinning on the queue, yet returns often enough for the deadline to be
    // noticed.
    poll(&wait, 1, 20);
  }
  return false;
}

}  // namespace

XvfbServer::XvfbServer(int width, int height, const std::vector<std::string>& extraArguments)
    : width_(width), height_(height) {
  int pipeFds[2];
  // Close-on-exec keeps both ends out of other programs the process may start; a stray copy of the
  // write end would hide the end of file that ReadDisplayNumber relies on.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  const std::string fdText = std::to_string(pipeFds[1]);
  const std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> arguments = {"Xvfb", "-displayfd", fdText, "-screen", "0", geometry, "-nolisten", "tcp",
                                        "-noreset"};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  std::vector<char*> argv;
  // The pointers refer into the strings of `arguments`, which must not change from here until the
  // exec. Building the array before the fork also spares the child any allocation.
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // The server goes when the test process goes, however it ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died between fork and prctl, in which case the signal would never come.
    // A changed parent process id reveals that.
    if (getppid() != parent) _exit(1);
    fcntl(pipeFds[1], F_SETFD, 0);  // the one descriptor Xvfb inherits
    int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
    }
    execvp("Xvfb", argv.data());
    // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers copied
    // from the test process, and closing the pipe this way ends the parent's read.
    _exit(127);
  }
  // The parent has to drop its own write end before reading, or the pipe would stay open after the
  // server's death and the read would run to its timeout.
  close(pipeFds[1]);
  if (pid_ < 0) {
    close(pipeFds[0]);
    error_ = "fork failed";
    return;
  }
  std::string number = ReadDisplayNumber(pipeFds[0], error_);
  close(pipeFds[0]);
  // The reason is already in error_. Stop still has to end and reap a child that may be running,
  // after which running() is false.
  if (number.empty()) {
    Stop();
    return;
  }
  name_ = ":" + number;
}

XvfbServer::~XvfbServer() { Stop(); }

void XvfbServer::Stop() {
  // This makes repeated calls harmless and matters for the value -1, which kill would take as
  // every process it may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  // Xvfb ends within a moment of SIGTERM; do not wait for ever on a stuck one.
  for (int i = 0; i < 500; ++i) {
    // Polling without blocking gives the server 500 * 10 ms, about five seconds, to end by itself,
    // and reaps it as soon as it has.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    usleep(10000);
  }
  // SIGKILL cannot be caught or ignored, so the blocking wait that follows is for reaping.
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

const XvfbServer* TestScreen(std::string* why) {
  static std::unique_ptr<XvfbServer> server;
  static std::string failure;
  // Either outcome is kept for the life of the process: a server is shared by later callers, and a
  // recorded failure stops them from trying the start again.
  if (!server && failure.empty()) {
    if (!HaveProgram("Xvfb")) {
      failure = "Xvfb not installed";
    } else {
      server = std::make_unique<XvfbServer>(1920, 1080);
      if (server->running()) {
        setenv("DISPLAY", server->name().c_str(), 1);
      } else {
        // The text is copied first because it belongs to the server object that is about to go.
        failure = server->error();
        server.reset();
      }
    }
  }
  if (!server && why) *why = failure;
  return server.get();
}

ScopedDisplay::ScopedDisplay(const char* value) {
  // The old value is copied, as the pointer from getenv may not survive the setenv below.
  // hadValue_ tells an unset variable from one set to an empty string, so that each is restored as
  // it was.
  if (const char* old = std::getenv("DISPLAY")) {
    saved_ = old;
    hadValue_ = true;
  }
  if (value)
    setenv("DISPLAY", value, 1);
  else
    unsetenv("DISPLAY");
}

ScopedDisplay::~ScopedDisplay() {
  if (hadValue_)
    setenv("DISPLAY", saved_.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

// A failed open leaves display_ null. Callers check connected() before root() or Sync(), which use
// the connection without a test.
XClient::XClient(const std::string& displayName) { display_ = XOpenDisplay(displayName.c_str()); }

XWindow XClient::root() const { return DefaultRootWindow(display_); }

// False keeps events that have arrived in the queue, where WaitForWindowEvent can still find them.
void XClient::Sync() const { XSync(display_, False); }

XClient::~XClient() {
  if (display_) XCloseDisplay(display_);
}

MonitorLayout::MonitorLayout(const std::string& displayName, const std::vector<Monitor>& monitors)
    : client_(displayName) {
  if (!client_.connected()) return;
  Display* display = client_.display();
  for (size_t i = 0; i < monitors.size(); ++i) {
    std::string name = "KESTRIN-TEST-" + std::to_string(i);
    // The atom must be in names_ before Set runs, because Set ignores an index beyond that list.
    // False creates the atom if the server does not know it yet.
    names_.push_back(XInternAtom(display, name.c_str(), False));
    Set(i, monitors[i]);
  }
  // Set monitors are listed beside the output's own; check that each is there.
  std::vector<Monitor> listed = ListMonitors(displayName);
  ok_ = true;
  // Each requested monitor must be listed with the same place, size and primary flag. Extra
  // entries do no harm, and an empty request counts as fulfilled.
  for (const Monitor& m : monitors) {
    bool found = false;
    for (const Monitor& l : listed)
      found = found || (l.x == m.x && l.y == m.y && l.width == m.width && l.height == m.height && l.primary == m.primary);
    ok_ = ok_ && found;
  }
}

void MonitorLayout::Set(size_t index, const Monitor& m) {
  if (!client_.connected() || index >= names_.size()) return;
  Display* display = client_.display();
  // The server refuses to set a name that is set: the old monitor goes first,
  // with the server grabbed so that no other client sees it missing.
  const bool replacing = index < set_.size() && set_[index];
  if (replacing) {
    XGrabServer(display);
    XRRDeleteMonitor(display, client_.root(), names_[index]);
  }
  // Zero outputs are allocated, so the monitor is a plain rectangle that is tied to no output.
  XRRMonitorInfo* info = XRRAllocateMonitor(display, 0);
  if (!info) return;
  info->name = names_[index];
  info->primary = m.primary ? True : False;
  info->automatic = False;
  info->x = m.x;
  info->y = m.y;
  info->width = m.width;
  info->height = m.height;
  info->mwidth = m.width / 4;  // about 100 dpi; the value is not used
  info->mheight = m.height / 4;
  XRRSetMonitor(display, client_.root(), info);
  XRRFreeMonitors(info);
  if (replacing) XUngrabServer(display);
  client_.Sync();
  // set_ grows only here, so an index past its end means a monitor that was never set; that is why
  // the constructor's calls skip the deletion above.
  if (set_.size() <= index) set_.resize(index + 1, false);
  set_[index] = true;
}

MonitorLayout::~MonitorLayout() {
  if (!client_.connected()) return;
  for (unsigned long name : names_) XRRDeleteMonitor(client_.display(), client_.root(), name);
  client_.Sync();
}

std::vector<MonitorLayout::Monitor> ListMonitors(const std::string& displayName) {
  std::vector<MonitorLayout::Monitor> result;
  XClient client(displayName);
  if (!client.connected()) return result;
  int count = 0;
  // True asks for active monitors only. The list comes from a connection of its own, so it shows
  // what another client would see.
  XRRMonitorInfo* monitors = XRRGetMonitors(client.display(), client.root(), True, &count);
  for (int i = 0; i < count; ++i)
    result.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height, monitors[i].primary != 0});
  if (monitors) XRRFreeMonitors(monitors);
  return result;
}

TestWindow::TestWindow(XClient& client, int x, int y, int width, int height, uint32_t rgb)
    : client_(client), width_(width), height_(height) {
  Display* display = client.display();
  XSetWindowAttributes attributes = {};
  attributes.background_pixel = rgb;
  attributes.override_redirect = True;  // placed where asked, whatever manages windows
  // This mask brings the MapNotify awaited below and the ConfigureNotify that Resize waits for.
  attributes.event_mask = StructureNotifyMask;
  window_ = XCreateWindow(display, client.root(), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                          0, CopyFromParent, InputOutput, CopyFromParent,
                          CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
  gc_ = XCreateGC(display, window_, 0, nullptr);
  XMapRaised(display, window_);
  XEvent event;
  // Drawing into an unmapped window is lost, so the map is awaited before the caller can paint.
  WaitForWindowEvent(display, window_, MapNotify, event);
  client.Sync();
}

TestWindow::~TestWindow() { Destroy(); }

void TestWindow::Fill(uint32_t rgb) {
  if (!window_) return;
  // A new background does not touch pixels already shown; the clear that follows repaints the
  // window with it.
  XSetWindowBackground(client_.display(), window_, rgb);
  XClearWindow(client_.display(), window_);
  client_.Sync();
}

void TestWindow::FillRect(int x, int y, int width, int height, uint32_t rgb) {
  if (!window_) return;
  XSetForeground(client_.display(), gc_, rgb);
  XFillRectangle(client_.display(), window_, gc_, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  client_.Sync();
}

void TestWindow::Paint(int x, int y, int width, int height, const std::vector<uint32_t>& rgb) {
  // A pixel count that does not match the rectangle draws nothing: 4 x 3 needs exactly 12 values.
  if (!window_ || rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return;
  Display* display = client_.display();
  const int screen = DefaultScreen(display);
  // Without data and with a line length of 0, Xlib works out bytes_per_line itself from the width
  // and the 32-bit padding; the buffer is sized from that.
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                               ZPixmap, 0, nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (!image) return;
  // The buffer must come from malloc, because XDestroyImage frees it together with the image.
  image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * height));
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      XPutPixel(image, column, row, rgb[static_cast<size_t>(row) * width + column]);
  XPutImage(display, window_, gc_, image, 0, 0, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XDestroyImage(image);
  client_.Sync();
}

void TestWindow::Resize(int width, int height) {
  if (!window_) return;
  XResizeWindow(client_.display(), window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XEvent event;
  // Events from earlier changes may still be queued, so those with another size are skipped. The
  // loop ends on the right size or when one wait times out.
  while (WaitForWindowEvent(client_.display(), window_, ConfigureNotify, event))
    if (event.xconfigure.width == width && event.xconfigure.height == height) break;
  width_ = width;
  height_ = height;
  client_.Sync();
}

void TestWindow::Destroy() {
  if (!window_) return;
  XFreeGC(client_.display(), gc_);
  XDestroyWindow(client_.display(), window_);
  client_.Sync();
  // The zero id marks the window as gone; the drawing calls, Resize and a second Destroy test it
  // and return.
  window_ = 0;
  gc_ = nullptr;
}

TestCursor::TestCursor(XClient& client, int width, int height, int xHotspot, int yHotspot,
                       const std::vector<uint8_t>& shape, uint32_t foregroundRgb, uint32_t backgroundRgb)
    : client_(client) {
  Display* display = client.display();
  // Bitmap rows are padded to whole bytes: a width of 8 takes one byte, 9 takes two.
  const int rowBytes = (width + 7) / 8;
  std::vector<char> source(static_cast<size_t>(rowBytes) * height, 0), mask(source.size(), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t v = shape[static_cast<size_t>(y) * width + x];
      const size_t byte = static_cast<size_t>(y) * rowBytes + x / 8;
      const char bit = static_cast<char>(1 << (x % 8));  // bitmap data is LSB first
      // The mask decides what is drawn and the source picks the colour: 1 sets both bits, 2 the
      // mask alone, 0 neither. The row 1 2 0 1 1 0 2 1 gives mask 0xDB and source 0x99.
      if (v != 0) mask[byte] |= bit;
      if (v == 1) source[byte] |= bit;
    }
  Pixmap sourceMap = XCreateBitmapFromData(display, client.root(), source.data(), static_cast<unsigned>(width),
                                           static_cast<unsigned>(height));
  Pixmap maskMap = XCreateBitmapFromData(display, client.root(), mask.data(), static_cast<unsigned>(width),
                                         static_cast<unsigned>(height));
  auto color = [](uint32_t rgb) {
    XColor c{};
    // Multiplying by 257 repeats the byte in both halves of the 16-bit channel: 0x80 becomes
    // 0x8080 and 0xFF becomes 0xFFFF.
    c.red = static_cast<unsigned short>((rgb >> 16 & 0xFF) * 257);
    c.green = static_cast<unsigned short>((rgb >> 8 & 0xFF) * 257);
    c.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    return c;
  };
  XColor foreground = color(foregroundRgb), background = color(backgroundRgb);
  cursor_ = XCreatePixmapCursor(display, sourceMap, maskMap, &foreground, &background,
                                static_cast<unsigned>(xHotspot), static_cast<unsigned>(yHotspot));
  // The pixmaps may go at once, since the cursor does not need them after its creation.
  XFreePixmap(display, sourceMap);
  XFreePixmap(display, maskMap);
  client.Sync();
}

// The blank form replaces the values by zeros, which leaves the mask empty but keeps size and hot
// spot.
TestCursor::TestCursor(XClient& client, const KnownCursor& shape, bool blank)
    : TestCursor(client, shape.width, shape.height, shape.xHotspot, shape.yHotspot,
                 blank ? std::vector<uint8_t>(shape.values.size(), 0) : shape.values, shape.foregroundRgb,
                 shape.backgroundRgb) {}

TestCursor::~TestCursor() {
  // Freeing drops only this id; a window that still has the cursor defined keeps showing it.
  if (cursor_) XFreeCursor(client_.display(), cursor_);
  client_.Sync();
}

void TestCursor::DefineOn(XWindow window) {
  XDefineCursor(client_.display(), window, cursor_);
  client_.Sync();
}

uint32_t KnownCursor::RgbAt(int x, int y, uint32_t underRgb) const {
  // The position must lie inside the shape, as nothing checks it. In the sample shape (1, 1) is
  // index 9 with value 2, the background colour, and (2, 2) is index 18 with value 0, so
  // `underRgb` shows through.
  const uint8_t v = values[static_cast<size_t>(y) * width + x];
  return v == 1 ? foregroundRgb : v == 2 ? backgroundRgb : underRgb;
}

const KnownCursor& SampleCursorShape() {
  // The first four values are width, height and the hot spot (2, 3). Top and bottom rows differ,
  // so an upside-down copy does not match.
  static const KnownCursor shape = {8,
                                    6,
                                    2,
                                    3,
                                    {
                                        1, 1, 1, 1, 1, 1, 1, 1,  //
                                        1, 2, 2, 2, 2, 2, 2, 1,  //
                                        1, 2, 0, 0, 0, 0, 2, 1,  //
                                        1, 2, 0, 1, 1, 0, 2, 1,  //
                                        1, 2, 2, 2, 2, 2, 2, 1,  //
                                        0, 0, 0, 1, 1, 0, 0, 0,  //
                                    },
                                    0xFF0000,
                                    0x0000FF};
  return shape;
}

void MovePointer(const XClient& client, int x, int y) {
  // With None as the source window the move does not depend on where the pointer is, and the root
  // as destination makes x and y screen coordinates.
  XWarpPointer(client.display(), None, client.root(), 0, 0, 0, 0, x, y);
  client.Sync();
}

void ClickAt(const XClient& client, int x, int y) {
  // The move comes first because the button events carry no position: they land wherever the
  // pointer is.
  MovePointer(client, x, y);
  XTestFakeButtonEvent(client.display(), 1, True, 0);
  XTestFakeButtonEvent(client.display(), 1, False, 0);
  client.Sync();
}

void PressKey(const XClient& client, unsigned long keysym) {
  // Only the key itself is pressed, without modifiers, so a keysym that needs Shift arrives as its
  // unshifted one. The events go to the focused window, hence WaitForFocus before this.
  const KeyCode code = XKeysymToKeycode(client.display(), keysym);
  XTestFakeKeyEvent(client.display(), code, True, 0);
  XTestFakeKeyEvent(client.display(), code, False, 0);
  client.Sync();
}

XWindow WaitForWindowNamed(const XClient& client, const std::string& name, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The tree is read afresh on each pass, as windows come and go meanwhile. A timeout of 0 returns
  // 0 without looking at all.
  while (std::chrono::steady_clock::now() < deadline) {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(client.display(), client.root(), &root, &parent, &children, &count)) {
      // Only direct children of the root are searched, from the bottom of the stack upwards, so
      // the lowest of several windows with the same name wins.
      for (unsigned int i = 0; i < count && !found; ++i) {
        char* windowName = nullptr;
        if (XFetchName(client.display(), children[i], &windowName) && windowName) {
          if (name == windowName) found = children[i];
          XFree(windowName);
        }
      }
      if (children) XFree(children);
    }
    if (found) return found;
    usleep(20000);
  }
  return 0;
}

void CloseWindow(const XClient& client, XWindow window) {
  // Zero is what WaitForWindowNamed returns for no window, so its result can be passed on
  // unchecked.
  if (!window) return;
  XDestroyWindow(client.display(), window);
  client.Sync();
}

void RequestClose(const XClient& client, XWindow window) {
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(client.display(), "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  // Format 32 data travels in the long array, even where a long has 64 bits.
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(client.display(), "WM_DELETE_WINDOW", False));
  // With an empty event mask the event goes to the client that created the window. The Sync after
  // it shows that the server took the event, not that the client has acted on it.
  XSendEvent(client.display(), window, False, NoEventMask, &close);
  client.Sync();
}

bool WaitForFocus(const XClient& client, XWindow window, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    XWindowAttributes attributes;
    Window focus = 0;
    int revert;
    XGetInputFocus(client.display(), &focus, &revert);
    // IsViewable requires the ancestors to be mapped too. The focus must be on exactly this
    // window; one of its children does not count.
    if (XGetWindowAttributes(client.display(), window, &attributes) && attributes.map_state == IsViewable &&
        focus == window)
      return true;
    usleep(20000);
  }
  return false;
}

std::vector<uint32_t> NoisePixels(size_t count, uint32_t seed) {
  std::vector<uint32_t> pixels(count);
  // The added 1 keeps seed 0 from giving state 0, which the shifts below could never leave. Seed 0
  // starts at 1, steps to 270369 and so gives 0x042021 as its first pixel.
  uint32_t state = seed * 2654435761u + 1;
  for (uint32_t& p : pixels) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    p = state & 0xFFFFFFu;
  }
  return pixels;
}

std::vector<uint32_t> ReadPixels(const XClient& client, XWindow drawable, int x, int y, int width, int height) {
  std::vector<uint32_t> pixels;
  XImage* image = XGetImage(client.display(), drawable, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return pixels;
  auto channel = [](unsigned long pixel, unsigned long mask) -> uint32_t {
    // An empty mask has no lowest set bit to count and would make the divisor zero.
    if (!mask) return 0;
    int shift = __builtin_ctzl(mask);
    unsigned long value = (pixel & mask) >> shift;
    unsigned long max = mask >> shift;
    // Scales any channel depth to 0..255 with rounding: a 5-bit 16 gives (16 * 255 + 15) / 31 =
    // 132, and an 8-bit value stays as it is.
    return static_cast<uint32_t>((value * 255 + max / 2) / max);
  };
  pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) {
      unsigned long pixel = XGetPixel(image, column, row);
      pixels.push_back(channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8 |
                       channel(pixel, image->blue_mask));
    }
  XDestroyImage(image);
  return pixels;
}

}  // namespace kestrin_test
