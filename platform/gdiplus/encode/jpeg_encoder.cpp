// JPEG through libjpeg-turbo, baseline, 4:2:0; alpha is dropped.
#include <cstdio>
#include <cstdlib>
#include <csetjmp>

#include <jpeglib.h>

#include "gdiplus/encode/encoders.h"
#include "gdiplus/memory_block.h"

namespace gdiplus_encode {
namespace {

// Compresses a packed image of four bytes per pixel into a JPEG held in memory and hands the bytes
// to the caller's vector. ErrorTrap begins with the library's error manager, so OnError can cast
// the manager pointer back to the trap and reach its jump buffer; it has to jump, since libjpeg
// does not allow error_exit to return.
struct ErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void OnError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorTrap*>(cinfo->err)->jump, 1); }
void OnMessage(j_common_ptr, int) {}

}  // namespace

bool EncodeJpeg(const EncodeInput& in, int quality, std::vector<uint8_t>& out) {
  out.clear();
  if (in.width > JPEG_MAX_DIMENSION || in.height > JPEG_MAX_DIMENSION) return false;
  jpeg_compress_struct cinfo{};
  ErrorTrap trap{};
  cinfo.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = OnError;
  trap.manager.emit_message = OnMessage;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(trap.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(in.width);
  cinfo.image_height = static_cast<JDIMENSION>(in.height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRA;
  // Picks the JPEG colour space from in_color_space and installs default quality tables, so it
  // stands after the input fields and before jpeg_set_quality.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(in.bgra + static_cast<size_t>(cinfo.next_scanline) * in.width * 4);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  const gdiplus_memory::MemoryBlock compressed(buffer);  // libjpeg's, released with free
  // `size` is final only once jpeg_finish_compress has flushed.
  out.assign(compressed.get(), compressed.get() + size);
  return true;
}

}  // namespace gdiplus_encode
