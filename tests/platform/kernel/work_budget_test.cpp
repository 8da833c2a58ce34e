// The pixels a file's size buys: the edges of both rules, and claims whose
// products do not fit 64 bits.
#include <gtest/gtest.h>

#include <cstdint>

#include "kernel/work_budget.h"

namespace {

using platform::CanvasFitsFile;
using platform::FramesFitFile;

TEST(WorkBudget, CanvasGrowsWithTheFile) {
  struct {
    uint64_t width, height, fileBytes;
    bool fits;
  } cases[] = {
      {4096, 4096, 0, true},           // free for any file
      {4097, 4096, 0, false},
      {4097, 4096, 1, true},           // 4096 more pixels per byte
      {16383, 16383, 61432, false},    // 268,402,689 pixels need 61,433 bytes
      {16383, 16383, 61433, true},
      {6225928, 52, 5000, false},
      {UINT64_MAX, 2, UINT64_MAX, false},
      {0, 0, 0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CanvasFitsFile(c.width, c.height, c.fileBytes), c.fits)
        << c.width << " x " << c.height << " in " << c.fileBytes << " bytes";
}

TEST(WorkBudget, FramesGrowWithTheFile) {
  struct {
    uint64_t width, height, frames, fileBytes;
    bool fits;
  } cases[] = {
      {1920, 1080, 16, 0, true},             // 33,177,600 of 33,554,432 free pixels
      {1920, 1080, 17, 0, false},
      {1920, 1080, 300, 17961, true},        // 622,080,000 pixels need 17,961 bytes
      {1920, 1080, 300, 17960, false},
      {16383, 16383, 2, 144, false},
      {16383, 16383, 1, 61433, true},
      {16383, 16383, 1, 61432, false},       // the canvas alone is too large
      {1u << 20, 1u << 20, UINT64_MAX, UINT64_MAX, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FramesFitFile(c.width, c.height, c.frames, c.fileBytes), c.fits)
        << c.frames << " frames of " << c.width << " x " << c.height << " in " << c.fileBytes << " bytes";
}

}  // namespace
