// An animation from a list of image files, each shown for its own delay.
#include <optional>
#include <string>
#include <vector>

#include <webp/decode.h>

#include "anim_write/anim_pipeline.h"
#include "kernel/wide_string.h"
#include "anim_write/progress.h"
#include "frame/file_io.h"
#include "frame/gdiplus_owners.h"
#include "frame/path_text.h"
#include "frame/result_code.h"
#include "frame/webp_picture_loader.h"
#include "kernel/pixel_limits.h"
#include "kestrin_anim_write.h"
#include "kestrin_frame.h"

namespace kestrin {
namespace {

enum class FromFilesResult : int32_t {
  Written = 1, TooFewFiles = -1, NoOutputPath = -2, FileMissing = -3, NoSession = -4, FirstNotLoadable = -5,
  FirstSizeUnusable = -6, FirstWebPUnreadable = -7, FirstNotWebP = -8, BadConfig = -9, AssemblyFailed = -10,
  EmptyResult = -11, WriteFailed = -12,
};

constexpr AnimFinishCodes<FromFilesResult> kFinishCodes = {
    FromFilesResult::Written, FromFilesResult::AssemblyFailed, FromFilesResult::EmptyResult,
    FromFilesResult::WriteFailed};

enum class SourceKind { Gdiplus, WebP, Unsupported };

// By the text after the last "." (the whole path when there is none), in lower case.
SourceKind Classify(const WideString& path) {
  const size_t dot = path.rfind(WIDE_TEXT('.'));
  std::string extension;
  for (size_t i = dot == WideString::npos ? 0 : dot + 1; i < path.size(); ++i) {
    const WCHAR c = path[i];
    if (c >= 0x80) return SourceKind::Unsupported;
    extension += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  for (const char* known : {"bmp", "gif", "jpg", "jpeg", "tif", "tiff", "png"})
    if (extension == known) return SourceKind::Gdiplus;
  if (extension == "webp") return SourceKind::WebP;
  return SourceKind::Unsupported;
}

// Size of the first file (0 x 0 for an unsupported one), or the code for why
// it cannot be the canvas.
std::optional<FromFilesResult> ProbeFirstFile(const WideString& path, int& width, int& height) {
  width = height = 0;
  switch (Classify(path)) {
    case SourceKind::Gdiplus: {
      GdiplusImage image;
      if (!image.Load(path.c_str())) return FromFilesResult::FirstNotLoadable;
      if (!ReadImageSize(image.get(), width, height)) {
        width = height = 0;
        return FromFilesResult::FirstSizeUnusable;
      }
      return std::nullopt;
    }
    case SourceKind::WebP: {
      FileBytes file;
      if (file.Load(path.c_str()) <= 0) return FromFilesResult::FirstWebPUnreadable;
      if (!WebPGetInfo(file.bytes, static_cast<size_t>(file.size), &width, &height)) {
        width = height = 0;
        return FromFilesResult::FirstNotWebP;
      }
      return std::nullopt;
    }
    case SourceKind::Unsupported:
      break;
  }
  return std::nullopt;
}

// Fills the picture with the GDI+ file's pixels as B, G, R, A. false when the
// file is gone, cannot be loaded, has a side outside 1 to WEBP_MAX_DIMENSION,
// or its pixels could not be brought in: the frame loop ends there.
bool LoadGdiplusPicture(const WideString& path, WebPPicture& picture) {
  if (!FileExists(path.c_str())) return false;
  GdiplusImage image;
  if (!image.Load(path.c_str())) return false;
  int width = 0, height = 0;
  if (!ReadImageSize(image.get(), width, height)) return false;

  WholeBitmapLock lock(image.get(), width, height, ImageLockModeRead);
  if (!lock.locked() || !WebPPictureInit(&picture)) return false;
  picture.width = width;
  picture.height = height;
  picture.use_argb = 1;
  return WebPPictureAlloc(&picture) && WebPPictureImportBGRA(&picture, lock.rows(), lock.stride());
}

FromFilesResult CreateFromFiles(const AnimSourceList* list, uint64_t count, const WCHAR* outputFile,
                                int32_t loopCount, WebPConfig* config, ProgressCallback progress) {
  if (count < 2) return FromFilesResult::TooFewFiles;
  if (!outputFile || !outputFile[0]) return FromFilesResult::NoOutputPath;
  // Without the arrays no listed file can be found.
  if (!list || !list->fileNames || !list->delaysMs) return FromFilesResult::FileMissing;

  std::vector<WideString> paths;
  std::vector<uint32_t> delays;
  paths.reserve(count < 65536 ? count : 65536);
  for (uint64_t i = 0; i < count; ++i) {
    const WCHAR* name = list->fileNames[i];
    if (!name) return FromFilesResult::FileMissing;
    WideString path = PathWithSuffix(name);
    if (!FileExists(path.c_str())) return FromFilesResult::FileMissing;
    paths.push_back(std::move(path));
    delays.push_back(list->delaysMs[i]);
  }

  GdiplusSessionScope session;
  if (!session.started()) return FromFilesResult::NoSession;

  int width = 0, height = 0;
  if (const std::optional<FromFilesResult> unusable = ProbeFirstFile(paths[0], width, height)) return *unusable;
  // Every file becomes a frame of the first one's size: more than one
  // conversion may make (kernel/pixel_limits.h) is not loaded at all.
  if (!platform::ConversionWithinLimits(static_cast<uint64_t>(width), static_cast<uint64_t>(height), count))
    return FromFilesResult::FirstNotLoadable;
  if (!config || !WebPValidateConfig(config)) return FromFilesResult::BadConfig;

  // Without an encoder (an unsupported first file leaves a 0 x 0 canvas)
  // every add fails and so does the assembly.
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

  return kFinishCodes(pipeline.Finish(outputFile, loopCount));
}

}  // namespace
}  // namespace kestrin

KESTRIN_API int32_t WebP_CreateWebPCreateAnim(const AnimSourceList* list, uint64_t count, const WCHAR* outputFile,
                                              int32_t loopCount, WebPConfig* config, ProgressCallback progress) {
  return kestrin::Code(kestrin::CreateFromFiles(list, count, outputFile, loopCount, config, progress));
}
