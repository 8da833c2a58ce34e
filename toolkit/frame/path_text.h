// Paths the toolkit builds or copies go through the platform's 260-unit
// path buffers.
#pragma once

#include <string>

// At most 259 UTF-16 units are kept; the rest of a longer path is cut.
constexpr size_t kPathUnitsKept = 259;

// `base` (null counts as empty) followed by `suffix` (may be null), cut to
// kPathUnitsKept units.
std::u16string BoundedPath(const char16_t* base, const char16_t* suffix = nullptr);
