// GIF decoding and composition: the shared corpus against ImageMagick's
// coalesced frames, and GIFs written here with giflib for the cases the corpus
// does not pin down.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

#include "decode_test_util.h"
#include "gdiplus/gdiplus_flat.h"
#include "test_support.h"

namespace {

using namespace decode_test;

// Returns the first property with this id, or null when the image has none. Callers rely on the
// null: a GIF without a NETSCAPE block must lack the loop count altogether, not hold a zero.
const gdiplus_codec::PropertyValue* FindProperty(const DecodedImage& image, uint32_t id) {
  for (const auto& p : image.properties())
    if (p.id == id) return &p;
  return nullptr;
}

// One delay per frame in 1/100 s, or an empty list when the image has no delay property. The
// checks here are EXPECT because a function that returns a value cannot use ASSERT.
std::vector<uint32_t> Delays(const DecodedImage& image) {
  std::vector<uint32_t> delays;
  const auto* p = FindProperty(image, PropertyTagFrameDelay);
  if (!p) return delays;
  EXPECT_EQ(p->type, PropertyTagTypeLong);
  EXPECT_EQ(p->value.size(), size_t{image.frameCount()} * 4);
  // The bound keeps the read inside the value even when the size check above has failed, since
  // EXPECT lets the function go on.
  for (size_t i = 0; i + 4 <= p->value.size(); i += 4) {
    uint32_t v;
    // The value is a byte vector, so the number is copied out rather than read through a cast
    // pointer that might be misaligned.
    std::memcpy(&v, p->value.data() + i, 4);
    delays.push_back(v);
  }
  return delays;
}

// The delays ImageMagick reads from the file, in 1/100 s.
std::vector<uint32_t> ReferenceDelays(const std::string& path) {
  kestrin_test::TempDir dir;
  std::string out = dir.File("delays.txt");
  // The doubled backslash leaves \n for identify to expand, giving one delay per line and frame.
  // The exit status is not looked at: a failed run yields too few numbers, and the caller's
  // comparison then fails.
  kestrin_test::Run("/usr/bin/identify -format '%T\\n' '" + path + "' > '" + out + "' 2>/dev/null");
  std::vector<uint8_t> text = kestrin_test::ReadBytes(out);
  std::istringstream in(std::string(text.begin(), text.end()));
  std::vector<uint32_t> delays;
  for (uint32_t d; in >> d;) delays.push_back(d);
  return delays;
}

std::vector<std::string> CorpusGifs(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".gif") files.push_back(entry.path().string());
  // Directory order is unspecified, so sorting makes every run go through the files in the same
  // order.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(GifCorpus, EveryComposedFrameMatchesImageMagickCoalesce) {
  KESTRIN_REQUIRE_SHARED(folder, "gif");
  KESTRIN_REQUIRE_PROGRAM(kConvert);
  std::vector<std::string> files = CorpusGifs(folder);
  // Without this an empty folder would pass with nothing compared.
  ASSERT_FALSE(files.empty());
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    std::unique_ptr<DecodedImage> image;
    ASSERT_EQ(Decode(kestrin_test::ReadBytes(path), image), DecodeStatus::Ok);
    EXPECT_TRUE(image->framesAreTime());
    EXPECT_EQ(image->format(), gdiplus_codec::ContainerFormat::Gif);
    // Each frame is composed onto the whole canvas, so the size of frame 0 serves for all of them.
    const uint32_t w = image->width(0), h = image->height(0);
    const size_t frameBytes = size_t{w} * h * 4;
    std::vector<uint8_t> reference = ReferenceRgba(path, "-coalesce");
    // Must stop the test here, because the loop below offsets into the reference by frame. A 4 x 4
    // canvas with 3 frames needs 64 * 3 = 192 bytes.
    ASSERT_EQ(reference.size(), frameBytes * image->frameCount()) << "frame count or canvas differs";
    for (uint32_t i = 0; i < image->frameCount(); ++i) {
      EXPECT_EQ(image->pixelFormat(i), PixelFormat8bppIndexed);
      std::vector<uint8_t> ours = Render(*image, i);
      ASSERT_EQ(ours.size(), frameBytes);
      // Tolerance 0: palette colours are stored exactly, so nothing may be rounded.
      Mismatch m = Compare(ours.data(), reference.data() + i * frameBytes, w, h, 0);
      EXPECT_EQ(m.count, 0u) << "frame " << i << ": " << m.first;
    }
    EXPECT_EQ(Delays(*image), ReferenceDelays(path));
  }
}

TEST(GifCorpus, LoopCountIsTheStoredNetscapeValue) {
  KESTRIN_REQUIRE_SHARED(twice, "gif/red_blue_loop2_transparent.gif");
  KESTRIN_REQUIRE_SHARED(forever, "gif/muybridge_380f_small_delays.gif");
  for (auto [path, loops] : {std::pair{twice, 2}, std::pair{forever, 0}}) {
    std::unique_ptr<DecodedImage> image;
    ASSERT_EQ(Decode(kestrin_test::ReadBytes(path), image), DecodeStatus::Ok);
    const auto* p = FindProperty(*image, PropertyTagLoopCount);
    ASSERT_NE(p, nullptr) << path;
    EXPECT_EQ(p->type, PropertyTagTypeShort);
    ASSERT_EQ(p->value.size(), 2u);
    // The shift binds tighter than the OR, so this reads a little-endian 16-bit number: bytes 2, 0
    // give 2. A stored 0 means the animation repeats forever.
    EXPECT_EQ(p->value[0] | p->value[1] << 8, loops) << path;
  }
}

TEST(GifCorpus, FramesRenderedOutOfOrderMatchTheSequentialOnes) {
  KESTRIN_REQUIRE_SHARED(path, "gif/mixed_disposal_1_2_3_lct.gif");
  std::unique_ptr<DecodedImage> image;
  ASSERT_EQ(Decode(kestrin_test::ReadBytes(path), image), DecodeStatus::Ok);
  std::vector<std::vector<uint8_t>> sequential;
  for (uint32_t i = 0; i < image->frameCount(); ++i) sequential.push_back(Render(*image, i));
  // The order mixes jumps back (4 to 1, 3 to 0), a skipped frame (1 to 3) and a repeat (3, 3). It
  // runs on the same image as the sequential pass, so anything kept from an earlier render would
  // show up as a difference.
  for (uint32_t i : {4u, 1u, 3u, 3u, 0u, 2u, 4u}) {
    ASSERT_LT(i, sequential.size());
    EXPECT_EQ(Render(*image, i), sequential[i]) << "frame " << i;
  }
}

// A GIF written with giflib from a list of frames.
struct FrameSpec {
  // The constructor lets a frame be written as {left, top, width, height} while the other fields
  // keep their defaults.
  FrameSpec(int l, int t, int w, int h) : left(l), top(t), width(w), height(h) {}
  int left, top, width, height;
  // GIF disposal codes: 0 unspecified, which leaves the frame in place, 2 clear the frame's area,
  // 3 restore what was there before the frame.
  int disposal = 0;
  // Palette index that draws nothing; -1 is giflib's value for no transparent colour.
  int transparent = -1;
  int delay = 0;
  bool control = true;    // write a graphic control extension
  bool interlace = false;
  std::vector<uint8_t> indices;  // width*height, in display order
};

// giflib's output callback. UserData is the vector given to EGifOpen, and returning the full
// length tells giflib that the write succeeded.
int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// Writes a GIF into memory with one global palette: 0 black, 1 red, 2 green, 3 blue. Frames must
// hold width * height indices from 0 to 3, as nothing here checks them. A negative `loops` leaves
// out the NETSCAPE block; 0 writes one that means forever.
std::vector<uint8_t> MakeGif(int width, int height, const std::vector<FrameSpec>& frames, int loops = -1) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
  EXPECT_NE(gif, nullptr);
  if (!gif) return out;
  GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  // Has to come before the screen descriptor, since that call writes the file's signature with the
  // version in it.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  if (loops >= 0) {
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    // Sub-block id 1, then the count with its low byte first: 2 loops become 1, 2, 0.
    uint8_t block[3] = {1, static_cast<uint8_t>(loops), static_cast<uint8_t>(loops >> 8)};
    EGifPutExtensionBlock(gif, 3, block);
    EGifPutExtensionTrailer(gif);
  }
  for (const FrameSpec& f : frames) {
    // A graphic control extension applies to the image that follows it, so it is written before
    // the image descriptor.
    if (f.control) {
      GraphicsControlBlock gcb{f.disposal, false, f.delay, f.transparent};
      GifByteType ext[4];
      size_t n = EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
    }
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr);
    std::vector<int> order;
    if (f.interlace) {
      // giflib only sets the interlace flag and stores lines as they come, so the four passes are
      // ordered here. A height of 5 gives rows 0, 4, 2, 1, 3.
      for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < f.height; y += step) order.push_back(y);
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (int y : order)
      EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data() + size_t(y) * f.width), f.width);
  }
  // Closing writes the trailer byte through the callback into `out`, so it must precede the
  // return. The screen descriptor took a copy of the palette, which leaves `map` to be freed here.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

FrameSpec Solid(int left, int top, int width, int height, uint8_t index) {
  FrameSpec f{left, top, width, height};
  f.indices.assign(size_t(width) * height, index);
  return f;
}

// Reads B, G, R, A bytes as one little-endian number: 0, 0, 255, 255 becomes 0xFFFF0000, opaque
// red. The caller must pass the row width and a buffer that holds the pixel.
uint32_t PixelAt(const std::vector<uint8_t>& bgra, int width, int x, int y) {
  uint32_t v;
  std::memcpy(&v, bgra.data() + (size_t(y) * width + x) * 4, 4);
  return v;  // 0xAARRGGBB
}

TEST(GifWritten, FirstFrameThatRestoresLeavesATransparentCanvas) {
  FrameSpec first = Solid(0, 0, 4, 4, 1);
  first.disposal = 3;
  FrameSpec second = Solid(1, 1, 2, 2, 3);
  std::unique_ptr<DecodedImage> image;
  ASSERT_EQ(Decode(MakeGif(4, 4, {first, second}), image), DecodeStatus::Ok);
  std::vector<uint8_t> f0 = Render(*image, 0), f1 = Render(*image, 1);
  EXPECT_EQ(PixelAt(f0, 4, 0, 0), 0xFFFF0000u);
  // Nothing preceded the first frame, so restoring gives back an empty canvas. The second frame
  // covers only columns and rows 1 to 2, so both corners show it.
  EXPECT_EQ(PixelAt(f1, 4, 0, 0), 0u);
  EXPECT_EQ(PixelAt(f1, 4, 3, 3), 0u);
  EXPECT_EQ(PixelAt(f1, 4, 1, 1), 0xFF0000FFu);
}

TEST(GifWritten, RestorePreviousAndBackgroundDisposal) {
  FrameSpec base = Solid(0, 0, 4, 4, 1);  // red, kept
  FrameSpec over = Solid(0, 0, 2, 2, 2);  // green, then restored
  over.disposal = 3;
  FrameSpec cleared = Solid(2, 2, 2, 2, 3);  // blue, then cleared to transparent
  cleared.disposal = 2;
  FrameSpec last = Solid(0, 3, 1, 1, 2);
  last.transparent = 2;  // draws nothing
  std::unique_ptr<DecodedImage> image;
  // Each frame's disposal takes effect before the next one is drawn, so its result is checked one
  // frame later than the frame itself.
  ASSERT_EQ(Decode(MakeGif(4, 4, {base, over, cleared, last}), image), DecodeStatus::Ok);
  std::vector<uint8_t> f1 = Render(*image, 1), f2 = Render(*image, 2), f3 = Render(*image, 3);
  EXPECT_EQ(PixelAt(f1, 4, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(f2, 4, 0, 0), 0xFFFF0000u);  // the green square was restored away
  EXPECT_EQ(PixelAt(f2, 4, 3, 3), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(f3, 4, 3, 3), 0u);  // blue square cleared to transparent
  EXPECT_EQ(PixelAt(f3, 4, 0, 3), 0xFFFF0000u);  // transparent index left the canvas alone
}

TEST(GifWritten, FramesPastTheCanvasAreClipped) {
  FrameSpec right = Solid(3, 1, 4, 2, 2);   // reaches 3 columns past the right edge
  FrameSpec outside = Solid(9, 9, 3, 3, 3);  // wholly outside
  std::unique_ptr<DecodedImage> image;
  ASSERT_EQ(Decode(MakeGif(4, 4, {right, outside}), image), DecodeStatus::Ok);
  // The canvas stays at the declared 4 columns although the frame spans columns 3 to 6; only its
  // column 3 is visible.
  ASSERT_EQ(image->width(0), 4u);
  std::vector<uint8_t> f0 = Render(*image, 0), f1 = Render(*image, 1);
  EXPECT_EQ(PixelAt(f0, 4, 3, 1), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(f0, 4, 2, 1), 0u);
  // A frame wholly outside still counts as a frame and shows the canvas unchanged.
  EXPECT_EQ(f1, f0);
}

TEST(GifWritten, InterlacedFramesOfEveryShortHeightMatchImageMagick) {
  KESTRIN_REQUIRE_PROGRAM(kConvert);
  kestrin_test::TempDir dir;
  // Short heights leave passes empty: the second pass starts at row 4, so it has no rows up to
  // height 4. At 17 the first pass has three rows: 0, 8 and 16.
  for (int height = 1; height <= 17; ++height) {
    SCOPED_TRACE("height " + std::to_string(height));
    FrameSpec f{0, 0, 3, height};
    f.interlace = true;
    for (int i = 0; i < 3 * height; ++i) f.indices.push_back(static_cast<uint8_t>((i * 7 + i / 3) % 4));
    std::string path = dir.File("interlaced.gif");
    kestrin_test::WriteBytes(path, MakeGif(3, height, {f}));
    std::unique_ptr<DecodedImage> image;
    ASSERT_EQ(Decode(kestrin_test::ReadBytes(path), image), DecodeStatus::Ok);
    std::vector<uint8_t> reference = ReferenceRgba(path);
    std::vector<uint8_t> ours = Render(*image, 0);
    ASSERT_EQ(reference.size(), ours.size());
    EXPECT_EQ(Compare(ours.data(), reference.data(), 3, height, 0).count, 0u);
  }
}

TEST(GifWritten, PropertiesWithoutExtensions) {
  FrameSpec a = Solid(0, 0, 2, 2, 1);
  a.control = false;
  FrameSpec b = Solid(0, 0, 2, 2, 2);
  b.delay = 7;
  std::unique_ptr<DecodedImage> image;
  ASSERT_EQ(Decode(MakeGif(2, 2, {a, b}), image), DecodeStatus::Ok);
  // The frame without a control extension still takes its place in the list, with delay 0, so
  // delays stay aligned with frame numbers.
  EXPECT_EQ(Delays(*image), (std::vector<uint32_t>{0, 7}));
  EXPECT_EQ(FindProperty(*image, PropertyTagLoopCount), nullptr);  // no NETSCAPE block: plays once
}

// 300 frames over 1920 x 1080, a full first frame and then a 32 x 32 tile
// that moves, as encoders store small changes: a file that pays for its frames.
TEST(GifWritten, ALongLargeAnimationDecodesWhole) {
  std::vector<FrameSpec> frames = {Solid(0, 0, 1920, 1080, 1)};
  for (int i = 1; i < 300; ++i) {
    // Left stays below 1888 and top below 1048, so a 32 x 32 tile always fits the canvas. No tile
    // covers pixel (0, 0), which stays red.
    FrameSpec tile{(i * 37) % (1920 - 32), (i * 23) % (1080 - 32), 32, 32};
    for (int p = 0; p < 32 * 32; ++p) tile.indices.push_back(static_cast<uint8_t>((p * 5 + i + p / 32) % 4));
    frames.push_back(tile);
  }
  const std::vector<uint8_t> bytes = MakeGif(1920, 1080, frames, 0);
  std::unique_ptr<DecodedImage> image;
  ASSERT_EQ(Decode(bytes, image), DecodeStatus::Ok) << bytes.size() << " bytes";
  ASSERT_EQ(image->frameCount(), 300u);
  // A composed frame is 1920 * 1080 * 4 = 8294400 bytes, so all 300 would take about 2.5 GB; only
  // the last one is rendered.
  const std::vector<uint8_t> last = Render(*image, 299);
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(PixelAt(last, 1920, 0, 0), 0xFFFF0000u);
  // The last tile starts at 11063 % 1888 = 1623 across and 6877 % 1048 = 589 down. Its first index
  // is 299 % 4 = 3, blue.
  EXPECT_EQ(PixelAt(last, 1920, 299 * 37 % 1888, 299 * 23 % 1048), 0xFF0000FFu);  // index (299 % 4)
}

TEST(GifWritten, TruncatedFileKeepsTheFramesThatDecodedWhole) {
  std::vector<FrameSpec> frames;
  for (uint8_t i = 0; i < 3; ++i) {
    FrameSpec f{0, 0, 16, 16};
    for (int p = 0; p < 256; ++p) f.indices.push_back(static_cast<uint8_t>((p * 5 + i + p / 16) % 4));
    frames.push_back(f);
  }
  std::vector<uint8_t> whole = MakeGif(16, 16, frames, 0);
  std::unique_ptr<DecodedImage> full;
  ASSERT_EQ(Decode(whole, full), DecodeStatus::Ok);
  ASSERT_EQ(full->frameCount(), 3u);
  // Cut inside the third frame's pixel data.
  std::vector<uint8_t> cut(whole.begin(), whole.end() - 12);
  std::unique_ptr<DecodedImage> image;
  ASSERT_EQ(Decode(cut, image), DecodeStatus::Ok);
  ASSERT_EQ(image->frameCount(), 2u);
  EXPECT_EQ(Delays(*image).size(), 2u);
  // Frame 1 must look as it does in the whole file, not merely exist.
  EXPECT_EQ(Render(*image, 1), Render(*full, 1));
  // Cut inside the first frame: nothing whole is left.
  std::vector<uint8_t> early(whole.begin(), whole.begin() + 60);
  // Header and palette take 25 bytes, the loop block 19 and the control extension 8, so the first
  // image descriptor begins at 52 and 60 bytes end inside it.
  EXPECT_EQ(Decode(early, image), DecodeStatus::Corrupt);
}

}  // namespace

namespace {

// A GIF loaded from a file is read there as its frames are drawn: from the
// file it opened, whatever is renamed over the name later; a file cut short
// after loading fails the frame it no longer holds.
TEST(GifFromFile, FramesComeFromTheFileItOpened) {
  kestrin_test::TempDir dir;
  // Writes one solid 8 x 8 frame per palette index and returns the file's size, which the decoder
  // is given along with the descriptor.
  const auto write = [&](const std::string& name, std::vector<uint8_t> indices) {
    std::vector<FrameSpec> frames;
    for (uint8_t index : indices) frames.push_back(Solid(0, 0, 8, 8, index));
    const std::vector<uint8_t> bytes = MakeGif(8, 8, frames);
    std::FILE* file = std::fopen(dir.File(name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return bytes.size();
  };
  const auto open = [&](const std::string& name, size_t size, std::unique_ptr<DecodedImage>& image) {
    const int fd = ::open(dir.File(name).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return gdiplus_codec::DecodeGifFile(fd, size, image);
  };
  std::vector<uint8_t> bgra(8 * 8 * 4);
  const size_t size = write("a.gif", {1, 2, 3});
  std::unique_ptr<DecodedImage> image;
  ASSERT_EQ(open("a.gif", size, image), gdiplus_codec::DecodeStatus::Ok);
  ASSERT_EQ(image->frameCount(), 3u);
  write("b.gif", {3, 3, 2});
  // Renaming replaces the name only; the open descriptor still refers to the old file. The new
  // file's frame 2 is green and its frame 0 blue, so the blue and red expected below can come only
  // from the old one.
  ASSERT_EQ(std::rename(dir.File("b.gif").c_str(), dir.File("a.gif").c_str()), 0);
  ASSERT_EQ(image->RenderFrame(2, bgra.data()), gdiplus_codec::DecodeStatus::Ok);
  EXPECT_EQ(PixelAt(bgra, 8, 4, 4), 0xFF0000FFu);
  ASSERT_EQ(image->RenderFrame(0, bgra.data()), gdiplus_codec::DecodeStatus::Ok);  // back to the start
  EXPECT_EQ(PixelAt(bgra, 8, 4, 4), 0xFFFF0000u);

  const size_t cutSize = write("cut.gif", {1, 2, 3});
  std::unique_ptr<DecodedImage> cut;
  ASSERT_EQ(open("cut.gif", cutSize, cut), gdiplus_codec::DecodeStatus::Ok);
  // Unlike a rename, this shortens the very file the image has open. Byte 40 lies within the first
  // frame's descriptor (bytes 33 to 42), so the data of frame 2 is gone.
  ASSERT_EQ(::truncate(dir.File("cut.gif").c_str(), 40), 0);
  EXPECT_EQ(cut->RenderFrame(2, bgra.data()), gdiplus_codec::DecodeStatus::Corrupt);
}

}  // namespace
