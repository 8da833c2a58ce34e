/*
 * Moves rectangles of pixels to and from whatever a DC draws on, so that drawing code need not
 * know whether that is a bitmap in memory or an X drawable. Surface::Open decides which: with dib_
 * set, Read and Write work on the bitmap's bytes, otherwise they go through a request on the DC's
 * connection. Open must therefore succeed before either is called. Boxes do the clipping, and
 * PixelRows hides row order behind a signed stride.
 */
#include "gdi/dc_surfaces.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "x11/x11_connection.h"

namespace platform_gdi {

using platform_x11::PixelLayout;
using platform_x11::PixelRows;

// The far edges are added in 64 bits and clamped afterwards, so they cannot wrap: x 2147483000
// with width 1000 ends at 2147483647, not at a negative number.
Box MakeBox(long long x, long long y, long long width, long long height) {
  auto clamp = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); };
  return {clamp(x), clamp(y), clamp(x + width), clamp(y + height)};
}

// Boxes that don't meet give crossed edges, such as x0 20 and x1 10, so test empty() before using
// width() or height().
Box Intersect(const Box& a, const Box& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

bool RowsOf(const DibSectionObject& dib, PixelRows& rows) {
  if (dib.bitsPerPixel != 24 && dib.bitsPerPixel != 32) return false;
  const ptrdiff_t stride = dib.stride;
  rows.layout = dib.bitsPerPixel == 32 ? PixelLayout::kBgrx : PixelLayout::kBgr;
  // A bottom-up bitmap keeps its top row last. With 3 rows of 8 bytes, `first` is bits + 16 and
  // the stride is -8, so callers can step downwards in either case.
  rows.first = dib.topDown ? dib.bits : dib.bits + (dib.height - 1) * stride;
  rows.stride = dib.topDown ? stride : -stride;
  return true;
}

bool Surface::Open(HDC dc) {
  dc_ = FindDc(dc);
  if (!dc_) return false;
  if (dc_->dcKind == DcKind::Memory) {
    dib_ = FindDibSection(dc_->selected);
    PixelRows rows;
    // The rows are thrown away: this call only tests the depth, which lets Read and Write ignore
    // RowsOf's result later.
    if (!dib_ || !RowsOf(*dib_, rows)) return false;
    bounds_ = {0, 0, dib_->width, dib_->height};
    return true;
  }
  platform_x11::Request request(*dc_->connection);
  if (!platform_x11::DescribeDrawable(request, dc_->window, area_)) return false;
  bounds_ = {0, 0, area_.width, area_.height};
  return true;
}

bool Surface::Read(int x, int y, int width, int height, const PixelRows& target) {
  if (!dib_) {
    platform_x11::Request request(*dc_->connection);
    return platform_x11::CopyFromDrawable(request, area_, x, y, width, height, target);
  }
  const Box wanted = MakeBox(x, y, width, height);
  const Box inside = Intersect(wanted, bounds_);
  // Black is needed only where the bitmap does not cover the request. Reading 10 columns from x =
  // -3 finds 7 inside, so the target is filled first and the 7 are then copied in from its column
  // 3.
  if (inside.empty() || inside.width() != width || inside.height() != height)
    platform_x11::FillBlack(target, width, height);
  if (inside.empty()) return true;
  PixelRows rows;
  RowsOf(*dib_, rows);
  const PixelRows from = rows.Offset(inside.x0, inside.y0);
  const PixelRows to = target.Offset(inside.x0 - x, inside.y0 - y);
  if (from.layout == PixelLayout::kBgrx && to.layout == PixelLayout::kBgra) {
    // Between 32-bit bitmaps the fourth byte is the bitmap's own: moved as it is.
    for (int row = 0; row < inside.height(); ++row)
      std::memcpy(to.At(0, row), from.At(0, row), static_cast<size_t>(inside.width()) * 4);
    return true;
  }
  platform_x11::CopyPixels(from, to, inside.width(), inside.height());
  return true;
}

bool Surface::Write(int x, int y, int width, int height, const PixelRows& source) {
  if (!dib_) {
    platform_x11::Request request(*dc_->connection);
    return platform_x11::PutToDrawable(request, area_, dc_->gc, x, y, width, height, source);
  }
  const Box inside = Intersect(MakeBox(x, y, width, height), bounds_);
  // A write that is clipped away entirely counts as done.
  if (inside.empty()) return true;
  PixelRows rows;
  RowsOf(*dib_, rows);
  // Skips the source pixels that were clipped off: writing at x = -3 starts from source column 3
  // and lands in column 0.
  const PixelRows from = source.Offset(inside.x0 - x, inside.y0 - y);
  const PixelRows to = rows.Offset(inside.x0, inside.y0);
  if (from.layout == PixelLayout::kBgra && to.layout == PixelLayout::kBgrx) {
    for (int row = 0; row < inside.height(); ++row)
      std::memcpy(to.At(0, row), from.At(0, row), static_cast<size_t>(inside.width()) * 4);
    return true;
  }
  platform_x11::CopyPixels(from, to, inside.width(), inside.height());
  return true;
}

bool PixelBlock::Allocate(int w, int h) {
  width = w;
  height = h;
  try {
    // Negative sides count as 0, and the size is multiplied as size_t, beyond the range of int.
    // The block starts zeroed.
    bytes.assign(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)) * 4, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace platform_gdi
