/*
 * Encodes a decoded image through libwebp's picture API: the pixels are imported, cropped,
 * rescaled and encoded in that order, into a memory writer whose contents are then copied out. A
 * job takes this route when PictureWork::Needed says so. A step that fails leaves its reason in
 * `why`, and `bytes` is written only once the encoder has succeeded.
 */
#include "core/still_picture.h"

namespace kcli {
namespace {

// 0 by 0 counts as no resize, like an absent one, while {0, 300} does count: the rescale then
// derives the width from the height.
bool Resizes(const PictureWork& work) { return work.resize && ((*work.resize)[0] > 0 || (*work.resize)[1] > 0); }

// Initialised on construction, so the destructor can free it even when nothing was imported, on
// every early return.
class Picture {
 public:
  Picture() { WebPPictureInit(&picture_); }
  ~Picture() { WebPPictureFree(&picture_); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  WebPPicture* get() { return &picture_; }

 private:
  WebPPicture picture_;
};

}  // namespace

bool PictureWork::Needed(const WebPConfig& config) const {
  return crop || Resizes(*this) || noAlpha || config.use_sharp_yuv;
}

bool EncodeWorkedPicture(DecodedImage& image, const PictureWork& work, const WebPConfig& config,
                         std::vector<uint8_t>& bytes, std::string& why) {
  if (!image.LockRows()) {
    why = "its pixels cannot be read (not enough memory)";
    return false;
  }
  Picture picture;
  WebPPicture* pic = picture.get();
  pic->width = image.width();
  pic->height = image.height();
  // As cwebp: the picture stays in ARGB when it is worked on or when the
  // encoder makes the YUV itself; otherwise it is converted as it comes in.
  pic->use_argb = config.lossless || config.use_sharp_yuv || config.preprocessing > 0 || work.crop || Resizes(work);
  // The BGRX import ignores the fourth byte of each pixel, which leaves the picture opaque.
  const bool imported = work.noAlpha ? WebPPictureImportBGRX(pic, image.rows(), image.stride())
                                     : WebPPictureImportBGRA(pic, image.rows(), image.stride());
  if (!imported) {
    why = "not enough memory for the picture";
    return false;
  }
  if (work.crop) {
    const auto [x, y, w, h] = *work.crop;
    if (x + w > pic->width || y + h > pic->height || !WebPPictureCrop(pic, x, y, w, h)) {
      why = "--crop " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
            std::to_string(h) + ": the rectangle reaches past the " + std::to_string(pic->width) + " x " +
            std::to_string(pic->height) + " image";
      return false;
    }
  }
  if (Resizes(work) && !WebPPictureRescale(pic, (*work.resize)[0], (*work.resize)[1])) {
    why = "cannot be resized (not enough memory)";
    return false;
  }
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  pic->writer = WebPMemoryWrite;
  pic->custom_ptr = &writer;
  const bool encoded = WebPEncode(&config, pic) != 0;
  if (encoded) bytes.assign(writer.mem, writer.mem + writer.size);
  else why = "libwebp could not encode it (error " + std::to_string(pic->error_code) + ")";
  // The writer's buffer is released only after `bytes` has its copy, and after a failed encode
  // too.
  WebPMemoryWriterClear(&writer);
  return encoded;
}

}  // namespace kcli
