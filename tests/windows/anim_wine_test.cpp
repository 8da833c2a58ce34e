// Animations through the real GDI+: information and frame extraction on the
// shared corpus, GIF and APNG conversion composed as the Linux build composes
// them (its lossless conversions of the same files, made by the run, are the
// reference).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kernel/files.h"
#include "wine_support.h"

namespace {

using wine_test::DecodeAnimation;
using wine_test::DecodedAnimation;
using wine_test::GdiplusSession;
using wine_test::ReadBytes;
using wine_test::TempDir;

DecodedAnimation Decoded(const std::wstring& file) {
  DecodedAnimation animation;
  EXPECT_TRUE(DecodeAnimation(ReadBytes(file), animation)) << wine_test::Narrow(file);
  return animation;
}

TEST(WindowsAnimations, InfoAndExtractionAgreeWithLibwebp) {
  const std::vector<std::wstring> files = wine_test::SharedFiles("webp", L".webp");
  if (files.empty()) GTEST_SKIP() << "shared test data not present: webp";
  GdiplusSession session;
  for (const std::wstring& file : files) {
    SCOPED_TRACE(wine_test::Narrow(file));
    const DecodedAnimation expected = Decoded(file);
    AnimFileInfo info{};
    const int32_t result = KESTRIN_EXPORT(WebP_GetAnimFileInfo)(file.c_str(), &info);
    if (expected.frames.size() < 2) {
      EXPECT_EQ(result, -4);  // still pictures are no animations
      continue;
    }
    ASSERT_EQ(result, 1);
    EXPECT_EQ(info.canvasWidth, static_cast<uint32_t>(expected.width));
    EXPECT_EQ(info.canvasHeight, static_cast<uint32_t>(expected.height));
    EXPECT_EQ(info.frameCount, expected.frames.size());
    EXPECT_EQ(info.totalDurationMs, expected.timestamps.back());
    EXPECT_EQ(KESTRIN_EXPORT(WebP_GetAmountOfAnimFrames)(file.c_str()), static_cast<int64_t>(expected.frames.size()));

    // To PNG files through the system's encoder: one file per frame, each the
    // composed canvas.
    TempDir dir;
    ASSERT_EQ(KESTRIN_EXPORT(WebP_ExtractAnimFramesToDisk)(file.c_str(), dir.path().c_str(), "png"),
              static_cast<int32_t>(expected.frames.size()));
    size_t written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      GpImage* image = nullptr;
      ASSERT_EQ(GdipLoadImageFromFile(entry.path().wstring().c_str(), &image), Ok);
      UINT w = 0, h = 0;
      wine_test::BitmapPixels(static_cast<GpBitmap*>(image), w, h);
      GdipDisposeImage(image);
      EXPECT_EQ(w, static_cast<UINT>(expected.width));
      EXPECT_EQ(h, static_cast<UINT>(expected.height));
      ++written;
    }
    EXPECT_EQ(written, expected.frames.size());

    // To memory, into the caller's entries: the bitmaps hold libwebp's
    // canvases exactly.
    std::vector<BitmapFrameEntry> list(expected.frames.size());
    BitmapFrameEntry* entries = list.data();
    ASSERT_EQ(KESTRIN_EXPORT(WebP_ExtractAnimFramesToMem)(file.c_str(), &entries, 0, 0), 1);
    for (size_t i = 0; i < list.size(); ++i) {
      UINT w = 0, h = 0;
      EXPECT_EQ(wine_test::BitmapPixels(static_cast<GpBitmap*>(entries[i].bitmap), w, h), expected.frames[i])
          << "frame " << i;
      EXPECT_EQ(entries[i].durationMs,
                expected.timestamps[i] - (i ? expected.timestamps[i - 1] : 0));
      GdipDisposeImage(entries[i].bitmap);
    }
    // The export left its session running for the bitmaps; it ends with ours.
  }
}

TEST(WindowsAnimations, ExtractionToGifWritesReadableFrames) {
  // Wine's GDI+ GIF encoder writes a 24-byte file for a 32-bit bitmap, so the
  // frames would "succeed" broken.
  if (wine_test::UnderWine()) GTEST_SKIP() << "Wine's GIF encoder writes no image for a 32-bit bitmap";
  KESTRIN_REQUIRE_SHARED(file, "webp/anim_lossy_dispose_bg.webp");
  GdiplusSession session;
  TempDir dir;
  const int32_t count = KESTRIN_EXPORT(WebP_ExtractAnimFramesToDisk)(file.c_str(), dir.path().c_str(), "gif");
  ASSERT_GT(count, 1);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    GpImage* image = nullptr;
    ASSERT_EQ(GdipLoadImageFromFile(entry.path().wstring().c_str(), &image), Ok);
    GdipDisposeImage(image);
  }
}

testing::AssertionResult SameAnimation(const DecodedAnimation& ours, const DecodedAnimation& linux) {
  if (ours.width != linux.width || ours.height != linux.height)
    return testing::AssertionFailure() << "canvas " << ours.width << "x" << ours.height << ", Linux's "
                                       << linux.width << "x" << linux.height;
  if (ours.frames.size() != linux.frames.size())
    return testing::AssertionFailure() << ours.frames.size() << " frames, Linux's " << linux.frames.size();
  if (ours.timestamps != linux.timestamps) return testing::AssertionFailure() << "other frame times";
  for (size_t f = 0; f < ours.frames.size(); ++f)
    for (size_t i = 0; i < ours.frames[f].size(); ++i) {
      const uint32_t mask = linux.frames[f][i] >> 24 == 0 ? 0xFF000000u : 0xFFFFFFFFu;
      if ((ours.frames[f][i] & mask) != (linux.frames[f][i] & mask))
        return testing::AssertionFailure() << "frame " << f << " pixel " << i << ": " << std::hex
                                           << ours.frames[f][i] << ", Linux's " << linux.frames[f][i];
    }
  return testing::AssertionSuccess();
}

// The corpus's GIFs whose frames Wine's GDI+ composes otherwise than Windows'
// (seen: the canvas of the first frame's size where the logical screen is
// larger; a restore-previous first frame and frames off the screen drawn where
// the canvas stays transparent). The toolkit hands on what GDI+ gives it.
bool WineComposesOtherwise(const std::wstring& name) {
  for (const wchar_t* known : {L"dispose_bg_transparency_varied_delays.gif", L"first_frame_restoreprev.gif",
                               L"frames_out_of_bounds.gif", L"mixed_disposal_1_2_3_lct.gif"})
    if (name == known) return true;
  return false;
}

struct Conversion {
  const char* folder;
  const wchar_t* suffix;
};

// Every file of the corpus converted losslessly here and by the Linux build:
// the same frames (pixels whose alpha is 0 compared by alpha only, since
// lossless coding may change what they hide) at the same times.
void ExpectCorpusComposedAsOnLinux(const Conversion& c) {
  const char* references = std::getenv("KESTRIN_LINUX_REFERENCES");
  if (!references || !*references) GTEST_SKIP() << "no Linux build's conversions to compare with";
  const std::vector<std::wstring> files = wine_test::SharedFiles(c.folder, c.suffix);
  if (files.empty()) GTEST_SKIP() << "shared test data not present: " << c.folder;
  GdiplusSession session;
  TempDir dir;
  std::string skipped;
  for (const std::wstring& file : files) {
    const std::wstring name = std::filesystem::path(file).filename().wstring();
    SCOPED_TRACE(wine_test::Narrow(name));
    const std::wstring reference = wine_test::Wide(std::string("Z:") + references) + L"\\" + name + L".webp";
    const std::wstring output = dir.File(name + L".webp");
    WebPConfig config;
    ASSERT_TRUE(WebPConfigInit(&config));
    config.lossless = 1;
    const int32_t result = c.folder == std::string("gif")
                               ? KESTRIN_EXPORT(WebP_ConvertGIF2WebP)(file.c_str(), output.c_str(), 0, &config, nullptr)
                               : KESTRIN_EXPORT(WebP_ConvertAPNG2WebP)(file.c_str(), output.c_str(), 0, 100, &config,
                                                                       nullptr);
    const bool referenceMade = GetFileAttributesW(reference.c_str()) != INVALID_FILE_ATTRIBUTES;
    EXPECT_EQ(result == 1, referenceMade) << "result " << result;
    if (result != 1 || !referenceMade) continue;
    const DecodedAnimation ours = Decoded(output), linux = Decoded(reference);
    if (wine_test::UnderWine() && WineComposesOtherwise(name)) {
      skipped += (skipped.empty() ? "" : ", ") + wine_test::Narrow(name);
      continue;
    }
    EXPECT_TRUE(SameAnimation(ours, linux));
  }
  if (!skipped.empty())
    GTEST_SKIP() << "Wine's GDI+ composes some GIF frames otherwise (canvas of the first frame's size, "
                    "restore-previous and off-screen frames): " << skipped;
}

TEST(WindowsConversions, GifCorpusComposesAsTheLinuxBuildComposesIt) {
  ExpectCorpusComposedAsOnLinux(Conversion{"gif", L".gif"});
}

TEST(WindowsConversions, ApngCorpusComposesAsTheLinuxBuildComposesIt) {
  ExpectCorpusComposedAsOnLinux(Conversion{"apng", L".png"});
}

}  // namespace
