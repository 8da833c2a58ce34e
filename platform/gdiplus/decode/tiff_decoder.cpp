// TIFF through libtiff: every page a frame of the "page" dimension, read
// through libtiff's RGBA interface (any photometric, compression, tiling).
// Messages go to handlers of this handle, never to stderr.
#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "decode_common.h"
#include "gdiplus/gdiplus_flat.h"

namespace gdiplus_codec::detail {
namespace {

// Pages beyond this are not offered; the directory chain of a damaged file
// can be long.
constexpr uint32_t kMaxPages = 65535;

struct TiffSource {
  const uint8_t* data;
  uint64_t size;
  uint64_t at;
};

// Hands out as much as is left, so a read across the end is short: with size 100 and at 90, a
// request for 20 copies 10 and returns 10. The check on the position comes first because the
// subtraction is unsigned and would wrap for a position past the end.
tmsize_t ReadProc(thandle_t handle, void* out, tmsize_t length) {
  auto* source = static_cast<TiffSource*>(handle);
  if (length <= 0 || source->at >= source->size) return 0;
  uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(length), source->size - source->at);
  std::memcpy(out, source->data + source->at, n);
  source->at += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  uint64_t base = whence == SEEK_CUR ? source->at : whence == SEEK_END ? source->size : 0;
  source->at = base + offset;  // reads past the end return nothing
  return source->at;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }
// Returning 0 declines mapping, so libtiff goes through ReadProc instead.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// The nonzero result tells libtiff that the message is handled, which keeps its global handlers
// from printing it.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// What Open records for a page. The premultiplied flag must be taken then, since Decode may
// rewrite the tag it comes from.
struct Page {
  uint32_t width, height;
  int32_t pixelFormat;
  bool premultiplied;  // the file stores associated alpha
};

// The first extra sample's kind, EXTRASAMPLE_UNSPECIFIED when there is none.
uint16_t AlphaKind(TIFF* tif) {
  uint16_t count = 0;
  uint16_t* kinds = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) || count == 0 || !kinds)
    return EXTRASAMPLE_UNSPECIFIED;
  return kinds[0];
}

int32_t ReportedFormat(TIFF* tif) {
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, extraCount = 0;
  uint16_t* extra = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  // A page without this tag keeps the value set above and is reported as gray.
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  const bool alpha = extraCount > 0;
  const bool wide = bits > 8;
  switch (photometric) {
    case PHOTOMETRIC_PALETTE:
      // There is no 2-bit result: a 2-bit palette page is reported as 4 bits, while gray of 2 or 4
      // bits goes to 8 below.
      return bits == 1 ? PixelFormat1bppIndexed : bits <= 4 ? PixelFormat4bppIndexed : PixelFormat8bppIndexed;
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      if (alpha) return wide ? PixelFormat64bppARGB : PixelFormat32bppARGB;
      if (wide) return PixelFormat48bppRGB;
      return bits == 1 ? PixelFormat1bppIndexed : PixelFormat8bppIndexed;
    default:
      if (alpha) return wide ? PixelFormat64bppARGB : PixelFormat32bppARGB;
      return wide ? PixelFormat48bppRGB : PixelFormat24bppRGB;
  }
}

// Owns the file bytes and a libtiff handle over them. Open lists the pages and decodes the first;
// after it succeeds, RenderFrame takes pages in any order. libtiff holds the address of source_,
// so the object must stay where it was built.
class TiffImage final : public DecodedImage {
 public:
  TiffImage(Buffer bytes, size_t size) : bytes_(std::move(bytes)), source_{bytes_.get(), size, 0} {}

  DecodeStatus Open() {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return DecodeStatus::OutOfMemory;
    TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
    // Caps each single libtiff allocation, so a damaged size tag fails instead of claiming huge
    // memory.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxFrameBytes));
    tif_.reset(TIFFClientOpenExt("memory", "rm", &source_, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                 MapProc, UnmapProc, options));
    TIFFOpenOptionsFree(options);
    if (!tif_) return DecodeStatus::Corrupt;
    do {
      uint32_t w = 0, h = 0;
      if (!TIFFGetField(tif_.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif_.get(), TIFFTAG_IMAGELENGTH, &h) ||
          w == 0 || h == 0) {
        if (pages_.empty()) return DecodeStatus::Corrupt;
        break;  // a broken later page ends the document
      }
      // An oversized page fails the whole document, even a later one, unlike a later page without
      // usable dimensions.
      if (!FrameFits(w, h)) return DecodeStatus::OutOfMemory;
      pages_.push_back(Page{w, h, ReportedFormat(tif_.get()), AlphaKind(tif_.get()) == EXTRASAMPLE_ASSOCALPHA});
    } while (pages_.size() < kMaxPages && TIFFReadDirectory(tif_.get()));
    current_ = UINT32_MAX;  // TIFFReadDirectory moved on; select again before reading
    // The first page is decoded now, so that a broken file fails to load.
    cache_ = AllocateBlock(uint64_t{pages_[0].width} * pages_[0].height * 4);
    DecodeStatus status = Decode(0, cache_.get());
    if (status != DecodeStatus::Ok) cache_.reset();
    return status;
  }

  ContainerFormat format() const override { return ContainerFormat::Tiff; }
  uint32_t frameCount() const override { return static_cast<uint32_t>(pages_.size()); }
  bool framesAreTime() const override { return false; }
  uint32_t width(uint32_t frame) const override { return frame < pages_.size() ? pages_[frame].width : 0; }
  uint32_t height(uint32_t frame) const override { return frame < pages_.size() ? pages_[frame].height : 0; }
  int32_t pixelFormat(uint32_t frame) const override {
    return frame < pages_.size() ? pages_[frame].pixelFormat : PixelFormat32bppARGB;
  }
  const std::vector<PropertyValue>& properties() const override { return properties_; }

  DecodeStatus RenderFrame(uint32_t index, uint8_t* bgra) override {
    if (index >= pages_.size() || !bgra) return DecodeStatus::Corrupt;
    // The first request for page 0 takes the pixels Open decoded and frees them; a repeat request
    // decodes the page again.
    if (index == 0 && cache_) {
      std::memcpy(bgra, cache_.get(), size_t{pages_[0].width} * pages_[0].height * 4);
      cache_.reset();
      return DecodeStatus::Ok;
    }
    return Decode(index, bgra);
  }

 private:
  DecodeStatus Decode(uint32_t index, uint8_t* bgra) {
    TIFF* tif = tif_.get();
    if (current_ != index) {
      if (!TIFFSetDirectory(tif, static_cast<tdir_t>(index))) return DecodeStatus::Corrupt;
      current_ = index;
    }
    const Page& page = pages_[index];
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // RenderFrame's caller knows only the recorded dimensions, so a page that now reads
    // differently must not reach the raster write.
    if (w != page.width || h != page.height) return DecodeStatus::Corrupt;
    // libtiff premultiplies unassociated alpha; marked associated, the
    // samples come through as stored, which is the straight alpha we hand on.
    if (AlphaKind(tif) == EXTRASAMPLE_UNASSALPHA) {
      uint16_t count = 0;
      uint16_t* kinds = nullptr;
      TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds);
      // Copied because setting the field replaces the array that kinds points to. The change lasts
      // while this directory stays current, so a second Decode of the page finds associated alpha
      // and skips this block; page.premultiplied, recorded in Open, is still false, so no division
      // by alpha follows.
      std::vector<uint16_t> marked(kinds, kinds + count);
      marked[0] = EXTRASAMPLE_ASSOCALPHA;
      if (!TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, count, marked.data())) return DecodeStatus::Corrupt;
    }
    // The raster is 32-bit words; the caller's buffer is used when aligned.
    const size_t bytes = size_t{w} * h * 4;
    Buffer aligned;
    uint8_t* raster = bgra;
    if (reinterpret_cast<uintptr_t>(bgra) % alignof(uint32_t) != 0) {
      aligned = AllocateBlock(bytes);
      raster = aligned.get();
    }
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) return DecodeStatus::Corrupt;
    TIFFRGBAImage rgba;
    std::memset(&rgba, 0, sizeof(rgba));
    if (!TIFFRGBAImageBegin(&rgba, tif, 1, message)) return DecodeStatus::Corrupt;
    // Begin sets a bottom-left origin, so top-down rows are requested after it and before Get.
    rgba.req_orientation = ORIENTATION_TOPLEFT;
    int ok = TIFFRGBAImageGet(&rgba, reinterpret_cast<uint32_t*>(raster), w, h);
    const bool premultiplied = page.premultiplied && rgba.alpha == EXTRASAMPLE_ASSOCALPHA;
    // Runs before ok is tested, so the working buffers are released on failure too.
    TIFFRGBAImageEnd(&rgba);
    if (!ok) return DecodeStatus::Corrupt;
    // Words of R | G << 8 | B << 16 | A << 24 (alpha premultiplied where the
    // file says so): to straight B, G, R, A.
    for (size_t i = 0; i < bytes; i += 4) {
      // The whole word is loaded before its four bytes are written, since raster and bgra can be
      // the same memory.
      uint32_t v;
      std::memcpy(&v, raster + i, 4);
      unsigned r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF, a = v >> 24;
      if (premultiplied && a < 255) {
        if (a == 0) {
          r = g = b = 0;
        } else {
          // Divides by alpha with rounding: a stored 64 at alpha 128 gives (16320 + 64) / 128 =
          // 128. A colour above its alpha would not fit the byte, so min caps it: 200 at alpha 128
          // gives 398, then 255.
          r = std::min(255u, (r * 255 + a / 2) / a);
          g = std::min(255u, (g * 255 + a / 2) / a);
          b = std::min(255u, (b * 255 + a / 2) / a);
        }
      }
      bgra[i] = static_cast<uint8_t>(b);
      bgra[i + 1] = static_cast<uint8_t>(g);
      bgra[i + 2] = static_cast<uint8_t>(r);
      bgra[i + 3] = static_cast<uint8_t>(a);
    }
    return DecodeStatus::Ok;
  }

  // The order matters: source_ points into bytes_ and is initialised after it, and tif_ is
  // destroyed before both, as closing may still use them.
  Buffer bytes_;
  TiffSource source_;
  std::unique_ptr<TIFF, TiffCloser> tif_;
  std::vector<Page> pages_;
  uint32_t current_ = 0;
  Buffer cache_;
  std::vector<PropertyValue> properties_;
};

}  // namespace

// Works on a copy because pages are read on demand, when the caller's data may be gone. On failure
// out is left untouched.
DecodeStatus DecodeTiff(const uint8_t* data, size_t size, std::unique_ptr<DecodedImage>& out) {
  auto image = std::make_unique<TiffImage>(CopyBytes(data, size), size);
  DecodeStatus status = image->Open();
  if (status == DecodeStatus::Ok) out = std::move(image);
  return status;
}

}  // namespace gdiplus_codec::detail
