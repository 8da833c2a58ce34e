/*
 * libtiff encodes one blank page to a temporary file. A single page is returned as written; for
 * more, its raw compressed strip is lifted out and a little-endian TIFF is built by hand around
 * it, one directory a page, all pointing at that strip.
 */
#include "fax_tiff.h"

#include <tiffio.h>

#include "png_builder.h"
#include "test_support.h"

namespace kestrin_test {

std::vector<uint8_t> BlankFaxTiff(uint32_t width, uint32_t height, uint16_t pages) {
  kestrin_test::TempDir dir;
  const std::string path = dir.File("page.tif");
  TIFF* out = TIFFOpen(path.c_str(), "w");
  if (!out) return {};
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  // One strip for the whole page, so raw strip 0 below is the entire picture.
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
  std::vector<uint8_t> row((width + 7) / 8, 0);
  for (uint32_t y = 0; y < height; ++y) TIFFWriteScanline(out, row.data(), y, 0);
  TIFFClose(out);
  if (pages == 1) return ReadBytes(path);

  TIFF* in = TIFFOpen(path.c_str(), "r");
  if (!in) return {};
  std::vector<uint8_t> strip(static_cast<size_t>(TIFFRawStripSize(in, 0)));
  const bool read = TIFFReadRawStrip(in, 0, strip.data(), static_cast<tmsize_t>(strip.size())) > 0;
  TIFFClose(in);
  if (!read) return {};
  std::vector<uint8_t> tiff{'I', 'I', 42, 0};
  // The first directory follows the 8-byte header and the strip.
  png::PutLe32(tiff, static_cast<uint32_t>(8 + strip.size()));
  tiff.insert(tiff.end(), strip.begin(), strip.end());
  // Tag, type (3 is 16-bit, 4 is 32-bit) and value, in the ascending tag order TIFF requires.
  const uint32_t fields[][3] = {{256, 4, width}, {257, 4, height}, {258, 3, 1}, {259, 3, 4}, {262, 3, 0},
                                {273, 4, 8},     {277, 3, 1},      {278, 4, height},
                                {279, 4, static_cast<uint32_t>(strip.size())}};
  for (uint16_t page = 0; page < pages; ++page) {
    png::PutLe16(tiff, 9);
    for (const auto& f : fields) {
      png::PutLe16(tiff, static_cast<uint16_t>(f[0]));
      png::PutLe16(tiff, static_cast<uint16_t>(f[1]));
      png::PutLe32(tiff, 1);
      png::PutLe32(tiff, f[2]);
    }
    // The link itself takes 4 bytes, so the next directory starts at size + 4; 0 ends the chain.
    png::PutLe32(tiff, page + 1 < pages ? static_cast<uint32_t>(tiff.size() + 4) : 0);
  }
  return tiff;
}

}  // namespace kestrin_test
