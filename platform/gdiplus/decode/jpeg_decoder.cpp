// JPEG through libjpeg-turbo: YCbCr/RGB straight to B, G, R, A, grayscale
// spread to three channels, CMYK/YCCK through CMYK (Adobe files store it
// inverted). libjpeg reports errors by longjmp, so the frames below the
// setjmp hold only plain data.
#include <stdio.h>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstring>

#include "decode_common.h"
#include "gdiplus/gdiplus_flat.h"

namespace gdiplus_codec::detail {
namespace {

struct JpegError {
  jpeg_error_mgr manager;  // first, so libjpeg's pointer is ours
  jmp_buf jump;
  bool outOfMemory;
};

void OnError(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<JpegError*>(cinfo->err);
  int code = error->manager.msg_code;
  if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) error->outOfMemory = true;
  longjmp(error->jump, 1);
}

// Warnings stay silent. Running out of data is a truncated file, whether the
// bytes end or a marker comes before a scan has all its blocks: libjpeg would
// pad it with gray to the end, writing every row of a huge claimed image (a
// 589-byte file claiming 21573 x 20556 took 39 s), so the decode stops at
// once instead.
void OnMessage(j_common_ptr cinfo, int level) {
  auto* error = reinterpret_cast<JpegError*>(cinfo->err);
  if (level < 0) {
    const int code = error->manager.msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) longjmp(error->jump, 1);
    error->manager.num_warnings++;
  }
}

struct JpegJob {
  jpeg_decompress_struct cinfo;
  JpegError error;
  uint8_t* row;  // malloc'ed scan line for gray and CMYK output
};

void Setup(JpegJob& job) {
  std::memset(&job, 0, sizeof(job));
  job.cinfo.err = jpeg_std_error(&job.error.manager);
  job.error.manager.error_exit = OnError;
  job.error.manager.emit_message = OnMessage;
}

// The setjmp frame: plain data only.
bool Run(JpegJob* job, const uint8_t* data, size_t size, uint8_t* bgra, StillHeader* header) {
  jpeg_decompress_struct* cinfo = &job->cinfo;
  if (setjmp(job->error.jump)) return false;
  jpeg_create_decompress(cinfo);
  // Progressive files keep every coefficient until the end; their buffers get
  // the same limit as a frame (there is no backing store to spill to).
  cinfo->mem->max_memory_to_use = static_cast<long>(kMaxFrameBytes);
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  if (header) {
    header->width = cinfo->image_width;
    header->height = cinfo->image_height;
    header->pixelFormat =
        cinfo->jpeg_color_space == JCS_GRAYSCALE ? PixelFormat8bppIndexed : PixelFormat24bppRGB;
    return true;
  }
  J_COLOR_SPACE in = cinfo->jpeg_color_space;
  bool cmyk = in == JCS_CMYK || in == JCS_YCCK;
  bool gray = in == JCS_GRAYSCALE;
  cinfo->out_color_space = cmyk ? JCS_CMYK : gray ? JCS_GRAYSCALE : JCS_EXT_BGRA;
  jpeg_start_decompress(cinfo);
  uint32_t width = cinfo->output_width;
  if (cmyk || gray) {
    job->row = static_cast<uint8_t*>(std::malloc(size_t{width} * cinfo->output_components));
    if (!job->row) {
      job->error.outOfMemory = true;
      return false;
    }
  }
  // Adobe's writers store CMYK inverted (0 = full ink); others store it plain.
  bool inverted = cinfo->saw_Adobe_marker;
  while (cinfo->output_scanline < cinfo->output_height) {
    uint8_t* out = bgra + size_t{cinfo->output_scanline} * width * 4;
    JSAMPROW target = (cmyk || gray) ? job->row : out;
    if (jpeg_read_scanlines(cinfo, &target, 1) != 1) return false;
    if (gray) {
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t v = job->row[x];
        out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = v;
        out[4 * x + 3] = 0xFF;
      }
    } else if (cmyk) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* s = job->row + 4 * x;
        // Ink left out of each channel: (1 - C)(1 - K) and so on.
        unsigned c = inverted ? s[0] : 255 - s[0], m = inverted ? s[1] : 255 - s[1];
        unsigned y = inverted ? s[2] : 255 - s[2], k = inverted ? s[3] : 255 - s[3];
        out[4 * x] = static_cast<uint8_t>((y * k + 127) / 255);
        out[4 * x + 1] = static_cast<uint8_t>((m * k + 127) / 255);
        out[4 * x + 2] = static_cast<uint8_t>((c * k + 127) / 255);
        out[4 * x + 3] = 0xFF;
      }
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

DecodeStatus Execute(const uint8_t* data, size_t size, uint8_t* bgra, StillHeader* header) {
  JpegJob job;
  Setup(job);
  bool ok = Run(&job, data, size, bgra, header);
  jpeg_destroy_decompress(&job.cinfo);
  std::free(job.row);
  if (ok) return DecodeStatus::Ok;
  return job.error.outOfMemory ? DecodeStatus::OutOfMemory : DecodeStatus::Corrupt;
}

DecodeStatus ReadHeader(const uint8_t* data, size_t size, StillHeader& header) {
  return Execute(data, size, nullptr, &header);
}

DecodeStatus DecodePixels(const uint8_t* data, size_t size, const StillHeader& header, uint8_t* bgra) {
  StillHeader now;
  DecodeStatus status = ReadHeader(data, size, now);
  if (status != DecodeStatus::Ok) return status;
  if (now.width != header.width || now.height != header.height) return DecodeStatus::Corrupt;
  return Execute(data, size, bgra, nullptr);
}

}  // namespace

const StillCodec kJpegCodec = {ContainerFormat::Jpeg, ReadHeader, DecodePixels};

}  // namespace gdiplus_codec::detail
