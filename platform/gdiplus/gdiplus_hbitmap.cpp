// GDI bitmaps from GDI+ bitmaps and back.
#include <cstring>
#include <memory>

#include "gdiplus/gdiplus_objects.h"

using gdiplus_impl::CallGuard;
using gdiplus_impl::FlatCall;
using gdiplus_impl::ImageObject;

namespace {

// A new DIB section, deleted unless it is handed out.
class DibSection {
 public:
  // Takes ownership of the handle. Null is accepted, so a failed creation can be wrapped too and
  // the destructor then does nothing.
  explicit DibSection(HBITMAP bitmap) : bitmap_(bitmap) {}
  ~DibSection() {
    if (bitmap_) DeleteObject(bitmap_);
  }
  DibSection(const DibSection&) = delete;
  DibSection& operator=(const DibSection&) = delete;
  // Clears the member before returning the handle, so the destructor no longer deletes it and the
  // caller becomes the owner.
  HBITMAP Release() {
    HBITMAP bitmap = bitmap_;
    bitmap_ = nullptr;
    return bitmap;
  }

 private:
  HBITMAP bitmap_;
};

}  // namespace

// A 32-bit top-down DIB section holding the bitmap composed over `background`
// (source over destination, straight alpha): with an opaque background every
// pixel comes out opaque.
PLATFORM_API GpStatus WINAPI GdipCreateHBITMAPFromBitmap(GpBitmap* handle, HBITMAP* hbmReturn, ARGB background) {
  return FlatCall([&](CallGuard& guard) {
    if (!hbmReturn) return InvalidParameter;
    *hbmReturn = nullptr;
    ImageObject* image = guard.Image(handle);
    if (!image) return InvalidParameter;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image->width;
    // A negative height makes row 0 the first in memory, so image row y lands at y * stride
    // without flipping.
    info.bmiHeader.biHeight = -image->height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // Owned from here on: if the row buffer below throws bad_alloc, unwinding deletes the bitmap
    // before FlatCall returns OutOfMemory.
    DibSection section(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bits) return OutOfMemory;
    const uint32_t ba = background >> 24;
    // Split in B, G, R order to match the bytes RowToArgb produces.
    const uint32_t bg[3] = {background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF};
    std::vector<uint8_t> row(static_cast<size_t>(image->width) * 4);
    auto* out = static_cast<uint8_t*>(bits);
    const size_t stride = static_cast<size_t>(image->width) * 4;
    for (INT y = 0; y < image->height; ++y) {
      gdiplus_impl::RowToArgb(image->storage, image->Row(y), row.data(), image->width);
      uint8_t* d = out + static_cast<size_t>(y) * stride;
      for (INT x = 0; x < image->width; ++x, d += 4) {
        const uint8_t* s = row.data() + static_cast<size_t>(x) * 4;
        uint32_t sa = s[3];
        // Weights are scaled by 255 to stay in integers. Source alpha 128 over an opaque
        // background gives 32385 and a total of 65025; a channel of 255 over 0 then becomes 128,
        // and the alpha 255.
        uint32_t weightB = ba * (255 - sa);
        uint32_t total = sa * 255 + weightB;
        // Happens only when source and background are both fully transparent; the division below
        // would otherwise be by zero.
        if (total == 0) {
          std::memset(d, 0, 4);
          continue;
        }
        for (int c = 0; c < 3; ++c)
          d[c] = static_cast<uint8_t>((s[c] * sa * 255 + bg[c] * weightB + total / 2) / total);
        d[3] = static_cast<uint8_t>((total + 127) / 255);
      }
    }
    *hbmReturn = section.Release();
    return Ok;
  });
}

// A copy of a DIB section: 32-bit sections become 32bppRGB (GDI keeps no
// alpha), 24-bit ones 24bppRGB, 16-bit ones RGB555 or RGB565 by their masks.
PLATFORM_API GpStatus WINAPI GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HPALETTE, GpBitmap** bitmap) {
  return FlatCall([&](CallGuard& guard) {
    if (!bitmap) return InvalidParameter;
    *bitmap = nullptr;
    DIBSECTION ds{};
    // Only a DIB section fills the whole DIBSECTION; for other bitmaps GetObjectW returns a
    // smaller size, and they are refused.
    if (GetObjectW(hbm, sizeof(ds), &ds) != static_cast<int>(sizeof(ds)) || !ds.dsBm.bmBits)
      return InvalidParameter;
    PixelFormat format;
    switch (ds.dsBm.bmBitsPixel) {
      case 32: format = PixelFormat32bppRGB; break;
      case 24: format = PixelFormat24bppRGB; break;
      // The green mask decides: 0x07E0 has six bits, hence 565; any other mask is taken as 555.
      case 16: format = ds.dsBitfields[1] == 0x07E0 ? PixelFormat16bppRGB565 : PixelFormat16bppRGB555; break;
      default: return InvalidParameter;
    }
    auto image = std::make_unique<ImageObject>();
    GpStatus status = gdiplus_impl::AllocatePixels(*image, ds.dsBm.bmWidth, ds.dsBm.bmHeight, format);
    if (status != Ok) return status;
    image->format = format;
    image->rawFormat = gdiplus_impl::ImageFormatMemoryBMP;
    const bool topDown = ds.dsBmih.biHeight < 0;
    const auto* bits = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    const size_t rowBytes = static_cast<size_t>(image->width) * gdiplus_impl::BytesPerPixel(format);
    for (INT y = 0; y < image->height; ++y) {
      // Bottom-up sections are flipped: with height 3, row 0 comes from source row 2.
      INT srcRow = topDown ? y : image->height - 1 - y;
      // Source rows advance by bmWidthBytes, which includes padding, but only pixel bytes are
      // copied: three 24-bit pixels take 9 bytes of a 12-byte row.
      std::memcpy(image->Row(y), bits + static_cast<size_t>(srcRow) * ds.dsBm.bmWidthBytes, rowBytes);
    }
    *bitmap = reinterpret_cast<GpBitmap*>(guard.Register(std::move(image)));
    return Ok;
  });
}
