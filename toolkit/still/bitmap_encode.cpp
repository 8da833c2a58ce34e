#include <string>

#include <webp/encode.h>

#include "frame/file_io.h"
#include "gdiplus/gdiplus_flat.h"
#include "kestrin_still.h"
#include "frame/gdiplus_owners.h"
#include "frame/path_text.h"

namespace {

enum class SimpleKind { kLossy, kLossless };

int32_t EncodeSimple(const char16_t* fileName, GpImage* image, SimpleKind kind, float quality) {
  GdiplusSessionScope session;
  if (!session.started()) return -1;
  INT width = 0, height = 0;
  if (!ReadImageSize(image, width, height)) return -2;

  auto* bitmap = reinterpret_cast<GpBitmap*>(image);
  WholeBitmapLock lock(bitmap, width, height, ImageLockModeRead);
  // Nothing to encode from a bitmap whose pixels cannot be had.
  if (!lock.locked()) return -3;

  if (!(quality >= 0.0f)) quality = 0.0f;  // below 0, or NaN
  if (quality > 100.0f) quality = 100.0f;

  uint8_t* output = nullptr;
  size_t count = kind == SimpleKind::kLossy
                     ? WebPEncodeBGRA(lock.rows(), width, height, lock.stride(), quality, &output)
                     : WebPEncodeLosslessBGRA(lock.rows(), width, height, lock.stride(), &output);
  lock.Unlock();
  session.End();

  if (count == 0) {
    WebPFree(output);
    return -3;
  }
  int32_t written = count <= UINT32_MAX ? WriteBytesToFile(fileName, static_cast<uint32_t>(count), output) : -1;
  WebPFree(output);
  return written <= 0 ? -4 : 1;
}

// The encoder's picture and memory writer, released on every way out unless
// their bytes were handed to the caller.
struct AdvancedState {
  WebPPicture picture{};
  WebPMemoryWriter writer{};
  bool writerReady = false;
  ~AdvancedState() {
    if (writerReady) WebPMemoryWriterClear(&writer);
    WebPPictureFree(&picture);
  }
};

}  // namespace

KESTRIN_API int32_t WebP_CreateWebPLossySimpleFromBitmap(const char16_t* fileName, GpImage* bitmap, float quality) {
  return EncodeSimple(fileName, bitmap, SimpleKind::kLossy, quality);
}

KESTRIN_API int32_t WebP_CreateWebPLosslessSimpleFromBitmap(const char16_t* fileName, GpImage* bitmap) {
  return EncodeSimple(fileName, bitmap, SimpleKind::kLossless, 0.0f);
}

KESTRIN_API int32_t WebP_CreateWebPAdvancedFromBitmap(const char16_t* fileName, GpImage* image, WebPConfig* config,
                                                      uint8_t toMemory, WebPMemoryResult* result) {
  GdiplusSessionScope session;
  if (!session.started()) return -1;
  INT width = 0, height = 0;
  if (!ReadImageSize(image, width, height)) return -2;

  if (!config) return -5;
  // Plain lossless keeps the colour under transparent pixels too.
  if (config->lossless == 1 && config->near_lossless == 0) config->exact = 1;
  if (!WebPValidateConfig(config)) return -5;

  AdvancedState state;
  if (!WebPPictureInit(&state.picture)) return -6;
  state.picture.width = width;
  state.picture.height = height;
  state.picture.use_argb = config->lossless != 0;

  auto* bitmap = reinterpret_cast<GpBitmap*>(image);
  WholeBitmapLock lock(bitmap, width, height, ImageLockModeRead);
  // A failed lock or import leaves the picture without pixels: the encode fails.
  if (lock.locked()) WebPPictureImportBGRA(&state.picture, lock.rows(), lock.stride());

  WebPMemoryWriterInit(&state.writer);
  state.writerReady = true;
  state.picture.writer = WebPMemoryWrite;
  state.picture.custom_ptr = &state.writer;
  int encoded = WebPEncode(config, &state.picture);
  lock.Unlock();
  session.End();
  if (!encoded) return -7;

  if (toMemory) {
    // No record to hand the bytes to: they are released with everything else.
    if (!result) return -7;
    result->picture = &state.picture;
    result->writer = &state.writer;
    result->data = state.writer.mem;
    result->dataSize = state.writer.size;
    state.writerReady = false;  // the bytes are the caller's now
    return 1;
  }

  // Without a name there is nothing to add the suffix to.
  if (!fileName) return -8;
  std::u16string name = PathWithSuffix(fileName, u".webp");
  int32_t written = state.writer.size <= UINT32_MAX
                        ? WriteBytesToFile(name.c_str(), static_cast<uint32_t>(state.writer.size), state.writer.mem)
                        : -1;
  return written <= 0 ? -8 : 1;
}
