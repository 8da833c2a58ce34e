// GIF89a through giflib: one image on our own palette, with a graphics control
// block naming the transparent entry when there is one.
#include <gif_lib.h>

#include "gdiplus/encode/encoders.h"

namespace gdiplus_encode {
namespace {

// giflib is C, so an exception from the vector must not pass through it; a return of 0 counts as a
// short write, which giflib reports as an error.
int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  try {
    out->insert(out->end(), data, data + length);
  } catch (...) {
    return 0;
  }
  return length;
}

}  // namespace

bool EncodeGif(const EncodeInput& in, std::vector<uint8_t>& out) {
  out.clear();
  // GIF stores both dimensions in 16 bits.
  if (in.width > 65535 || in.height > 65535) return false;
  PalettedImage paletted;
  QuantizeToPalette(in, paletted);
  int entries = static_cast<int>(paletted.palette.size() / 3);
  int size = 2, depth = 1;  // a GIF colour table has 2^depth entries
  // Five entries give size 8 and depth 3; a single entry still gets a table of 2. GifMakeMapObject
  // accepts only powers of two.
  while (size < entries) {
    size *= 2;
    ++depth;
  }
  ColorMapObject* map = GifMakeMapObject(size, nullptr);
  if (!map) return false;
  for (int i = 0; i < entries; ++i) {
    map->Colors[i].Red = paletted.palette[i * 3];
    map->Colors[i].Green = paletted.palette[i * 3 + 1];
    map->Colors[i].Blue = paletted.palette[i * 3 + 2];
  }
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
  if (!gif) {
    GifFreeMapObject(map);
    return false;
  }
  // Must come before the screen descriptor, which writes the version header.
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, in.width, in.height, depth, 0, map) == GIF_OK;
  // The control block applies to the image that follows it, so it goes before the image
  // descriptor.
  if (ok && paletted.transparentIndex >= 0) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 0;
    gcb.TransparentColor = paletted.transparentIndex;
    GifByteType block[4];
    EGifGCBToExtension(&gcb, block);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, 0, 0, in.width, in.height, false, nullptr) == GIF_OK;
  for (int32_t y = 0; ok && y < in.height; ++y)
    ok = EGifPutLine(gif, paletted.indices.data() + static_cast<size_t>(y) * in.width, in.width) == GIF_OK;
  // Closing runs after a failed step too, since it frees the handle. The map is still ours to
  // free, as the screen descriptor took a copy.
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  GifFreeMapObject(map);
  if (!ok) out.clear();
  return ok;
}

}  // namespace gdiplus_encode
