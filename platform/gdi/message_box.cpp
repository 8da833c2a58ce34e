// MessageBoxExW: a small dialog window of our own on the shared connection,
// with core X fonts (no toolkit in between).
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/gdi_display.h"
#include "kernel/utf16.h"
#include "x11/x11_monitors.h"

namespace {

// Layout in pixels. Create sizes the window with these, Draw paints with them and HandleEvents
// tests clicks with them, so the formulas in the three must stay in step.
constexpr int kMargin = 16;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 28;
constexpr int kPollMs = 50;

// The list starts with one empty line, so null or empty text still gives one line. A CR LF pair
// counts as a single break, while two line feeds in a row leave an empty line between them.
std::vector<std::u16string> SplitLines(const char16_t* text) {
  std::vector<std::u16string> lines(1);
  for (const char16_t* p = text; p && *p; ++p) {
    if (*p == u'\r' || *p == u'\n') {
      if (*p == u'\r' && p[1] == u'\n') ++p;
      lines.emplace_back();
    } else {
      lines.back().push_back(*p);
    }
  }
  return lines;
}

void WriteToStandardError(const char16_t* caption, const char16_t* text) {
  std::string out = platform::Utf16ToUtf8Lenient(caption ? caption : u"") + "\n";
  for (const std::u16string& line : SplitLines(text)) out += platform::Utf16ToUtf8Lenient(line.c_str()) + "\n";
  // Flushed first so that output already written to stdout appears ahead of the message when both
  // streams go to the same terminal.
  std::fflush(stdout);
  std::fputs(out.c_str(), stderr);
  std::fflush(stderr);
}

// The box's window and what it draws with. Every call is made inside a Request.
class BoxWindow {
 public:
  BoxWindow(platform_x11::Connection& connection, const char16_t* caption, const char16_t* text, UINT type,
            HWND owner)
      : connection_(connection), lines_(SplitLines(text)), icon_((type & MB_ICONINFORMATION) != 0),
        topmost_((type & MB_TOPMOST) != 0), caption_(platform::Utf16ToUtf8Lenient(caption ? caption : u"")),
        owner_(platform_gdi::XWindowOf(owner)) {}

  // False when the window cannot be made.
  bool Create();
  // Handles what has arrived; true once the box has been answered (or is gone).
  bool HandleEvents();
  // No destructor does this: after a successful Create the window, GC and font stay on the shared
  // connection until Destroy is called.
  void Destroy();
  Window window() const { return window_; }

 private:
  std::vector<XChar2b> Glyphs(const std::u16string& line) const;
  int TextWidth(const std::u16string& line) const;
  void Draw(Display* display);
  unsigned long Color(Display* display, unsigned short r, unsigned short g, unsigned short b, unsigned long fallback);

  platform_x11::Connection& connection_;
  std::vector<std::u16string> lines_;
  bool icon_, topmost_;
  std::string caption_;
  Window owner_;
  Window window_ = 0;
  GC gc_ = nullptr;
  XFontStruct* font_ = nullptr;
  bool unicodeFont_ = false;
  // Set when the server reports the window destroyed, so that Destroy does not name a window that
  // no longer exists.
  bool gone_ = false;
  Atom deleteWindow_ = 0, protocols_ = 0;
  int width_ = 0, height_ = 0;
  unsigned long face_ = 0, text_ = 0, blue_ = 0;
};

// XChar2b takes the high byte first: U+20AC becomes 0x20, 0xAC with the Unicode font and a
// question mark with the fallback. There is one glyph per UTF-16 unit, so a surrogate pair shows
// as two question marks.
std::vector<XChar2b> BoxWindow::Glyphs(const std::u16string& line) const {
  std::vector<XChar2b> glyphs;
  for (char16_t c : line) {
    // The plain "fixed" font has Latin-1 only; surrogates have no glyph.
    if ((!unicodeFont_ && c > 0xFF) || (c >= 0xD800 && c <= 0xDFFF)) c = u'?';
    glyphs.push_back({static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c & 0xFF)});
  }
  return glyphs;
}

int BoxWindow::TextWidth(const std::u16string& line) const {
  std::vector<XChar2b> glyphs = Glyphs(line);
  return XTextWidth16(font_, glyphs.data(), static_cast<int>(glyphs.size()));
}

// Channels are 16 bits wide, so the callers double their 8-bit values (0xF0 as 0xF0F0). The
// allocation can fail, for example on a full colormap, and the fallback pixel is used then.
unsigned long BoxWindow::Color(Display* display, unsigned short r, unsigned short g, unsigned short b,
                               unsigned long fallback) {
  XColor color{};
  color.red = r, color.green = g, color.blue = b;
  color.flags = DoRed | DoGreen | DoBlue;
  if (!XAllocColor(display, DefaultColormap(display, connection_.screen()), &color)) return fallback;
  return color.pixel;
}

bool BoxWindow::Create() {
  platform_x11::Request request(connection_);
  Display* display = request.display();
  font_ = XLoadQueryFont(display, "-misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-iso10646-1");
  unicodeFont_ = font_ != nullptr;
  if (!font_) font_ = XLoadQueryFont(display, "fixed");
  request.Reset();  // a missing font is a refused request; the fallback is there
  if (!font_) return false;

  const int lineHeight = font_->ascent + font_->descent + 2;
  int textWidth = 0;
  for (const std::u16string& line : lines_) textWidth = std::max(textWidth, TextWidth(line));
  const int textLeft = kMargin + (icon_ ? kIconSize + kMargin : 0);
  const int textHeight = static_cast<int>(lines_.size()) * lineHeight;
  // The widest line decides, with 240 as the floor: an icon and 100 pixels of text need only 64 +
  // 100 + 16 = 180, so that box is 240 wide.
  width_ = std::max({textLeft + textWidth + kMargin, kButtonWidth + 2 * kMargin, 240});
  height_ = kMargin + std::max(textHeight, icon_ ? kIconSize : 0) + kMargin + kButtonHeight + kMargin;

  // Centred on the primary monitor.
  int x = 0, y = 0;
  for (const platform_x11::MonitorArea& m : platform_x11::ReadMonitors(request))
    if (m.primary) {
      // For a box larger than the monitor the offset is held at 0, which keeps its top left corner
      // on the screen.
      x = m.x + std::max(0, (m.width - width_) / 2);
      y = m.y + std::max(0, (m.height - height_) / 2);
    }
  face_ = Color(display, 0xF0F0, 0xF0F0, 0xF0F0, WhitePixel(display, connection_.screen()));
  text_ = BlackPixel(display, connection_.screen());
  blue_ = Color(display, 0x2020, 0x6060, 0xC0C0, text_);
  window_ = XCreateSimpleWindow(display, connection_.root(), x, y, static_cast<unsigned>(width_),
                                static_cast<unsigned>(height_), 1, text_, face_);
  // Selected before mapping, or the first Expose and MapNotify could be missed.
  // StructureNotifyMask brings MapNotify and DestroyNotify; ClientMessage needs no mask.
  XSelectInput(display, window_,
               ExposureMask | KeyPressMask | ButtonReleaseMask | StructureNotifyMask | VisibilityChangeMask);

  // What a window manager needs: the caption (both the Latin-1 and the UTF-8
  // property), a fixed size at the given place, the close protocol, a dialog
  // type, and "above" for a topmost box.
  XStoreName(display, window_, caption_.c_str());
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(caption_.data()), static_cast<int>(caption_.size()));
  XSizeHints* hints = XAllocSizeHints();
  if (hints) {
    hints->flags = PPosition | PMinSize | PMaxSize;
    hints->x = x, hints->y = y;
    hints->min_width = hints->max_width = width_;
    hints->min_height = hints->max_height = height_;
    XSetWMNormalHints(display, window_, hints);
    XFree(hints);
  }
  // Taking part in WM_DELETE_WINDOW makes a close arrive as a ClientMessage. Without it a window
  // manager may cut the client's whole connection, which other code in the process shares.
  protocols_ = XInternAtom(display, "WM_PROTOCOLS", False);
  deleteWindow_ = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window_, &deleteWindow_, 1);
  // Xlib takes properties of format 32 as an array of long, and an Atom has that size, so its
  // address can be passed directly.
  Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&dialog), 1);
  if (topmost_) {
    // A window manager reads this property when the window is mapped, so it has to be set before
    // that; a mapped window must ask through a message to the root instead.
    Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&above), 1);
  }
  if (owner_) XSetTransientForHint(display, window_, owner_);
  gc_ = XCreateGC(display, window_, 0, nullptr);
  XSetFont(display, gc_, font_->fid);
  XMapRaised(display, window_);
  if (!request.Succeeded()) {
    Destroy();
    return false;
  }
  return true;
}

void BoxWindow::Draw(Display* display) {
  XSetForeground(display, gc_, face_);
  XFillRectangle(display, window_, gc_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  int textLeft = kMargin;
  if (icon_) {
    XSetForeground(display, gc_, blue_);
    XFillArc(display, window_, gc_, kMargin, kMargin, kIconSize, kIconSize, 0, 360 * 64);
    XSetForeground(display, gc_, WhitePixel(display, connection_.screen()));
    XFillRectangle(display, window_, gc_, kMargin + 14, kMargin + 13, 4, 12);
    XFillRectangle(display, window_, gc_, kMargin + 14, kMargin + 6, 4, 4);
    textLeft += kIconSize + kMargin;
  }
  XSetForeground(display, gc_, text_);
  const int lineHeight = font_->ascent + font_->descent + 2;
  int baseline = kMargin + font_->ascent;
  for (const std::u16string& line : lines_) {
    std::vector<XChar2b> glyphs = Glyphs(line);
    XDrawString16(display, window_, gc_, textLeft, baseline, glyphs.data(), static_cast<int>(glyphs.size()));
    baseline += lineHeight;
  }
  const int buttonX = (width_ - kButtonWidth) / 2, buttonY = height_ - kMargin - kButtonHeight;
  XDrawRectangle(display, window_, gc_, buttonX, buttonY, kButtonWidth, kButtonHeight);
  const std::u16string ok = u"OK";
  std::vector<XChar2b> glyphs = Glyphs(ok);
  // Centres the label: with ascent 11 and descent 2 the baseline lies (28 + 11 - 2) / 2 = 18
  // pixels below the button's top, leaving 7 pixels above the text and 8 below.
  XDrawString16(display, window_, gc_, buttonX + (kButtonWidth - TextWidth(ok)) / 2,
                buttonY + (kButtonHeight + font_->ascent - font_->descent) / 2, glyphs.data(), 2);
}

// XPending is asked before each XNextEvent, so this does not wait for events while the request is
// open; the waiting is left to MessageBoxExW.
bool BoxWindow::HandleEvents() {
  platform_x11::Request request(connection_);
  Display* display = request.display();
  bool answered = false;
  while (!answered && request.alive() && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.xany.window != window_) continue;
    switch (event.type) {
      case Expose:
        // The count tells how many more Expose events follow. Draw repaints the whole box, so once
        // at the last of them is enough.
        if (event.xexpose.count == 0) Draw(display);
        break;
      case MapNotify:
        // Keys go to the box, with or without a window manager.
        XSetInputFocus(display, window_, RevertToParent, CurrentTime);
        break;
      case VisibilityNotify:
        if (topmost_ && event.xvisibility.state != VisibilityUnobscured) XRaiseWindow(display, window_);
        break;
      case KeyPress: {
        // Index 0 is the key's unshifted symbol, so held modifiers do not matter. The box has a
        // single answer, so Escape counts like Enter.
        const KeySym key = XLookupKeysym(&event.xkey, 0);
        answered = key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space;
        break;
      }
      case ButtonRelease: {
        // The same place as in Draw. At width 240 the button starts at 76 and takes x from 76 to
        // 163.
        const int buttonX = (width_ - kButtonWidth) / 2, buttonY = height_ - kMargin - kButtonHeight;
        answered = event.xbutton.button == Button1 && event.xbutton.x >= buttonX &&
                   event.xbutton.x < buttonX + kButtonWidth && event.xbutton.y >= buttonY &&
                   event.xbutton.y < buttonY + kButtonHeight;
        break;
      }
      case ClientMessage:
        answered = event.xclient.message_type == protocols_ &&
                   static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_;
        break;
      case DestroyNotify:
        gone_ = answered = true;
        break;
      default:
        break;
    }
  }
  // A focus the server refuses (the box not yet viewable) is no failure.
  request.Reset();
  // A lost connection ends the wait too; MessageBoxExW then asks alive() to tell it from an
  // answer.
  return answered || !request.alive();
}

// The members are cleared, so a second call frees nothing. On a dead connection nothing is freed
// and the members keep their values.
void BoxWindow::Destroy() {
  platform_x11::Request request(connection_);
  if (!request.alive()) return;
  Display* display = request.display();
  if (gc_) XFreeGC(display, gc_);
  if (window_ && !gone_) XDestroyWindow(display, window_);
  if (font_) XFreeFont(display, font_);
  gc_ = nullptr;
  window_ = 0;
  font_ = nullptr;
}

}  // namespace

// The low four bits of type choose the buttons; a set other than the single OK button returns 0
// without showing anything. The call blocks until the box is answered. With no display the message
// goes to standard error and counts as acknowledged (IDOK); when only the window fails it is
// printed too, but the result is 0.
PLATFORM_API int WINAPI MessageBoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD) {
  if ((type & 0x0Fu) != MB_OK) return 0;
  platform_x11::Connection* connection = platform_x11::SharedConnection();
  if (!connection) {
    WriteToStandardError(caption, text);
    return IDOK;
  }
  BoxWindow box(*connection, caption, text, type, owner);
  if (!box.Create()) {
    WriteToStandardError(caption, text);
    return 0;
  }
  // Other threads may read this connection's events into its queue while we
  // wait on the socket, so the wait is bounded and the queue looked at again.
  while (!box.HandleEvents()) {
    pollfd wait = {ConnectionNumber(connection->display()), POLLIN, 0};
    poll(&wait, 1, kPollMs);
  }
  box.Destroy();
  return connection->alive() ? IDOK : 0;
}
