/*
 * Turns a WebP into a newly encoded file in two ways. Reencode takes a file or bytes in memory,
 * applies the caller's configuration and resizes on request; Scale takes a file, always sets the
 * size and encodes losslessly. Both attach a memory writer to the picture before WebPEncode and
 * write the output file only after the encode succeeds, so an earlier failure leaves the output
 * path untouched. Reencode collects its bytes through AppendWriter, Scale through libwebp's own
 * memory writer.
 */
#include "still/reencode.h"
#include "kernel/wide_string.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <webp/decode.h>

#include "frame/file_io.h"
#include "frame/path_text.h"
#include "frame/result_code.h"
#include "frame/webp_owners.h"
#include "frame/webp_picture_loader.h"
#include "kernel/pixel_limits.h"
#include "kestrin_still.h"
#include "still/feature_query.h"
#include "frame/non_copyable.h"

namespace kestrin {

// libwebp calls this repeatedly during an encode. With 100 bytes held, a chunk of 50 is copied to
// offset 100 and the size becomes 150. The first chunk works on a null block because realloc then
// allocates.
int AppendWriter(const uint8_t* data, size_t count, const WebPPicture* picture) {
  auto* buffer = static_cast<AppendBuffer*>(picture->custom_ptr);
  if (!buffer || buffer->size < 0) return 0;
  // Handled before realloc, which may return null for a size of zero and so make an empty chunk
  // look like a failure.
  if (count == 0) return 1;
  // The size is kept in 32 bits: a file that outgrows it fails the encode.
  if (count > static_cast<size_t>(INT32_MAX - buffer->size)) return 0;
  size_t newSize = static_cast<size_t>(buffer->size) + count;
  auto* grown = static_cast<uint8_t*>(std::realloc(buffer->bytes, newSize));
  // After a failed realloc the old block is still valid and still in buffer->bytes, so its owner
  // can free it.
  if (!grown) return 0;
  std::memcpy(grown + buffer->size, data, count);
  buffer->bytes = grown;
  buffer->size = static_cast<int32_t>(newSize);
  return 1;
}

namespace {

// These codes are numbered independently of ScaleResult: -2 is NoInputFile here but NoOutputPath
// there.
enum class ReencodeResult : int32_t {
  Written = 1, BadConfig = -1, NoInputFile = -2, InputUnreadable = -3, NotWebP = -4, Animated = -5,
  Undecodable = -6, PictureInitFailed = -7, ImportFailed = -8, RescaleFailed = -9, EncodeFailed = -10,
  WriteFailed = -11,
};

enum class ScaleResult : int32_t {
  Written = 1, NoInputFile = -1, NoOutputPath = -2, InputUnloadable = -3, RescaleFailed = -4, PresetFailed = -5,
  BadConfig = -6, EncodeFailed = -7, NoBytes = -8, WriteFailed = -9,
};

// The bytes AppendWriter collected, freed by their owner.
struct AppendBufferOwner : NonCopyable {
  // Null and 0 are a valid empty state: realloc and free both accept the null pointer.
  AppendBuffer buffer{nullptr, 0};
  ~AppendBufferOwner() { std::free(buffer.bytes); }
};

// Input bytes take precedence over inputFile, which then serves only to name the output when
// outputFile is null.
ReencodeResult Reencode(const WCHAR* inputFile, const WCHAR* outputFile, const WebPConfig* config,
                        const uint8_t* inputBytes, int64_t inputSize, uint16_t newWidth, uint16_t newHeight) {
  if (!config || !WebPValidateConfig(config)) return ReencodeResult::BadConfig;

  // Declared outside the branch because `bytes` may point into it until the decode is done.
  FileBytes loaded;
  const uint8_t* bytes = inputBytes;
  size_t count = 0;
  if (inputBytes) {
    // A negative size describes no bytes at all.
    count = inputSize > 0 ? static_cast<size_t>(inputSize) : 0;
  } else {
    if (!inputFile || !FileExists(inputFile)) return ReencodeResult::NoInputFile;
    int64_t loadedCount = loaded.Load(inputFile);
    if (loadedCount <= 0) return ReencodeResult::InputUnreadable;
    bytes = loaded.bytes;
    count = static_cast<size_t>(loadedCount);
  }

  WebPBitstreamFeatures features;
  if (QueryWebPFeatures(bytes, count, &features) != VP8_STATUS_OK) return ReencodeResult::NotWebP;
  if (features.has_animation) return ReencodeResult::Animated;
  // Checked on the header's dimensions, before the decoder allocates memory for the pixels.
  if (!platform::ImageWithinLimits(features.width, features.height)) return ReencodeResult::Undecodable;

  int width = 0, height = 0;
  WebPBytes pixels(WebPDecodeRGBA(bytes, count, &width, &height));
  // From here on `bytes` must not be read, since it may have pointed into this buffer.
  loaded.Release();
  if (!pixels.bytes) return ReencodeResult::Undecodable;

  PictureOwner picture;
  AppendBufferOwner output;
  // Initialisation resets the whole structure, so it has to come before the fields below are set.
  if (!WebPPictureInit(&picture.picture)) return ReencodeResult::PictureInitFailed;
  picture.picture.width = width;
  picture.picture.height = height;
  picture.picture.writer = AppendWriter;
  picture.picture.custom_ptr = &output.buffer;

  // The stride is four bytes per RGBA pixel, 400 for a width of 100. The outcome is stored so that
  // the pixels can be released before it is tested, on success and failure alike.
  const int imported = WebPPictureImportRGBA(&picture.picture, pixels.bytes, width * 4);
  pixels.Release();
  if (!imported) return ReencodeResult::ImportFailed;

  // Either side being 0 skips the rescale: 800 x 0 keeps the decoded size and does not derive a
  // height from the ratio.
  if (newWidth != 0 && newHeight != 0 && !WebPPictureRescale(&picture.picture, newWidth, newHeight))
    return ReencodeResult::RescaleFailed;
  if (!WebPEncode(config, &picture.picture)) return ReencodeResult::EncodeFailed;

  WideString outputName;
  if (outputFile) {
    outputName = PathWithSuffix(outputFile);
  } else {
    // Input given only as bytes has no name to derive the output from.
    if (!inputFile) return ReencodeResult::WriteFailed;
    outputName = PathWithSuffix(inputFile, WIDE_TEXT(".webp"));
  }
  // The cast loses nothing, as AppendWriter keeps the size between 0 and INT32_MAX.
  if (WriteBytesToFile(outputName.c_str(), static_cast<uint32_t>(output.buffer.size), output.buffer.bytes) <= 0)
    return ReencodeResult::WriteFailed;
  return ReencodeResult::Written;
}

ScaleResult Scale(const WCHAR* inputFile, int32_t width, int32_t height, const WCHAR* outputFile) {
  if (!inputFile || !FileExists(inputFile)) return ScaleResult::NoInputFile;
  if (!outputFile || !outputFile[0]) return ScaleResult::NoOutputPath;

  PictureOwner picture;
  if (LoadWebPIntoPicture(inputFile, &picture.picture) <= 0) return ScaleResult::InputUnloadable;

  // Sides are forced into range, not rejected: 0 or -5 becomes 1 and 20000 becomes 16383. Each is
  // clamped separately, so the aspect ratio can change. A 0 passed on to libwebp would instead ask
  // it to work out that side.
  auto clampSide = [](int32_t side) { return side > WEBP_MAX_DIMENSION ? WEBP_MAX_DIMENSION : side <= 0 ? 1 : side; };
  if (!WebPPictureRescale(&picture.picture, clampSide(width), clampSide(height))) return ScaleResult::RescaleFailed;

  WebPConfig config;
  // The preset fills in the whole configuration, so the individual settings must follow it.
  if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 100.0f)) return ScaleResult::PresetFailed;
  config.lossless = 1;
  // 100 turns near-lossless preprocessing off: the rescaled pixels are kept exactly.
  config.near_lossless = 100;
  config.thread_level = 1;
  if (!WebPValidateConfig(&config)) return ScaleResult::BadConfig;

  MemoryWriterOwner output;
  picture.picture.writer = WebPMemoryWrite;
  picture.picture.custom_ptr = &output.writer;
  if (!WebPEncode(&config, &picture.picture)) return ScaleResult::EncodeFailed;

  // The pixels are done with once the encode returns. The encoded bytes belong to the memory
  // writer and outlive this call.
  WebPPictureFree(&picture.picture);
  if (output.writer.size == 0) return ScaleResult::NoBytes;
  // The caller's path is used as given: cutting it would write some other file.
  if (WriteBytesToFile(outputFile, static_cast<uint32_t>(output.writer.size), output.writer.mem) <= 0)
    return ScaleResult::WriteFailed;
  return ScaleResult::Written;
}

}  // namespace
}  // namespace kestrin

// With inputBytes null the image is read from inputFile and inputSize is ignored.
KESTRIN_API int32_t WebP_ReencodeWebPImage(const WCHAR* inputFile, const WCHAR* outputFile,
                                           const WebPConfig* config, const uint8_t* inputBytes, int64_t inputSize,
                                           uint16_t newWidth, uint16_t newHeight) {
  return kestrin::Code(kestrin::Reencode(inputFile, outputFile, config, inputBytes, inputSize, newWidth, newHeight));
}

KESTRIN_API int32_t WebP_ScaleImage(const WCHAR* inputFile, int32_t width, int32_t height,
                                    const WCHAR* outputFile) {
  return kestrin::Code(kestrin::Scale(inputFile, width, height, outputFile));
}
