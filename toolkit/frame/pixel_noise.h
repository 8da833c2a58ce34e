// The uniform colour noise of the decoders' noise passes.
#pragma once

#include <cstdint>
#include <mutex>
#include "frame/non_copyable.h"

namespace kestrin {

// One noisy channel: value + u * amount - amount / 2 in double precision, kept
// as single precision, clamped to 0 ... 255 and rounded to nearest, ties to
// even. u is in [0, 1).
uint8_t NoisyChannel(uint8_t value, double u, uint32_t amount);

// The process-wide generator, held for one pass: locked while the pass runs
// and reseeded from the high-resolution clock when it starts.
class NoisePass : NonCopyable {
 public:
  NoisePass();
  // Uniform in [0, 1); 1.0 never comes out.
  double NextUniform();

 private:
  std::lock_guard<std::mutex> lock_;
};

}  // namespace kestrin
