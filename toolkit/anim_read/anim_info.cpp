// The four questions about an animated WebP file that keep nothing.
#include <webp/decode.h>
#include <webp/demux.h>

#include "frame/diagnostics.h"
#include "frame/file_io.h"
#include "kestrin_anim_read.h"
#include "kestrin_frame.h"

namespace {

WebPData DataOf(const FileBytes& file) { return WebPData{file.bytes, static_cast<size_t>(file.size)}; }

struct AnimDecoder {
  WebPAnimDecoder* decoder = nullptr;
  ~AnimDecoder() { WebPAnimDecoderDelete(decoder); }
};

bool IsAnimatedWebP(const FileBytes& file, WebPBitstreamFeatures& features) {
  return WebPGetFeatures(file.bytes, static_cast<size_t>(file.size), &features) == VP8_STATUS_OK &&
         features.has_animation;
}

}  // namespace

KESTRIN_API int64_t WebP_GetAmountOfAnimFrames(const char16_t* fileName) {
  FileBytes file;
  if (file.Load(fileName) <= 0) return 0;
  WebPBitstreamFeatures features;
  if (!IsAnimatedWebP(file, features)) return 0;
  const WebPData data = DataOf(file);
  AnimDecoder anim;
  anim.decoder = WebPAnimDecoderNew(&data, nullptr);
  if (!anim.decoder) {
    DIAGNOSTIC_LINE("Error dcreating WebPAnimDecoderNew");
    return 0;
  }
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(anim.decoder, &info)) {
    DIAGNOSTIC_LINE("Error getting global info about the animation!");
    return 0;
  }
  return info.frame_count;
}

KESTRIN_API uint32_t WebP_GetDimOfAnimFrames(const char16_t* fileName) {
  FileBytes file;
  if (file.Load(fileName) <= 0) return 0;
  WebPBitstreamFeatures features;
  if (!IsAnimatedWebP(file, features)) return 0;
  return (static_cast<uint32_t>(features.width) & 0xFFFFu) | (static_cast<uint32_t>(features.height) & 0xFFFFu) << 16;
}

KESTRIN_API int64_t WebP_GetLengthOfAnim(const char16_t* fileName) {
  FileBytes file;
  if (file.Load(fileName) <= 0) return -1;
  const WebPData data = DataOf(file);
  WebPDemuxer* demuxer = WebPDemux(&data);
  if (!demuxer) return 0;
  uint32_t sum = 0;
  WebPIterator iterator;
  if (WebPDemuxGetFrame(demuxer, 1, &iterator)) {
    do {
      sum += static_cast<uint32_t>(iterator.duration);
    } while (WebPDemuxNextFrame(&iterator));
    WebPDemuxReleaseIterator(&iterator);
  }
  WebPDemuxDelete(demuxer);
  return static_cast<int64_t>(sum);
}

KESTRIN_API int32_t WebP_GetAnimFileInfo(const char16_t* fileName, AnimFileInfo* info) {
  if (!info) return -8;
  if (!fileName || !FileExists(fileName)) return -1;
  if (QueryFileSize(fileName) < 15) return -2;
  FileBytes file;
  if (file.Load(fileName) <= 0) return -3;
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(file.bytes, static_cast<size_t>(file.size), &features) != VP8_STATUS_OK) return -3;
  if (!features.has_animation) return -4;

  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return -5;
  const WebPData data = DataOf(file);
  AnimDecoder anim;
  anim.decoder = WebPAnimDecoderNew(&data, &options);
  if (!anim.decoder) return -5;
  WebPAnimInfo animInfo;
  if (!WebPAnimDecoderGetInfo(anim.decoder, &animInfo)) return -6;

  // The total duration is the decoder's last timestamp, so every frame is
  // decoded; a frame that fails would leave it short.
  int lastTimestamp = 0;
  while (WebPAnimDecoderHasMoreFrames(anim.decoder)) {
    uint8_t* canvas = nullptr;
    if (!WebPAnimDecoderGetNext(anim.decoder, &canvas, &lastTimestamp)) return -7;
  }

  info->canvasWidth = animInfo.canvas_width;
  info->canvasHeight = animInfo.canvas_height;
  info->frameCount = animInfo.frame_count;
  info->totalDurationMs = lastTimestamp;
  info->framesPerSecond = lastTimestamp > 0 && animInfo.frame_count >= 2
                              ? animInfo.frame_count / (lastTimestamp / 1000.0)
                              : 0.0;
  return 1;
}
