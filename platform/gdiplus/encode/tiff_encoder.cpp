// TIFF through libtiff: one page, 8-bit RGB or RGBA (unassociated alpha), LZW.
#include <tiffio.h>

#include <cstring>
#include <memory>

#include "gdiplus/encode/encoders.h"

namespace gdiplus_encode {
namespace {

// Writes an image as a one-page TIFF straight into the caller's vector. libtiff sees a file made
// of callbacks over MemoryFile: the vector is the content, and `position` is the file pointer that
// WriteAt and SeekTo share. EncodeTiff sets the tags, repacks each BGRA row as RGB or RGBA, writes
// the directory and then closes.
struct MemoryFile {
  std::vector<uint8_t>* bytes;
  uint64_t position = 0;
};

tmsize_t ReadNothing(thandle_t, void*, tmsize_t) { return 0; }
tmsize_t WriteAt(thandle_t handle, void* data, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (size < 0) return -1;
  uint64_t end = file->position + static_cast<uint64_t>(size);
  try {
    // Grows only when the write passes the end: at position 8, 100 bytes into a 50-byte vector
    // make it 108. A write inside the existing bytes overwrites them, as libtiff needs when it
    // goes back to fill in offsets.
    if (end > file->bytes->size()) file->bytes->resize(end);
  } catch (...) {
    // An exception must not travel through libtiff's C code, so it becomes a failed write.
    return -1;
  }
  std::memcpy(file->bytes->data() + file->position, data, static_cast<size_t>(size));
  file->position = end;
  return size;
}
toff_t SeekTo(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  int64_t base = whence == SEEK_CUR ? static_cast<int64_t>(file->position)
                 : whence == SEEK_END ? static_cast<int64_t>(file->bytes->size())
                                      : 0;
  int64_t target = base + static_cast<int64_t>(offset);
  if (target < 0) return static_cast<toff_t>(-1);
  // May lie past the end; the vector grows at the next write, with zeros in the gap.
  file->position = static_cast<uint64_t>(target);
  return file->position;
}
int CloseNothing(thandle_t) { return 0; }
toff_t SizeOf(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes->size(); }
// Zero tells libtiff that mapping is not available.
int MapNothing(thandle_t, void**, toff_t*) { return 0; }
void UnmapNothing(thandle_t, void*, toff_t) {}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

}  // namespace

bool EncodeTiff(const EncodeInput& in, std::vector<uint8_t>& out) {
  out.clear();
  MemoryFile file{&out};
  // Declared after `file`, so on an early exit the TIFF closes while its callbacks still have a
  // MemoryFile to use.
  std::unique_ptr<TIFF, TiffCloser> owner(TIFFClientOpen("memory", "w", &file, ReadNothing, WriteAt, SeekTo,
                                                               CloseNothing, SizeOf, MapNothing, UnmapNothing));
  TIFF* tiff = owner.get();
  if (!tiff) return false;
  const uint16_t samples = in.hasAlpha ? 4 : 3;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(in.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(in.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // This tag belongs to the LZW codec, so the compression must be set first.
  TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  if (in.hasAlpha) {
    uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  // The default is worked out from the row size, so width, sample count and bit depth come before
  // it.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  bool ok = true;
  std::vector<uint8_t> row(static_cast<size_t>(in.width) * samples);
  for (int32_t y = 0; ok && y < in.height; ++y) {
    const uint8_t* src = in.bgra + static_cast<size_t>(y) * in.width * 4;
    uint8_t* dst = row.data();
    for (int32_t x = 0; x < in.width; ++x, src += 4, dst += samples) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      if (samples == 4) dst[3] = src[3];
    }
    ok = TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) == 1;
  }
  if (ok) ok = TIFFWriteDirectory(tiff) == 1;
  owner.reset();  // closing flushes what is left into `out`
  if (!ok) out.clear();
  return ok;
}

}  // namespace gdiplus_encode
