/*
 * Reads WebP files through the toolkit and prints the reason when that fails, naming the file by
 * path while the calls take the wide name.
 */
#include "core/webp_file.h"

#include "core/console.h"
#include "core/result_messages.h"
#include "kestrin.h"

namespace kcli {

// Pass a fresh WebPFile: out() exposes the raw pointer without releasing a buffer already held.
bool ReadWebPFile(const std::string& path, const std::u16string& wide, WebPFile& file) {
  const Subjects subjects{path, "", ""};
  file.size = LoadWebPImageBin(wide.c_str(), file.bytes.out());
  // The return value is the byte count when positive and otherwise the result code to look up.
  if (file.size <= 0) {
    Error(DescribeResult(kLoadWebPImageBinResults, static_cast<int32_t>(file.size), subjects));
    return false;
  }
  const int32_t status = WebP_GetFeatures(file.bytes.data(), static_cast<uint64_t>(file.size), &file.features,
                                          WEBP_DECODER_ABI_VERSION);
  if (status != 0) {
    Error(DescribeResult(kGetFeaturesResults, status, subjects));
    return false;
  }
  return true;
}

int64_t CountAnimationFrames(const std::string& path, const std::u16string& wide) {
  const int64_t frames = WebP_GetAmountOfAnimFrames(wide.c_str());
  if (frames > 0) return frames;
  AnimFileInfo info;
  // Asked only for its code, to explain the missing count; info itself is not used.
  const int32_t reason = WebP_GetAnimFileInfo(wide.c_str(), &info);
  // Read whole, so a frame failed to decode before.
  Error(DescribeResult(kGetAnimFileInfoResults, reason == 1 ? -7 : reason, {path, "", ""}));
  return 0;
}

}  // namespace kcli
