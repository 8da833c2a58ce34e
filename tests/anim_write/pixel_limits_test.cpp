// The pixel limits through every reader and converter of the toolkit: each
// stops one pixel past its limit and works at it, counting frames as it does
// its work (TIFF pages like GIF frames, a hidden APNG default image like a
// frame); the defaults stop files that ask for hours, and open the corpus.
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <webp/encode.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "anim_timeline.h"
#include "fax_tiff.h"
#include "gdiplus_support.h"
#include "gdiplus/gdiplus_flat.h"
#include "kernel/pixel_limits.h"
#include "kestrin.h"
#include "png_builder.h"
#include "test_support.h"
#include "webp_mux_builder.h"

namespace kestrin_test {
namespace {

namespace pngb = kestrin_test::png;

// This thread's limits for the life of the object.
class ThreadLimits {
 public:
  ThreadLimits(uint64_t image, uint64_t conversion) {
    const PIXEL_LIMITS limits{image, conversion};
    SetThreadPixelLimits(&limits);
  }
  ~ThreadLimits() { SetThreadPixelLimits(nullptr); }
  ThreadLimits(const ThreadLimits&) = delete;
  ThreadLimits& operator=(const ThreadLimits&) = delete;
};

int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// `frames` frames of one pixel each on a width x height canvas, and a comment
// of `padding` bytes: the size a file of so many frames must have.
std::vector<uint8_t> SparseGif(int width, int height, int frames, size_t padding = 0) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
  if (!gif) return out;
  GifColorType colours[2] = {{0, 0, 0}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 1, 0, map);
  if (padding > 0) {
    const std::string comment(padding, 'p');
    EGifPutComment(gif, comment.c_str());
  }
  for (int i = 0; i < frames; ++i) {
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 5, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(EGifGCBToExtension(&control, extension)),
                     extension);
    EGifPutImageDesc(gif, i % width, 0, 1, 1, false, nullptr);
    GifPixelType pixel = static_cast<GifPixelType>(i % 2);
    EGifPutLine(gif, &pixel, 1);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// A zlib stream of `rows` rows of `rowBytes` zero bytes (filter 0 included),
// made row by row: image data for a large blank canvas without its pixels.
std::vector<uint8_t> BlankImageData(uint32_t rowBytes, uint32_t rows) {
  z_stream stream{};
  deflateInit(&stream, Z_BEST_COMPRESSION);
  const std::vector<uint8_t> row(rowBytes + 1, 0);
  std::vector<uint8_t> out;
  std::vector<uint8_t> chunk(1 << 16);
  for (uint32_t y = 0; y <= rows; ++y) {
    stream.next_in = const_cast<Bytef*>(row.data());
    stream.avail_in = y < rows ? static_cast<uInt>(row.size()) : 0;
    const int flush = y < rows ? Z_NO_FLUSH : Z_FINISH;
    do {
      stream.next_out = chunk.data();
      stream.avail_out = static_cast<uInt>(chunk.size());
      deflate(&stream, flush);
      out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

// An APNG of blank frames over a width x height canvas (8-bit RGBA unless
// told); with a hidden default image, IDAT comes before the first fcTL (a
// blank canvas of its own), else it is the first frame. `padding` bytes of
// text keep it within what its size may ask for.
std::vector<uint8_t> Apng(uint32_t width, uint32_t height, uint32_t frames, bool hidden, size_t padding = 0,
                          uint8_t bitDepth = 8, uint8_t colourType = 6) {
  const uint32_t bitsPerPixel = colourType == 6 ? 32u * bitDepth / 8 : bitDepth;
  std::vector<pngb::RawChunk> chunks = {pngb::Ihdr(width, height, bitDepth, colourType),
                                        pngb::Actl(frames, 0)};
  if (padding > 0) {
    std::vector<uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    text.resize(padding, 'p');
    chunks.push_back({"tEXt", text});
  }
  const std::vector<uint8_t> small = BlankImageData((4 * bitsPerPixel + 7) / 8, 4);
  uint32_t sequence = 0;
  if (hidden) chunks.push_back(pngb::Idat(BlankImageData((width * bitsPerPixel + 7) / 8, height)));
  // The first frame covers the canvas (its fcTL is the canvas), the others
  // are 4 x 4.
  for (uint32_t i = 0; i < frames; ++i) {
    const bool first = i == 0;
    chunks.push_back(pngb::Fctl(sequence++, first ? width : 4, first ? height : 4, first ? 0 : 4 * i % width, 0,
                                1, 10, 0, 0));
    if (first && !hidden)
      chunks.push_back(pngb::Idat(BlankImageData((width * bitsPerPixel + 7) / 8, height)));
    else
      chunks.push_back(pngb::Fdat(sequence++, first ? BlankImageData((width * bitsPerPixel + 7) / 8, height) : small));
  }
  chunks.push_back(pngb::Iend());
  return pngb::BuildPng(chunks);
}

std::vector<uint8_t> StillWebP(int width, int height) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 200);
  uint8_t* bytes = nullptr;
  const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &bytes);
  std::vector<uint8_t> out(bytes, bytes + size);
  WebPFree(bytes);
  return out;
}

std::vector<uint8_t> AnimatedWebP(uint32_t width, uint32_t height, int frames) {
  std::vector<mux::Frame> list;
  for (int i = 0; i < frames; ++i)
    list.push_back({width, height, std::vector<uint8_t>(size_t{width} * height * 4, static_cast<uint8_t>(60 * i)), 0,
                    0, 40});
  return mux::Assemble(list);
}

class PixelLimits : public ToolkitSuite {
 protected:
  void SetUp() override { ASSERT_TRUE(gdiplus_.ok()); }

  int32_t Gif2WebP(const std::string& input) {
    WebPConfig config = LosslessExactConfig();
    return KESTRIN_EXPORT(WebP_ConvertGIF2WebP)(Wide(input).c_str(), dir_.WideFile("out.webp").c_str(), 0, &config,
                                               nullptr);
  }
  int32_t Apng2WebP(const std::string& input) {
    WebPConfig config = LosslessExactConfig();
    return KESTRIN_EXPORT(WebP_ConvertAPNG2WebP)(Wide(input).c_str(), dir_.WideFile("out.webp").c_str(), 0, 0,
                                                &config, nullptr);
  }
  GpStatus Load(const std::string& input) {
    GpImage* image = nullptr;
    const GpStatus status = GdipLoadImageFromFile(Wide(input).c_str(), &image);
    if (image) GdipDisposeImage(image);
    return status;
  }
  // 1 when GDI+ loads the file, else its status.
  int32_t LoadResult(const std::string& input) {
    const GpStatus status = Load(input);
    return status == Ok ? 1 : static_cast<int32_t>(status);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteBytes(dir_.File(name), bytes);
    return dir_.File(name);
  }

  GdiplusSession gdiplus_;
  TempDir dir_;
};

// Each reader and converter on a 20 x 10 canvas: at its limit it works, one
// pixel under it, it stops with its code for an input it cannot load.
TEST_F(PixelLimits, EachReaderAndConverterStopsPastItsLimitAndWorksAtIt) {
  constexpr uint64_t kCanvas = 20 * 10;
  const std::string webp = Write("clip.webp", AnimatedWebP(20, 10, 3));
  const std::string still = Write("still.webp", StillWebP(20, 10));
  const std::string gif = Write("clip.gif", SparseGif(20, 10, 3));
  const std::string tiff = Write("pages.tif", BlankFaxTiff(20, 10, 3));
  const std::string apngHidden = Write("hidden.png", Apng(20, 10, 3, true));
  const std::string apng = Write("shown.png", Apng(20, 10, 3, false));
  const std::string frame = Write("frame.png", Apng(20, 10, 1, false));
  std::vector<const WCHAR*> names;
  const std::u16string frameName = Wide(frame);
  for (int i = 0; i < 3; ++i) names.push_back(frameName.c_str());
  std::vector<uint32_t> delays(3, 50);
  struct Case {
    const char* what;
    uint64_t frames;  // the frames the work counts; 0: a reader of one image
    std::function<int32_t()> call;
    int32_t refused;
  } cases[] = {
      {"GIF frames", 3, [&] { return Gif2WebP(gif); }, -4},
      {"TIFF pages, as frames", 3, [&] { return Gif2WebP(tiff); }, -4},
      {"APNG frames and the hidden default image", 4, [&] { return Apng2WebP(apngHidden); }, -6},
      {"APNG frames, the default image the first", 3, [&] { return Apng2WebP(apng); }, -6},
      {"image files", 3,
       [&] {
         WebPConfig config = LosslessExactConfig();
         AnimSourceList list{names.data(), delays.data()};
         return KESTRIN_EXPORT(WebP_CreateWebPCreateAnim)(&list, 3, dir_.WideFile("out.webp").c_str(), 0, &config,
                                                         nullptr);
       },
       -5},
      {"WebP frames extracted", 3,
       [&] { return KESTRIN_EXPORT(WebP_ExtractAnimFramesToDisk)(Wide(webp).c_str(), Wide(dir_.path()).c_str(), "png"); },
       -3},
      {"WebP frames re-encoded", 3,
       [&] {
         WebPConfig config = LosslessExactConfig();
         return KESTRIN_EXPORT(WebP_ReencodeAnimWebPImage)(Wide(webp).c_str(), dir_.WideFile("out.webp").c_str(),
                                                          &config, 0, 0);
       },
       -3},
      {"a still WebP picture", 0,
       [&] {
         const std::vector<uint8_t> bytes = ReadBytes(still);
         void* bitmap = KESTRIN_EXPORT(WebP_BitmapCreateGDIp)(bytes.data(), bytes.size(), 0, 0, 0, 0, nullptr);
         if (bitmap) GdipDisposeImage(static_cast<GpImage*>(bitmap));
         return bitmap ? 1 : 0;
       },
       0},
      {"a PNG file", 0, [&] { return LoadResult(frame); }, OutOfMemory},
      {"a TIFF page", 0, [&] { return LoadResult(tiff); }, OutOfMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t work = kCanvas * (c.frames ? c.frames : 1);
    {
      ThreadLimits atTheLimit(kCanvas, work);
      EXPECT_GE(c.call(), 1);
    }
    {
      ThreadLimits imageOver(kCanvas - 1, 0);
      EXPECT_EQ(c.call(), c.refused);
    }
    if (c.frames) {
      ThreadLimits conversionOver(0, work - 1);
      EXPECT_EQ(c.call(), c.refused);
    }
  }
}

// Small files that ask for minutes of work and gigabytes are stopped by the
// defaults at once: 1000 frames of 4096 x 4096 in a 536 KB GIF, 300 fax pages
// of 4000 x 4000, a 16000 x 16000 TIFF page, a 20000 x 20000 PNG, a hidden
// 16383 x 16383 APNG default image.
TEST_F(PixelLimits, TheDefaultsStopSmallFilesOfHugeWork) {
  const std::string gif = Write("frames.gif", SparseGif(4096, 4096, 1000, 536000));
  const std::string pages = Write("pages.tif", BlankFaxTiff(4000, 4000, 300));
  const std::string page = Write("page.tif", BlankFaxTiff(16000, 16000));
  const std::string png = Write("large.png", pngb::BuildPng({pngb::Ihdr(20000, 20000, 1, 0),
                                                             pngb::Idat(BlankImageData(2500, 20000)), pngb::Iend()}));
  const std::string apng = Write("hidden.png", Apng(16383, 16383, 3, true, 1 << 20, 1, 0));
  for (const std::string& file : {gif, pages, page, png, apng}) ASSERT_GT(std::filesystem::file_size(file), 0u) << file;
  EXPECT_EQ(Gif2WebP(gif), -4);
  EXPECT_EQ(Gif2WebP(pages), -4);
  EXPECT_EQ(Load(page), OutOfMemory);
  EXPECT_EQ(Load(png), OutOfMemory);
  EXPECT_EQ(Apng2WebP(apng), -6);
}

// The defaults change nothing for real files: every file of the shared corpus
// gives what it gives with no limits at all.
TEST_F(PixelLimits, TheDefaultsOpenEveryFileOfTheCorpus) {
  KESTRIN_REQUIRE_SHARED(gifFolder, "gif");
  const std::string corpus = gifFolder.substr(0, gifFolder.size() - 3);
  std::set<std::string> files;
  for (const char* folder : {"gif", "apng", "webp"})
    for (const auto& entry : std::filesystem::directory_iterator(corpus + folder)) files.insert(entry.path().string());
  ASSERT_GT(files.size(), 30u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string extension = file.substr(file.rfind('.') + 1);
    auto run = [&] {
      if (extension == "gif") return Gif2WebP(file);
      if (extension == "png") return Apng2WebP(file);
      const std::vector<uint8_t> bytes = ReadBytes(file);
      void* bitmap = KESTRIN_EXPORT(WebP_BitmapCreateGDIp)(bytes.data(), bytes.size(), 0, 0, 0, 0, nullptr);
      if (bitmap) GdipDisposeImage(static_cast<GpImage*>(bitmap));
      AnimFileInfo info{};
      return (bitmap ? 1000 : 0) + KESTRIN_EXPORT(WebP_GetAnimFileInfo)(Wide(file).c_str(), &info);
    };
    const int32_t withDefaults = run();
    ThreadLimits none(0, 0);
    EXPECT_EQ(withDefaults, run());
  }
}

}  // namespace
}  // namespace kestrin_test
