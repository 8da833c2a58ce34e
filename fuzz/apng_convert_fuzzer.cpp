// APNG to animated WebP, the whole conversion (the chunk reader's two passes,
// the rebuilt frame PNGs, the canvas, encoding, assembly), with libwebp's
// fastest lossless settings; the output goes to the work folder.
#include "fuzz_support.h"
#include "kestrin_anim_write.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::u16string output = kestrin_fuzz::WorkPath("output.webp");
  const std::u16string& input = kestrin_fuzz::WriteInput(data, size);
  WebPConfig config;
  if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 0)) return 0;
  WebP_ConvertAPNG2WebP(input.c_str(), output.c_str(), 0, 0, &config, nullptr);
  return 0;
}
