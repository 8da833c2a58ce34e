#include "core/result_messages.h"

#include "core/paths.h"

namespace kcli {
namespace {

using S = Subject;
constexpr bool kWrite = true;

constexpr CodeMessage kLoadBin[] = {
    {-1, S::kInput, "cannot be opened"},
    {-2, S::kInput, "its size cannot be read, or it is 4 GiB or larger"},
    {-3, S::kInput, "is empty"},
    {-4, S::kInput, "not enough memory to read it"},
    {-5, S::kInput, "could not be read to the end"},
};

constexpr CodeMessage kFeatures[] = {
    {1, S::kInput, "not enough memory to read its header"},
    {2, S::kInput, "cannot be examined (invalid parameter)"},
    {3, S::kInput, "not a WebP file"},
    {4, S::kInput, "uses a WebP feature this libwebp does not support"},
    {5, S::kInput, "its header could not be read (suspended)"},
    {6, S::kInput, "its header could not be read (aborted)"},
    {7, S::kInput, "not a WebP file, or cut short"},
};

constexpr CodeMessage kAnimInfo[] = {
    {-1, S::kInput, "no such file"},
    {-2, S::kInput, "too short to be a WebP file"},
    {-3, S::kInput, "not a WebP file"},
    {-4, S::kInput, "not an animation (it is a still image)"},
    {-5, S::kInput, "the animation decoder refused it (damaged file, or not enough memory)"},
    {-6, S::kInput, "its animation header cannot be read"},
    {-7, S::kInput, "a frame does not decode (damaged file)"},
    {-8, S::kToolkit, "no record to fill (internal error)"},
};

constexpr CodeMessage kQuality[] = {
    {-1, S::kInput, "no such file"},
    {-2, S::kInput, "cannot be read, or not a WebP file"},
    {-3, S::kInput, "is animated or mixed, so it has no single quality"},
    {-4, S::kInput, "no key frame start code in its lossy data"},
    {-5, S::kInput, "ends within its frame size bytes"},
    {-6, S::kInput, "its frame header ends before the quantizers"},
};

constexpr CodeMessage kAdvancedEncoder[] = {
    {-1, S::kToolkit, "the GDI+ layer could not start"},
    {-2, S::kInput, "its size cannot be read, or a side is outside 1 to 16383 pixels"},
    {-5, S::kSettings, "libwebp rejected the encoder settings"},
    {-6, S::kInput, "no WebP picture could be made for it (not enough memory?)"},
    {-7, S::kInput, "libwebp could not encode it"},
    {-8, S::kOutput, "cannot be written", kWrite},
};

constexpr CodeMessage kReencode[] = {
    {-1, S::kSettings, "libwebp rejected the encoder settings"},
    {-2, S::kInput, "no such file"},
    {-3, S::kInput, "cannot be read"},
    {-4, S::kInput, "not a WebP file"},
    {-5, S::kInput, "is an animation (use 'kestrin reanim')"},
    {-6, S::kInput, "does not decode (damaged file)"},
    {-7, S::kInput, "no WebP picture could be made for it (not enough memory?)"},
    {-8, S::kInput, "its pixels could not be imported"},
    {-9, S::kInput, "could not be rescaled to that size"},
    {-10, S::kInput, "libwebp could not encode it"},
    {-11, S::kOutput, "cannot be written", kWrite},
};

constexpr CodeMessage kScale[] = {
    {-1, S::kInput, "no such file"},
    {-2, S::kOutput, "no output name"},
    {-3, S::kInput, "cannot be read as a WebP image"},
    {-4, S::kInput, "could not be rescaled to that size"},
    {-5, S::kToolkit, "libwebp's encoder preset could not be set"},
    {-6, S::kToolkit, "libwebp rejected the lossless settings"},
    {-7, S::kInput, "libwebp could not encode it"},
    {-8, S::kInput, "the encoder produced no bytes"},
    {-9, S::kOutput, "cannot be written", kWrite},
};

constexpr CodeMessage kDiff[] = {
    {-1, S::kToolkit, "no result to fill (internal error)"},
    {-2, S::kInput, "cannot be read as a still WebP image"},
    {-3, S::kSecondInput, "cannot be read as a still WebP image"},
    {-4, S::kSecondInput, "its width differs from the first image's"},
    {-5, S::kSecondInput, "its height differs from the first image's"},
    {-6, S::kInput, "libwebp could not measure the difference"},
};

constexpr CodeMessage kExtract[] = {
    {-1, S::kToolkit, "the GDI+ layer could not start"},
    {-2, S::kSettings, "unknown frame format"},
    {-3, S::kInput, "its frames do not decode (not an animated WebP file, or damaged)"},
};

constexpr CodeMessage kCreateAnim[] = {
    {-1, S::kInput, "an animation needs at least two images"},
    {-2, S::kOutput, "no output name"},
    {-3, S::kInput, "one of the images does not exist"},
    {-4, S::kToolkit, "the GDI+ layer could not start"},
    {-5, S::kInput, "not an image the toolkit reads (BMP, GIF, JPEG, PNG, TIFF, WebP)"},
    {-6, S::kInput, "its size cannot be read, or a side is outside 1 to 16383 pixels"},
    {-7, S::kInput, "cannot be read"},
    {-8, S::kInput, "not a WebP file"},
    {-9, S::kSettings, "libwebp rejected the encoder settings"},
    {-10, S::kOutput, "the animation could not be assembled"},
    {-11, S::kOutput, "no frame could be added, so the animation is empty"},
    {-12, S::kOutput, "cannot be written", kWrite},
};

constexpr CodeMessage kConvertGif[] = {
    {-1, S::kInput, "no input name"},
    {-2, S::kOutput, "no output name"},
    {-3, S::kToolkit, "the GDI+ layer could not start"},
    {-4, S::kInput, "not an image the toolkit reads, or damaged"},
    {-5, S::kInput, "not an animation (it has one frame)"},
    {-6, S::kInput, "its size cannot be read, or a side is outside 1 to 16383 pixels"},
    {-7, S::kSettings, "libwebp rejected the encoder settings"},
    {-8, S::kToolkit, "libwebp's animation encoder could not be created"},
    {-9, S::kOutput, "the animation could not be assembled"},
    {-10, S::kOutput, "no frame could be added, so the animation is empty"},
    {-11, S::kOutput, "cannot be written", kWrite},
};

constexpr CodeMessage kConvertApng[] = {
    {-1, S::kInput, "no input name"},
    {-2, S::kOutput, "no output name"},
    {-3, S::kToolkit, "the GDI+ layer could not start"},
    {-4, S::kInput, "no such file"},
    {-5, S::kInput, "not an animated PNG (it has fewer than two frames)"},
    {-6, S::kInput, "not an animated PNG, or damaged"},
    {-7, S::kInput, "its size cannot be read, or a side is outside 1 to 16383 pixels"},
    {-9, S::kSettings, "libwebp rejected the encoder settings"},
    {-10, S::kToolkit, "libwebp's animation encoder could not be created"},
    {-11, S::kInput, "no frame could be composed, so nothing was assembled"},
    {-12, S::kOutput, "no frame could be added, so the animation is empty"},
    {-13, S::kOutput, "cannot be written", kWrite},
};

constexpr CodeMessage kReencodeAnim[] = {
    {-1, S::kSettings, "libwebp rejected the encoder settings"},
    {-2, S::kInput, "cannot be read"},
    {-3, S::kInput, "not a WebP animation"},
    {-4, S::kToolkit, "libwebp's animation encoder could not be created"},
    {-5, S::kInput, "a frame does not decode (damaged file)"},
    {-6, S::kInput, "a frame's pixels could not be imported"},
    {-7, S::kInput, "a frame could not be rescaled to that size"},
    {-8, S::kInput, "libwebp's encoder refused a frame"},
    {-9, S::kOutput, "the animation could not be assembled"},
    {-10, S::kOutput, "cannot be written", kWrite},
};

constexpr CodeMessage kGdiplusLoad[] = {
    {1, S::kInput, "damaged, or not an image the toolkit reads"},
    {2, S::kInput, "cannot be loaded (invalid parameter)"},
    {3, S::kInput, "too large to load (not enough memory)"},
    {6, S::kInput, "uses an image feature the toolkit does not read"},
    {7, S::kInput, "cannot be read"},
    {10, S::kInput, "no such file"},
    {11, S::kInput, "too large to load"},
    {12, S::kInput, "permission denied"},
    {13, S::kInput, "not an image format the toolkit reads (BMP, GIF, JPEG, PNG, TIFF)"},
    {18, S::kToolkit, "the GDI+ layer is not started"},
};

constexpr CodeMessage kGdiplusSave[] = {
    {1, S::kOutput, "could not be written", kWrite},
    {2, S::kOutput, "cannot be saved (invalid parameter)"},
    {3, S::kOutput, "not enough memory to save it"},
    {7, S::kOutput, "cannot be written", kWrite},
    {10, S::kOutput, "cannot be written", kWrite},
    {12, S::kOutput, "permission denied", kWrite},
    {13, S::kOutput, "no encoder for this image format"},
    {18, S::kToolkit, "the GDI+ layer is not started"},
};

const std::string& SubjectName(Subject subject, const Subjects& subjects) {
  static const std::string settings = "encoder settings";
  static const std::string toolkit = "toolkit";
  switch (subject) {
    case Subject::kInput: return subjects.input;
    case Subject::kSecondInput: return subjects.secondInput;
    case Subject::kOutput: return subjects.output;
    case Subject::kSettings: return settings;
    case Subject::kToolkit: return toolkit;
  }
  return toolkit;
}

}  // namespace

const ResultTable kLoadWebPImageBinResults{"LoadWebPImageBin", kLoadBin};
const ResultTable kGetFeaturesResults{"WebP_GetFeatures", kFeatures};
const ResultTable kGetAnimFileInfoResults{"WebP_GetAnimFileInfo", kAnimInfo};
const ResultTable kGetImageQualityResults{"WebP_GetImageQuality", kQuality};
const ResultTable kAdvancedEncoderResults{"WebP_CreateWebPAdvancedFromBitmap", kAdvancedEncoder};
const ResultTable kReencodeWebPImageResults{"WebP_ReencodeWebPImage", kReencode};
const ResultTable kScaleImageResults{"WebP_ScaleImage", kScale};
const ResultTable kImagesDiffResults{"WebP_GetImagesDiffFromFile", kDiff};
const ResultTable kExtractFramesResults{"WebP_ExtractAnimFramesToDisk", kExtract};
const ResultTable kCreateAnimResults{"WebP_CreateWebPCreateAnim", kCreateAnim};
const ResultTable kConvertGifResults{"WebP_ConvertGIF2WebP", kConvertGif};
const ResultTable kConvertApngResults{"WebP_ConvertAPNG2WebP", kConvertApng};
const ResultTable kReencodeAnimResults{"WebP_ReencodeAnimWebPImage", kReencodeAnim};
const ResultTable kGdiplusLoadResults{"GdipLoadImageFromFile", kGdiplusLoad};
const ResultTable kGdiplusSaveResults{"GdipSaveImageToFile", kGdiplusSave};

const CodeMessage* FindCode(const ResultTable& table, int32_t code) {
  for (const CodeMessage& entry : table.codes)
    if (entry.code == code) return &entry;
  return nullptr;
}

std::string DescribeResult(const ResultTable& table, int32_t code, const Subjects& subjects) {
  const CodeMessage* entry = FindCode(table, code);
  if (!entry)
    return subjects.input + ": " + table.callName + " failed with result " + std::to_string(code) +
           ", which it does not document";
  std::string message = SubjectName(entry->subject, subjects) + ": " + entry->cause;
  if (entry->writeFailure) {
    const std::string reason = WriteFailureReason(subjects.output);
    if (!reason.empty()) message += " (" + reason + ")";
  }
  return message;
}

}  // namespace kcli
