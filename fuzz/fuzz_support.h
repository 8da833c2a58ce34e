// What the fuzz targets share: the input as a file, for the entry points that
// read a path, and the folder their outputs go to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <webp/decode.h>

namespace kestrin_fuzz {

// A harness limit, not a limit of the code under test: a few bytes of
// lossless WebP or fax-coded TIFF legitimately describe tens of millions of
// pixels, and the decoders must open those. Decoding them only costs the
// fuzzer seconds and gigabytes per input on paths a small picture covers as
// well, so the targets skip inputs whose headers claim more pixels than this
// (2048 x 2048; every page of a TIFF together).
constexpr uint64_t kMaxClaimedPixels = uint64_t{1} << 22;

// False for a WebP whose header claims more than kMaxClaimedPixels; true for
// anything else, including bytes that are not WebP at all.
inline bool WebPClaimWithinHarnessLimit(const uint8_t* data, size_t size) {
  int width = 0, height = 0;
  if (!WebPGetInfo(data, size, &width, &height)) return true;
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxClaimedPixels;
}

// A folder of this process's own under $TMPDIR (scripts/fuzz points it at
// memory), made on first use and removed when the process exits normally.
const std::string& WorkFolder();

// `name` in the work folder, as the UTF-16 path the exports take.
std::u16string WorkPath(const char* name);

// Writes the input to the file "input" of the work folder, replacing the last
// one, and gives its path; aborts when the file cannot be written (the run
// would test nothing).
const std::u16string& WriteInput(const uint8_t* data, size_t size);

}  // namespace kestrin_fuzz
