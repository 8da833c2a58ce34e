// Bitmaps: creation, size and format queries, locks with format conversion.
#include <cstring>
#include <memory>

#include "gdiplus/gdiplus_objects.h"
#include "kernel/byte_order.h"

namespace gdiplus_impl {

// Creates bitmaps and answers the flat calls that query, lock, read, write and clone them. A call
// on an existing image resolves its handle through the CallGuard, checks its arguments, then works
// on an ImageObject whose pixels lie in the `storage` format, in its own memory or the caller's. A
// lock points either straight into those pixels or at a separate buffer. ReadRegion fills that
// buffer at lock time and WriteRegion copies it back at unlock, guided by the LockState kept in
// the image.
const GUID ImageFormatMemoryBMP = {0xb96b3caa, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

// Gives the image zeroed memory of its own, or returns OutOfMemory and leaves the image as it was.
// The size is computed in 64 bits because an INT product could overflow: a stride of 80000 times
// 60000 rows is 4.8 billion bytes. `ownPixels` holds the memory and `pixels` is the plain pointer
// that row access uses. `format` and `rawFormat` are left to the caller.
GpStatus AllocatePixels(ImageObject& image, INT width, INT height, PixelFormat storage) {
  INT stride = AlignedStride(width, storage);
  if (stride == 0 || static_cast<uint64_t>(stride) * static_cast<uint64_t>(height) > kMaxPixelBytes)
    return OutOfMemory;
  image.ownPixels = std::shared_ptr<uint8_t[]>(gdiplus_memory::AllocateZeroedBlock(static_cast<uint64_t>(stride) * height));
  image.pixels = image.ownPixels.get();
  image.stride = stride;
  image.width = width;
  image.height = height;
  image.storage = storage;
  return Ok;
}

// The result has no row padding: row y starts at y * width * 4, whatever the stride of the image.
std::vector<uint8_t> CopyAsArgb(const ImageObject& image) {
  std::vector<uint8_t> out(static_cast<size_t>(image.width) * image.height * 4);
  for (INT y = 0; y < image.height; ++y)
    RowToArgb(image.storage, image.Row(y), out.data() + static_cast<size_t>(y) * image.width * 4, image.width);
  return out;
}

namespace {

bool IsPixelFormatArgument(PixelFormat format) { return IsSupportedFormat(format); }

// Copies `rect` of the image into `dst` (rows dstStride apart) in `format`.
void ReadRegion(const ImageObject& image, const GpRect& rect, PixelFormat format, uint8_t* dst, INT dstStride,
                std::vector<uint8_t>& scratch) {
  int srcBpp = BytesPerPixel(image.storage);
  for (INT y = 0; y < rect.Height; ++y) {
    const uint8_t* src = image.Row(rect.Y + y) + static_cast<size_t>(rect.X) * srcBpp;
    // The offset is signed because a caller's stride may be negative: with a stride of -16, row 2
    // starts 32 bytes before `dst`.
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstStride;
    // Equal formats are copied byte for byte, so nothing is lost to a conversion.
    if (format == image.storage) {
      std::memcpy(out, src, static_cast<size_t>(rect.Width) * srcBpp);
    } else if (format == PixelFormat32bppARGB) {
      RowToArgb(image.storage, src, out, rect.Width);
    } else {
      // Two other formats meet in 32-bit ARGB, so `scratch` must hold rect.Width * 4 bytes; the
      // lock calls size it that way.
      RowToArgb(image.storage, src, scratch.data(), rect.Width);
      RowFromArgb(format, scratch.data(), out, rect.Width);
    }
  }
}

// The reverse of ReadRegion: `format` now describes the source rows and image.storage the target.
// Only the pixels of `rect` are written, so neighbours in the same rows and any row padding stay
// as they are.
void WriteRegion(ImageObject& image, const GpRect& rect, PixelFormat format, const uint8_t* src, INT srcStride,
                 std::vector<uint8_t>& scratch) {
  int dstBpp = BytesPerPixel(image.storage);
  for (INT y = 0; y < rect.Height; ++y) {
    uint8_t* dst = image.Row(rect.Y + y) + static_cast<size_t>(rect.X) * dstBpp;
    const uint8_t* in = src + static_cast<ptrdiff_t>(y) * srcStride;
    if (format == image.storage) {
      std::memcpy(dst, in, static_cast<size_t>(rect.Width) * dstBpp);
    } else if (format == PixelFormat32bppARGB) {
      RowFromArgb(image.storage, in, dst, rect.Width);
    } else {
      RowToArgb(format, in, scratch.data(), rect.Width);
      RowFromArgb(image.storage, scratch.data(), dst, rect.Width);
    }
  }
}

}  // namespace
}  // namespace gdiplus_impl

using gdiplus_impl::CallGuard;
using gdiplus_impl::FlatCall;
using gdiplus_impl::ImageObject;

PLATFORM_API GpStatus WINAPI GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format,
                                                       BYTE* scan0, GpBitmap** bitmap) {
  return FlatCall([&](CallGuard& guard) {
    if (!bitmap) return InvalidParameter;
    *bitmap = nullptr;
    // The result pointer is already null here, so a refused call does not leave an old handle in
    // it.
    if (width <= 0 || height <= 0 || !gdiplus_impl::IsSupportedFormat(format)) return InvalidParameter;
    auto image = std::make_unique<ImageObject>();
    image->format = format;
    image->rawFormat = gdiplus_impl::ImageFormatMemoryBMP;
    if (scan0) {
      // Caller memory: the rows must at least hold the pixels, in either direction.
      int64_t rowBytes = static_cast<int64_t>(width) * gdiplus_impl::BytesPerPixel(format);
      // The comparison is in 64 bits, so negating the smallest INT cannot overflow. Three 24-bit
      // pixels need 9 bytes: strides 12 and -12 pass, 8 does not.
      if (stride == 0 || (stride < 0 ? -static_cast<int64_t>(stride) : stride) < rowBytes) return InvalidParameter;
      // The pixels are not copied and `ownPixels` stays empty, so the caller's memory must outlive
      // every use of the image.
      image->pixels = scan0;
      image->stride = stride;
      image->width = width;
      image->height = height;
      image->storage = format;
    } else {
      GpStatus status = gdiplus_impl::AllocatePixels(*image, width, height, format);
      if (status != Ok) return status;
    }
    *bitmap = reinterpret_cast<GpBitmap*>(guard.Register(std::move(image)));
    return Ok;
  });
}

PLATFORM_API GpStatus WINAPI GdipDisposeImage(GpImage* handle) {
  return FlatCall([&](CallGuard& guard) {
    ImageObject* image = guard.Image(handle);
    if (!image) return InvalidParameter;
    guard.Dispose(image);
    return Ok;
  });
}

PLATFORM_API GpStatus WINAPI GdipGetImageDimension(GpImage* handle, REAL* width, REAL* height) {
  return FlatCall([&](CallGuard& guard) {
    ImageObject* image = guard.Image(handle);
    if (!image || !width || !height) return InvalidParameter;
    *width = static_cast<REAL>(image->width);
    *height = static_cast<REAL>(image->height);
    return Ok;
  });
}

PLATFORM_API GpStatus WINAPI GdipGetImageWidth(GpImage* handle, UINT* width) {
  return FlatCall([&](CallGuard& guard) {
    ImageObject* image = guard.Image(handle);
    if (!image || !width) return InvalidParameter;
    *width = static_cast<UINT>(image->width);
    return Ok;
  });
}

PLATFORM_API GpStatus WINAPI GdipGetImageHeight(GpImage* handle, UINT* height) {
  return FlatCall([&](CallGuard& guard) {
    ImageObject* image = guard.Image(handle);
    if (!image || !height) return InvalidParameter;
    *height = static_cast<UINT>(image->height);
    return Ok;
  });
}

// Reports `format`, which is kept apart from `storage`, the layout that the pixel code in this
// file goes by.
PLATFORM_API GpStatus WINAPI GdipGetImagePixelFormat(GpImage* handle, PixelFormat* format) {
  return FlatCall([&](CallGuard& guard) {
    ImageObject* image = guard.Image(handle);
    if (!image || !format) return InvalidParameter;
    *format = image->format;
    return Ok;
  });
}

PLATFORM_API GpStatus WINAPI GdipGetImageRawFormat(GpImage* handle, GUID* format) {
  return FlatCall([&](CallGuard& guard) {
    ImageObject* image = guard.Image(handle);
    if (!image || !format) return InvalidParameter;
    *format = image->rawFormat;
    return Ok;
  });
}

PLATFORM_API GpStatus WINAPI GdipBitmapLockBits(GpBitmap* handle, const GpRect* rect, UINT flags,
                                                PixelFormat format, BitmapData* lockedData) {
  return FlatCall([&](CallGuard& guard) {
    ImageObject* image = guard.Image(handle);
    if (!image || !lockedData) return InvalidParameter;
    const UINT access = flags & (ImageLockModeRead | ImageLockModeWrite);
    // At least one of read and write is required, and unknown bits are refused: 5 (read into the
    // caller's buffer) passes, while 4 alone and 8 fail.
    if (access == 0 || (flags & ~(ImageLockModeRead | ImageLockModeWrite | ImageLockModeUserInputBuf)) != 0)
      return InvalidParameter;
    if (!gdiplus_impl::IsPixelFormatArgument(format)) return InvalidParameter;
    GpRect area = rect ? *rect : GpRect{0, 0, image->width, image->height};
    // Subtracting from the image size avoids the overflow that X + Width could cause. In an image
    // 100 wide, X 90 with Width 20 fails because 90 > 80.
    if (area.X < 0 || area.Y < 0 || area.Width <= 0 || area.Height <= 0 || area.X > image->width - area.Width ||
        area.Y > image->height - area.Height)
      return InvalidParameter;
    // An image holds one lock at a time, even when the rectangles would not overlap.
    if (image->lock.active) return WrongState;
    // Reading may go on beside a save, but a write lock could change pixels that the save is still
    // reading.
    if ((flags & ImageLockModeWrite) && image->savesReading > 0) return WrongState;

    // Built apart from the image and stored only at the end, so a refusal on the way leaves the
    // image unlocked.
    gdiplus_impl::LockState lock;
    lock.active = true;
    lock.rect = area;
    lock.flags = flags;
    lock.format = format;
    const int bpp = gdiplus_impl::BytesPerPixel(format);
    if (flags & ImageLockModeUserInputBuf) {
      int64_t rowBytes = static_cast<int64_t>(area.Width) * bpp;
      int64_t given = lockedData->Stride < 0 ? -static_cast<int64_t>(lockedData->Stride) : lockedData->Stride;
      if (!lockedData->Scan0 || given < rowBytes) return InvalidParameter;
      // The caller's buffer is kept by pointer until unlock, so it must stay valid that long.
      lock.buffer = static_cast<uint8_t*>(lockedData->Scan0);
      lock.stride = lockedData->Stride;
    } else if (format == image->storage) {
      // A direct lock exposes the image's own memory. Edits show at once, unlock has nothing to
      // copy, and the stride is that of the whole image, not of the area.
      lock.buffer = image->Row(area.Y) + static_cast<size_t>(area.X) * bpp;
      lock.stride = image->stride;
      lock.direct = true;
    } else {
      lock.stride = gdiplus_impl::AlignedStride(area.Width, format);
      // Zeroed, so a write-only lock never shows a caller stale memory.
      lock.converted = gdiplus_memory::AllocateZeroedBlock(static_cast<uint64_t>(lock.stride) * area.Height);
      lock.buffer = lock.converted.get();
    }
    // A write-only lock skips this, so pixels the caller does not set are written back as they
    // stand in the buffer: zeros in a converted one, the caller's old bytes in a supplied one.
    if ((flags & ImageLockModeRead) && !lock.direct) {
      std::vector<uint8_t> scratch(static_cast<size_t>(area.Width) * 4);
      gdiplus_impl::ReadRegion(*image, area, format, lock.buffer, lock.stride, scratch);
    }
    lockedData->Width = static_cast<UINT>(area.Width);
    lockedData->Height = static_cast<UINT>(area.Height);
    lockedData->Stride = lock.stride;
    lockedData->PixelFormat = format;
    lockedData->Scan0 = lock.buffer;
    lockedData->Reserved = image->serial;
    // The image takes over the converted buffer here, which keeps Scan0 valid after this call
    // returns.
    image->lock = std::move(lock);
    return Ok;
  });
}

PLATFORM_API GpStatus WINAPI GdipBitmapUnlockBits(GpBitmap* handle, BitmapData* lockedData) {
  return FlatCall([&](CallGuard& guard) {
    ImageObject* image = guard.Image(handle);
    // lockedData is only tested for null. The rectangle, format and buffer come from the stored
    // lock, so changes the caller made to the record have no effect.
    if (!image || !lockedData) return InvalidParameter;
    if (!image->lock.active) return WrongState;
    // The lock ends whatever happens below.
    gdiplus_impl::LockState lock = std::move(image->lock);
    // A move need not reset plain members such as `active`, so a fresh state is assigned to let
    // the next lock in.
    image->lock = gdiplus_impl::LockState{};
    // Changes made under a read-only lock to a separate buffer are dropped; those under a direct
    // lock are already in the image.
    if ((lock.flags & ImageLockModeWrite) && !lock.direct) {
      std::vector<uint8_t> scratch(static_cast<size_t>(lock.rect.Width) * 4);
      gdiplus_impl::WriteRegion(*image, lock.rect, lock.format, lock.buffer, lock.stride, scratch);
    }
    return Ok;
  });
}

PLATFORM_API GpStatus WINAPI GdipBitmapGetPixel(GpBitmap* handle, INT x, INT y, ARGB* color) {
  return FlatCall([&](CallGuard& guard) {
    ImageObject* image = guard.Image(handle);
    if (!image || !color || x < 0 || y < 0 || x >= image->width || y >= image->height) return InvalidParameter;
    uint8_t bgra[4];
    gdiplus_impl::RowToArgb(image->storage,
                            image->Row(y) + static_cast<size_t>(x) * gdiplus_impl::BytesPerPixel(image->storage),
                            bgra, 1);
    *color = platform::LoadLe32(bgra);  // 0xAARRGGBB is B, G, R, A in memory
    return Ok;
  });
}

PLATFORM_API GpStatus WINAPI GdipBitmapSetPixel(GpBitmap* handle, INT x, INT y, ARGB color) {
  return FlatCall([&](CallGuard& guard) {
    ImageObject* image = guard.Image(handle);
    if (!image || x < 0 || y < 0 || x >= image->width || y >= image->height) return InvalidParameter;
    // The same bar that stops write locks during a save, but reported as ObjectBusy instead of
    // WrongState.
    if (image->savesReading > 0) return ObjectBusy;
    uint8_t bgra[4];
    // RowFromArgb takes B, G, R, A bytes: 0x80FF0000 becomes 00 00 FF 80.
    platform::StoreLe32(bgra, color);
    gdiplus_impl::RowFromArgb(image->storage, bgra,
                              image->Row(y) + static_cast<size_t>(x) * gdiplus_impl::BytesPerPixel(image->storage),
                              1);
    return Ok;
  });
}

// The clone holds its own copy of the active frame's pixels in the stored
// format (a single frame, even when the original has several).
PLATFORM_API GpStatus WINAPI GdipCloneImage(GpImage* handle, GpImage** clone) {
  return FlatCall([&](CallGuard& guard) {
    if (!clone) return InvalidParameter;
    *clone = nullptr;
    ImageObject* image = guard.Image(handle);
    if (!image) return InvalidParameter;
    auto copy = std::make_unique<ImageObject>();
    GpStatus status = gdiplus_impl::AllocatePixels(*copy, image->width, image->height, image->storage);
    if (status != Ok) return status;
    size_t rowBytes = static_cast<size_t>(image->width) * gdiplus_impl::BytesPerPixel(image->storage);
    // Copied row by row because the strides can differ: the source may use a caller's stride, even
    // a negative one, while the clone has an aligned one. Padding is not copied.
    for (INT y = 0; y < image->height; ++y) std::memcpy(copy->Row(y), image->Row(y), rowBytes);
    // AllocatePixels sets only the storage format, so the two reported formats are carried over
    // here.
    copy->format = image->format;
    copy->rawFormat = image->rawFormat;
    *clone = reinterpret_cast<GpImage*>(guard.Register(std::move(copy)));
    return Ok;
  });
}
