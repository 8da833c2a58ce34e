/*
 * Looks up a format word in a fixed table and prepares what every save of one extraction shares. A
 * row without a MIME type goes to libwebp, which fills a memory buffer; the others go through GDI+
 * straight to a file. The constructor does the set-up, so it needs a running GDI+ session, and the
 * saves only read its results.
 */
#include "anim_read/frame_files.h"
#include "kernel/wide_string.h"

#include <cstring>
#include <string_view>

#include "kernel/clsid.h"

namespace kestrin {
namespace {

constexpr OutputFormat kOutputFormats[] = {
    {"bmp", WIDE_TEXT("image/bmp"), WIDE_TEXT(".bmp"), false},
    {"gif", WIDE_TEXT("image/gif"), WIDE_TEXT(".gif"), false},
    {"jpg", WIDE_TEXT("image/jpeg"), WIDE_TEXT(".jpg"), true},
    {"jpeg", WIDE_TEXT("image/jpeg"), WIDE_TEXT(".jpeg"), true},
    {"tif", WIDE_TEXT("image/tiff"), WIDE_TEXT(".tif"), false},
    {"tiff", WIDE_TEXT("image/tiff"), WIDE_TEXT(".tiff"), false},
    {"png", WIDE_TEXT("image/png"), WIDE_TEXT(".png"), false},
    {"webp", nullptr, nullptr, false},
};

constexpr uint32_t kJpegQuality = 85;

bool SameText(const WCHAR* a, const WCHAR* b) { return a && b && WideStringView(a) == b; }

bool EndsWith(const WideString& text, const WCHAR* suffix) {
  WideStringView tail(suffix);
  return text.size() >= tail.size() && WideStringView(text).substr(text.size() - tail.size()) == tail;
}

}  // namespace

// The result points into the static table, so FrameSaveSettings can keep a reference to it.
const OutputFormat* FindOutputFormat(const char* word) {
  if (!word) return nullptr;
  for (const OutputFormat& format : kOutputFormats)
    if (std::strcmp(format.word, word) == 0) return &format;
  return nullptr;
}

FrameSaveSettings::FrameSaveSettings(const OutputFormat& format)
    : format_(format),
      word_(format.word, format.word + std::strlen(format.word)),
      quality_(kJpegQuality > 100 ? 100 : kJpegQuality) {
  qualityParameters_.Count = 1;
  qualityParameters_.Parameter[0].NumberOfValues = 1;
  qualityParameters_.Parameter[0].Type = EncoderParameterValueTypeLong;
  // Points into this object, which therefore cannot be copied and must outlive the saves.
  qualityParameters_.Parameter[0].Value = &quality_;
  haveQuality_ = CLSIDFromString(WIDE_TEXT("{1D5BE4B5-FA4A-452D-9CDD-5DB35105E7EB}"),
                                 &qualityParameters_.Parameter[0].Guid) >= 0;
  if (webp()) return;
  UINT count = 0, size = 0;
  if (GdipGetImageEncodersSize(&count, &size) != Ok || count == 0 || size < count * sizeof(ImageCodecInfo)) return;
  // GDI+ gives the size in bytes, texts included, so it is rounded up to whole records: at 104
  // bytes each, 1000 bytes take 10.
  encoders_.resize((size + sizeof(ImageCodecInfo) - 1) / sizeof(ImageCodecInfo));
  // On failure the count stays 0, and SaveBitmap then matches nothing and returns false.
  if (GdipGetImageEncoders(count, size, encoders_.data()) == Ok) encoderCount_ = count;
}

bool FrameSaveSettings::SaveBitmap(GpImage* bitmap, const WideString& name, const WideString& path) const {
  if (format_.quality && !haveQuality_) return false;
  REAL width = 0, height = 0;
  if (GdipGetImageDimension(bitmap, &width, &height) != Ok) return false;
  bool saved = false;
  for (UINT i = 0; i < encoderCount_; ++i) {
    const ImageCodecInfo& encoder = encoders_[i];
    // The extension is checked on the final name because path may be a temporary one.
    if (!SameText(encoder.MimeType, format_.mimeType) || !EndsWith(name, format_.extension)) continue;
    if (GdipSaveImageToFile(bitmap, path.c_str(), &encoder.Clsid, format_.quality ? &qualityParameters_ : nullptr) !=
        Ok)
      return false;
    saved = true;
  }
  return saved;
}

bool EncodeLosslessWebP(WebPPicture& picture, WebPMemoryWriter& output) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) return false;
  config.lossless = 1;
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &output;
  // The upper bound keeps the size intact when the caller casts it to uint32_t.
  return WebPEncode(&config, &picture) && output.size != 0 && output.size <= INT32_MAX;
}

}  // namespace kestrin
