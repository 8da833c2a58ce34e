#include "core/play_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>

// LeakSanitizer's call, there only in builds that have it.
extern "C" void __lsan_ignore_object(const void* p) __attribute__((weak));

namespace kcli {
namespace {

// Errors of this connection (a focus refused while the window is not yet
// viewable) change nothing the tool relies on. The toolkit's own connection
// takes its errors before they reach a process-wide handler, so this one
// sees only ours.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// A server that goes away ends the window, not the process (Xlib's default
// exit): the playback is still to be stopped, and the tool says why it ended.
void MarkLost(Display*, void* lost) { *static_cast<bool*>(lost) = true; }

// Xlib's own I/O-error handler prints its words and ends the process; for the
// window's connection it is not called (MarkLost runs instead). Other
// connections' errors go to the handler before this one (the toolkit's, or
// Xlib's). The playback thread may meet one on the toolkit's connection.
std::atomic<Display*> windowDisplay{nullptr};
XIOErrorHandler previousIOErrorHandler = nullptr;

int OnIOError(Display* display) {
  if (display == windowDisplay.load()) return 0;
  return previousIOErrorHandler ? previousIOErrorHandler(display) : 0;
}

}  // namespace

PlayWindow::~PlayWindow() {
  if (!display_) return;
  if (!lost_) {
    if (window_) XDestroyWindow(display_, window_);
    XSync(display_, False);  // a server gone meanwhile is met here: lost
  }
  if (!lost_) {
    XCloseDisplay(display_);
  } else {
    // After Xlib's I/O-error path XCloseDisplay may wait for ever (the
    // toolkit's connections do the same): the socket is closed, the display's
    // memory left to the process, on purpose.
    close(ConnectionNumber(display_));
    if (__lsan_ignore_object) __lsan_ignore_object(display_);
  }
  windowDisplay.store(nullptr);
}

bool PlayWindow::Open(const std::string& title, int width, int height, std::string& problem) {
  XInitThreads();
  display_ = XOpenDisplay(nullptr);
  if (!display_) {
    problem = "no X display to play in (DISPLAY is not set, or its server cannot be reached)";
    return false;
  }
  XSetErrorHandler(&IgnoreError);
  windowDisplay.store(display_);
  if (!previousIOErrorHandler) previousIOErrorHandler = XSetIOErrorHandler(&OnIOError);
  XSetIOErrorExitHandler(display_, &MarkLost, &lost_);
  const int screen = DefaultScreen(display_);
  window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, BlackPixel(display_, screen),
                                BlackPixel(display_, screen));
  XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask | ExposureMask);

  // The title in both the Latin-1 and the UTF-8 property, a fixed size (the
  // frames are drawn at one size) and the close protocol.
  XStoreName(display_, window_, title.c_str());
  XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False),
                  XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  char name[] = "kestrin";
  XClassHint classHint{name, name};
  XSetClassHint(display_, window_, &classHint);
  if (XSizeHints* hints = XAllocSizeHints()) {
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(display_, window_, hints);
    XFree(hints);
  }
  protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
  deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  Atom deleteWindow = deleteWindow_;
  XSetWMProtocols(display_, window_, &deleteWindow, 1);
  XMapRaised(display_, window_);
  XSync(display_, False);
  if (lost_) {
    problem = "the X display went away";
    return false;
  }
  return true;
}

void* PlayWindow::handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(window_)); }

int PlayWindow::fd() const { return display_ && !lost_ ? ConnectionNumber(display_) : -1; }

void PlayWindow::WaitUntilShown(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!mapped_ && !lost_) {
    if (HandleEvents() != Event::kNone) return;
    if (mapped_) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd wait{ConnectionNumber(display_), POLLIN, 0};
    poll(&wait, 1, static_cast<int>(left.count()));
  }
}

PlayWindow::Event PlayWindow::HandleEvents() {
  Event ending = Event::kNone;
  while (!lost_ && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.xany.window != window_) continue;
    switch (event.type) {
      case MapNotify:
        mapped_ = true;
        // Keys reach the window with or without a window manager.
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        break;
      case KeyPress:
        ending = Event::kKey;
        break;
      case ClientMessage:
        if (event.xclient.message_type == protocols_ && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_)
          ending = Event::kClosed;
        break;
      case DestroyNotify:
        // Destroyed by another client: nothing of it is left to destroy.
        window_ = 0;
        return Event::kGone;
      default:
        break;
    }
  }
  return lost_ ? Event::kLost : ending;
}

void PlayWindow::Hide() {
  if (lost_ || !window_) return;
  XUnmapWindow(display_, window_);
  XFlush(display_);
}

}  // namespace kcli
