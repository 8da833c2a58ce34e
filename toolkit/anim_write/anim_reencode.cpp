// Re-encoding an animated WebP file with new encoder settings and size.
#include <cstring>
#include <string>

#include <webp/demux.h>

#include "anim_write/anim_pipeline.h"
#include "frame/file_io.h"
#include "frame/path_text.h"
#include "kestrin_anim_write.h"
#include "kestrin_frame.h"

namespace {

std::u16string OutputPathFor(const char16_t* inputFile, const char16_t* outputFile) {
  return outputFile ? PathWithSuffix(outputFile) : PathWithSuffix(inputFile, u".webp");
}

struct Decoder {
  WebPAnimDecoder* decoder = nullptr;
  ~Decoder() { WebPAnimDecoderDelete(decoder); }
};

}  // namespace

KESTRIN_API int32_t WebP_ReencodeAnimWebPImage(const char16_t* inputFile, const char16_t* outputFile,
                                               WebPConfig* config, uint16_t width, uint16_t height) {
  if (!config || !WebPValidateConfig(config)) return -1;
  if (!inputFile) return -2;

  FileBytes source;
  const int64_t size = source.Load(inputFile);
  if (size <= 0) return -2;

  WebPAnimDecoderOptions decoderOptions;
  std::memset(&decoderOptions, 0, sizeof(decoderOptions));
  WebPAnimDecoderOptionsInit(&decoderOptions);  // RGBA, no worker threads
  WebPData data = {source.bytes, static_cast<size_t>(size)};
  Decoder decoder;
  decoder.decoder = WebPAnimDecoderNew(&data, &decoderOptions);
  if (!decoder.decoder) return -3;

  WebPAnimInfo info;
  std::memset(&info, 0, sizeof(info));
  if (!WebPAnimDecoderGetInfo(decoder.decoder, &info)) return -3;

  const int outputWidth = width ? width : static_cast<int>(info.canvas_width);
  const int outputHeight = height ? height : static_cast<int>(info.canvas_height);
  const bool rescale = width != 0 && height != 0;

  AnimPipeline pipeline;
  pipeline.options().anim_params.loop_count = static_cast<int>(info.loop_count);
  if (!pipeline.Begin(outputWidth, outputHeight)) return -4;

  // The decoder reports each frame's end time. The encoder wants its start
  // time, and the last end time in the closing call, so that every frame keeps
  // its own duration.
  int32_t frameStart = 0;
  for (uint32_t i = 0; i < info.frame_count; ++i) {
    uint8_t* pixels = nullptr;
    int frameEnd = 0;
    if (!WebPAnimDecoderGetNext(decoder.decoder, &pixels, &frameEnd)) return -5;

    // ARGB pixels keep the decoded values exact (a lossless configuration
    // stays lossless); YUV would subsample the chroma before encoding.
    if (!pipeline.PreparePicture(static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height), 1))
      return -6;
    WebPPicture& picture = pipeline.picture();
    if (!WebPPictureImportRGBA(&picture, pixels, static_cast<int>(info.canvas_width) * 4)) return -6;
    if (rescale && !WebPPictureRescale(&picture, width, height)) return -7;
    if (!pipeline.AddFrame(frameStart, config)) return -8;
    frameStart = frameEnd;
  }
  pipeline.Close(frameStart);

  const std::u16string outputPath = OutputPathFor(inputFile, outputFile);
  return pipeline.FinishWithoutLoopCount(outputPath.c_str(), {-9, -10, -10});
}
