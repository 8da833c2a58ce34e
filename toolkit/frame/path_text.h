// Paths the toolkit builds from the caller's names.
#pragma once

#include "kernel/wide_string.h"

#include <string>

namespace kestrin {

// `base` (null counts as empty) followed by `suffix` (may be null). Paths are
// kept whole: the platform's 260-unit buffers would cut a longer one, which
// then names another file, perhaps one the caller did not mean to touch. A path
// the file system cannot take fails where it is opened.
WideString PathWithSuffix(const WCHAR* base, const WCHAR* suffix = nullptr);

}  // namespace kestrin
