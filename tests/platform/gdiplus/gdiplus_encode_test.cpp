// The encoder list and saving: every format read back by an independent
// decoder (ImageMagick) with the pixels that were saved.
#include <gtest/gtest.h>

#include <ostream>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gdiplus_test_util.h"
#include "killed_writes.h"
#include "test_support.h"

using gdiplus_test::Pixels;
using gdiplus_test::Session;

namespace {

// Save is the common path: it finds the encoder for a MIME type, makes a bitmap from the pixels,
// writes it into the temporary folder and returns the file's path. The tests then decode that file
// with ImageMagick, and often with GdipLoadImageFromFile too, and compare the result with the
// pixels they started from. Lossless formats must match exactly, while JPEG and a GIF of many
// colours get bounds. Tests that run an ImageMagick program first require it with
// KESTRIN_REQUIRE_PROGRAM, and the remaining ones check the encoder list and the failure statuses.
class GdiplusEncode : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(session_.ok()); }

  // Saves `pixels` with the encoder of `mime` into the temporary folder.
  std::string Save(const Pixels& pixels, const char16_t* mime, const std::string& name,
                   const EncoderParameters* params = nullptr) {
    CLSID clsid{};
    // EXPECT is used throughout because ASSERT cannot return from a function with a result. After
    // a failure the path is still returned, and the caller's reading of it is what stops the test.
    EXPECT_TRUE(gdiplus_test::EncoderClsid(mime, clsid));
    GpBitmap* bitmap = gdiplus_test::MakeBitmap(pixels);
    EXPECT_NE(bitmap, nullptr);
    std::string path = dir_.File(name);
    EXPECT_EQ(GdipSaveImageToFile(bitmap, kestrin_test::Wide(path).c_str(), &clsid, params), Ok);
    GdipDisposeImage(bitmap);
    return path;
  }

  Session session_;
  kestrin_test::TempDir dir_;
};

TEST_F(GdiplusEncode, ListsFiveEncodersInOneBlock) {
  UINT count = 0, size = 0;
  ASSERT_EQ(GdipGetImageEncodersSize(&count, &size), Ok);
  ASSERT_EQ(count, 5u);
  // `size` counts the texts as well as the structures, so the block is sized in bytes and not as
  // `count` structures.
  std::vector<uint8_t> block(size);
  auto* list = reinterpret_cast<ImageCodecInfo*>(block.data());
  // Even one byte too few is refused.
  EXPECT_EQ(GdipGetImageEncoders(count, size - 1, list), InvalidParameter);
  ASSERT_EQ(GdipGetImageEncoders(count, size, list), Ok);
  const char16_t* mimes[] = {u"image/bmp", u"image/jpeg", u"image/gif", u"image/tiff", u"image/png"};
  // The values go with `mimes` index by index, so the order of the list is checked too.
  const uint32_t clsidFirst[] = {0x557cf400, 0x557cf401, 0x557cf402, 0x557cf405, 0x557cf406};
  for (UINT i = 0; i < count; ++i) {
    EXPECT_EQ(std::u16string(list[i].MimeType), mimes[i]);
    EXPECT_EQ(list[i].Clsid.Data1, clsidFirst[i]);
    // Texts live inside the caller's block, so it is all the caller frees.
    for (const WCHAR* text : {list[i].MimeType, list[i].CodecName, list[i].FilenameExtension}) {
      auto at = reinterpret_cast<const uint8_t*>(text);
      EXPECT_TRUE(at >= block.data() && at < block.data() + size);
    }
  }
  EXPECT_TRUE(list[4].FormatID == ImageFormatPNG);
}

struct LosslessCase {
  const char* name;
  const char16_t* mime;
  const char* extension;
  bool alpha;
};
void PrintTo(const LosslessCase& c, std::ostream* os) { *os << c.name; }


// The fixture is already a ::testing::Test, so only the parameter interface is added.
class GdiplusLossless : public GdiplusEncode, public ::testing::WithParamInterface<LosslessCase> {};

TEST_P(GdiplusLossless, ReadsBackWithTheSamePixels) {
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  const LosslessCase& c = GetParam();
  // The odd width brings out errors in row padding: 37 pixels of three bytes are 111 bytes, which
  // is not a multiple of four.
  Pixels pixels = gdiplus_test::Gradient(37, 11, c.alpha);
  std::string path = Save(pixels, c.mime, std::string("out.") + c.extension);
  // An outside decoder goes first, because a mistake shared by this library's encoder and loader
  // would cancel out in a round trip.
  std::vector<Pixels> read = gdiplus_test::ReadWithImageMagick(path, false);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(gdiplus_test::MaxVisibleDifference(read[0], pixels), 0) << c.name;
  // And through this library's own loader.
  GpImage* back = nullptr;
  ASSERT_EQ(GdipLoadImageFromFile(kestrin_test::Wide(path).c_str(), &back), Ok);
  EXPECT_EQ(gdiplus_test::MaxVisibleDifference(gdiplus_test::ReadPixels(back), pixels), 0) << c.name;
  GdipDisposeImage(back);
}

INSTANTIATE_TEST_SUITE_P(Formats, GdiplusLossless,
                         ::testing::Values(LosslessCase{"png_alpha", u"image/png", "png", true},
                                           LosslessCase{"png_opaque", u"image/png", "png", false},
                                           LosslessCase{"bmp_alpha", u"image/bmp", "bmp", true},
                                           LosslessCase{"bmp_opaque", u"image/bmp", "bmp", false},
                                           LosslessCase{"tiff_alpha", u"image/tiff", "tif", true},
                                           LosslessCase{"tiff_opaque", u"image/tiff", "tif", false}),
                         [](const ::testing::TestParamInfo<LosslessCase>& info) {
                           return std::string(info.param.name);
                         });

// One translucent pixel anywhere keeps the alpha: the scan goes by blocks
// of pixels, so the pixel sits at both ends of the first block, at the start
// of the second, and in the part after the last whole block (600 pixels).
// Without one the file is 24-bit.
TEST_F(GdiplusEncode, OneTranslucentPixelAnywhereKeepsTheAlpha) {
  for (int at : {-1, 0, 255, 256, 599}) {
    SCOPED_TRACE(at);
    Pixels pixels = gdiplus_test::Gradient(300, 2, false);
    if (at >= 0) pixels.bgra[static_cast<size_t>(at) * 4 + 3] = 254;
    const std::vector<uint8_t> file = kestrin_test::ReadBytes(Save(pixels, u"image/bmp", "one.bmp"));
    ASSERT_GT(file.size(), 30u);
    EXPECT_EQ(file[28], at >= 0 ? 32 : 24) << "bits a pixel";
  }
}

// Replaces red (byte 2) with a diagonal ramp of 2 * (x + y). At 64 x 48 it peaks at (63 + 47) * 2
// = 220 and stays in a byte; at 96 x 80 it wraps to 0 where x + y reaches 128.
Pixels Smooth(int w, int h) {
  Pixels p = gdiplus_test::Gradient(w, h, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.bgra[(static_cast<size_t>(y) * w + x) * 4 + 2] = static_cast<uint8_t>((x + y) * 2);
  return p;
}

TEST_F(GdiplusEncode, JpegHonoursTheQualityParameter) {
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/identify");
  Pixels pixels = Smooth(64, 48);
  ULONG quality = 85;
  EncoderParameters params{};
  params.Count = 1;
  params.Parameter[0].Guid = EncoderQuality;
  params.Parameter[0].NumberOfValues = 1;
  params.Parameter[0].Type = EncoderParameterValueTypeLong;
  // The parameter holds the address of `quality`, so later assignments to that variable change
  // what the next save sees. It must stay alive as long as `params` is used.
  params.Parameter[0].Value = &quality;
  std::string path = Save(pixels, u"image/jpeg", "q85.jpg", &params);
  std::vector<Pixels> read = gdiplus_test::ReadWithImageMagick(path, false);
  ASSERT_EQ(read.size(), 1u);
  // JPEG is lossy, so each channel may be up to 12 levels off the original.
  EXPECT_LE(gdiplus_test::MaxDifference(read[0], pixels), 12);
  GpImage* back = nullptr;
  ASSERT_EQ(GdipLoadImageFromFile(kestrin_test::Wide(path).c_str(), &back), Ok);
  // Here the two decoders are compared with each other, not with the original, so only their own
  // rounding may differ.
  EXPECT_LE(gdiplus_test::MaxDifference(gdiplus_test::ReadPixels(back), read[0]), 2);  // decoders agree
  GdipDisposeImage(back);
  std::string q = dir_.File("q.txt");
  // The format %Q prints the quality ImageMagick works out from the file, with no line end, so the
  // text can be compared whole.
  ASSERT_TRUE(kestrin_test::Run("/usr/bin/identify -format %Q '" + path + "' > '" + q + "'"));
  std::vector<uint8_t> text = kestrin_test::ReadBytes(q);
  EXPECT_EQ(std::string(text.begin(), text.end()), "85");

  // Out of range, or of the wrong type: refused, nothing written.
  quality = 101;
  // `params` still points at `quality`, which is now 101, one above the highest value allowed.
  GpBitmap* bitmap = gdiplus_test::MakeBitmap(pixels);
  CLSID jpeg{};
  ASSERT_TRUE(gdiplus_test::EncoderClsid(u"image/jpeg", jpeg));
  std::string refused = dir_.File("refused.jpg");
  EXPECT_EQ(GdipSaveImageToFile(bitmap, kestrin_test::Wide(refused).c_str(), &jpeg, &params), InvalidParameter);
  // 50 is a valid quality, so the wrong type alone must cause the second refusal.
  quality = 50;
  params.Parameter[0].Type = EncoderParameterValueTypeShort;
  EXPECT_EQ(GdipSaveImageToFile(bitmap, kestrin_test::Wide(refused).c_str(), &jpeg, &params), InvalidParameter);
  // Both refused saves used this path, so one check covers them.
  EXPECT_FALSE(kestrin_test::PathExists(refused));
  GdipDisposeImage(bitmap);
}

TEST_F(GdiplusEncode, GifKeepsFewColoursExactlyWithATransparentEntry) {
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  Pixels pixels = gdiplus_test::Gradient(9, 7, true);  // 63 pixels, a third of them alpha 0
  std::string path = Save(pixels, u"image/gif", "few.gif");
  std::vector<Pixels> read = gdiplus_test::ReadWithImageMagick(path, false);
  ASSERT_EQ(read.size(), 1u);
  // Alpha 0 stays transparent; every other pixel keeps its colour, opaque.
  Pixels expected = pixels;
  // GIF transparency is all or nothing: an alpha of 128, for example, has to come back as 255. At
  // most 63 colours fit the palette without merging, which is why a difference of 0 can be
  // demanded.
  for (size_t i = 0; i < expected.bgra.size(); i += 4)
    if (expected.bgra[i + 3] != 0) expected.bgra[i + 3] = 255;
  EXPECT_EQ(gdiplus_test::MaxVisibleDifference(read[0], expected), 0);
  GpImage* back = nullptr;
  ASSERT_EQ(GdipLoadImageFromFile(kestrin_test::Wide(path).c_str(), &back), Ok);
  EXPECT_EQ(gdiplus_test::MaxVisibleDifference(gdiplus_test::ReadPixels(back), expected), 0);
  GdipDisposeImage(back);
}

TEST_F(GdiplusEncode, GifQuantisesManyColoursClosely) {
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  Pixels pixels = Smooth(96, 80);  // thousands of colours
  // In row 0 the alpha of pixel x is at byte x * 4 + 3.
  for (int x = 0; x < 96; ++x) pixels.bgra[static_cast<size_t>(x) * 4 + 3] = 0;  // top row transparent
  std::string path = Save(pixels, u"image/gif", "many.gif");
  std::vector<Pixels> read = gdiplus_test::ReadWithImageMagick(path, false);
  ASSERT_EQ(read.size(), 1u);
  ASSERT_EQ(read[0].width, 96);
  double total = 0;
  int worst = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 96; ++x) {
      const uint8_t* a = read[0].at(x, y);
      const uint8_t* b = pixels.at(x, y);
      // Alpha has to be exact even though colours are approximate: no visible pixel may fall on
      // the transparent palette entry, and no transparent one may miss it.
      ASSERT_EQ(a[3], y == 0 ? 0 : 255) << x << "," << y;
      // The colour under a transparent pixel carries no meaning, so the top row stays out of the
      // sums.
      if (y == 0) continue;
      for (int c = 0; c < 3; ++c) {
        int d = std::abs(a[c] - b[c]);
        total += d;
        worst = d > worst ? d : worst;
      }
    }
  // ImageMagick's own 255-colour quantiser, undithered, averages 4.3 levels
  // off on this picture, 20 at worst.
  EXPECT_LT(total / (96 * 79 * 3), 5.0);
  EXPECT_LE(worst, 24);
}

TEST_F(GdiplusEncode, FailuresGiveStatusesAndLeaveNoFile) {
  GpBitmap* bitmap = gdiplus_test::MakeBitmap(gdiplus_test::Gradient(4, 4, false));
  CLSID png{}, unknown{};
  ASSERT_TRUE(gdiplus_test::EncoderClsid(u"image/png", png));
  unknown = png;
  // Only the first field differs from the PNG encoder's id, so the whole id has to match, not just
  // its tail.
  unknown.Data1 = 0x557cf4ff;
  std::string path = dir_.File("x.png");
  EXPECT_EQ(GdipSaveImageToFile(bitmap, kestrin_test::Wide(path).c_str(), &unknown, nullptr), UnknownImageFormat);
  // A missing folder is reported as such and is not created.
  EXPECT_EQ(GdipSaveImageToFile(bitmap, kestrin_test::Wide(dir_.File("no/such/dir.png")).c_str(), &png, nullptr),
            FileNotFound);
  EXPECT_EQ(GdipSaveImageToFile(bitmap, nullptr, &png, nullptr), InvalidParameter);
  // The unknown encoder was given this path, so it must be refused before a file is made.
  EXPECT_FALSE(kestrin_test::PathExists(path));
  // Backslashes separate folders as slashes do.
  std::string backslashed = dir_.path() + "\\y.png";
  // The same encoder and bitmap now succeed, which shows that the failures above came from their
  // arguments.
  EXPECT_EQ(GdipSaveImageToFile(bitmap, kestrin_test::Wide(backslashed).c_str(), &png, nullptr), Ok);
  EXPECT_TRUE(kestrin_test::PathExists(dir_.File("y.png")));
  GdipDisposeImage(bitmap);
}


size_t EntriesIn(const std::string& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// A save that fails leaves the file that was there as it was, and nothing
// beside it: cut short by the file system (a file-size limit stands for a full
// disk, which does not stop root), or onto a device that refuses the bytes,
// which stays the device.
TEST_F(GdiplusEncode, AFailedSaveLeavesWhatWasThere) {
  CLSID png{};
  ASSERT_TRUE(gdiplus_test::EncoderClsid(u"image/png", png));
  GpBitmap* bitmap = gdiplus_test::MakeBitmap(gdiplus_test::Gradient(300, 200, true));
  ASSERT_NE(bitmap, nullptr);
  const std::string keep = dir_.File("keep.png");
  const std::vector<uint8_t> old(3000, 0x55);
  kestrin_test::WriteBytes(keep, old);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{2000, 2000};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(GdipSaveImageToFile(bitmap, kestrin_test::Wide(keep).c_str(), &png, nullptr) == Ok ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save reported success";
  EXPECT_EQ(kestrin_test::ReadBytes(keep), old);
  EXPECT_EQ(EntriesIn(dir_.path()), 1u) << "something was left beside the file";

  // A copy of /dev/full's node (root only): every write fails with ENOSPC.
  const std::string full = dir_.File("full");
  if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
    EXPECT_EQ(GdipSaveImageToFile(bitmap, kestrin_test::Wide(full).c_str(), &png, nullptr), Win32Error);
    struct stat info {};
    ASSERT_EQ(lstat(full.c_str(), &info), 0) << "the device node was removed";
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(EntriesIn(dir_.path()), 2u);
  }
  GdipDisposeImage(bitmap);
}

// Killed at any moment of a save over a file, the file is the old image or
// the new one, whole. BMP: its encoding takes little time beside the write.
TEST_F(GdiplusEncode, AKilledSaveLeavesTheOldImageOrTheNew) {
  CLSID bmp{};
  ASSERT_TRUE(gdiplus_test::EncoderClsid(u"image/bmp", bmp));
  GpBitmap* bitmaps[2] = {gdiplus_test::MakeBitmap(gdiplus_test::Gradient(1200, 1000, true)),
                          gdiplus_test::MakeBitmap(gdiplus_test::Gradient(1000, 900, false))};
  ASSERT_TRUE(bitmaps[0] && bitmaps[1]);
  std::vector<std::vector<uint8_t>> contents;
  for (int i = 0; i < 2; ++i) {
    const std::string reference = dir_.File("reference" + std::to_string(i) + ".bmp");
    ASSERT_EQ(GdipSaveImageToFile(bitmaps[i], kestrin_test::Wide(reference).c_str(), &bmp, nullptr), Ok);
    contents.push_back(kestrin_test::ReadBytes(reference));
  }
  ASSERT_NE(contents[0], contents[1]);
  const std::string target = dir_.File("target.bmp");
  kestrin_test::WriteBytes(target, contents[0]);
  const std::u16string wide = kestrin_test::Wide(target);
  EXPECT_EQ(kestrin_test::KillWritesAtRandom(
                target, contents, [&](size_t i) { return GdipSaveImageToFile(bitmaps[i], wide.c_str(), &bmp, nullptr) == Ok; },
                40),
            "");
  for (GpBitmap* bitmap : bitmaps) GdipDisposeImage(bitmap);
}

}  // namespace
