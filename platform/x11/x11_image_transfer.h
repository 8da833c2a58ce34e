// Copies between a drawable on the screen and pixel rows in memory: MIT-SHM
// where the connection offers it, plain XGetImage / XPutImage otherwise.
#pragma once

#include <X11/Xlib.h>

#include "x11/x11_connection.h"
#include "x11/x11_pixels.h"

namespace platform_x11 {

// A window (or the root) as it is on the screen at the moment it is read.
struct DrawableArea {
  Drawable drawable = 0;
  int width = 0;   // the drawable's own size
  int height = 0;
  int screenX = 0;  // where its origin lies on the screen
  int screenY = 0;
  int screenWidth = 0;
  int screenHeight = 0;
  int depth = 0;
  Visual* visual = nullptr;
  bool viewable = false;  // mapped, with every ancestor mapped
};

// Reads what a copy needs to know about `drawable` (the root or a window).
// False when it does not exist (any more).
bool DescribeDrawable(Request& request, Drawable drawable, DrawableArea& area);

// A pixmap holding pixels of `visual`, such as the contents Composite keeps
// of a redirected window: on no screen, so the whole of it counts as shown.
// False when it does not exist (any more).
bool DescribePixmap(Request& request, Pixmap pixmap, Visual* visual, DrawableArea& area);

// Copies the rectangle (x, y, width, height) of the drawable, in its own
// coordinates, into `target` (its pixel (0, 0) receives pixel (x, y)). What
// of the rectangle is not on the screen, or not shown because the window is
// not mapped, is black. False when the server refused the copy.
bool CopyFromDrawable(Request& request, const DrawableArea& area, int x, int y, int width, int height,
                      const PixelRows& target);

// Draws width x height pixels of `source` at (x, y) of the drawable with
// `gc`, clipped to the drawable. False when the server refused it.
bool PutToDrawable(Request& request, const DrawableArea& area, GC gc, int x, int y, int width, int height,
                   const PixelRows& source);

}  // namespace platform_x11
