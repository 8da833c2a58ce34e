#include "still/reencode.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <webp/decode.h>

#include "frame/file_io.h"
#include "frame/webp_picture_loader.h"
#include "kestrin_still.h"
#include "frame/path_text.h"
#include "still/feature_query.h"

int AppendWriter(const uint8_t* data, size_t count, const WebPPicture* picture) {
  auto* buffer = static_cast<AppendBuffer*>(picture->custom_ptr);
  if (!buffer || buffer->size < 0) return 0;
  if (count == 0) return 1;
  // The size is kept in 32 bits: a file that outgrows it fails the encode.
  if (count > static_cast<size_t>(INT32_MAX - buffer->size)) return 0;
  size_t newSize = static_cast<size_t>(buffer->size) + count;
  auto* grown = static_cast<uint8_t*>(std::realloc(buffer->bytes, newSize));
  if (!grown) return 0;
  std::memcpy(grown + buffer->size, data, count);
  buffer->bytes = grown;
  buffer->size = static_cast<int32_t>(newSize);
  return 1;
}

namespace {

struct ReencodeState {
  WebPPicture picture{};
  AppendBuffer output{nullptr, 0};
  ~ReencodeState() {
    WebPPictureFree(&picture);
    std::free(output.bytes);
  }
};

struct ScaleState {
  WebPPicture picture{};
  WebPMemoryWriter writer{};
  bool writerReady = false;
  ~ScaleState() {
    if (writerReady) WebPMemoryWriterClear(&writer);
    WebPPictureFree(&picture);
  }
};

}  // namespace

KESTRIN_API int32_t WebP_ReencodeWebPImage(const char16_t* inputFile, const char16_t* outputFile,
                                           const WebPConfig* config, const uint8_t* inputBytes, int64_t inputSize,
                                           uint16_t newWidth, uint16_t newHeight) {
  if (!config || !WebPValidateConfig(config)) return -1;

  FileBytes loaded;
  const uint8_t* bytes = inputBytes;
  size_t count = 0;
  if (inputBytes) {
    // A negative size describes no bytes at all.
    count = inputSize > 0 ? static_cast<size_t>(inputSize) : 0;
  } else {
    if (!inputFile || !FileExists(inputFile)) return -2;
    int64_t loadedCount = loaded.Load(inputFile);
    if (loadedCount <= 0) return -3;
    bytes = loaded.bytes;
    count = static_cast<size_t>(loadedCount);
  }

  WebPBitstreamFeatures features;
  if (QueryWebPFeatures(bytes, count, &features) != VP8_STATUS_OK) return -4;
  if (features.has_animation) return -5;

  int width = 0, height = 0;
  uint8_t* pixels = WebPDecodeRGBA(bytes, count, &width, &height);
  loaded.Release();
  if (!pixels) return -6;

  ReencodeState state;
  if (!WebPPictureInit(&state.picture)) {
    WebPFree(pixels);
    return -7;
  }
  state.picture.width = width;
  state.picture.height = height;
  state.picture.writer = AppendWriter;
  state.picture.custom_ptr = &state.output;

  int imported = WebPPictureImportRGBA(&state.picture, pixels, width * 4);
  WebPFree(pixels);
  if (!imported) return -8;

  if (newWidth != 0 && newHeight != 0 && !WebPPictureRescale(&state.picture, newWidth, newHeight)) return -9;
  if (!WebPEncode(config, &state.picture)) return -10;

  std::u16string outputName;
  if (outputFile) {
    outputName = PathWithSuffix(outputFile);
  } else {
    // Input given only as bytes has no name to derive the output from.
    if (!inputFile) return -11;
    outputName = PathWithSuffix(inputFile, u".webp");
  }
  if (WriteBytesToFile(outputName.c_str(), static_cast<uint32_t>(state.output.size), state.output.bytes) <= 0)
    return -11;
  return 1;
}

KESTRIN_API int32_t WebP_ScaleImage(const char16_t* inputFile, int32_t width, int32_t height,
                                    const char16_t* outputFile) {
  if (!inputFile || !FileExists(inputFile)) return -1;
  if (!outputFile || !outputFile[0]) return -2;

  ScaleState state;
  if (LoadWebPIntoPicture(inputFile, &state.picture) <= 0) return -3;

  auto clampSide = [](int32_t side) { return side > WEBP_MAX_DIMENSION ? WEBP_MAX_DIMENSION : side <= 0 ? 1 : side; };
  if (!WebPPictureRescale(&state.picture, clampSide(width), clampSide(height))) return -4;

  WebPConfig config;
  if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 100.0f)) return -5;
  config.lossless = 1;
  // 100 turns near-lossless preprocessing off: the rescaled pixels are kept exactly.
  config.near_lossless = 100;
  config.thread_level = 1;
  if (!WebPValidateConfig(&config)) return -6;

  WebPMemoryWriterInit(&state.writer);
  state.writerReady = true;
  state.picture.writer = WebPMemoryWrite;
  state.picture.custom_ptr = &state.writer;
  if (!WebPEncode(&config, &state.picture)) return -7;

  WebPPictureFree(&state.picture);
  if (state.writer.size == 0) return -8;
  // The caller's path is used as given: cutting it would write some other file.
  if (WriteBytesToFile(outputFile, static_cast<uint32_t>(state.writer.size), state.writer.mem) <= 0) return -9;
  return 1;
}
