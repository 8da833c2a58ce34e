// Moving content for the demo's recording on a screen without a desktop: a
// full-screen backdrop with a title, and a panel in its middle where shapes
// bounce about, a clock runs and a line of text scrolls along the bottom, 60
// changes a second, until it is killed or its display goes. The motion stays
// inside the panel, as on a desktop where one window plays something.
//
//   kestrin_demo_scene            draws on $DISPLAY
//   kestrin_demo_scene --check    exit status 0 when $DISPLAY can be reached
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kChangesPerSecond = 60;

// x and y are the top left corner in window pixels, dx and dy the travel per step. Doubles let the
// fractions of a slanted path add up.
struct Shape {
  double x, y, dx, dy;
  int size;
  unsigned long rgb;
  bool round;
};

struct Box {
  int x, y, width, height;
};

// The smallest box that holds both, gaps included: {10, 0, 5, 5} and {12, 3, 5, 5} reach right 17
// and bottom 8, so they give {10, 0, 7, 8}.
Box Union(const Box& a, const Box& b) {
  const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const int right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

// Takes the first name the server can load. Null when none loads; the scene then keeps the
// graphics context's default font.
XFontStruct* LoadFont(Display* display) {
  for (const char* name : {"-misc-fixed-bold-r-normal--18-*-*-*-*-*-iso8859-1", "9x15bold", "fixed"})
    if (XFontStruct* font = XLoadQueryFont(display, name)) return font;
  return nullptr;
}

// 0xRRGGBB as a pixel of a 24-bit TrueColor visual, scaled to its masks.
unsigned long PixelOf(const Visual* visual, unsigned long rgb) {
  const auto channel = [](unsigned long value, unsigned long mask) {
    // An empty mask has no bit for the loop below to stop at.
    if (!mask) return 0ul;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long top = mask >> shift;
    // Adding 127 rounds to the nearest level. With the mask 0xF800, shift is 11 and top 31, so
    // 0xE8 becomes (232 * 31 + 127) / 255 = 28, moved up 11 bits.
    return ((value * top + 127) / 255) << shift;
  };
  return channel(rgb >> 16 & 0xFF, visual->red_mask) | channel(rgb >> 8 & 0xFF, visual->green_mask) |
         channel(rgb & 0xFF, visual->blue_mask);
}

// Draws in three layers: backdrop_ is painted once, back_ is where a step puts its frame together,
// and window_ receives finished pixels only. One graphics context serves them all, so a foreground
// or clip set by one method stays in force for the next.
class Scene {
 public:
  explicit Scene(Display* display) : display_(display) {
    screen_ = DefaultScreen(display);
    width_ = DisplayWidth(display, screen_);
    height_ = DisplayHeight(display, screen_);
    visual_ = DefaultVisual(display, screen_);
    const int depth = DefaultDepth(display, screen_);
    XSetWindowAttributes attributes{};
    // Keeps a window manager from placing or framing the window or holding up its mapping.
    attributes.override_redirect = True;
    attributes.background_pixmap = None;
    window_ = XCreateWindow(display, RootWindow(display, screen_), 0, 0, width_, height_, 0, CopyFromParent,
                            InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixmap, &attributes);
    XStoreName(display, window_, "kestrin demo scene");
    panel_ = {width_ / 3, height_ / 3, width_ / 3, height_ / 3};
    backdrop_ = XCreatePixmap(display, window_, width_, height_, depth);
    back_ = XCreatePixmap(display, window_, width_, height_, depth);
    gc_ = XCreateGC(display, window_, 0, nullptr);
    // No NoExpose event for every copy: nobody reads them, they would pile up.
    XSetGraphicsExposures(display, gc_, False);
    font_ = LoadFont(display);
    if (font_) XSetFont(display, gc_, font_->fid);
    DrawBackdrop();
    // Step restores only the boxes it touches, so the back buffer has to start as a whole
    // backdrop.
    XCopyArea(display, backdrop_, back_, gc_, 0, 0, width_, height_, 0, 0);
    const unsigned long colours[] = {0xE8553D, 0x3DA5E8, 0xF2C230, 0x4FC46A, 0xB35CE0, 0xF08AB8, 0x30D0C0};
    for (int i = 0; i < 7; ++i) {
      const double angle = 0.7 + i * 0.9;
      // 37 leaves 2 when divided by 7, so the seven speeds are 3, 5, 7, 9, 4, 6 and 8 pixels per
      // step, no two alike.
      const double speed = 3.0 + (i * 37 % 7);
      shapes_.push_back({panel_.x + panel_.width * (0.05 + 0.12 * i),
                         panel_.y + panel_.height * (0.25 + 0.08 * (i % 5)), speed * std::cos(angle),
                         speed * std::sin(angle), 40 + 14 * (i % 5), colours[i], i % 2 == 1});
    }
    XMapRaised(display, window_);
    XCopyArea(display, back_, window_, gc_, 0, 0, width_, height_, 0, 0);
    XSync(display, False);
  }

  // One step of the animation: only the parts that change are drawn again,
  // into the back buffer first, then onto the window.
  void Step(long frame, double seconds) {
    std::vector<Box> dirty;
    for (Shape& s : shapes_) {
      const Box before = BoxOf(s);
      s.x += s.dx;
      s.y += s.dy;
      const double left = panel_.x, top = panel_.y + kClockHeight;
      const double right = panel_.x + panel_.width - s.size, bottom = panel_.y + panel_.height - kTickerHeight - s.size;
      // Turns a shape round at a wall and puts it back on the wall: with right at 1000, a shape at
      // 1004 with dx 5 is drawn at 1000 and next at 995. std::clamp needs its low bound no higher
      // than its high one, so the panel must be at least 96 pixels wide, the largest shape size,
      // and 180 high.
      if (s.x < left || s.x > right) s.dx = -s.dx, s.x = std::clamp(s.x, left, right);
      if (s.y < top || s.y > bottom) s.dy = -s.dy, s.y = std::clamp(s.y, top, bottom);
      // Covers the place left and the place reached, so one copy both erases and shows the shape.
      dirty.push_back(Union(before, BoxOf(s)));
    }
    const Box clock = {panel_.x, panel_.y, panel_.width, kClockHeight};
    const Box ticker = {panel_.x, panel_.y + panel_.height - kTickerHeight, panel_.width, kTickerHeight};
    dirty.push_back(clock);
    dirty.push_back(ticker);

    std::vector<XRectangle> clip;
    // All boxes are restored before any shape is drawn: boxes may overlap, and a later restore
    // would wipe out part of a shape already drawn.
    for (const Box& b : dirty) {
      XCopyArea(display_, backdrop_, back_, gc_, b.x, b.y, b.width, b.height, b.x, b.y);
      clip.push_back({static_cast<short>(b.x), static_cast<short>(b.y), static_cast<unsigned short>(b.width),
                      static_cast<unsigned short>(b.height)});
    }
    // Limits drawing to the restored boxes, which cuts off ticker text that runs past the panel's
    // sides. Unsorted because the boxes come in no order and may overlap.
    XSetClipRectangles(display_, gc_, 0, 0, clip.data(), static_cast<int>(clip.size()), Unsorted);
    for (const Shape& s : shapes_) {
      XSetForeground(display_, gc_, PixelOf(visual_, s.rgb));
      if (s.round)
        XFillArc(display_, back_, gc_, int(s.x), int(s.y), s.size, s.size, 0, 360 * 64);
      else
        XFillRectangle(display_, back_, gc_, int(s.x), int(s.y), s.size, s.size);
    }
    char text[96];
    const int minutes = static_cast<int>(seconds / 60);
    std::snprintf(text, sizeof text, "frame %6ld   %02d:%06.3f", frame, minutes, seconds - 60.0 * minutes);
    DrawText(text, clock.x + 14, clock.y + 28, 0xFFFFFF);
    const std::string line =
        "Kestrin records this screen into an animated WebP file: 30 seconds at 30 frames per second.   ";
    const int textWidth = font_ ? XTextWidth(font_, line.c_str(), static_cast<int>(line.size())) : 600;
    // The text moves left 4 pixels a step and starts over after its own width, which must be above
    // zero. At width 600, frame 160 gives 640 % 600 = 40: the first copy starts 40 pixels left of
    // the strip, and more follow up to its right edge.
    const int offset = static_cast<int>(frame * 4 % textWidth);
    for (int x = ticker.x - offset; x < ticker.x + ticker.width; x += textWidth)
      DrawText(line, x, ticker.y + kTickerHeight - 14, 0xF2C230);
    // Otherwise the next step's restores would be cut to this step's boxes.
    XSetClipMask(display_, gc_, None);
    for (const Box& b : dirty) XCopyArea(display_, back_, window_, gc_, b.x, b.y, b.width, b.height, b.x, b.y);
    // Waits until the server has handled the requests, so steps cannot pile up faster than they
    // are drawn.
    XSync(display_, False);
  }

 private:
  static constexpr int kTickerHeight = 40;
  static constexpr int kClockHeight = 44;

  // Cuts the position to whole pixels just as the drawing calls do; the extra pixel is a margin at
  // the right and bottom.
  Box BoxOf(const Shape& s) const { return {int(s.x), int(s.y), s.size + 1, s.size + 1}; }

  void DrawText(const std::string& text, int x, int y, unsigned long rgb) {
    XSetForeground(display_, gc_, PixelOf(visual_, rgb));
    XDrawString(display_, back_, gc_, x, y, text.c_str(), static_cast<int>(text.size()));
  }

  // A gradient with a grid and a title; the panel with its clock bar and
  // ticker strip.
  void DrawBackdrop() {
    for (int y = 0; y < height_; y += 4) {
      // Rises from 20 at the top to at most 79, so shade + 60 stays within a byte.
      const unsigned long shade = static_cast<unsigned long>(20 + 60 * y / height_);
      XSetForeground(display_, gc_, PixelOf(visual_, shade << 16 | (shade + 20) << 8 | (shade + 60)));
      XFillRectangle(display_, backdrop_, gc_, 0, y, width_, 4);
    }
    XSetForeground(display_, gc_, PixelOf(visual_, 0x5A6A90));
    for (int x = 0; x < width_; x += 120) XDrawLine(display_, backdrop_, gc_, x, 0, x, height_);
    for (int y = 0; y < height_; y += 120) XDrawLine(display_, backdrop_, gc_, 0, y, width_, y);
    XSetForeground(display_, gc_, PixelOf(visual_, 0x202838));
    XFillRectangle(display_, backdrop_, gc_, panel_.x, panel_.y, panel_.width, panel_.height);
    XSetForeground(display_, gc_, PixelOf(visual_, 0x101820));
    XFillRectangle(display_, backdrop_, gc_, panel_.x, panel_.y, panel_.width, kClockHeight);
    XFillRectangle(display_, backdrop_, gc_, panel_.x, panel_.y + panel_.height - kTickerHeight, panel_.width,
                   kTickerHeight);
    XSetForeground(display_, gc_, PixelOf(visual_, 0x8090B0));
    XDrawRectangle(display_, backdrop_, gc_, panel_.x - 1, panel_.y - 1, panel_.width + 1, panel_.height + 1);
    XSetForeground(display_, gc_, PixelOf(visual_, 0xFFFFFF));
    const char* title = "Kestrin screen recording demo";
    XDrawString(display_, backdrop_, gc_, panel_.x, panel_.y - 24, title, static_cast<int>(std::strlen(title)));
  }

  Display* display_;
  int screen_ = 0, width_ = 0, height_ = 0;
  Visual* visual_ = nullptr;
  Box panel_{};
  Window window_ = 0;
  Pixmap backdrop_ = 0, back_ = 0;
  GC gc_ = nullptr;
  XFontStruct* font_ = nullptr;
  std::vector<Shape> shapes_;
};

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (argc > 1 && std::strcmp(argv[1], "--check") == 0) {
    if (display) XCloseDisplay(display);
    return display ? 0 : 1;
  }
  if (!display) {
    std::fprintf(stderr, "kestrin_demo_scene: cannot open display %s\n", XDisplayName(nullptr));
    return 1;
  }
  Scene scene(display);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const auto step = std::chrono::microseconds(1000000 / kChangesPerSecond);
  Clock::time_point next = start;
  // Until killed; a display that goes away ends the program through Xlib.
  for (long frame = 0;; ++frame) {
    // The clock text gets the real elapsed time while the motion counts steps, so a slow step
    // delays the shapes but not the clock.
    scene.Step(frame, std::chrono::duration<double>(Clock::now() - start).count());
    next += step;
    const Clock::time_point now = Clock::now();
    // After a late step the schedule starts again from now; the time lost is dropped instead of
    // made up in a burst.
    if (next < now) next = now;
    std::this_thread::sleep_until(next);
  }
}
