// Reading an APNG file chunk by chunk: the fcTL count of the first pass, and
// the second pass that gathers each frame's image data and rebuilds it as a
// single-image PNG. The file is never held whole.
#pragma once

#include "kernel/wide_string.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kestrin {

struct ApngFrameControl {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t x = 0;
  uint32_t y = 0;
  uint16_t delayNumerator = 0;
  uint16_t delayDenominator = 0;
  uint8_t disposeOp = 0;
  uint8_t blendOp = 0;
};

// The fields of a 26-byte fcTL data field (the sequence number is not kept).
ApngFrameControl ParseFrameControl(std::span<const uint8_t, 26> data);

// numerator * 1000 / denominator, remainder dropped. A denominator of 0 stands
// for `defaultDenominator`, and a default of 0 for 100, the APNG value.
uint64_t FrameDelayMs(uint16_t numerator, uint16_t denominator, uint16_t defaultDenominator);

// What the first pass finds: the fcTL chunks, the canvas of IHDR, and whether
// the default image (IDAT) comes before the first fcTL and so is no frame.
// Zeros when the file cannot be opened.
struct ApngOutline {
  int64_t frameControls = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool hiddenImage = false;
};
ApngOutline ReadApngOutline(const WCHAR* path);

// Number of fcTL chunks in the file; 0 when it cannot be opened.
int64_t CountFrameControls(const WCHAR* path);

// One frame as the second pass hands it over.
struct ApngFrame {
  ApngFrameControl control;
  uint16_t canvasWidth = 0;   // of the first fcTL, truncated to 16 bits
  uint16_t canvasHeight = 0;
  std::vector<uint8_t> png;   // the rebuilt single-image PNG
};

class ApngFrameSink {
 public:
  virtual ~ApngFrameSink() = default;
  // A frame described by an fcTL, with the image data gathered after it.
  virtual void OnFrame(ApngFrame& frame) = 0;
  // After every chunk except IEND; false ends the pass.
  virtual bool AfterChunk() = 0;
};

enum class ApngPassEnd {
  Finished,      // IEND reached
  EndOfFile,     // the file ended without IEND
  Stopped,       // the sink asked to stop
  Malformed,     // a chunk that cannot be read; its diagnostic line was written
  CannotOpen,
};

// The second pass. Frames come out in file order; the frame being gathered
// when the pass ends other than at IEND is dropped.
ApngPassEnd ReadApngFrames(const WCHAR* path, ApngFrameSink& sink);

}  // namespace kestrin
