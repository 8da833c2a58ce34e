// An image file decoded into B, G, R, A rows, as the toolkit reads one: GDI+
// for BMP, GIF, JPEG, PNG and TIFF, libwebp's decoder (through the toolkit)
// for a still WebP. Used where the tool checks or works on pixels itself.
#pragma once

#include <cstdint>
#include <string>

#include "core/file_args.h"
#include "gdiplus/gdiplus_flat.h"

namespace kcli {

enum class ImageReader { kGdiplus, kWebP, kNone };

// The reader the toolkit's image-list producer picks by a name's extension.
ImageReader ReaderForName(const std::string& name);
// The reader for what a file holds.
ImageReader ReaderForKind(FileKind kind);

// Needs a GDI+ session of the caller's for its life.
class DecodedImage {
 public:
  DecodedImage() = default;
  ~DecodedImage();
  DecodedImage(const DecodedImage&) = delete;
  DecodedImage& operator=(const DecodedImage&) = delete;

  // Decodes the whole image; false with the reason in `why` ("does not
  // decode", "is an animation, not a still image", ...).
  bool Load(const InputFile& file, ImageReader reader, std::string& why);
  // What GDI+ said when it could not load the file (Ok otherwise).
  GpStatus loadStatus() const { return loadStatus_; }

  int width() const { return width_; }
  int height() const { return height_; }
  // The bitmap itself, for the toolkit's encoders (while it is not locked).
  GpImage* image() const { return reinterpret_cast<GpImage*>(bitmap_); }

  // The pixels as B, G, R, A rows, locked until the image goes.
  bool LockRows();
  const uint8_t* rows() const { return static_cast<const uint8_t*>(lock_.Scan0); }
  int stride() const { return lock_.Stride; }

 private:
  GpBitmap* bitmap_ = nullptr;
  BitmapData lock_{};
  bool locked_ = false;
  GpStatus loadStatus_ = Ok;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace kcli
