// Animated WebP files taken apart into their composed frames: image files on
// disk or GDI+ bitmaps in memory.
#include <cstring>
#include <string>
#include <vector>

#include "anim_read/anim_frame_set.h"
#include "anim_read/frame_names.h"
#include "frame/diagnostics.h"
#include "frame/file_io.h"
#include "frame/gdiplus_owners.h"
#include "frame/result_code.h"
#include "gdiplus/gdiplus_flat.h"
#include "kernel/clsid.h"
#include "kernel/utf16.h"
#include "kestrin_anim_read.h"

namespace kestrin {
namespace {

struct OutputFormat {
  const char* word;
  const char16_t* mimeType;  // null: the frame's own WebP bytes
  const char16_t* extension;
  bool quality;
};

constexpr OutputFormat kOutputFormats[] = {
    {"bmp", u"image/bmp", u".bmp", false},   {"gif", u"image/gif", u".gif", false},
    {"jpg", u"image/jpeg", u".jpg", true},   {"jpeg", u"image/jpeg", u".jpeg", true},
    {"tif", u"image/tiff", u".tif", false},  {"tiff", u"image/tiff", u".tiff", false},
    {"png", u"image/png", u".png", false},   {"webp", nullptr, nullptr, false},
};

const OutputFormat* FindOutputFormat(const char* word) {
  if (!word) return nullptr;
  for (const OutputFormat& format : kOutputFormats)
    if (std::strcmp(format.word, word) == 0) return &format;
  return nullptr;
}

constexpr uint32_t kJpegQuality = 85;

// The list of GDI+ encoders, fetched once per run.
class EncoderList {
 public:
  void Fetch() {
    UINT count = 0, size = 0;
    if (GdipGetImageEncodersSize(&count, &size) != Ok || count == 0 || size < count * sizeof(ImageCodecInfo))
      return;
    block_.resize((size + sizeof(ImageCodecInfo) - 1) / sizeof(ImageCodecInfo));
    if (GdipGetImageEncoders(count, size, block_.data()) == Ok) count_ = count;
  }
  const ImageCodecInfo* begin() const { return block_.data(); }
  const ImageCodecInfo* end() const { return block_.data() + count_; }

 private:
  std::vector<ImageCodecInfo> block_;  // aligned room for the records and their texts
  UINT count_ = 0;
};

bool SameText(const char16_t* a, const char16_t* b) { return a && b && std::u16string_view(a) == b; }

bool EndsWith(const std::u16string& text, const char16_t* suffix) {
  std::u16string_view tail(suffix);
  return text.size() >= tail.size() && std::u16string_view(text).substr(text.size() - tail.size()) == tail;
}

// True when at least one matching encoder wrote the file and none failed.
bool SaveThroughGdiplus(GpImage* bitmap, const std::u16string& name, const OutputFormat& format,
                        const EncoderList& encoders, const EncoderParameters* qualityParameters) {
  REAL width = 0, height = 0;
  if (GdipGetImageDimension(bitmap, &width, &height) != Ok) return false;
  bool saved = false;
  for (const ImageCodecInfo& encoder : encoders) {
    if (!SameText(encoder.MimeType, format.mimeType) || !EndsWith(name, format.extension)) continue;
    if (GdipSaveImageToFile(bitmap, name.c_str(), &encoder.Clsid, format.quality ? qualityParameters : nullptr) !=
        Ok)
      return false;
    saved = true;
  }
  return saved;
}

enum class ToDiskResult : int32_t { NoSession = -1, UnknownFormat = -2, NotDecodable = -3 };
enum class ToMemoryResult : int32_t { Extracted = 1, NoEntries = -1, NoSession = -2, NotDecodable = -3 };

// The number of frames written, or a ToDiskResult.
int32_t ExtractToDisk(const char16_t* fileName, const char16_t* outputFolder, const char* format) {
  GdiplusSessionScope session;
  if (!session.started()) return Code(ToDiskResult::NoSession);
  const OutputFormat* output = FindOutputFormat(format);
  if (!output) return Code(ToDiskResult::UnknownFormat);
  const bool webpOutput = output->mimeType == nullptr;
  ConvertedFrameList convertedFrames;
  {
    AnimFrameSetOwner frames;
    if (!DecodeAnimFrames(fileName, frames.set(), convertedFrames, webpOutput, 0, 32))
      return Code(ToDiskResult::NotDecodable);
  }

  const FrameNameParts parts = MakeFrameNameParts(fileName, outputFolder, convertedFrames.size());
  ULONG quality = kJpegQuality > 100 ? 100 : kJpegQuality;
  EncoderParameters qualityParameters = {};
  qualityParameters.Count = 1;
  qualityParameters.Parameter[0].NumberOfValues = 1;
  qualityParameters.Parameter[0].Type = EncoderParameterValueTypeLong;
  qualityParameters.Parameter[0].Value = &quality;
  const bool haveQuality =
      CLSIDFromString(u"{1D5BE4B5-FA4A-452D-9CDD-5DB35105E7EB}", &qualityParameters.Parameter[0].Guid) >= 0;
  const std::u16string word(output->word, output->word + std::strlen(output->word));
  EncoderList encoders;
  if (!webpOutput) encoders.Fetch();

  int32_t handled = 0;
  for (size_t i = 0; i < convertedFrames.size(); ++i) {
    const ConvertedFrame& entry = convertedFrames[i];
    if (webpOutput ? !entry.webpBytes : !entry.bitmap) continue;  // the frame never converted
    const std::u16string name = FrameName(parts, i + 1, word);
    bool saved = false;
    if (webpOutput)
      saved = WriteBytesToFile(name.c_str(), static_cast<uint32_t>(entry.webpSize), entry.webpBytes) > 0;
    else if (!output->quality || haveQuality)
      saved = SaveThroughGdiplus(entry.bitmap, name, *output, encoders, &qualityParameters);
    if (saved) {
      ++handled;
    } else {
      const std::string frameName = platform::Utf16ToUtf8Lenient(name.c_str());
      DIAGNOSTIC_LINE("Error saving frame to disk: " + frameName);
    }
    convertedFrames.ReleaseEntry(i);
  }
  return handled;
}

ToMemoryResult ExtractToMemory(const char16_t* fileName, BitmapFrameEntry** entries, int32_t addNoise,
                               uint8_t noiseAmount) {
  if (!entries || !*entries) return ToMemoryResult::NoEntries;
  GdiplusSessionScope session;
  if (!session.started()) return ToMemoryResult::NoSession;
  ConvertedFrameList convertedFrames;
  {
    AnimFrameSetOwner frames;
    if (!DecodeAnimFrames(fileName, frames.set(), convertedFrames, false, addNoise, noiseAmount))
      return ToMemoryResult::NotDecodable;
  }
  BitmapFrameEntry* out = *entries;
  for (size_t i = 0; i < convertedFrames.size(); ++i)
    out[i] = BitmapFrameEntry{convertedFrames.TakeBitmap(i), static_cast<int64_t>(convertedFrames[i].durationMs)};
  // The bitmaps are the caller's now, in the session left running for them.
  session.KeepRunning();
  return ToMemoryResult::Extracted;
}

}  // namespace
}  // namespace kestrin

KESTRIN_API int32_t WebP_ExtractAnimFramesToDisk(const char16_t* fileName, const char16_t* outputFolder,
                                                 const char* format) {
  return kestrin::ExtractToDisk(fileName, outputFolder, format);
}

KESTRIN_API int32_t WebP_ExtractAnimFramesToMem(const char16_t* fileName, BitmapFrameEntry** entries,
                                                int32_t addNoise, uint8_t noiseAmount) {
  return kestrin::Code(kestrin::ExtractToMemory(fileName, entries, addNoise, noiseAmount));
}
