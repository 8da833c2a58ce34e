// The progress bar producers draw on standard error while they work.
#pragma once

#include <cstdint>
#include <string>

#include "kestrin_anim_write.h"

namespace kcli {

// A producer's callback carries no context of its own, so there is one bar
// per process. The bar is drawn only on a terminal and not with --quiet.
class ProgressBar {
 public:
  explicit ProgressBar(const std::string& label);
  ~ProgressBar();  // erases the bar, so the summary line starts clean
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // The callback to hand to the export; it never asks the producer to stop.
  static ProgressCallback Callback();
};

// The bar's text for a percentage: "label [#####     ]  50%".
std::string ProgressLine(const std::string& label, int32_t percent);

}  // namespace kcli
