/*
 * Moves rectangles between X drawables and rows of pixels in memory. A caller first has a
 * DrawableArea filled in, for a window or for a pixmap, and passes it to the copy functions, which
 * rely on its size and position without asking the server again. Both directions clip first, shift
 * the memory rows by what was clipped off, then try a shared memory image and fall back to a plain
 * XImage sent over the connection.
 */
#include "x11/x11_image_transfer.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cstdlib>

#include "x11/x11_shared_memory.h"

namespace platform_x11 {
namespace {

struct Box {
  int x0, y0, x1, y1;  // half-open
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};

// Boxes that do not overlap give one whose start is at or past its end. Test empty() before using
// width() or height(), which may then be negative.
Box Intersect(const Box& a, const Box& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Widths and places in 64 bits: callers may pass any int.
Box MakeBox(int x, int y, int width, int height) {
  // The far edge saturates instead of wrapping: x = 2147483000 with width 1000 ends at 2147483647.
  auto clamp = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); };
  return {x, y, clamp(static_cast<long long>(x) + width), clamp(static_cast<long long>(y) + height)};
}

// The part of the drawable that is on the screen, in its own coordinates.
Box VisiblePart(const DrawableArea& area) {
  // An empty box makes CopyFromDrawable deliver black without a request; the server answers a
  // GetImage of an unviewable window with an error.
  if (!area.viewable) return {0, 0, 0, 0};
  const Box own{0, 0, area.width, area.height};
  // The screen seen from the drawable's origin: for a 300 wide window at screenX = -50 on a 1920
  // wide screen it runs from 50 to 1970, which leaves columns 50 to 299 visible.
  const Box screen = MakeBox(-area.screenX, -area.screenY, area.screenWidth, area.screenHeight);
  return Intersect(own, screen);
}

// Gates the shared memory path: a drawable of another depth or visual, such as a 32-bit window on
// a 24-bit screen, is copied with plain images.
bool SharesDefaultFormat(Request& request, const DrawableArea& area) {
  Display* display = request.display();
  const int screen = request.connection().screen();
  return area.depth == DefaultDepth(display, screen) &&
         XVisualIDFromVisual(area.visual) == XVisualIDFromVisual(DefaultVisual(display, screen));
}

// Plain images own their pixels.
struct ImageDeleter {
  // XDestroyImage frees the pixels along with the header, so data must come from malloc or be
  // null. ImageHeader is the counterpart for pixels in the shared segment.
  void operator()(XImage* image) const {
    if (image) XDestroyImage(image);
  }
};
using OwnedImage = std::unique_ptr<XImage, ImageDeleter>;

// The reply to a GetImage of a pixmap names no visual, and Xlib then leaves
// the image's colour masks 0: they are the visual's.
void TakeVisualMasks(XImage& image, const Visual* visual) {
  // One mask that is set means the image brought its own. With all three left at 0, Channel would
  // turn every pixel black.
  if (!visual || image.red_mask || image.green_mask || image.blue_mask) return;
  image.red_mask = visual->red_mask;
  image.green_mask = visual->green_mask;
  image.blue_mask = visual->blue_mask;
}

}  // namespace

bool DescribeDrawable(Request& request, Drawable drawable, DrawableArea& area) {
  Display* display = request.display();
  const Window root = request.connection().root();
  area = DrawableArea{};
  area.drawable = drawable;
  Window ignoredRoot;
  int ignoredX, ignoredY;
  unsigned int width, height, border, depth;
  // The root's geometry is the screen size as it is now; the size Xlib holds from connecting can
  // be out of date after a resize.
  if (!XGetGeometry(display, root, &ignoredRoot, &ignoredX, &ignoredY, &width, &height, &border, &depth))
    return false;
  area.screenWidth = static_cast<int>(width);
  area.screenHeight = static_cast<int>(height);
  // The root's origin is the screen's, so screenX and screenY keep their zeros.
  if (drawable == root) {
    area.width = area.screenWidth;
    area.height = area.screenHeight;
    area.depth = static_cast<int>(depth);
    area.visual = DefaultVisual(display, request.connection().screen());
    area.viewable = true;
    return true;
  }
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, drawable, &attributes)) return false;
  Window child;
  if (!XTranslateCoordinates(display, drawable, root, 0, 0, &area.screenX, &area.screenY, &child)) return false;
  area.width = attributes.width;
  area.height = attributes.height;
  area.depth = attributes.depth;
  area.visual = attributes.visual;
  area.viewable = attributes.map_state == IsViewable;
  return request.Check();
}

bool DescribePixmap(Request& request, Pixmap pixmap, Visual* visual, DrawableArea& area) {
  area = DrawableArea{};
  Window root;
  int x, y;
  unsigned int width, height, border, depth;
  if (!pixmap || !visual || !XGetGeometry(request.display(), pixmap, &root, &x, &y, &width, &height, &border, &depth))
    return false;
  area.drawable = pixmap;
  // With the screen as large as the pixmap and its origin at 0, VisiblePart returns the whole
  // pixmap.
  area.width = area.screenWidth = static_cast<int>(width);
  area.height = area.screenHeight = static_cast<int>(height);
  area.depth = static_cast<int>(depth);
  area.visual = visual;
  area.viewable = true;
  return request.Check();
}

bool CopyFromDrawable(Request& request, const DrawableArea& area, int x, int y, int width, int height,
                      const PixelRows& target) {
  if (width <= 0 || height <= 0) return true;
  const Box wanted = MakeBox(x, y, width, height);
  const Box shown = Intersect(wanted, VisiblePart(area));
  // Blackens the whole target even if only a strip is hidden, so it has to come before the copy,
  // which then overwrites the shown part.
  if (shown.empty() || shown.width() != width || shown.height() != height) FillBlack(target, width, height);
  if (shown.empty()) return true;

  Display* display = request.display();
  // Keeps pixel (x, y) at the target's (0, 0): with x = -10 and shown.x0 = 0, the first column
  // read lands in target column 10.
  const PixelRows into = target.Offset(shown.x0 - x, shown.y0 - y);
  SharedMemoryImages* shared = SharesDefaultFormat(request, area) ? request.sharedMemory() : nullptr;
  if (shared) {
    ImageHeader image = shared->Image(request, area.visual, area.depth, shown.width(), shown.height());
    if (image) {
      if (!XShmGetImage(display, area.drawable, image.get(), shown.x0, shown.y0, AllPlanes)) return false;
      TakeVisualMasks(*image, area.visual);
      ImageToPixels(*image, shown.width(), shown.height(), into);
      return true;
    }
  }
  // Reached when shared memory is not offered, not usable for this format, or Image gave no
  // header.
  OwnedImage image(XGetImage(display, area.drawable, shown.x0, shown.y0, static_cast<unsigned>(shown.width()),
                             static_cast<unsigned>(shown.height()), AllPlanes, ZPixmap));
  if (!image) return false;
  TakeVisualMasks(*image, area.visual);
  ImageToPixels(*image, shown.width(), shown.height(), into);
  return true;
}

bool PutToDrawable(Request& request, const DrawableArea& area, GC gc, int x, int y, int width, int height,
                   const PixelRows& source) {
  if (width <= 0 || height <= 0) return true;
  // Clipped to the drawable's own size and not to the screen, unlike reading: parts that lie off
  // the screen are sent as well.
  const Box drawn = Intersect(MakeBox(x, y, width, height), Box{0, 0, area.width, area.height});
  if (drawn.empty()) return true;
  Display* display = request.display();
  const PixelRows from = source.Offset(drawn.x0 - x, drawn.y0 - y);
  SharedMemoryImages* shared = SharesDefaultFormat(request, area) ? request.sharedMemory() : nullptr;
  if (shared) {
    ImageHeader image = shared->Image(request, area.visual, area.depth, drawn.width(), drawn.height());
    if (image) {
      PixelsToImage(from, drawn.width(), drawn.height(), *image);
      XShmPutImage(display, area.drawable, gc, image.get(), 0, 0, drawn.x0, drawn.y0,
                   static_cast<unsigned>(drawn.width()), static_cast<unsigned>(drawn.height()), False);
      // The segment is reused by the next copy: wait until the server has read it.
      return request.Check();
    }
  }
  // Created without pixels so that Xlib works out bytes_per_line first, with rows padded to 32
  // bits: 5 pixels of 24 bits take 15 bytes, padded to 16. The allocation below needs that value.
  OwnedImage image(XCreateImage(display, area.visual, static_cast<unsigned>(area.depth), ZPixmap, 0, nullptr,
                                static_cast<unsigned>(drawn.width()), static_cast<unsigned>(drawn.height()), 32, 0));
  if (!image) return false;
  image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * drawn.height()));
  if (!image->data) return false;
  PixelsToImage(from, drawn.width(), drawn.height(), *image);
  XPutImage(display, area.drawable, gc, image.get(), 0, 0, drawn.x0, drawn.y0, static_cast<unsigned>(drawn.width()),
            static_cast<unsigned>(drawn.height()));
  return request.Check();
}

}  // namespace platform_x11
