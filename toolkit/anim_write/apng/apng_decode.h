// Decoding the rebuilt PNG of one APNG frame with GDI+.
#pragma once

#include <cstdint>
#include <span>

#include "gdiplus/gdiplus_flat.h"

// A GDI+ bitmap of the frame, or null after the diagnostic line for
// "Error: failed to create image from memory!" (also for a header claiming
// a side outside 1 to 16383). Runs in the caller's GDI+
// session; the caller disposes the bitmap.
GpBitmap* DecodeApngFrame(std::span<const uint8_t> png);
