#include <cmath>
#include <cstring>

#include <webp/decode.h>
#include <webp/encode.h>

#include "frame/gdiplus_owners.h"
#include "frame/webp_owners.h"
#include "gdiplus/gdiplus_flat.h"
#include "kernel/hglobal_stream.h"
#include "kernel/memory.h"
#include "kestrin_still.h"
#include "still/color_count.h"
#include "still/feature_query.h"
#include "still/pixel_passes.h"

namespace kestrin {
namespace {

// Pixels decoded by libwebp, of a size a bitmap can take.
struct DecodedPixels {
  WebPBytes pixels;
  int width = 0;
  int height = 0;
  bool usable() const {
    return pixels.bytes && width >= 1 && width <= WEBP_MAX_DIMENSION && height >= 1 && height <= WEBP_MAX_DIMENSION;
  }
};

// A new 32-bit ARGB bitmap holding rows of 4*width bytes copied unchanged;
// empty (nothing left behind) when GDI+ cannot make or lock it.
GdiplusBitmap BitmapFromRows(const uint8_t* pixels, int width, int height) {
  GdiplusBitmap bitmap;
  if (!bitmap.Create(width, height)) return bitmap;
  WholeBitmapLock lock(bitmap.get(), width, height, ImageLockModeWrite);
  if (!lock.locked()) return GdiplusBitmap();
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::memcpy(lock.rows() + static_cast<ptrdiff_t>(lock.stride()) * y, pixels + rowBytes * y, rowBytes);
  if (!lock.Unlock()) return GdiplusBitmap();
  return bitmap;
}

bool CurrentSize(GpBitmap* bitmap, INT* width, INT* height) {
  REAL w = 0, h = 0;
  if (GdipGetImageDimension(bitmap, &w, &h) != Ok) return false;
  *width = static_cast<INT>(std::lround(w));
  *height = static_cast<INT>(std::lround(h));
  return true;
}

void SmoothingPass(GpBitmap* bitmap) {
  INT width = 0, height = 0;
  if (!CurrentSize(bitmap, &width, &height) || width < 1 || height < 1) return;
  WholeBitmapLock lock(bitmap, width, height, ImageLockModeRead | ImageLockModeWrite);
  if (!lock.locked()) return;
  SmoothPixels(lock.rows(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), lock.stride());
}

void NoisePass(GpBitmap* bitmap, uint8_t amount) {
  INT width = 0, height = 0;
  if (!CurrentSize(bitmap, &width, &height) || width < 1 || height < 1) return;
  WholeBitmapLock lock(bitmap, width, height, ImageLockModeRead | ImageLockModeWrite);
  if (!lock.locked()) return;
  AddUniformNoise(lock.rows(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), lock.stride(), amount);
}

// The bitmap as an HBITMAP composed over `background`, or null. The bitmap goes either way.
HBITMAP ToHbitmap(GdiplusBitmap bitmap, ARGB background) {
  HBITMAP hbitmap = nullptr;
  if (GdipCreateHBITMAPFromBitmap(bitmap.get(), &hbitmap, background) != Ok) hbitmap = nullptr;
  return hbitmap;
}

}  // namespace
}  // namespace kestrin

using namespace kestrin;

KESTRIN_API void* WebP_BitmapCreateGDIp(const uint8_t* data, uint64_t size, int32_t smoothAndNoise,
                                        uint8_t noiseAmount, int32_t returnHBITMAP, uint8_t countColors,
                                        uint32_t* colorCount) {
  if (!data || size == 0) return nullptr;
  WebPBitstreamFeatures features;
  std::memset(&features, 0, sizeof features);
  // A failed query leaves the record zeroed and the decision to the decoder.
  QueryWebPFeatures(data, static_cast<size_t>(size), &features);
  if (features.has_animation) return nullptr;

  DecodedPixels decoded;
  decoded.pixels.bytes = WebPDecodeBGRA(data, static_cast<size_t>(size), &decoded.width, &decoded.height);
  if (!decoded.usable()) return nullptr;

  GdiplusSessionScope session;
  if (!session.started()) return nullptr;
  GdiplusBitmap bitmap = BitmapFromRows(decoded.pixels.bytes, decoded.width, decoded.height);
  decoded.pixels.Release();
  if (!bitmap) return nullptr;

  if (smoothAndNoise) {
    SmoothingPass(bitmap.get());
    NoisePass(bitmap.get(), noiseAmount);
  }
  if (countColors == 1 && colorCount) *colorCount = CountBitmapColors(bitmap.get());

  if (returnHBITMAP) return ToHbitmap(std::move(bitmap), 0xFF000000u);
  return bitmap.Release();
}

KESTRIN_API GpBitmap* WebP_BitmapCreateGDIp_internal2(const uint8_t* data, uint64_t size) {
  if (!data || size == 0) return nullptr;
  DecodedPixels decoded;
  // R, G, B, A bytes copied into a B, G, R, A bitmap unchanged: red and blue
  // trade places, which callers of this entry rely on.
  decoded.pixels.bytes = WebPDecodeRGBA(data, static_cast<size_t>(size), &decoded.width, &decoded.height);
  if (!decoded.usable()) return nullptr;
  GdiplusSessionScope session;
  if (!session.started()) return nullptr;
  return BitmapFromRows(decoded.pixels.bytes, decoded.width, decoded.height).Release();
}

KESTRIN_API void* _GDIPlus_BitmapCreateFromMemory3(const void* data, uint32_t size, int32_t mode,
                                                   uint32_t background) {
  if (!data || size == 0) return nullptr;
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!global) return nullptr;
  void* block = GlobalLock(global);
  if (!block) {
    GlobalFree(global);
    return nullptr;
  }
  std::memcpy(block, data, size);
  GlobalUnlock(global);

  IStream* stream = nullptr;
  // The stream releases the block with its last reference.
  if (CreateStreamOnHGlobal(global, TRUE, &stream) != S_OK || !stream) {
    GlobalFree(global);
    return nullptr;
  }
  GpBitmap* created = nullptr;
  const GpStatus status = GdipCreateBitmapFromStream(stream, &created);
  stream->Release();
  GdiplusBitmap bitmap(status == Ok ? created : nullptr);
  if (!bitmap) return nullptr;
  if (mode != -1) return bitmap.Release();
  return ToHbitmap(std::move(bitmap), background);
}
