// Helpers of the GDI+ stand-in's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gdiplus/gdiplus_flat.h"
#include "gdiplus_support.h"

namespace gdiplus_test {

// One GDI+ session for the life of the object.
using Session = kestrin_test::GdiplusSession;

// Straight B, G, R, A pixels, row by row, with their size.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;
  const uint8_t* at(int x, int y) const { return bgra.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

inline GpImage* AsImage(GpBitmap* bitmap) { return bitmap; }

// A 32bppARGB bitmap holding `pixels`.
GpBitmap* MakeBitmap(const Pixels& pixels);
// The active frame of an image, locked for reading as 32bppARGB.
Pixels ReadPixels(GpImage* image);
// Largest difference of any channel of any pixel; sizes must match.
int MaxDifference(const Pixels& a, const Pixels& b);
// As MaxDifference, but pixels transparent in both count as equal whatever their colour.
int MaxVisibleDifference(const Pixels& a, const Pixels& b);
// A test picture: gradients with varied alpha when `alpha`, else opaque.
Pixels Gradient(int width, int height, bool alpha);

// Frames as ImageMagick decodes them (all frames of the file, coalesced for
// animations); empty when it fails.
std::vector<Pixels> ReadWithImageMagick(const std::string& path, bool coalesce);
// Writes pixels to a file of the format the name's extension says (or a last
// option such as "BMP3:" says), with ImageMagick's other options before it.
bool WriteWithImageMagick(const Pixels& pixels, const std::string& path, const std::string& options = "");

// The encoder CLSID for a MIME type, through the encoder list.
bool EncoderClsid(const char16_t* mimeType, CLSID& clsid);

}  // namespace gdiplus_test
