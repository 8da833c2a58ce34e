/*
 * Checks the exported comparison of two image files by writing fixtures to a temporary directory
 * and setting the export's five floats against those libwebp gives for the same files. Failures
 * are told apart by return code, and the caller's array is filled with marker values beforehand to
 * show that a failed call writes nothing to it.
 */
#include <gtest/gtest.h>

#include <webp/encode.h>

#include <string>
#include <vector>

#include "frame/webp_picture_loader.h"
#include "kestrin_still.h"
#include "still_fixtures.h"
#include "test_support.h"

namespace {

using namespace kestrin;

using kestrin_test::TempDir;


// libwebp's own five values for two files, computed here from its pictures.
std::vector<float> LibwebpDistortion(const std::u16string& a, const std::u16string& b, int metric) {
  // Zeroed so that both can be passed to WebPPictureFree even if the first load fails and the
  // second is never tried.
  WebPPicture first{}, second{};
  // If a load fails the values stay at -1, so the caller's comparison fails instead of matching by
  // accident.
  std::vector<float> values(5, -1.0f);
  if (LoadWebPIntoPicture(a.c_str(), &first) == 1 && LoadWebPIntoPicture(b.c_str(), &second) == 1)
    WebPPictureDistortion(&first, &second, metric, values.data());
  WebPPictureFree(&first);
  WebPPictureFree(&second);
  return values;
}

class ImagesDiff : public kestrin_test::ToolkitSuite {};

TEST_F(ImagesDiff, ReturnsLibwebpsFiveValuesForEachMetric) {
  auto* diff = KESTRIN_EXPORT(WebP_GetImagesDiffFromFile);
  ASSERT_NE(diff, nullptr);
  TempDir dir;
  still_test::Rgba image = still_test::PhotoLike(96, 64, 5, true);
  kestrin_test::WriteBytes(dir.File("a.webp"), still_test::EncodeLossless(image));
  kestrin_test::WriteBytes(dir.File("b.webp"), still_test::EncodeLossy(image, 30));
  for (int metric : {0, 1, 2}) {
    float values[5] = {-7, -7, -7, -7, -7};
    // The export takes the address of a pointer to the array, so a separate pointer variable is
    // needed.
    float* out = values;
    ASSERT_EQ(diff(dir.WideFile("a.webp").c_str(), dir.WideFile("b.webp").c_str(), metric, &out), 1) << metric;
    std::vector<float> expected = LibwebpDistortion(dir.WideFile("a.webp"), dir.WideFile("b.webp"), metric);
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(values[i], expected[i]) << "metric " << metric << " value " << i;
    EXPECT_GT(values[4], 0.0f);
  }
  // The same image against itself is better than against its lossy copy.
  float same[5] = {}, lossy[5] = {};
  float* p = same;
  ASSERT_EQ(diff(dir.WideFile("a.webp").c_str(), dir.WideFile("a.webp").c_str(), 0, &p), 1);
  p = lossy;
  ASSERT_EQ(diff(dir.WideFile("a.webp").c_str(), dir.WideFile("b.webp").c_str(), 0, &p), 1);
  // Metric 0 is PSNR in decibels, where higher means closer; index 4 holds the value over all
  // channels.
  EXPECT_GT(same[4], lossy[4]);
}

TEST_F(ImagesDiff, FailureCodesLeaveTheArrayAlone) {
  auto* diff = KESTRIN_EXPORT(WebP_GetImagesDiffFromFile);
  ASSERT_NE(diff, nullptr);
  TempDir dir;
  kestrin_test::WriteBytes(dir.File("a.webp"), still_test::EncodeLossless(still_test::PhotoLike(100, 80)));
  kestrin_test::WriteBytes(dir.File("wide.webp"), still_test::EncodeLossless(still_test::PhotoLike(101, 80)));
  kestrin_test::WriteBytes(dir.File("tall.webp"), still_test::EncodeLossless(still_test::PhotoLike(100, 81)));
  kestrin_test::WriteText(dir.File("text.webp"), "not an image at all");
  const std::u16string a = dir.WideFile("a.webp");

  // A missing outer pointer and a pointer that is itself null are both reported as -1.
  float* none = nullptr;
  EXPECT_EQ(diff(a.c_str(), a.c_str(), 0, nullptr), -1);
  EXPECT_EQ(diff(a.c_str(), a.c_str(), 0, &none), -1);

  // Each row has one thing wrong: -2 and -3 say which file could not be loaded, -4 is a different
  // width (101 against 100), -5 a different height (81 against 80), and -6 a metric outside 0 to
  // 2.
  struct Case {
    std::u16string first, second;
    int metric;
    int32_t expected;
  } cases[] = {
      {dir.WideFile("missing.webp"), a, 0, -2},
      {dir.WideFile("text.webp"), a, 0, -2},
      {a, dir.WideFile("missing.webp"), 0, -3},
      {a, dir.WideFile("wide.webp"), 0, -4},
      {a, dir.WideFile("tall.webp"), 0, -5},
      {a, a, 3, -6},
      {a, a, -1, -6},
  };
  for (const Case& c : cases) {
    float values[5] = {42, 42, 42, 42, 42};
    float* out = values;
    EXPECT_EQ(diff(c.first.c_str(), c.second.c_str(), c.metric, &out), c.expected);
    for (float v : values) EXPECT_EQ(v, 42.0f) << c.expected;
  }
}

}  // namespace
