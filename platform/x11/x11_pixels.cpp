/*
 * Converts pixels between XImages, whose format is described by colour masks, and memory rows in
 * one of the PixelLayout byte orders. The image's format is tested once per call: the common
 * 32-bit one is converted a row at a time as whole words, and any other goes pixel by pixel
 * through XGetPixel or XPutPixel and the masks. Nothing here clips, so the caller must pass a
 * width and height that fit both the image and the rows.
 */
#include "x11/x11_pixels.h"

#include <X11/Xutil.h>

#include <cstring>

namespace platform_x11 {
namespace {

// The server's usual true-colour format (Xvfb and every common driver at
// depth 24 and 32): 32-bit little-endian pixels 0x00RRGGBB, that is bytes
// B, G, R, pad. Anything else goes through the visual's masks pixel by pixel.
bool IsLittleEndianXrgb(const XImage& image) {
  return image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xFF0000 &&
         image.green_mask == 0x00FF00 && image.blue_mask == 0x0000FF;
}

// One channel of a pixel, scaled from its mask's width to 8 bits.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
  // Has to come first: the count of trailing zeros is undefined for 0, and max would be a zero
  // divisor.
  if (!mask) return 0;
  const int shift = __builtin_ctzl(mask);
  const unsigned long max = mask >> shift;
  const unsigned long value = (pixel & mask) >> shift;
  // Adding half of max rounds to nearest. For mask 0xF800 max is 31, and a value of 16 becomes
  // (4080 + 15) / 31 = 132.
  return static_cast<uint8_t>((value * 255 + max / 2) / max);
}

// The inverse of Channel: 132 with mask 0xF800 gives (132 * 31 + 127) / 255 = 16, shifted up to
// 0x8000, the bits it came from.
unsigned long ToChannel(uint8_t value, unsigned long mask) {
  if (!mask) return 0;
  const int shift = __builtin_ctzl(mask);
  const unsigned long max = mask >> shift;
  return ((static_cast<unsigned long>(value) * max + 127) / 255) << shift;
}

// kBgr must stop after three bytes, since a fourth would fall into the next pixel or past the end
// of the last row.
void WritePixel(uint8_t* out, PixelLayout layout, uint8_t r, uint8_t g, uint8_t b) {
  switch (layout) {
    case PixelLayout::kBgrx:
      out[0] = b, out[1] = g, out[2] = r, out[3] = 0;
      break;
    case PixelLayout::kBgra:
      out[0] = b, out[1] = g, out[2] = r, out[3] = 255;
      break;
    case PixelLayout::kRgba:
      out[0] = r, out[1] = g, out[2] = b, out[3] = 255;
      break;
    case PixelLayout::kBgr:
      out[0] = b, out[1] = g, out[2] = r;
      break;
  }
}

// The three layouts other than kRgba agree on their first three bytes. The fourth is never read,
// so alpha in a source has no effect.
void ReadPixel(const uint8_t* in, PixelLayout layout, uint8_t& r, uint8_t& g, uint8_t& b) {
  if (layout == PixelLayout::kRgba) {
    r = in[0], g = in[1], b = in[2];
  } else {
    b = in[0], g = in[1], r = in[2];
  }
}

// Little-endian words at any address (rows of callers' buffers need not be aligned).
uint32_t Load32(const uint8_t* p) {
  // memcpy keeps the host's byte order, so the word conversions below count on a little-endian
  // host.
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// 0x00RRGGBB words into one row of the target layout.
void ConvertXrgbRow(const uint8_t* in, int width, uint8_t* out, PixelLayout layout) {
  switch (layout) {
    case PixelLayout::kBgrx:
      for (int x = 0; x < width; ++x) Store32(out + 4 * x, Load32(in + 4 * x) & 0x00FFFFFFu);
      break;
    case PixelLayout::kBgra:
      for (int x = 0; x < width; ++x) Store32(out + 4 * x, Load32(in + 4 * x) | 0xFF000000u);
      break;
    case PixelLayout::kRgba:
      for (int x = 0; x < width; ++x) {
        const uint32_t p = Load32(in + 4 * x);
        // Swaps red and blue while green stays in place: 0x00112233 becomes 0xFF332211, stored as
        // bytes 11 22 33 FF.
        Store32(out + 4 * x, 0xFF000000u | (p & 0x00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16);
      }
      break;
    case PixelLayout::kBgr:
      for (int x = 0; x < width; ++x) {
        const uint32_t p = Load32(in + 4 * x);
        out[3 * x] = static_cast<uint8_t>(p);
        out[3 * x + 1] = static_cast<uint8_t>(p >> 8);
        out[3 * x + 2] = static_cast<uint8_t>(p >> 16);
      }
      break;
  }
}

void ConvertRowToXrgb(const uint8_t* in, int width, PixelLayout layout, uint8_t* out) {
  const int step = BytesPerPixel(layout);
  if (layout == PixelLayout::kRgba) {
    for (int x = 0; x < width; ++x, in += step)
      Store32(out + 4 * x, static_cast<uint32_t>(in[0]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[2]);
  } else if (step == 4) {
    // kBgrx and kBgra already have the image's byte order, so only the fourth byte is cleared.
    for (int x = 0; x < width; ++x) Store32(out + 4 * x, Load32(in + 4 * x) & 0x00FFFFFFu);
  } else {
    for (int x = 0; x < width; ++x, in += step)
      Store32(out + 4 * x, static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[0]);
  }
}

}  // namespace

void ImageToPixels(const XImage& image, int width, int height, const PixelRows& target) {
  const int step = BytesPerPixel(target.layout);
  if (IsLittleEndianXrgb(image)) {
    for (int y = 0; y < height; ++y)
      ConvertXrgbRow(reinterpret_cast<const uint8_t*>(image.data) + static_cast<ptrdiff_t>(y) * image.bytes_per_line,
                     width, target.At(0, y), target.layout);
    return;
  }
  XImage& readable = const_cast<XImage&>(image);  // XGetPixel only reads
  for (int y = 0; y < height; ++y) {
    uint8_t* out = target.At(0, y);
    for (int x = 0; x < width; ++x, out += step) {
      const unsigned long pixel = XGetPixel(&readable, x, y);
      WritePixel(out, target.layout, Channel(pixel, image.red_mask), Channel(pixel, image.green_mask),
                 Channel(pixel, image.blue_mask));
    }
  }
}

void PixelsToImage(const PixelRows& source, int width, int height, XImage& image) {
  const int step = BytesPerPixel(source.layout);
  if (IsLittleEndianXrgb(image)) {
    for (int y = 0; y < height; ++y)
      ConvertRowToXrgb(source.At(0, y), width, source.layout,
                       reinterpret_cast<uint8_t*>(image.data) + static_cast<ptrdiff_t>(y) * image.bytes_per_line);
    return;
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = source.At(0, y);
    for (int x = 0; x < width; ++x, in += step) {
      uint8_t r, g, b;
      ReadPixel(in, source.layout, r, g, b);
      // XPutPixel takes care of the image's pixel size and byte order; the value only needs each
      // channel moved into its mask.
      XPutPixel(&image, x, y,
                ToChannel(r, image.red_mask) | ToChannel(g, image.green_mask) | ToChannel(b, image.blue_mask));
    }
  }
}

// Each pixel is read in full before it is written, so source and target may be the same rows if
// both layouts have the same pixel size.
void CopyPixels(const PixelRows& source, const PixelRows& target, int width, int height) {
  const int inStep = BytesPerPixel(source.layout), outStep = BytesPerPixel(target.layout);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = source.At(0, y);
    uint8_t* out = target.At(0, y);
    for (int x = 0; x < width; ++x, in += inStep, out += outStep) {
      uint8_t r, g, b;
      ReadPixel(in, source.layout, r, g, b);
      WritePixel(out, target.layout, r, g, b);
    }
  }
}

void FillBlack(const PixelRows& target, int width, int height) {
  const int step = BytesPerPixel(target.layout);
  for (int y = 0; y < height; ++y) {
    uint8_t* out = target.At(0, y);
    // Black is all zero bytes in these two layouts. The others need 255 in the fourth byte and are
    // written pixel by pixel. Either way padding at the end of a row is left alone.
    if (target.layout == PixelLayout::kBgrx || target.layout == PixelLayout::kBgr) {
      std::memset(out, 0, static_cast<size_t>(width) * static_cast<size_t>(step));
    } else {
      for (int x = 0; x < width; ++x, out += step) WritePixel(out, target.layout, 0, 0, 0);
    }
  }
}

}  // namespace platform_x11
