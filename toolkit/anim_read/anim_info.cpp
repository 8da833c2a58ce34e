// The four questions about an animated WebP file that keep nothing.
#include <webp/decode.h>
#include <webp/demux.h>

#include "frame/diagnostics.h"
#include "frame/file_io.h"
#include "frame/result_code.h"
#include "frame/webp_owners.h"
#include "kestrin_anim_read.h"
#include "kestrin_frame.h"
#include "frame/non_copyable.h"

namespace kestrin {
namespace {

// What the queries give when there is no animation to answer about.
enum class FrameCountResult : int64_t { NoAnimation = 0 };
enum class DimensionsResult : uint32_t { NoAnimation = 0 };
// An animation whose durations add up to 0 gives the same value as NotWebP; only -1 is
// unambiguous.
enum class LengthResult : int64_t { Unreadable = -1, NotWebP = 0 };

// Success is the only positive value, and each negative one names the step at which FillInfo
// stopped.
enum class InfoResult : int32_t {
  Filled = 1, Missing = -1, TooShort = -2, NotWebP = -3, NotAnimated = -4, NoDecoder = -5, NoAnimationInfo = -6,
  FrameUndecodable = -7, NoRecord = -8,
};

// The shortest file WebP_GetAnimFileInfo reads.
constexpr int64_t kShortestFile = 15;

// A view, not a copy: the FileBytes must outlive whatever reads the result.
WebPData DataOf(const FileBytes& file) { return WebPData{file.bytes, static_cast<size_t>(file.size)}; }

// Also leaves the parsed features with the caller, which PackedDimensions uses for the canvas
// size.
bool IsAnimatedWebP(const FileBytes& file, WebPBitstreamFeatures& features) {
  return WebPGetFeatures(file.bytes, static_cast<size_t>(file.size), &features) == VP8_STATUS_OK &&
         features.has_animation;
}

// The demuxer and its frame iterator, released when the owner goes.
struct DemuxOwner : NonCopyable {
  // Null when libwebp cannot parse the data, so callers test it before any query.
  WebPDemuxer* demuxer;
  WebPIterator iterator{};
  // Set once a first frame was found; it tells the destructor whether the iterator holds anything
  // to release.
  bool iterating = false;
  // The demuxer keeps reading the caller's bytes. Users declare the FileBytes first, so that it is
  // destroyed after this owner.
  explicit DemuxOwner(const WebPData& data) : demuxer(WebPDemux(&data)) {}
  ~DemuxOwner() {
    // The iterator refers to the demuxer, so it is released first.
    if (iterating) WebPDemuxReleaseIterator(&iterator);
    WebPDemuxDelete(demuxer);
  }
};

// The demuxer's count, the one an animation decoder reports, without the
// canvases a decoder allocates.
int64_t CountFrames(const WCHAR* fileName) {
  FileBytes file;
  if (file.Load(fileName) <= 0) return Code(FrameCountResult::NoAnimation);
  WebPBitstreamFeatures features;
  // A still WebP ends here with 0, although a demuxer would count it as one frame.
  if (!IsAnimatedWebP(file, features)) return Code(FrameCountResult::NoAnimation);
  DemuxOwner demux(DataOf(file));
  if (!demux.demuxer) {
    DIAGNOSTIC_LINE("Error dcreating WebPAnimDecoderNew");
    return Code(FrameCountResult::NoAnimation);
  }
  return WebPDemuxGetI(demux.demuxer, WEBP_FF_FRAME_COUNT);
}

uint32_t PackedDimensions(const WCHAR* fileName) {
  FileBytes file;
  if (file.Load(fileName) <= 0) return Code(DimensionsResult::NoAnimation);
  WebPBitstreamFeatures features;
  if (!IsAnimatedWebP(file, features)) return Code(DimensionsResult::NoAnimation);
  // Width goes into the low 16 bits and height into the high 16: 400 x 300 gives 0x012C0190. Only
  // the low 16 bits of each side are kept.
  return (static_cast<uint32_t>(features.width) & 0xFFFFu) | (static_cast<uint32_t>(features.height) & 0xFFFFu) << 16;
}

// Adds up the durations stored in the frame headers, so no picture is decoded. There is no
// animation check: a still WebP gets through and yields 0.
int64_t SumDurations(const WCHAR* fileName) {
  FileBytes file;
  if (file.Load(fileName) <= 0) return Code(LengthResult::Unreadable);
  DemuxOwner demux(DataOf(file));
  if (!demux.demuxer) return Code(LengthResult::NotWebP);
  uint32_t sum = 0;
  // Frame numbers start at 1; asking for 0 would give the last frame.
  demux.iterating = WebPDemuxGetFrame(demux.demuxer, 1, &demux.iterator) != 0;
  if (demux.iterating) {
    do {
      sum += static_cast<uint32_t>(demux.iterator.duration);
    } while (WebPDemuxNextFrame(&demux.iterator));
  }
  return static_cast<int64_t>(sum);
}

// Runs the cheap checks before the costly decoding and writes to info only after the last one, so
// the record is unchanged on every failure.
InfoResult FillInfo(const WCHAR* fileName, AnimFileInfo* info) {
  if (!info) return InfoResult::NoRecord;
  if (!fileName || !FileExists(fileName)) return InfoResult::Missing;
  // A file of 14 bytes is TooShort; one of 15 goes on to be parsed.
  if (QueryFileSize(fileName) < kShortestFile) return InfoResult::TooShort;
  FileBytes file;
  // A file that exists but does not load shares its code with one that is not WebP.
  if (file.Load(fileName) <= 0) return InfoResult::NotWebP;
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(file.bytes, static_cast<size_t>(file.size), &features) != VP8_STATUS_OK)
    return InfoResult::NotWebP;
  if (!features.has_animation) return InfoResult::NotAnimated;

  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return InfoResult::NoDecoder;
  AnimDecoderOwner anim;
  if (!anim.Open(DataOf(file), &options)) return InfoResult::NoDecoder;
  WebPAnimInfo animInfo;
  if (!WebPAnimDecoderGetInfo(anim.get(), &animInfo)) return InfoResult::NoAnimationInfo;

  // The total duration is the decoder's last timestamp, so every frame is
  // decoded; a frame that fails would leave it short.
  int lastTimestamp = 0;
  while (WebPAnimDecoderHasMoreFrames(anim.get())) {
    uint8_t* canvas = nullptr;
    // Each call replaces lastTimestamp with the end time of the frame just decoded; the canvas
    // itself is ignored.
    if (!WebPAnimDecoderGetNext(anim.get(), &canvas, &lastTimestamp)) return InfoResult::FrameUndecodable;
  }

  info->canvasWidth = animInfo.canvas_width;
  info->canvasHeight = animInfo.canvas_height;
  info->frameCount = animInfo.frame_count;
  info->totalDurationMs = lastTimestamp;
  // The total is in milliseconds, so 30 frames over 1500 give 30 / 1.5 = 20. A single frame or a
  // total of 0 gives a rate of 0.0, which also avoids dividing by zero.
  info->framesPerSecond = lastTimestamp > 0 && animInfo.frame_count >= 2
                              ? animInfo.frame_count / (lastTimestamp / 1000.0)
                              : 0.0;
  return InfoResult::Filled;
}

}  // namespace
}  // namespace kestrin

KESTRIN_API int64_t WebP_GetAmountOfAnimFrames(const WCHAR* fileName) { return kestrin::CountFrames(fileName); }

KESTRIN_API uint32_t WebP_GetDimOfAnimFrames(const WCHAR* fileName) { return kestrin::PackedDimensions(fileName); }

KESTRIN_API int64_t WebP_GetLengthOfAnim(const WCHAR* fileName) { return kestrin::SumDurations(fileName); }

KESTRIN_API int32_t WebP_GetAnimFileInfo(const WCHAR* fileName, AnimFileInfo* info) {
  return kestrin::Code(kestrin::FillInfo(fileName, info));
}
