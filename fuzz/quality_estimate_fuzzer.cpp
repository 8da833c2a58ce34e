// The quality estimate's reader of RIFF chunks and VP8 frame-header bits, on
// the whole file's bytes as the export holds them.
#include "still/quality_estimate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrin::EstimateQualityFromBytes(data, size);
  return 0;
}
