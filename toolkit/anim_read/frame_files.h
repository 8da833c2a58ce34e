// One extracted frame written as an image file: the formats by their words,
// GDI+'s encoders for all but WebP, libwebp's lossless encoder for WebP.
#pragma once

#include "kernel/wide_string.h"

#include <string>
#include <vector>

#include <webp/encode.h>

#include "gdiplus/gdiplus_flat.h"

namespace kestrin {

struct OutputFormat {
  const char* word;
  const WCHAR* mimeType;  // null: a lossless still WebP
  const WCHAR* extension;
  bool quality;
};

// The format named by `word` (lower case, exactly), or null.
const OutputFormat* FindOutputFormat(const char* word);

// What every frame of one extraction is saved with: GDI+'s encoder list and
// the JPEG quality parameter, read by the saving threads, never changed.
class FrameSaveSettings {
 public:
  explicit FrameSaveSettings(const OutputFormat& format);
  FrameSaveSettings(const FrameSaveSettings&) = delete;
  FrameSaveSettings& operator=(const FrameSaveSettings&) = delete;
  const OutputFormat& format() const { return format_; }
  bool webp() const { return format_.mimeType == nullptr; }
  const WideString& word() const { return word_; }

  // Saves the bitmap under `path` with every matching encoder (they match by
  // MIME type and by `name`'s extension): true when at least one wrote it and
  // none failed.
  bool SaveBitmap(GpImage* bitmap, const WideString& name, const WideString& path) const;

 private:
  const OutputFormat& format_;
  WideString word_;
  std::vector<ImageCodecInfo> encoders_;  // aligned room for the records and their texts
  UINT encoderCount_ = 0;
  ULONG quality_;
  EncoderParameters qualityParameters_{};
  bool haveQuality_ = false;
};

// The picture (use_argb, filled) as a lossless still WebP, libwebp's default
// method: the encoded bytes in `output`; false when libwebp refuses it.
bool EncodeLosslessWebP(WebPPicture& picture, WebPMemoryWriter& output);

}  // namespace kestrin
