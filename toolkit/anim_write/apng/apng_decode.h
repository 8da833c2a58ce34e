// Decoding the rebuilt PNG of one APNG frame with GDI+.
#pragma once

#include <cstdint>
#include <span>

#include "frame/gdiplus_owners.h"

namespace kestrin {

// A GDI+ bitmap of the frame, or none after the diagnostic line for
// "Error: failed to create image from memory!" (also for a header claiming
// a side outside 1 to WEBP_MAX_DIMENSION). Runs in the caller's GDI+ session.
GdiplusBitmap DecodeApngFrame(std::span<const uint8_t> png);

}  // namespace kestrin
