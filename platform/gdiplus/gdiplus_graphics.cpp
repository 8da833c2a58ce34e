// Drawing into bitmaps: an image drawn into a rectangle with source-over
// blending, scaled (bilinear) when the rectangle differs from the image size.
#include <cmath>
#include <cstring>
#include <memory>

#include "gdiplus/gdiplus_objects.h"
#include "kernel/byte_order.h"

namespace gdiplus_impl {
namespace {

// Straight-alpha source over straight-alpha destination, exact at the ends:
// an opaque source replaces, a transparent one leaves the destination, and
// over a transparent destination the source comes through unchanged.
inline void BlendOver(const uint8_t* s, uint8_t* d) {
  uint32_t sa = s[3];
  if (sa == 255) {
    std::memcpy(d, s, 4);
    return;
  }
  if (sa == 0) return;
  uint32_t da = d[3];
  uint32_t weightD = da * (255 - sa);          // destination weight, scaled by 255
  uint32_t total = sa * 255 + weightD;         // resulting alpha, scaled by 255
  for (int c = 0; c < 3; ++c)
    d[c] = static_cast<uint8_t>((s[c] * sa * 255 + d[c] * weightD + total / 2) / total);
  d[3] = static_cast<uint8_t>((total + 127) / 255);
}

// The source pixel at (fx, fy) in source coordinates, bilinear over
// premultiplied values, returned straight.
void SampleBilinear(const uint8_t* src, INT w, INT h, double fx, double fy, uint8_t* out) {
  fx = fx < 0 ? 0 : (fx > w - 1 ? w - 1 : fx);
  fy = fy < 0 ? 0 : (fy > h - 1 ? h - 1 : fy);
  INT x0 = static_cast<INT>(fx), y0 = static_cast<INT>(fy);
  INT x1 = x0 + 1 < w ? x0 + 1 : x0, y1 = y0 + 1 < h ? y0 + 1 : y0;
  double ax = fx - x0, ay = fy - y0;
  const uint8_t* p[4] = {src + (static_cast<size_t>(y0) * w + x0) * 4, src + (static_cast<size_t>(y0) * w + x1) * 4,
                         src + (static_cast<size_t>(y1) * w + x0) * 4, src + (static_cast<size_t>(y1) * w + x1) * 4};
  const double wt[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
  double a = 0, c[3] = {0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    double pa = p[i][3] * wt[i];
    a += pa;
    for (int k = 0; k < 3; ++k) c[k] += p[i][k] * pa;
  }
  if (a <= 0) {
    std::memset(out, 0, 4);
    return;
  }
  for (int k = 0; k < 3; ++k) {
    double v = c[k] / a;
    out[k] = static_cast<uint8_t>(v > 255 ? 255 : std::lround(v));
  }
  out[3] = static_cast<uint8_t>(a > 255 ? 255 : std::lround(a));
}

GpStatus DrawImage(ImageObject& target, const ImageObject& source, INT x, INT y, INT width, INT height) {
  if (width < 0 || height < 0) return InvalidParameter;
  if (width == 0 || height == 0) return Ok;
  // The part of the rectangle inside the target.
  int64_t left = x < 0 ? 0 : x, top = y < 0 ? 0 : y;
  int64_t right = static_cast<int64_t>(x) + width, bottom = static_cast<int64_t>(y) + height;
  if (right > target.width) right = target.width;
  if (bottom > target.height) bottom = target.height;
  if (left >= right || top >= bottom) return Ok;
  {
    // A copy of the source, so an image drawn into itself reads its old pixels.
    std::vector<uint8_t> src = CopyAsArgb(source);
    std::vector<uint8_t> row(static_cast<size_t>(right - left) * 4);
    const bool scaled = width != source.width || height != source.height;
    const double sx = static_cast<double>(source.width) / width, sy = static_cast<double>(source.height) / height;
    const int bpp = BytesPerPixel(target.storage);
    for (int64_t ty = top; ty < bottom; ++ty) {
      uint8_t* dst = target.Row(static_cast<INT>(ty)) + static_cast<size_t>(left) * bpp;
      RowToArgb(target.storage, dst, row.data(), static_cast<INT>(right - left));
      int64_t v = ty - y;
      for (int64_t tx = left; tx < right; ++tx) {
        int64_t u = tx - x;
        uint8_t px[4];
        const uint8_t* s;
        if (!scaled) {
          s = src.data() + (static_cast<size_t>(v) * source.width + static_cast<size_t>(u)) * 4;
        } else {
          SampleBilinear(src.data(), source.width, source.height, (u + 0.5) * sx - 0.5, (v + 0.5) * sy - 0.5, px);
          s = px;
        }
        BlendOver(s, row.data() + static_cast<size_t>(tx - left) * 4);
      }
      RowFromArgb(target.storage, row.data(), dst, static_cast<INT>(right - left));
    }
  }
  return Ok;
}

}  // namespace
}  // namespace gdiplus_impl

using gdiplus_impl::CallGuard;
using gdiplus_impl::FlatCall;
using gdiplus_impl::GraphicsObject;
using gdiplus_impl::ImageObject;

namespace {
// The graphics object's bitmap, while that bitmap is still the one it was made on.
ImageObject* TargetOf(CallGuard& guard, GraphicsObject* graphics) {
  ImageObject* target = guard.Image(graphics->target);
  return target && target->serial == graphics->targetSerial ? target : nullptr;
}
}  // namespace

PLATFORM_API GpStatus WINAPI GdipGetImageGraphicsContext(GpImage* handle, GpGraphics** graphics) {
  return FlatCall([&](CallGuard& guard) {
    if (!graphics) return InvalidParameter;
    *graphics = nullptr;
    ImageObject* image = guard.Image(handle);
    if (!image) return InvalidParameter;
    auto created = std::make_unique<GraphicsObject>();
    created->target = image;
    created->targetSerial = image->serial;
    *graphics = reinterpret_cast<GpGraphics*>(guard.Register(std::move(created)));
    return Ok;
  });
}

PLATFORM_API GpStatus WINAPI GdipDrawImageRectI(GpGraphics* handle, GpImage* image, INT x, INT y, INT width,
                                                INT height) {
  return FlatCall([&](CallGuard& guard) {
    GraphicsObject* graphics = guard.Graphics(handle);
    ImageObject* source = guard.Image(image);
    if (!graphics || !source) return InvalidParameter;
    ImageObject* target = TargetOf(guard, graphics);
    if (!target) return InvalidParameter;
    if (target->busy()) return ObjectBusy;
    return gdiplus_impl::DrawImage(*target, *source, x, y, width, height);
  });
}

PLATFORM_API GpStatus WINAPI GdipDrawImageRect(GpGraphics* graphics, GpImage* image, REAL x, REAL y, REAL width,
                                               REAL height) {
  auto fits = [](REAL v) { return std::isfinite(v) && std::fabs(v) < 1e9f; };
  if (!fits(x) || !fits(y) || !fits(width) || !fits(height)) return InvalidParameter;
  // Whole pixels: edges rounded, so a rectangle of whole numbers is drawn exactly.
  INT left = static_cast<INT>(std::lround(x)), top = static_cast<INT>(std::lround(y));
  INT right = static_cast<INT>(std::lround(x + width)), bottom = static_cast<INT>(std::lround(y + height));
  return GdipDrawImageRectI(graphics, image, left, top, right - left, bottom - top);
}

PLATFORM_API GpStatus WINAPI GdipGraphicsClear(GpGraphics* handle, ARGB color) {
  return FlatCall([&](CallGuard& guard) {
    GraphicsObject* graphics = guard.Graphics(handle);
    if (!graphics) return InvalidParameter;
    ImageObject* target = TargetOf(guard, graphics);
    if (!target) return InvalidParameter;
    if (target->busy()) return ObjectBusy;
    uint8_t bgra[4];
    platform::StoreLe32(bgra, color);  // 0xAARRGGBB is B, G, R, A in memory
    std::vector<uint8_t> row(static_cast<size_t>(target->width) * 4);
    for (INT i = 0; i < target->width; ++i) std::memcpy(row.data() + static_cast<size_t>(i) * 4, bgra, 4);
    for (INT yy = 0; yy < target->height; ++yy)
      gdiplus_impl::RowFromArgb(target->storage, row.data(), target->Row(yy), target->width);
    return Ok;
  });
}

PLATFORM_API GpStatus WINAPI GdipDeleteGraphics(GpGraphics* handle) {
  return FlatCall([&](CallGuard& guard) {
    GraphicsObject* graphics = guard.Graphics(handle);
    if (!graphics) return InvalidParameter;
    guard.Dispose(graphics);
    return Ok;
  });
}
