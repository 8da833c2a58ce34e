/*
 * Reads WebP files through the toolkit and turns its result codes into printed errors. Both public
 * functions print before they report failure, so callers need not add a message. Where the input's
 * kind shows another image format, that is named in place of the code's own text.
 */
#include "core/webp_file.h"

#include "core/console.h"
#include "core/result_messages.h"
#include "kestrin.h"

namespace kcli {
namespace {

// "photo.png: is a PNG image, not a WebP file" says more than a reader's code.
bool ReportOtherKind(const InputFile& input) {
  switch (input.kind()) {
    case FileKind::kPng:
    case FileKind::kAnimatedPng:
    case FileKind::kGif:
    case FileKind::kJpeg:
    case FileKind::kTiff:
    case FileKind::kBmp:
      Error(input.name() + ": is " + KindName(input.kind()) + ", not a WebP file");
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ReadWebPFile(const InputFile& input, WebPFile& file) {
  const Subjects subjects{input.name(), "", ""};
  file.size = LoadWebPImageBin(input.wide().c_str(), file.bytes.out());
  // An empty result counts as a failure too, so the features query below has at least one byte to
  // read.
  if (file.size <= 0) {
    if (!ReportOtherKind(input)) Error(DescribeResult(kLoadWebPImageBinResults, static_cast<int32_t>(file.size), subjects));
    return false;
  }
  const int32_t status = WebP_GetFeatures(file.bytes.data(), static_cast<uint64_t>(file.size), &file.features,
                                          WEBP_DECODER_ABI_VERSION);
  if (status != 0) {
    if (!ReportOtherKind(input)) Error(DescribeResult(kGetFeaturesResults, status, subjects));
    return false;
  }
  return true;
}

int64_t CountAnimationFrames(const InputFile& input) {
  const int64_t frames = WebP_GetAmountOfAnimFrames(input.wide().c_str());
  if (frames > 0) return frames;
  AnimFileInfo info;
  // The count alone does not say what went wrong, so a second query supplies the code for the
  // message; only -3 leads to the check for another kind of image.
  const int32_t reason = WebP_GetAnimFileInfo(input.wide().c_str(), &info);
  if (reason == -3 && ReportOtherKind(input)) return 0;
  // Read whole, so a frame failed to decode before.
  Error(DescribeResult(kGetAnimFileInfoResults, reason == 1 ? -7 : reason, {input.name(), "", ""}));
  return 0;
}

}  // namespace kcli
