// The four questions about an animated WebP file: frame count, canvas size,
// summed durations, and the information record (every frame decoded).
#include "fuzz_support.h"
#include "kestrin_anim_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char16_t* input = kestrin_fuzz::WriteInput(data, size).c_str();
  WebP_GetAmountOfAnimFrames(input);
  WebP_GetDimOfAnimFrames(input);
  WebP_GetLengthOfAnim(input);
  AnimFileInfo info;
  WebP_GetAnimFileInfo(input, &info);
  return 0;
}
