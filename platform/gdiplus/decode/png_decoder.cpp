// PNG through libpng: every colour type and bit depth, palettes with tRNS,
// 16-bit samples scaled to 8. libpng reports errors by longjmp, so the frames
// below the setjmp hold only plain data.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "decode_common.h"
#include "gdiplus/gdiplus_flat.h"

namespace gdiplus_codec::detail {
namespace {

struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t at;
};

struct PngJob {
  PngSource source;
  png_structp png;
  png_infop info;
  png_bytep* rows;  // malloc'ed, freed by the caller of the setjmp frame
  bool outOfMemory;
  // Header results.
  png_uint_32 width, height;
  int bitDepth, colorType;
  bool hasTrns;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->size - source->at) png_error(png, "truncated");
  std::memcpy(out, source->data + source->at, length);
  source->at += length;
}

void OnError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// libpng allocations through malloc, so that a failure is told apart from
// malformed data.
png_voidp Allocate(png_structp png, png_alloc_size_t size) {
  void* p = std::malloc(size);
  if (!p) static_cast<PngJob*>(png_get_error_ptr(png))->outOfMemory = true;
  return p;
}

void Release(png_structp, png_voidp p) {
  std::free(p);
}

bool Start(PngJob& job, const uint8_t* data, size_t size) {
  std::memset(&job, 0, sizeof(job));
  job.source = {data, size, 0};
  job.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &job, OnError, OnWarning, &job, Allocate, Release);
  if (!job.png) return false;
  job.info = png_create_info_struct(job.png);
  if (!job.info) return false;
  png_set_read_fn(job.png, &job.source, ReadFromMemory);
  // Our own frame limit is checked after the header; libpng's default of a
  // million pixels a side would only hide it.
  png_set_user_limits(job.png, 0x7fffffff, 0x7fffffff);
  return true;
}

void Finish(PngJob& job) {
  if (job.png) png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
  std::free(job.rows);
  job.rows = nullptr;
}

// The setjmp frames: plain data only.
bool ReadInfo(PngJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_read_info(job->png, job->info);
  png_get_IHDR(job->png, job->info, &job->width, &job->height, &job->bitDepth, &job->colorType, nullptr, nullptr,
               nullptr);
  job->hasTrns = png_get_valid(job->png, job->info, PNG_INFO_tRNS) != 0;
  return true;
}

bool ReadPixels(PngJob* job, uint8_t* bgra) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_structp png = job->png;
  png_set_expand(png);  // palette to RGB, gray below 8 bits to 8, tRNS to alpha
  png_set_scale_16(png);
  if (job->colorType == PNG_COLOR_TYPE_GRAY || job->colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // no effect where alpha already exists
  png_set_interlace_handling(png);
  png_read_update_info(png, job->info);
  if (png_get_rowbytes(png, job->info) != size_t{job->width} * 4) png_error(png, "unexpected row layout");
  for (png_uint_32 y = 0; y < job->height; ++y) job->rows[y] = bgra + size_t{y} * job->width * 4;
  png_read_image(png, job->rows);
  // The chunks after the pixel data are not read: a file cut short after
  // its last row is shown whole, as browsers show it.
  return true;
}

int32_t ReportedFormat(const PngJob& job) {
  switch (job.colorType) {
    case PNG_COLOR_TYPE_PALETTE:
      return job.bitDepth == 1 ? PixelFormat1bppIndexed
                               : job.bitDepth <= 4 ? PixelFormat4bppIndexed : PixelFormat8bppIndexed;
    case PNG_COLOR_TYPE_GRAY:
      if (job.hasTrns) return job.bitDepth == 16 ? PixelFormat64bppARGB : PixelFormat32bppARGB;
      if (job.bitDepth == 16) return PixelFormat48bppRGB;
      return job.bitDepth == 1 ? PixelFormat1bppIndexed : PixelFormat8bppIndexed;
    case PNG_COLOR_TYPE_RGB:
      if (job.hasTrns) return job.bitDepth == 16 ? PixelFormat64bppARGB : PixelFormat32bppARGB;
      return job.bitDepth == 16 ? PixelFormat48bppRGB : PixelFormat24bppRGB;
    default:  // gray + alpha, RGB + alpha
      return job.bitDepth == 16 ? PixelFormat64bppARGB : PixelFormat32bppARGB;
  }
}

DecodeStatus Failure(const PngJob& job) {
  return job.outOfMemory ? DecodeStatus::OutOfMemory : DecodeStatus::Corrupt;
}

DecodeStatus ReadHeader(const uint8_t* data, size_t size, StillHeader& header) {
  PngJob job;
  if (!Start(job, data, size)) {
    Finish(job);
    return DecodeStatus::OutOfMemory;
  }
  DecodeStatus status = ReadInfo(&job) ? DecodeStatus::Ok : Failure(job);
  if (status == DecodeStatus::Ok) {
    header.width = job.width;
    header.height = job.height;
    header.pixelFormat = ReportedFormat(job);
  }
  Finish(job);
  return status;
}

DecodeStatus DecodePixels(const uint8_t* data, size_t size, const StillHeader& header, uint8_t* bgra) {
  PngJob job;
  DecodeStatus status = DecodeStatus::Ok;
  if (!Start(job, data, size)) {
    status = DecodeStatus::OutOfMemory;
  } else if (!ReadInfo(&job)) {
    status = Failure(job);
  } else if (job.width != header.width || job.height != header.height) {
    status = DecodeStatus::Corrupt;
  } else {
    job.rows = static_cast<png_bytep*>(std::calloc(job.height, sizeof(png_bytep)));
    if (!job.rows)
      status = DecodeStatus::OutOfMemory;
    else if (!ReadPixels(&job, bgra))
      status = Failure(job);
  }
  Finish(job);
  return status;
}

}  // namespace

const StillCodec kPngCodec = {ContainerFormat::Png, ReadHeader, DecodePixels};

}  // namespace gdiplus_codec::detail
