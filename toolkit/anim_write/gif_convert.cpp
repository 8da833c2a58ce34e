// Animated GIF (or any multi-frame image GDI+ opens) to animated WebP.
#include <algorithm>
#include <string>
#include <vector>

#include "anim_write/anim_pipeline.h"
#include "anim_write/bitmap_import.h"
#include "anim_write/progress.h"
#include "frame/diagnostics.h"
#include "frame/gdiplus_owners.h"
#include "frame/result_code.h"
#include "kernel/byte_order.h"
#include "kernel/pixel_limits.h"
#include "kestrin_anim_write.h"

namespace kestrin {
namespace {

// The value the export returns. Checks run in the order of the codes from -1 to -8 and the first
// failure decides: a one-frame image with a bad config gives -5, not -7.
enum class GifResult : int32_t {
  Written = 1, NoInputPath = -1, NoOutputPath = -2, NoSession = -3, NotLoadable = -4, TooFewFrames = -5,
  SizeUnusable = -6, BadConfig = -7, NoEncoder = -8, AssemblyFailed = -9, EmptyResult = -10, WriteFailed = -11,
};

constexpr AnimFinishCodes<GifResult> kFinishCodes = {GifResult::Written, GifResult::AssemblyFailed,
                                                     GifResult::EmptyResult, GifResult::WriteFailed};

constexpr uint32_t kDelayWhenMissingMs = 100;

// Frame delays in milliseconds from the 0x5100 item (hundredths of a second).
// An entry of 0 is shown for 100 ms; an item of another type leaves every
// delay at 0; frames the item has no entry for (or an image without the item,
// a multi-page TIFF) get 100 ms.
std::vector<uint32_t> ReadFrameDelays(GpImage* image, uint32_t frameCount) {
  std::vector<uint32_t> delays(frameCount, kDelayWhenMissingMs);
  UINT size = 0;
  // The size covers the struct and the values stored behind it, so anything smaller than the
  // struct is unusable and the prefilled 100 ms stand.
  if (GdipGetPropertyItemSize(image, PropertyTagFrameDelay, &size) != Ok || size < sizeof(PropertyItem)) return delays;
  // Whole uint64_t units align the buffer for PropertyItem and its pointer. The count rounds up:
  // 41 bytes need (41 + 7) / 8 = 6 units.
  std::vector<uint64_t> buffer((size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  auto* item = reinterpret_cast<PropertyItem*>(buffer.data());
  if (GdipGetPropertyItem(image, PropertyTagFrameDelay, size, item) != Ok || !item->value) return delays;

  size_t entryBytes = 0;
  switch (item->type) {
    case PropertyTagTypeByte: entryBytes = 1; break;
    case PropertyTagTypeShort: entryBytes = 2; break;
    case PropertyTagTypeLong: entryBytes = 4; break;
    default:
      std::fill(delays.begin(), delays.end(), 0u);
      return delays;
  }
  const size_t entries = item->length / entryBytes;
  const auto* bytes = static_cast<const uint8_t*>(item->value);
  for (uint32_t i = 0; i < frameCount && i < entries; ++i) {
    // Property values are little-endian, as GDI+ keeps them.
    const uint32_t entry = entryBytes == 1   ? bytes[i]
                           : entryBytes == 2 ? platform::LoadLe16(bytes + 2 * i)
                                             : platform::LoadLe32(bytes + 4 * i);
    // An entry of 7 becomes 70 ms. The product wraps in 32 bits, so 429496730 becomes 4, which the
    // next line also turns into 100.
    const uint32_t delay = entry * 10u;
    delays[i] = delay <= 9 ? kDelayWhenMissingMs : delay;
  }
  return delays;
}

GifResult ConvertGif(const WCHAR* inputFile, const WCHAR* outputFile, int32_t loopCount, WebPConfig* config,
                     ProgressCallback progress) {
  if (!inputFile || !inputFile[0]) return GifResult::NoInputPath;
  if (!outputFile || !outputFile[0]) return GifResult::NoOutputPath;

  GdiplusSessionScope session;
  if (!session.started()) return GifResult::NoSession;

  GdiplusImage image;
  if (!image.Load(inputFile)) return GifResult::NotLoadable;

  UINT dimensionCount = 0;
  if (GdipImageGetFrameDimensionsCount(image.get(), &dimensionCount) != Ok || dimensionCount == 0)
    return GifResult::TooFewFrames;
  std::vector<GUID> dimensions(dimensionCount);
  if (GdipImageGetFrameDimensionsList(image.get(), dimensions.data(), dimensionCount) != Ok)
    return GifResult::TooFewFrames;
  const GUID dimension = dimensions[0];
  UINT frameCount = 0;
  if (GdipImageGetFrameCount(image.get(), &dimension, &frameCount) != Ok || frameCount < 2)
    return GifResult::TooFewFrames;

  const std::vector<uint32_t> delays = ReadFrameDelays(image.get(), frameCount);

  int width = 0, height = 0;
  if (!ReadImageSize(image.get(), width, height)) return GifResult::SizeUnusable;
  // Every frame (a TIFF's pages alike) is drawn on the whole canvas and
  // encoded: more than one conversion may do (kernel/pixel_limits.h) is not
  // loaded at all.
  if (!platform::ConversionWithinLimits(static_cast<uint64_t>(width), static_cast<uint64_t>(height), frameCount))
    return GifResult::NotLoadable;
  if (!config || !WebPValidateConfig(config)) return GifResult::BadConfig;

  AnimPipeline pipeline;
  if (!pipeline.Begin(width, height)) return GifResult::NoEncoder;

  const ProgressSlot slot(progress);
  int32_t timestamp = 0;
  for (UINT i = 0; i < frameCount; ++i) {
    GdipImageSelectActiveFrame(image.get(), &dimension, i);
    bool filled = false;
    ImportBitmapIntoPicture(image.get(), static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                            &pipeline.picture(), &filled);
    if (filled) {
      if (!pipeline.AddFrame(timestamp, config)) {
        DIAGNOSTIC_LINE("WebPAnimEncoderAdd failed for frame " + std::to_string(i));
        pipeline.ReportEncoderError();
        break;
      }
    } else {
      // Already reported by the import; the frame is left out and the one
      // before it is shown for its time too.
      pipeline.ReleasePicture();
    }
    timestamp = AdvanceTimestamp(timestamp, delays[i]);
    if (!slot.Report(i + 1.0, frameCount)) break;
  }
  pipeline.Close(timestamp);
  image.Dispose();
  session.End();

  return kFinishCodes(pipeline.Finish(outputFile, loopCount));
}

}  // namespace
}  // namespace kestrin

KESTRIN_API int32_t WebP_ConvertGIF2WebP(const WCHAR* inputFile, const WCHAR* outputFile, int32_t loopCount,
                                         WebPConfig* config, ProgressCallback progress) {
  return kestrin::Code(kestrin::ConvertGif(inputFile, outputFile, loopCount, config, progress));
}
