// PNG through libpng: 8-bit RGBA when some pixel is not opaque, else RGB.
#include <png.h>

#include <csetjmp>

#include "gdiplus/encode/encoders.h"

namespace gdiplus_encode {
namespace {

// Compresses packed BGRA rows into a PNG that grows inside the caller's vector. libpng hands its
// output piece by piece to WriteToVector; a failure there or inside libpng jumps back to the
// setjmp in EncodePng, which frees the libpng structs, empties the vector and returns false.
void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bool stored = true;
  try {
    out->insert(out->end(), data, data + length);
  } catch (...) {
    stored = false;
  }
  if (!stored) png_error(png, "out of memory");  // outside the handler: it does not return
}
void NoFlush(png_structp) {}
void QuietWarning(png_structp, png_const_charp) {}

}  // namespace

bool EncodePng(const EncodeInput& in, std::vector<uint8_t>& out) {
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, QuietWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Set once both structs exist, so a later jump can free both. No error function was given, so
  // libpng's default handler jumps here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return false;
  }
  png_set_write_fn(png, &out, WriteToVector, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(in.width), static_cast<png_uint_32>(in.height), 8,
               in.hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The header keeps the colour type declared above; this only makes libpng take the rows as B, G,
  // R.
  png_set_bgr(png);
  if (!in.hasAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // the fourth byte of each pixel is dropped
  for (int32_t y = 0; y < in.height; ++y)
    png_write_row(png, const_cast<png_bytep>(in.bgra + static_cast<size_t>(y) * in.width * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace gdiplus_encode
