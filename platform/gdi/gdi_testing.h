// Switches and counters of platform_gdi for the tests.
#pragma once

#include <cstddef>

#include "kernel/win_types.h"

namespace platform_gdi {

// Live GDI objects of every kind (DIB sections, DCs, icons), so that a test
// sees whether a call released what it made. The stock objects count too.
PLATFORM_CXX_API size_t LiveGdiObjectCount();
// Copies of the screen through MIT-SHM (true, where offered) or XGetImage.
PLATFORM_CXX_API void UseSharedMemoryForScreen(bool allowed);
// IsGraphicsCaptureSupported answers false while this is set.
PLATFORM_CXX_API void ForceGraphicsCaptureUnsupported(bool unsupported);

}  // namespace platform_gdi
