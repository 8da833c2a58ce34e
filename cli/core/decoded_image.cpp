/*
 * Brings image files to one form, a GDI+ bitmap, whichever reader decodes them. A ReaderFor
 * function picks the reader, Load decodes and records the size, and LockRows then exposes the
 * pixels. The object owns the bitmap and its lock until it is destroyed.
 */
#include "core/decoded_image.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include "core/paths.h"
#include "core/toolkit_owners.h"
#include "kestrin.h"

namespace kcli {

ImageReader ReaderForName(const std::string& name) {
  const std::string extension = LowerExtension(name);
  for (const char* known : {"bmp", "gif", "jpg", "jpeg", "tif", "tiff", "png"})
    if (extension == known) return ImageReader::kGdiplus;
  return extension == "webp" ? ImageReader::kWebP : ImageReader::kNone;
}

ImageReader ReaderForKind(FileKind kind) {
  switch (kind) {
    case FileKind::kWebP:
    case FileKind::kAnimatedWebP: return ImageReader::kWebP;
    case FileKind::kPng:
    case FileKind::kAnimatedPng:
    case FileKind::kGif:
    case FileKind::kJpeg:
    case FileKind::kTiff:
    case FileKind::kBmp: return ImageReader::kGdiplus;
    default: return ImageReader::kNone;
  }
}

DecodedImage::~DecodedImage() {
  // The lock refers to the bitmap, so it must be released before the bitmap is disposed of.
  if (locked_) GdipBitmapUnlockBits(bitmap_, &lock_);
  if (bitmap_) GdipDisposeImage(reinterpret_cast<GpImage*>(bitmap_));
}

bool DecodedImage::Load(const InputFile& file, ImageReader reader, std::string& why) {
  // Set first so that a plain failure return below already has its reason; it is cleared only on
  // success.
  why = "does not decode (damaged, or not an image the toolkit reads)";
  if (reader == ImageReader::kWebP) {
    LoadedBytes bytes;
    const int64_t size = LoadWebPImageBin(file.wide().c_str(), bytes.out());
    WebPBitstreamFeatures features;
    // Zero is libwebp's OK status; the features are read before decoding so an animation is turned
    // away early.
    if (size <= 0 || WebP_GetFeatures(bytes.data(), static_cast<uint64_t>(size), &features, WEBP_DECODER_ABI_VERSION) != 0)
      return false;
    if (features.has_animation) {
      why = "is an animation, not a still image";
      return false;
    }
    bitmap_ = static_cast<GpBitmap*>(WebP_BitmapCreateGDIp(bytes.data(), static_cast<uint64_t>(size), 0, 0, 0, 0, nullptr));
  } else if (reader == ImageReader::kGdiplus) {
    GpImage* image = nullptr;
    loadStatus_ = GdipLoadImageFromFile(file.wide().c_str(), &image);
    if (loadStatus_ != Ok) return false;
    bitmap_ = reinterpret_cast<GpBitmap*>(image);
  }
  if (!bitmap_) return false;
  UINT width = 0, height = 0;
  // Checked while still unsigned, before the casts to int. A bitmap that fails here is still freed
  // by the destructor.
  if (GdipGetImageWidth(image(), &width) != Ok || GdipGetImageHeight(image(), &height) != Ok || width < 1 ||
      height < 1 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
    why = "its size cannot be read, or is outside 1 to 16383 pixels a side";
    return false;
  }
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  why.clear();
  return true;
}

bool DecodedImage::LockRows() {
  if (locked_) return true;
  const GpRect whole{0, 0, width_, height_};
  // Asks for 32-bit ARGB whatever the file's own format, so callers meet a single pixel layout.
  locked_ = GdipBitmapLockBits(bitmap_, &whole, ImageLockModeRead, PixelFormat32bppARGB, &lock_) == Ok;
  return locked_;
}

}  // namespace kcli
