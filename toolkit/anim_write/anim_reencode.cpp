// Re-encoding an animated WebP file with new encoder settings and size.
#include <cstring>
#include <string>

#include <webp/demux.h>

#include "anim_write/anim_pipeline.h"
#include "kernel/wide_string.h"
#include "frame/file_io.h"
#include "frame/path_text.h"
#include "frame/result_code.h"
#include "frame/webp_owners.h"
#include "kestrin_anim_write.h"
#include "kestrin_frame.h"

namespace kestrin {
namespace {

enum class ReencodeAnimResult : int32_t {
  Written = 1, BadConfig = -1, InputUnreadable = -2, NotAnimation = -3, NoEncoder = -4, FrameUndecodable = -5,
  ImportFailed = -6, RescaleFailed = -7, FrameRefused = -8, AssemblyFailed = -9, WriteFailed = -10,
};

// An empty result cannot be written either: it shares the write's code.
constexpr AnimFinishCodes<ReencodeAnimResult> kFinishCodes = {
    ReencodeAnimResult::Written, ReencodeAnimResult::AssemblyFailed, ReencodeAnimResult::WriteFailed,
    ReencodeAnimResult::WriteFailed};

WideString OutputPathFor(const WCHAR* inputFile, const WCHAR* outputFile) {
  return outputFile ? PathWithSuffix(outputFile) : PathWithSuffix(inputFile, WIDE_TEXT(".webp"));
}

ReencodeAnimResult ReencodeAnimation(const WCHAR* inputFile, const WCHAR* outputFile, WebPConfig* config,
                                     uint16_t width, uint16_t height) {
  if (!config || !WebPValidateConfig(config)) return ReencodeAnimResult::BadConfig;
  if (!inputFile) return ReencodeAnimResult::InputUnreadable;

  FileBytes source;
  const int64_t size = source.Load(inputFile);
  if (size <= 0) return ReencodeAnimResult::InputUnreadable;

  WebPAnimDecoderOptions decoderOptions;
  std::memset(&decoderOptions, 0, sizeof(decoderOptions));
  WebPAnimDecoderOptionsInit(&decoderOptions);  // RGBA, no worker threads
  const WebPData data = {source.bytes, static_cast<size_t>(size)};
  AnimDecoderOwner decoder;
  if (!decoder.Open(data, &decoderOptions)) return ReencodeAnimResult::NotAnimation;

  WebPAnimInfo info;
  std::memset(&info, 0, sizeof(info));
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) return ReencodeAnimResult::NotAnimation;

  const int outputWidth = width ? width : static_cast<int>(info.canvas_width);
  const int outputHeight = height ? height : static_cast<int>(info.canvas_height);
  const bool rescale = width != 0 && height != 0;

  AnimPipeline pipeline;
  pipeline.options().anim_params.loop_count = static_cast<int>(info.loop_count);
  if (!pipeline.Begin(outputWidth, outputHeight)) return ReencodeAnimResult::NoEncoder;

  // The decoder reports each frame's end time. The encoder wants its start
  // time, and the last end time in the closing call, so that every frame keeps
  // its own duration.
  int32_t frameStart = 0;
  for (uint32_t i = 0; i < info.frame_count; ++i) {
    uint8_t* pixels = nullptr;
    int frameEnd = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &frameEnd)) return ReencodeAnimResult::FrameUndecodable;

    // ARGB pixels keep the decoded values exact (a lossless configuration
    // stays lossless); YUV would subsample the chroma before encoding.
    if (!pipeline.PreparePicture(static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height), 1))
      return ReencodeAnimResult::ImportFailed;
    WebPPicture& picture = pipeline.picture();
    if (!WebPPictureImportRGBA(&picture, pixels, static_cast<int>(info.canvas_width) * 4))
      return ReencodeAnimResult::ImportFailed;
    if (rescale && !WebPPictureRescale(&picture, width, height)) return ReencodeAnimResult::RescaleFailed;
    if (!pipeline.AddFrame(frameStart, config)) return ReencodeAnimResult::FrameRefused;
    frameStart = frameEnd;
  }
  pipeline.Close(frameStart);

  const WideString outputPath = OutputPathFor(inputFile, outputFile);
  AnimStep step = pipeline.AssembleKeepingLoopCount();
  if (step == AnimStep::Done) step = pipeline.WriteAssembled(outputPath.c_str());
  return kFinishCodes(step);
}

}  // namespace
}  // namespace kestrin

KESTRIN_API int32_t WebP_ReencodeAnimWebPImage(const WCHAR* inputFile, const WCHAR* outputFile,
                                               WebPConfig* config, uint16_t width, uint16_t height) {
  return kestrin::Code(kestrin::ReencodeAnimation(inputFile, outputFile, config, width, height));
}
