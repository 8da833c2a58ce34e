// Names of extracted frame files: <folder><number>_<base><format word>.
#pragma once

#include "kernel/wide_string.h"

#include <cstddef>
#include <string>

namespace kestrin {

struct FrameNameParts {
  WideString folder;  // ends in a separator, or empty for the current folder
  WideString base;    // the input's name up to and including its first '.'
  size_t digits = 1;      // decimal digits of the frame count
};

// folder: outputFolder with a '\' appended unless it ends in '\' or '/'; when
// outputFolder is null or empty, the input path up to its last separator.
// base: the input's file name up to its first '.', or the whole name and a '.'
// when it has none, so that the name still ends in the format's extension.
FrameNameParts MakeFrameNameParts(const WCHAR* inputFile, const WCHAR* outputFolder, size_t frameCount);

// The name of frame `number` (1-based), its number zero-padded to parts.digits.
WideString FrameName(const FrameNameParts& parts, size_t number, const WideString& formatWord);

}  // namespace kestrin
