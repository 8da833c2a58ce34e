// An animation from a list of image files, each shown for its own delay.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <webp/decode.h>

#include "anim_write/anim_pipeline.h"
#include "frame/gdiplus_owners.h"
#include "anim_write/progress.h"
#include "frame/file_io.h"
#include "frame/path_text.h"
#include "frame/webp_picture_loader.h"
#include "kernel/memory.h"
#include "kestrin_anim_write.h"
#include "kestrin_frame.h"

namespace {

enum class SourceKind { Gdiplus, WebP, Unsupported };

// By the text after the last "." (the whole path when there is none), in lower case.
SourceKind Classify(const std::u16string& path) {
  const size_t dot = path.rfind(u'.');
  std::string extension;
  for (size_t i = dot == std::u16string::npos ? 0 : dot + 1; i < path.size(); ++i) {
    const char16_t c = path[i];
    if (c >= 0x80) return SourceKind::Unsupported;
    extension += static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c);
  }
  for (const char* known : {"bmp", "gif", "jpg", "jpeg", "tif", "tiff", "png"})
    if (extension == known) return SourceKind::Gdiplus;
  if (extension == "webp") return SourceKind::WebP;
  return SourceKind::Unsupported;
}

// Size of the first file, or the code for why it cannot be the canvas.
int32_t ProbeFirstFile(const std::u16string& path, int& width, int& height) {
  width = height = 0;
  switch (Classify(path)) {
    case SourceKind::Gdiplus: {
      GdiplusImage image;
      if (!image.Load(path.c_str())) return -5;
      if (!ReadImageSize(image.get(), width, height)) {
        width = height = 0;
        return -6;
      }
      return 1;
    }
    case SourceKind::WebP: {
      uint8_t* bytes = nullptr;
      const int64_t size = LoadWebPImageBin(path.c_str(), &bytes);
      if (size <= 0) return -7;
      const int info = WebPGetInfo(bytes, static_cast<size_t>(size), &width, &height);
      LocalFree(bytes);
      if (!info) {
        width = height = 0;
        return -8;
      }
      return 1;
    }
    case SourceKind::Unsupported:
      return 1;
  }
  return 1;
}

// Fills the picture with the GDI+ file's pixels as B, G, R, A. false when the
// file is gone, cannot be loaded, has a side outside 1 to 16383, or its pixels
// could not be brought in: the frame loop ends there.
bool LoadGdiplusPicture(const std::u16string& path, WebPPicture& picture) {
  if (!FileExists(path.c_str())) return false;
  GdiplusImage image;
  if (!image.Load(path.c_str())) return false;
  int width = 0, height = 0;
  if (!ReadImageSize(image.get(), width, height)) return false;

  GpBitmap* bitmap = reinterpret_cast<GpBitmap*>(image.get());
  const GpRect rect = {0, 0, width, height};
  BitmapData lock;
  std::memset(&lock, 0, sizeof(lock));
  if (GdipBitmapLockBits(bitmap, &rect, ImageLockModeRead, PixelFormat32bppARGB, &lock) != Ok) return false;
  bool filled = false;
  if (WebPPictureInit(&picture)) {
    picture.width = width;
    picture.height = height;
    picture.use_argb = 1;
    filled = lock.Scan0 && WebPPictureAlloc(&picture) &&
             WebPPictureImportBGRA(&picture, static_cast<const uint8_t*>(lock.Scan0), lock.Stride);
  }
  GdipBitmapUnlockBits(bitmap, &lock);
  return filled;
}

}  // namespace

KESTRIN_API int32_t WebP_CreateWebPCreateAnim(const AnimSourceList* list, uint64_t count, const char16_t* outputFile,
                                              int32_t loopCount, WebPConfig* config, ProgressCallback progress) {
  if (count < 2) return -1;
  if (!outputFile || !outputFile[0]) return -2;
  // Without the arrays no listed file can be found.
  if (!list || !list->fileNames || !list->delaysMs) return -3;

  std::vector<std::u16string> paths;
  std::vector<uint32_t> delays;
  paths.reserve(count < 65536 ? count : 65536);
  for (uint64_t i = 0; i < count; ++i) {
    const char16_t* name = list->fileNames[i];
    if (!name) return -3;
    std::u16string path = PathWithSuffix(name);
    if (!FileExists(path.c_str())) return -3;
    paths.push_back(std::move(path));
    delays.push_back(list->delaysMs[i]);
  }

  GdiplusSessionScope session;
  if (!session.started()) return -4;

  int width = 0, height = 0;
  const int32_t probe = ProbeFirstFile(paths[0], width, height);
  if (probe != 1) return probe;
  if (!config || !WebPValidateConfig(config)) return -9;

  // Without an encoder (an unsupported first file leaves a 0 x 0 canvas)
  // every add fails and so does the assembly: the result is -10.
  AnimPipeline pipeline;
  pipeline.Begin(width, height);

  const ProgressSlot slot(progress);
  int32_t timestamp = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const SourceKind kind = Classify(paths[i]);
    if (kind == SourceKind::Gdiplus) {
      if (!LoadGdiplusPicture(paths[i], pipeline.picture())) break;
    } else if (kind == SourceKind::WebP) {
      if (LoadWebPIntoPicture(paths[i].c_str(), &pipeline.picture()) < 1) break;
    }
    // A frame the encoder refuses (another size than the canvas) is left out;
    // its time stays in the timeline.
    if (kind != SourceKind::Unsupported) pipeline.AddFrame(timestamp, config);
    timestamp = AdvanceTimestamp(timestamp, delays[i]);
    if (!slot.Report(static_cast<double>(i + 1), static_cast<double>(count))) break;
  }
  pipeline.Close(timestamp);
  session.End();

  return pipeline.Finish(outputFile, loopCount, {-10, -11, -12});
}
