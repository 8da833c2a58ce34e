#include <string>

#include <webp/encode.h>

#include "frame/file_io.h"
#include "kernel/wide_string.h"
#include "frame/gdiplus_owners.h"
#include "frame/path_text.h"
#include "frame/result_code.h"
#include "frame/webp_owners.h"
#include "gdiplus/gdiplus_flat.h"
#include "kestrin_still.h"

namespace kestrin {
namespace {

// The results of the two simple encoders.
enum class SimpleResult : int32_t { Written = 1, NoSession = -1, BadSize = -2, NoData = -3, WriteFailed = -4 };

enum class AdvancedResult : int32_t {
  Written = 1, NoSession = -1, BadSize = -2, BadConfig = -5, PictureInitFailed = -6, EncodeFailed = -7,
  WriteFailed = -8,
};

enum class SimpleKind { Lossy, Lossless };

SimpleResult EncodeSimple(const WCHAR* fileName, GpImage* image, SimpleKind kind, float quality) {
  GdiplusSessionScope session;
  if (!session.started()) return SimpleResult::NoSession;
  INT width = 0, height = 0;
  if (!ReadImageSize(image, width, height)) return SimpleResult::BadSize;

  WholeBitmapLock lock(image, width, height, ImageLockModeRead);
  // Nothing to encode from a bitmap whose pixels cannot be had.
  if (!lock.locked()) return SimpleResult::NoData;

  if (!(quality >= 0.0f)) quality = 0.0f;  // below 0, or NaN
  if (quality > 100.0f) quality = 100.0f;

  WebPBytes output;
  const size_t count = kind == SimpleKind::Lossy
                           ? WebPEncodeBGRA(lock.rows(), width, height, lock.stride(), quality, &output.bytes)
                           : WebPEncodeLosslessBGRA(lock.rows(), width, height, lock.stride(), &output.bytes);
  lock.Unlock();
  session.End();

  if (count == 0) return SimpleResult::NoData;
  // One write takes at most 2^32 - 1 bytes.
  const bool written = count <= UINT32_MAX && WriteBytesToFile(fileName, static_cast<uint32_t>(count), output.bytes) > 0;
  return written ? SimpleResult::Written : SimpleResult::WriteFailed;
}

AdvancedResult EncodeAdvanced(const WCHAR* fileName, GpImage* image, WebPConfig* config, uint8_t toMemory,
                              WebPMemoryResult* result) {
  GdiplusSessionScope session;
  if (!session.started()) return AdvancedResult::NoSession;
  INT width = 0, height = 0;
  if (!ReadImageSize(image, width, height)) return AdvancedResult::BadSize;

  if (!config) return AdvancedResult::BadConfig;
  // Plain lossless keeps the colour under transparent pixels too.
  if (config->lossless == 1 && config->near_lossless == 0) config->exact = 1;
  if (!WebPValidateConfig(config)) return AdvancedResult::BadConfig;

  PictureOwner picture;
  MemoryWriterOwner output;
  if (!WebPPictureInit(&picture.picture)) return AdvancedResult::PictureInitFailed;
  picture.picture.width = width;
  picture.picture.height = height;
  picture.picture.use_argb = config->lossless != 0;

  WholeBitmapLock lock(image, width, height, ImageLockModeRead);
  // A failed lock or import leaves the picture without pixels: the encode fails.
  if (lock.locked()) WebPPictureImportBGRA(&picture.picture, lock.rows(), lock.stride());

  picture.picture.writer = WebPMemoryWrite;
  picture.picture.custom_ptr = &output.writer;
  const int encoded = WebPEncode(config, &picture.picture);
  lock.Unlock();
  session.End();
  if (!encoded) return AdvancedResult::EncodeFailed;

  if (toMemory) {
    // No record to hand the bytes to: they are released with everything else.
    if (!result) return AdvancedResult::EncodeFailed;
    // picture and writer are the encoder's own records, valid only during this call.
    result->picture = &picture.picture;
    result->writer = &output.writer;
    result->dataSize = output.writer.size;
    result->data = output.Release();  // the bytes are the caller's now
    return AdvancedResult::Written;
  }

  // Without a name there is nothing to add the suffix to.
  if (!fileName) return AdvancedResult::WriteFailed;
  const WideString name = PathWithSuffix(fileName, WIDE_TEXT(".webp"));
  const bool written =
      output.writer.size <= UINT32_MAX &&
      WriteBytesToFile(name.c_str(), static_cast<uint32_t>(output.writer.size), output.writer.mem) > 0;
  return written ? AdvancedResult::Written : AdvancedResult::WriteFailed;
}

}  // namespace
}  // namespace kestrin

KESTRIN_API int32_t WebP_CreateWebPLossySimpleFromBitmap(const WCHAR* fileName, GpImage* bitmap, float quality) {
  return kestrin::Code(kestrin::EncodeSimple(fileName, bitmap, kestrin::SimpleKind::Lossy, quality));
}

KESTRIN_API int32_t WebP_CreateWebPLosslessSimpleFromBitmap(const WCHAR* fileName, GpImage* bitmap) {
  return kestrin::Code(kestrin::EncodeSimple(fileName, bitmap, kestrin::SimpleKind::Lossless, 0.0f));
}

KESTRIN_API int32_t WebP_CreateWebPAdvancedFromBitmap(const WCHAR* fileName, GpImage* image, WebPConfig* config,
                                                      uint8_t toMemory, WebPMemoryResult* result) {
  return kestrin::Code(kestrin::EncodeAdvanced(fileName, image, config, toMemory, result));
}
