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
#include "kernel/pixel_limits.h"

namespace kestrin {
namespace {

enum class ByteOrder { Bgra, Rgba };

// A new 32-bit ARGB bitmap with the WebP image decoded straight into its own
// rows (B, G, R, A, or R, G, B, A bytes copied unchanged); empty (nothing left
// behind) when the bytes do not decode, the image has more pixels than one
// may (kernel/pixel_limits.h), or GDI+ cannot make or lock it.
GdiplusBitmap DecodeIntoBitmap(const uint8_t* data, size_t size, ByteOrder order) {
  int width = 0, height = 0;
  if (!WebPGetInfo(data, size, &width, &height) || width < 1 || width > WEBP_MAX_DIMENSION || height < 1 ||
      height > WEBP_MAX_DIMENSION || !platform::ImageWithinLimits(width, height))
    return GdiplusBitmap();
  GdiplusBitmap bitmap;
  if (!bitmap.Create(width, height)) return bitmap;
  WholeBitmapLock lock(bitmap.get(), width, height, ImageLockModeWrite);
  if (!lock.locked() || lock.stride() < width * 4) return GdiplusBitmap();
  const size_t rowsSize = static_cast<size_t>(lock.stride()) * static_cast<size_t>(height);
  const uint8_t* decoded = order == ByteOrder::Bgra ? WebPDecodeBGRAInto(data, size, lock.rows(), rowsSize, lock.stride())
                                                    : WebPDecodeRGBAInto(data, size, lock.rows(), rowsSize, lock.stride());
  if (!lock.Unlock() || !decoded) return GdiplusBitmap();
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

  GdiplusSessionScope session;
  if (!session.started()) return nullptr;
  GdiplusBitmap bitmap = DecodeIntoBitmap(data, static_cast<size_t>(size), ByteOrder::Bgra);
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
  GdiplusSessionScope session;
  if (!session.started()) return nullptr;
  // R, G, B, A bytes in a B, G, R, A bitmap: red and blue trade places, which
  // callers of this entry rely on.
  return DecodeIntoBitmap(data, static_cast<size_t>(size), ByteOrder::Rgba).Release();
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
