#include "graphics_capture/x11_items.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <utility>

#include "graphics_capture/pixel_finish.h"
#include "x11/x11_connection.h"
#include "x11/x11_cursor.h"
#include "x11/x11_image_transfer.h"
#include "x11/x11_monitors.h"
#include "x11/x11_pixels.h"
#include "x11/x11_xwayland.h"

namespace graphics_capture {
namespace {

using platform_x11::Connection;
using platform_x11::Request;

constexpr double kUnknownRefreshRate = 0.0;
constexpr int kMonitorRecheckMs = 250;

struct Rect {
  int x, y, width, height;
};

// The refresh rate of the CRTC showing the point (x, y) of the root window.
double RefreshRateAt(Request& request, int x, int y) {
  Display* display = request.display();
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, request.connection().root());
  if (!resources) return kUnknownRefreshRate;
  double rate = kUnknownRefreshRate;
  for (int c = 0; c < resources->ncrtc && rate == kUnknownRefreshRate; ++c) {
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[c]);
    if (!crtc) continue;
    const bool shows = crtc->mode != 0 && x >= crtc->x && y >= crtc->y && x < crtc->x + static_cast<int>(crtc->width) &&
                       y < crtc->y + static_cast<int>(crtc->height);
    if (shows)
      for (int m = 0; m < resources->nmode; ++m) {
        const XRRModeInfo& mode = resources->modes[m];
        if (mode.id == crtc->mode && mode.hTotal && mode.vTotal)
          rate = static_cast<double>(mode.dotClock) / (static_cast<double>(mode.hTotal) * mode.vTotal);
      }
    XRRFreeCrtcInfo(crtc);
  }
  XRRFreeScreenResources(resources);
  return rate;
}

// What the window and monitor sources share: the device's connection, the
// damage object that reports changes, the cursor.
class X11Source : public FrameSource {
 public:
  explicit X11Source(Connection& connection) : connection_(connection) {}
  ~X11Source() override {
    Request request(connection_);
    // A connection whose server has gone takes no more requests: Xlib may
    // still count a reader of the dead socket and wait for it for ever.
    if (damage_ && request.alive()) XDamageDestroy(request.display(), damage_);
  }

  int EventDescriptor() override { return ConnectionNumber(connection_.display()); }
  bool NewsQueued() override {
    Request request(connection_);
    return request.alive() && XEventsQueued(request.display(), QueuedAlready) > 0;
  }

  SourceNews ReadNews() override {
    SourceNews news;
    Request request(connection_);
    if (connection_.NoticeHangUp()) {
      news.closed = true;
      return news;
    }
    while (XPending(request.display()) > 0) {
      XEvent event;
      XNextEvent(request.display(), &event);
      if (IsDamage(request, event))
        news.changed = true;
      else
        OnEvent(request, event, news);
    }
    AfterEvents(request, news);
    if (!request.alive()) news.closed = true;
    return news;
  }

  double RefreshRate() override { return rate_; }

 protected:
  // An event other than damage; what it means for the capture goes into `news`.
  virtual void OnEvent(Request& request, const XEvent& event, SourceNews& news) = 0;
  virtual void AfterEvents(Request&, SourceNews&) {}

  // Changes to `drawable` are reported as damage; false when the server has no XDamage.
  bool WatchDamage(Request& request, Drawable drawable) {
    int errorBase;
    if (!XDamageQueryExtension(request.display(), &damageEventBase_, &errorBase)) return false;
    damage_ = XDamageCreate(request.display(), drawable, XDamageReportNonEmpty);
    return damage_ != 0;
  }
  // True for a damage event, which is acknowledged so that the next change is reported too.
  bool IsDamage(Request& request, const XEvent& event) {
    if (!damage_ || event.type != damageEventBase_ + XDamageNotify) return false;
    XDamageSubtract(request.display(), damage_, 0, 0);
    return true;
  }

  // Copies the content rectangle (x, y, width, height) of `area` to the
  // texture's origin, cut to the texture; the rest of the texture is 0.
  // Then the cursor, whose place is given in root coordinates: (originX,
  // originY) is where the texture's origin lies on the screen.
  bool CaptureArea(Request& request, const platform_x11::DrawableArea& area, Rect content, TextureMemory& memory,
                   SizeInt32 size, DirectXPixelFormat format, bool withCursor, int originX, int originY) {
    const bool redFirst = format == DirectXPixelFormat::R8G8B8A8UIntNormalized;
    const int width = std::min(content.width, size.Width), height = std::min(content.height, size.Height);
    const platform_x11::PixelRows texture = {memory.bytes.data(), static_cast<ptrdiff_t>(memory.rowPitch),
                                             redFirst ? platform_x11::PixelLayout::kRgba
                                                      : platform_x11::PixelLayout::kBgra};
    if (!platform_x11::CopyFromDrawable(request, area, content.x, content.y, width, height, texture)) return false;
    ClearOutside(memory, size, {0, 0, width, height});
    if (withCursor) CompositeCursor(request, memory, size, format, originX, originY);
    return true;
  }

  Connection& connection_;
  double rate_ = kUnknownRefreshRate;

 private:
  void CompositeCursor(Request& request, TextureMemory& memory, SizeInt32 size, DirectXPixelFormat format,
                       int originX, int originY) {
    platform_x11::CursorImage cursor;
    if (!platform_x11::ReadCursorImage(request, cursor)) return;
    const platform_x11::PixelRows texture = {memory.bytes.data(), static_cast<ptrdiff_t>(memory.rowPitch),
                                             format == DirectXPixelFormat::R8G8B8A8UIntNormalized
                                                 ? platform_x11::PixelLayout::kRgba
                                                 : platform_x11::PixelLayout::kBgra};
    platform_x11::CompositePremultiplied(cursor.argb.data(), cursor.width, cursor.height,
                                         cursor.x - cursor.xHotspot - originX, cursor.y - cursor.yHotspot - originY,
                                         texture, size.Width, size.Height);
  }

  Damage damage_ = 0;
  int damageEventBase_ = 0;
};

// A window: its own pixels through Composite's named pixmap, so a covered
// window is captured whole; without Composite, what the screen shows of it.
class WindowSource final : public X11Source {
 public:
  WindowSource(Connection& connection, Window window) : X11Source(connection), window_(window) {}
  ~WindowSource() override {
    Request request(connection_);
    if (pixmap_) XFreePixmap(request.display(), pixmap_);
    // The redirection ends with this connection's resources; the window
    // stays redirected until then, which other capture connections share.
  }

  bool Start() override {
    Request request(connection_);
    Display* display = request.display();
    XSelectInput(display, window_, StructureNotifyMask);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window_, &attributes) || !request.Succeeded()) return false;
    size_ = {attributes.width, attributes.height};
    int eventBase, errorBase, major = 0, minor = 0;
    if (XCompositeQueryExtension(display, &eventBase, &errorBase) && XCompositeQueryVersion(display, &major, &minor) &&
        (major > 0 || minor >= 2)) {
      XCompositeRedirectWindow(display, window_, CompositeRedirectAutomatic);
      composited_ = request.Succeeded();
      request.Reset();
      NamePixmap(request);
    }
    WatchDamage(request, window_);
    rate_ = RefreshRateAt(request, attributes.x + attributes.width / 2, attributes.y + attributes.height / 2);
    return request.Succeeded();
  }

  bool Capture(TextureMemory& memory, SizeInt32 size, DirectXPixelFormat format, bool withCursor,
               SizeInt32& content) override {
    Request request(connection_);
    platform_x11::DrawableArea window;
    if (!platform_x11::DescribeDrawable(request, window_, window)) return false;
    content = {window.width, window.height};
    // The window's own pixels, covered or not, where Composite keeps them.
    platform_x11::DrawableArea own;
    const bool kept = pixmap_ && platform_x11::DescribePixmap(request, pixmap_, window.visual, own);
    if (!kept) request.Reset();
    return CaptureArea(request, kept ? own : window, {0, 0, window.width, window.height}, memory, size, format,
                       withCursor, window.screenX, window.screenY);
  }

 protected:
  void OnEvent(Request& request, const XEvent& event, SourceNews& news) override {
    if (event.xany.window != window_) return;
    switch (event.type) {
      case DestroyNotify:
        news.closed = true;
        break;
      case ConfigureNotify:
        if (event.xconfigure.width != size_.Width || event.xconfigure.height != size_.Height) {
          size_ = {event.xconfigure.width, event.xconfigure.height};
          NamePixmap(request);
        }
        news.changed = true;
        break;
      case MapNotify:
        NamePixmap(request);
        news.changed = true;
        break;
      case UnmapNotify:
        news.changed = true;
        break;
    }
  }

 private:
  // The pixmap Composite keeps the window's contents in; a new one after
  // every resize or map. None while the window is not viewable.
  void NamePixmap(Request& request) {
    if (!composited_) return;
    if (pixmap_) XFreePixmap(request.display(), pixmap_);
    pixmap_ = 0;
    request.Reset();
    Pixmap named = XCompositeNameWindowPixmap(request.display(), window_);
    if (request.Succeeded()) pixmap_ = named;
    request.Reset();
  }

  Window window_;
  SizeInt32 size_{0, 0};
  bool composited_ = false;
  Pixmap pixmap_ = 0;
};

// A RandR monitor, known by its name: its rectangle of the root window.
class MonitorSource final : public X11Source {
 public:
  MonitorSource(Connection& connection, Atom name, Rect bounds)
      : X11Source(connection), name_(name), bounds_(bounds) {}

  bool Start() override {
    Request request(connection_);
    int eventBase, errorBase;
    if (!XRRQueryExtension(request.display(), &eventBase, &errorBase)) return false;
    randrEventBase_ = eventBase;
    XRRSelectInput(request.display(), connection_.root(), RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask |
                                                              RROutputChangeNotifyMask);
    WatchDamage(request, connection_.root());
    rate_ = RefreshRateAt(request, bounds_.x, bounds_.y);
    return request.Succeeded() && Listed(request);
  }

  bool Capture(TextureMemory& memory, SizeInt32 size, DirectXPixelFormat format, bool withCursor,
               SizeInt32& content) override {
    Request request(connection_);
    content = {bounds_.width, bounds_.height};
    platform_x11::DrawableArea root;
    if (!platform_x11::DescribeDrawable(request, connection_.root(), root)) return false;
    return CaptureArea(request, root, bounds_, memory, size, format, withCursor, bounds_.x, bounds_.y);
  }

 protected:
  void OnEvent(Request&, const XEvent& event, SourceNews&) override {
    if (event.type >= randrEventBase_ && event.type <= randrEventBase_ + RRNotify) {
      XRRUpdateConfiguration(const_cast<XEvent*>(&event));
      layoutChanged_ = true;
    }
  }
  // Setting and deleting RandR monitors is not announced by an event, so the
  // list is read again every so often as well.
  int RecheckInterval() override { return kMonitorRecheckMs; }
  void AfterEvents(Request& request, SourceNews& news) override {
    const auto now = std::chrono::steady_clock::now();
    if (!std::exchange(layoutChanged_, false) && now - lastCheck_ < std::chrono::milliseconds(kMonitorRecheckMs))
      return;
    lastCheck_ = now;
    const Rect before = bounds_;
    news.closed = !Listed(request);
    if (bounds_.x != before.x || bounds_.y != before.y || bounds_.width != before.width ||
        bounds_.height != before.height)
      news.changed = true;
  }

 private:
  // Whether the monitor is still listed; its rectangle is read again.
  bool Listed(Request& request) {
    for (const platform_x11::MonitorArea& m : platform_x11::ReadMonitors(request))
      if (m.name == name_) {
        bounds_ = {m.x, m.y, m.width, m.height};
        return true;
      }
    return false;
  }

  Atom name_;
  Rect bounds_;
  int randrEventBase_ = 0;
  bool layoutChanged_ = false;
  std::chrono::steady_clock::time_point lastCheck_ = std::chrono::steady_clock::now();
};

class WindowItem final : public CaptureItem {
 public:
  WindowItem(Window window, SizeInt32 size) : CaptureItem(size), window_(window) {}
  std::unique_ptr<FrameSource> MakeSource(Device& device) override {
    return std::make_unique<WindowSource>(device.connection(), window_);
  }

 private:
  Window window_;
};

class MonitorItem final : public CaptureItem {
 public:
  MonitorItem(Atom name, Rect bounds) : CaptureItem({bounds.width, bounds.height}), name_(name), bounds_(bounds) {}
  std::unique_ptr<FrameSource> MakeSource(Device& device) override {
    return std::make_unique<MonitorSource>(device.connection(), name_, bounds_);
  }

 private:
  Atom name_;
  Rect bounds_;
};

}  // namespace

HRESULT CreateWindowItem(HWND handle, GraphicsCaptureItem** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  // A connection of the item's own for this query: the library keeps none
  // open between captures, so unloading it leaves no connection behind.
  std::unique_ptr<Connection> connection = Connection::Open(nullptr);
  if (!connection) return E_FAIL;
  const Window window = static_cast<Window>(reinterpret_cast<uintptr_t>(handle));
  XWindowAttributes attributes;
  {
    Request request(*connection);
    if (!window || !XGetWindowAttributes(request.display(), window, &attributes) || !request.Succeeded())
      return E_INVALIDARG;
  }
  *item = new (std::nothrow) WindowItem(window, {attributes.width, attributes.height});
  return *item ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateMonitorItem(HMONITOR monitor, GraphicsCaptureItem** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  // The monitor's RandR name (empty for the one monitor of a display without
  // RandR monitors) keeps naming it while the layout changes.
  MONITORINFOEXA info = {};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoA(monitor, reinterpret_cast<MONITORINFO*>(&info))) return E_INVALIDARG;
  const Rect bounds = {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right - info.rcMonitor.left,
                       info.rcMonitor.bottom - info.rcMonitor.top};
  std::unique_ptr<Connection> connection = Connection::Open(nullptr);
  if (!connection) return E_FAIL;
  Atom name = 0;
  {
    Request request(*connection);
    if (platform_x11::IsXwayland(request)) return kShownByWayland;
    if (info.szDevice[0]) {
      name = XInternAtom(request.display(), info.szDevice, True);
      if (!name) return E_INVALIDARG;
    }
  }
  *item = new (std::nothrow) MonitorItem(name, bounds);
  return *item ? S_OK : E_OUTOFMEMORY;
}

}  // namespace graphics_capture
