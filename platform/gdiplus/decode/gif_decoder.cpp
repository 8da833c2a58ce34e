// GIF through giflib, composed by us the way browsers show an animation:
// the canvas starts transparent, each frame is drawn over what the previous
// frames left (clipped to the canvas, its transparent index leaving pixels
// alone), then disposed: 0 and 1 keep it, 2 clears its rectangle to
// transparent, 3 puts back the canvas as it was before the frame (for a first
// frame, the transparent canvas).
//
// Frames are decoded from the file when they are drawn: loading reads every
// frame once to learn the frame count (a frame that does not decode ends the
// animation there) and keeps none of their pixels; drawing frames in order
// reads the file once more, and going back starts again from the first frame.
// An image loaded from a file reads it there (the file stays open as long as
// the image lives, as the platform's keeps it), so a long animation costs no
// memory for its bytes; one decoded from memory keeps a copy of them.
//
// Property items: 0x5100 frame delays (Long, one entry per frame, in 1/100 s
// as stored, 0 where a frame has no control extension) and 0x5101 loop count
// (Short, the NETSCAPE2.0 value, 0 = forever). A file without a loop
// extension plays once; no loop count can say that, so the item is left out.
//
// Every frame shown costs a whole canvas, however small its own rectangle, so
// a canvas, or canvas times frames, larger than the file's size can describe
// (kernel/work_budget.h) is refused as OutOfMemory.
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "decode_common.h"
#include "gdiplus/gdiplus_flat.h"
#include "kernel/byte_order.h"
#include "kernel/work_budget.h"

namespace gdiplus_codec::detail {
namespace {

using Palette = std::array<uint8_t, 256 * 4>;  // B, G, R, A; entries past the table are opaque black

struct GifFrame {
  // The frame's rectangle clipped to the canvas; `indices` holds only that part.
  uint32_t left = 0, top = 0, width = 0, height = 0;
  uint8_t disposal = 0;
  int transparent = -1;
  int palette = -1;  // into GifImage::palettes_, -1 when the file has none for it
};

// Where giflib reads the file: its bytes in memory, or an open file read
// at the offset this reading has come to.
struct GifSource {
  const uint8_t* data;  // null: read `file`
  int file;
  size_t size;
  size_t at;
};

int ReadSource(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  if (length <= 0) return 0;
  size_t n = std::min(static_cast<size_t>(length), source->size - source->at);
  if (source->data) {
    std::memcpy(out, source->data + source->at, n);
  } else {
    size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(source->file, out + done, n - done, static_cast<off_t>(source->at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // a file that shrank reads short, as a cut file does
      done += static_cast<size_t>(got);
    }
    n = done;
  }
  source->at += n;
  return static_cast<int>(n);
}

// The file an image reads as it draws, closed with the image.
class OpenFile {
 public:
  explicit OpenFile(int fd = -1) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  OpenFile& operator=(OpenFile&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

enum class Read { Ok, Failed };

// The rectangle of the image giflib has just described, clipped to the canvas.
void ClipToCanvas(const GifImageDesc& desc, uint32_t canvasWidth, uint32_t canvasHeight, GifFrame& frame) {
  const uint32_t w = static_cast<uint32_t>(desc.Width), h = static_cast<uint32_t>(desc.Height);
  const uint32_t left = static_cast<uint32_t>(desc.Left), top = static_cast<uint32_t>(desc.Top);
  frame.left = std::min(left, canvasWidth);
  frame.top = std::min(top, canvasHeight);
  frame.width = std::min(left + w, canvasWidth) - frame.left;
  frame.height = std::min(top + h, canvasHeight) - frame.top;
  if (uint64_t{frame.width} * frame.height == 0) frame.width = frame.height = 0;  // wholly outside the canvas
}

// Reads the rows of the image giflib has just described, keeping the part
// inside `frame`'s rectangle in `indices` (frame.width x frame.height), or
// only checking that they decode when `indices` is null.
Read ReadImage(GifFileType* gif, const GifFrame& frame, uint8_t* line, uint8_t* indices) {
  const GifImageDesc& desc = gif->Image;
  if (desc.Width < 0 || desc.Height < 0 || desc.Left < 0 || desc.Top < 0) return Read::Failed;
  const uint32_t w = static_cast<uint32_t>(desc.Width), h = static_cast<uint32_t>(desc.Height);
  const uint32_t left = static_cast<uint32_t>(desc.Left), top = static_cast<uint32_t>(desc.Top);
  if (w == 0 || h == 0) {  // nothing to draw; the code blocks still have to be passed
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return Read::Failed;
    while (block)
      if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return Read::Failed;
    return Read::Ok;
  }
  static constexpr uint32_t kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};
  uint32_t pass = 0, y = 0;
  for (uint32_t stored = 0; stored < h; ++stored) {
    uint32_t row = stored;
    if (desc.Interlace) {
      while (y >= h) {  // next pass; a short frame has empty passes
        ++pass;
        y = kPassStart[pass];
      }
      row = y;
      y += kPassStep[pass];
    }
    if (DGifGetLine(gif, line, static_cast<int>(w)) == GIF_ERROR) return Read::Failed;
    uint64_t canvasRow = uint64_t{top} + row;
    if (!indices || canvasRow >= uint64_t{frame.top} + frame.height || frame.width == 0) continue;
    std::memcpy(indices + (canvasRow - frame.top) * frame.width, line + (frame.left - left), frame.width);
  }
  return Read::Ok;
}

// Skips the rest of an extension's sub-blocks; false on a read failure.
bool SkipExtension(GifFileType* gif, GifByteType* block) {
  while (block) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

// Longest row giflib hands out: a GIF's sides are 16-bit.
constexpr size_t kLineBytes = 65536;

class GifImage final : public DecodedImage {
 public:
  uint32_t canvasWidth = 0, canvasHeight = 0;
  std::vector<Palette> palettes;
  std::vector<GifFrame> frames;
  std::vector<PropertyValue> props;
  Buffer canvas;  // the canvas before frame `next_` is drawn
  Buffer saved;   // the rectangle a restore-to-previous frame covers, before it was drawn
  Buffer bytes;   // the file's bytes, read again as frames are drawn (when not read from `file`)
  OpenFile file;  // the file, read again as frames are drawn
  size_t size = 0;

  ContainerFormat format() const override { return ContainerFormat::Gif; }
  uint32_t frameCount() const override { return static_cast<uint32_t>(frames.size()); }
  bool framesAreTime() const override { return true; }
  uint32_t width(uint32_t) const override { return canvasWidth; }
  uint32_t height(uint32_t) const override { return canvasHeight; }
  int32_t pixelFormat(uint32_t) const override { return PixelFormat8bppIndexed; }
  const std::vector<PropertyValue>& properties() const override { return props; }

  DecodeStatus RenderFrame(uint32_t index, uint8_t* bgra) override {
    if (index >= frames.size() || !bgra) return DecodeStatus::Corrupt;
    const size_t canvasBytes = size_t{canvasWidth} * canvasHeight * 4;
    if (index < next_ || !reader_) {  // going back (or a read that failed): from the first frame again
      DecodeStatus opened = Rewind();
      if (opened != DecodeStatus::Ok) return opened;
      std::memset(canvas.get(), 0, canvasBytes);
      next_ = 0;
    }
    for (; next_ <= index; ++next_) {
      const GifFrame& frame = frames[next_];
      if (!ReadNextFrame(frame)) {
        reader_.reset();
        return DecodeStatus::Corrupt;
      }
      if (frame.disposal == 3) CopyRect(frame, canvas.get(), saved.get(), true);
      Draw(frame);
      if (next_ == index) std::memcpy(bgra, canvas.get(), canvasBytes);
      if (frame.disposal == 2) ClearRect(frame);
      else if (frame.disposal == 3) CopyRect(frame, canvas.get(), saved.get(), false);
    }
    return DecodeStatus::Ok;
  }

 private:
  uint32_t next_ = 0;
  // giflib reading the file for drawing: the next image it reads is frame next_.
  GifSource source_{};
  std::unique_ptr<GifFileType, GifCloser> reader_;
  Buffer line_;
  Buffer indices_;  // the frame being drawn: its rectangle's colour indices

  DecodeStatus Rewind() {
    reader_.reset();
    source_ = GifSource{bytes.get(), file.get(), size, 0};
    int error = 0;
    reader_.reset(DGifOpen(&source_, ReadSource, &error));
    if (!reader_) return error == D_GIF_ERR_NOT_ENOUGH_MEM ? DecodeStatus::OutOfMemory : DecodeStatus::Corrupt;
    if (!line_) line_ = AllocateBlock(kLineBytes);
    if (!indices_) indices_ = AllocateBlock(uint64_t{canvasWidth} * canvasHeight);
    return DecodeStatus::Ok;
  }

  // Reads the next image's indices into indices_, passing the extensions
  // before it (loading read them already).
  bool ReadNextFrame(const GifFrame& frame) {
    for (;;) {
      GifRecordType record;
      if (DGifGetRecordType(reader_.get(), &record) == GIF_ERROR) return false;
      if (record == IMAGE_DESC_RECORD_TYPE)
        return DGifGetImageDesc(reader_.get()) != GIF_ERROR &&
               ReadImage(reader_.get(), frame, line_.get(), indices_.get()) == Read::Ok;
      if (record != EXTENSION_RECORD_TYPE) return false;
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(reader_.get(), &code, &block) == GIF_ERROR || !SkipExtension(reader_.get(), block))
        return false;
    }
  }

  // Copies the frame's rectangle out of the canvas into `save` (packed rows),
  // or back from it.
  void CopyRect(const GifFrame& f, uint8_t* full, uint8_t* save, bool out) const {
    for (uint32_t y = 0; y < f.height; ++y) {
      uint8_t* c = full + (size_t{f.top + y} * canvasWidth + f.left) * 4;
      uint8_t* s = save + size_t{y} * f.width * 4;
      if (out) std::memcpy(s, c, size_t{f.width} * 4);
      else std::memcpy(c, s, size_t{f.width} * 4);
    }
  }

  void ClearRect(const GifFrame& f) {
    for (uint32_t y = 0; y < f.height; ++y)
      std::memset(canvas.get() + (size_t{f.top + y} * canvasWidth + f.left) * 4, 0, size_t{f.width} * 4);
  }

  void Draw(const GifFrame& f) {
    static const Palette kBlack = [] {
      Palette p{};
      for (size_t i = 3; i < p.size(); i += 4) p[i] = 0xFF;
      return p;
    }();
    const Palette& palette = f.palette >= 0 ? palettes[static_cast<size_t>(f.palette)] : kBlack;
    for (uint32_t y = 0; y < f.height; ++y) {
      const uint8_t* src = indices_.get() + size_t{y} * f.width;
      uint8_t* dst = canvas.get() + (size_t{f.top + y} * canvasWidth + f.left) * 4;
      for (uint32_t x = 0; x < f.width; ++x, dst += 4) {
        int index = src[x];
        if (index == f.transparent) continue;
        std::memcpy(dst, &palette[size_t{src[x]} * 4], 4);
      }
    }
  }
};

int AddPalette(GifImage& image, const ColorMapObject* map) {
  if (!map || map->ColorCount <= 0 || !map->Colors) return -1;
  Palette p{};
  for (size_t i = 3; i < p.size(); i += 4) p[i] = 0xFF;
  int count = std::min(map->ColorCount, 256);
  for (int i = 0; i < count; ++i) {
    p[4 * i] = map->Colors[i].Blue;
    p[4 * i + 1] = map->Colors[i].Green;
    p[4 * i + 2] = map->Colors[i].Red;
  }
  image.palettes.push_back(p);
  return static_cast<int>(image.palettes.size() - 1);
}

void AddProperties(GifImage& image, const std::vector<uint32_t>& delays, int loopCount) {
  PropertyValue delay{PropertyTagFrameDelay, PropertyTagTypeLong, {}};
  delay.value.resize(delays.size() * 4);
  for (size_t i = 0; i < delays.size(); ++i) platform::StoreLe32(&delay.value[4 * i], delays[i]);
  image.props.push_back(std::move(delay));
  if (loopCount >= 0) {
    PropertyValue loops{PropertyTagLoopCount, PropertyTagTypeShort, std::vector<uint8_t>(2)};
    platform::StoreLe16(loops.value.data(), static_cast<uint16_t>(loopCount));
    image.props.push_back(std::move(loops));
  }
}

DecodeStatus DecodeGifInto(GifSource source, GifImage& image) {
  const size_t size = source.size;
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadSource, &error));
  if (!gif) return error == D_GIF_ERR_NOT_ENOUGH_MEM ? DecodeStatus::OutOfMemory : DecodeStatus::Corrupt;
  if (gif->SWidth <= 0 || gif->SHeight <= 0) return DecodeStatus::Corrupt;
  image.canvasWidth = static_cast<uint32_t>(gif->SWidth);
  image.canvasHeight = static_cast<uint32_t>(gif->SHeight);
  if (!FrameFits(image.canvasWidth, image.canvasHeight) ||
      !platform::CanvasFitsFile(image.canvasWidth, image.canvasHeight, size))
    return DecodeStatus::OutOfMemory;
  const uint64_t canvasBytes = uint64_t{image.canvasWidth} * image.canvasHeight * 4;
  image.canvas = AllocateZeroedBlock(canvasBytes);
  Buffer line = AllocateBlock(kLineBytes);
  const int globalPalette = AddPalette(image, gif->SColorMap);

  // Every frame's indices together stay within what one frame may take (as
  // when they were all kept), so that the same files load.
  uint64_t budget = kMaxFrameBytes;
  std::vector<uint32_t> delays;
  int loopCount = -1;
  uint8_t disposal = 0;
  int transparent = -1;
  uint32_t delay = 0;
  bool restores = false;
  for (bool done = false; !done;) {
    GifRecordType record;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) break;  // truncated: keep the whole frames
    switch (record) {
      case IMAGE_DESC_RECORD_TYPE: {
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
          if (gif->Error == D_GIF_ERR_NOT_ENOUGH_MEM) return DecodeStatus::OutOfMemory;
          done = true;
          break;
        }
        GifFrame frame;
        frame.disposal = disposal;
        frame.transparent = transparent;
        int local = gif->Image.ColorMap ? AddPalette(image, gif->Image.ColorMap) : -1;
        frame.palette = local >= 0 ? local : globalPalette;
        const GifImageDesc& desc = gif->Image;
        if (desc.Width > 0 && desc.Height > 0 && desc.Left >= 0 && desc.Top >= 0) {
          ClipToCanvas(desc, image.canvasWidth, image.canvasHeight, frame);
          const uint64_t kept = uint64_t{frame.width} * frame.height;
          if (kept > budget) return DecodeStatus::OutOfMemory;
          budget -= kept;
        }
        // Decoded only to be sure it decodes: drawing decodes it again.
        if (ReadImage(gif.get(), frame, line.get(), nullptr) == Read::Failed) {
          done = true;
          break;
        }
        restores = restores || frame.disposal == 3;
        image.frames.push_back(std::move(frame));
        delays.push_back(delay);
        disposal = 0, transparent = -1, delay = 0;  // a control extension covers one image
        break;
      }
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) {
          done = true;
          break;
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
          disposal = (block[1] >> 2) & 7;
          if (disposal > 3) disposal = 0;  // undefined values dispose nothing
          transparent = (block[1] & 1) ? block[4] : -1;
          delay = uint32_t{block[2]} | uint32_t{block[3]} << 8;
        } else if (code == APPLICATION_EXT_FUNC_CODE && block && block[0] == 11 &&
                   (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 ||
                    std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0)) {
          if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) {
            done = true;
            break;
          }
          if (block && block[0] >= 3 && (block[1] & 7) == 1) loopCount = block[2] | block[3] << 8;
        }
        if (!SkipExtension(gif.get(), block)) done = true;
        break;
      }
      case TERMINATE_RECORD_TYPE:
      default:
        done = true;
        break;
    }
  }
  if (image.frames.empty()) return DecodeStatus::Corrupt;
  if (!platform::FramesFitFile(image.canvasWidth, image.canvasHeight, image.frames.size(), size))
    return DecodeStatus::OutOfMemory;
  if (restores) {
    image.saved = AllocateBlock(canvasBytes);
  }
  if (source.data) image.bytes = CopyBytes(source.data, size);
  image.size = size;
  AddProperties(image, delays, loopCount);
  return DecodeStatus::Ok;
}

}  // namespace

DecodeStatus DecodeGif(const uint8_t* data, size_t size, std::unique_ptr<DecodedImage>& out) {
  auto image = std::make_unique<GifImage>();
  DecodeStatus status = DecodeGifInto(GifSource{data, -1, size, 0}, *image);
  if (status == DecodeStatus::Ok) out = std::move(image);
  return status;
}

}  // namespace gdiplus_codec::detail

namespace gdiplus_codec {

DecodeStatus DecodeGifFile(int fd, uint64_t size, std::unique_ptr<DecodedImage>& out) {
  detail::OpenFile owner(fd);
  auto image = std::make_unique<detail::GifImage>();
  image->file = std::move(owner);
  if (size > SIZE_MAX) return DecodeStatus::OutOfMemory;
  DecodeStatus status = detail::DecodeGifInto(detail::GifSource{nullptr, fd, static_cast<size_t>(size), 0}, *image);
  if (status == DecodeStatus::Ok) out = std::move(image);
  return status;
}

}  // namespace gdiplus_codec
