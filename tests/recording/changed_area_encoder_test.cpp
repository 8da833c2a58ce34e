// The changed-area encoder: what counts as changed, and that the file it
// joins shows every frame as it was handed over, at its time, across key
// frames, with failures failing the whole animation.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "anim_timeline.h"
#include "anim_write/anim_pipeline.h"
#include "recording/changed_area.h"
#include "recording/changed_area_encoder.h"
#include "recording/frame_encode_hook.h"
#include "test_support.h"

namespace {

using kestrin::PixelArea;

std::string Describe(const PixelArea& a) {
  return a.empty() ? "empty" : std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.width) + "x" +
                                   std::to_string(a.height);
}

// Two 70 x 9 frames of 4 bytes a pixel (rows padded to 300 bytes), the second
// with the listed bytes changed: the rectangle of changed pixels.
TEST(ChangedArea, IsTheSmallestRectangleHoldingEveryChangedPixel) {
  constexpr int kWidth = 70, kRows = 9, kStride = 300;
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> changed;  // (pixel x, y), its byte 1 changed
    const char* area;
  };
  const Case cases[] = {
      {"none", {}, "empty"},
      {"first pixel", {{0, 0}}, "0,0 1x1"},
      {"last pixel", {{69, 8}}, "69,8 1x1"},
      // Past the words the comparison takes at once, and inside them.
      {"two apart", {{3, 2}, {66, 6}}, "3,2 64x5"},
      {"one row", {{33, 4}, {40, 4}}, "33,4 8x1"},
      // A middle row reaches further out than the first and last changed rows.
      {"widest in the middle", {{30, 1}, {5, 4}, {61, 5}, {31, 7}}, "5,1 57x7"},
  };
  std::vector<uint8_t> before(kStride * kRows);
  for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>(i * 7);
  for (const Case& c : cases) {
    std::vector<uint8_t> after = before;
    // Padding past the rows' pixels is never looked at.
    for (int y = 0; y < kRows; ++y) after[y * kStride + kWidth * 4] ^= 0xFF;
    for (const auto& [x, y] : c.changed) after[y * kStride + x * 4 + 1] ^= 0x40;
    EXPECT_EQ(Describe(kestrin::ChangedArea(before.data(), after.data(), kWidth, kRows, kStride, 4)), c.area) << c.name;
  }
  // Three bytes a pixel: the byte's pixel, however the bytes fall on words.
  std::vector<uint8_t> after = before;
  after[2 * kStride + 3 * 50 + 2] ^= 1;
  EXPECT_EQ(Describe(kestrin::ChangedArea(before.data(), after.data(), kWidth, kRows, kStride, 3)), "50,2 1x1");
  // Offsets are kept even: the rectangle grows up and left.
  EXPECT_EQ(Describe(kestrin::EvenAligned({5, 3, 4, 4}, kWidth, kRows)), "4,2 5x5");
}

// Frames of a 64 x 40 canvas, B, G, R, X: a backdrop, a block that moves and
// changes colour, held still for some frames (those add nothing).
constexpr int kCanvasW = 64, kCanvasH = 40;

std::vector<uint8_t> Scene(int step, int bytesPerPixel) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kCanvasW) * kCanvasH * bytesPerPixel);
  for (int y = 0; y < kCanvasH; ++y)
    for (int x = 0; x < kCanvasW; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * kCanvasW + x) * bytesPerPixel];
      p[0] = static_cast<uint8_t>(x * 4), p[1] = static_cast<uint8_t>(y * 6), p[2] = 90;
      const int bx = 3 + step * 5 % 50, by = 1 + step * 3 % 30;  // odd places too
      if (x >= bx && x < bx + 9 && y >= by && y < by + 7)
        p[0] = static_cast<uint8_t>(40 * step), p[1] = 200, p[2] = static_cast<uint8_t>(255 - 20 * step);
    }
  return pixels;
}

struct RoundTripCase {
  const char* name;
  int bytesPerPixel;
  kestrin::PictureImport import;
  kestrin::KeyFrameLimits keyFrames;
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class ChangedAreaRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// A recorder hands frames over no faster than the workers take them; handed
// over at once, a machine of few cores drops them by design. The test hands
// the next frame once a worker has begun the one before, and `failing` (a
// place among the kept frames) fails that frame's encode.
class PacedEncodes {
 public:
  explicit PacedEncodes(size_t failing = SIZE_MAX) {
    std::lock_guard<std::mutex> hold(lock_);
    begun_ = 0;
    failing_ = failing;
    kestrin::SetFrameEncodeHook(&Begin);
  }
  ~PacedEncodes() { kestrin::SetFrameEncodeHook(nullptr); }
  void WaitForBegun(size_t frames) {
    std::unique_lock<std::mutex> hold(lock_);
    begun_changed_.wait(hold, [&] { return begun_ >= frames; });
  }

 private:
  static bool Begin(size_t frame) {
    std::lock_guard<std::mutex> hold(lock_);
    ++begun_;
    begun_changed_.notify_all();
    return frame != failing_;
  }
  static inline std::mutex lock_;
  static inline std::condition_variable begun_changed_;
  static inline size_t begun_ = 0;
  static inline size_t failing_ = SIZE_MAX;
};

// Steps 0..9 at 100 ms apart, each frame handed over twice (the second adds
// nothing): every step shows in the file exactly as drawn, lasting 200 ms,
// the last one until the closing time, across the key frames.
TEST_P(ChangedAreaRoundTrip, EveryFrameDecodesToWhatWasHandedOver) {
  const RoundTripCase& c = GetParam();
  const WebPConfig config = kestrin_test::LosslessExactConfig();
  kestrin::AnimPipeline pipeline;
  const kestrin::FrameFormat format{c.import, kCanvasW * c.bytesPerPixel, kCanvasH, &config, kCanvasW,
                                    c.bytesPerPixel, 1};
  kestrin::ChangedAreaEncoder encoder(pipeline, format, c.keyFrames);
  ASSERT_TRUE(encoder.started());
  PacedEncodes paced;
  for (int i = 0; i < 20; ++i) {
    const std::vector<uint8_t> frame = Scene(i / 2, c.bytesPerPixel);
    encoder.Encode(frame.data(), 100 * i);
    if (i % 2 == 0) paced.WaitForBegun(static_cast<size_t>(i / 2 + 1));
  }
  encoder.Close(2100);
  EXPECT_EQ(encoder.dropped(), 0);
  ASSERT_EQ(encoder.Assemble(3), kestrin::AnimStep::Done);
  kestrin_test::TempDir dir;
  ASSERT_EQ(pipeline.WriteAssembled(dir.WideFile("areas.webp").c_str()), kestrin::AnimStep::Done);
  const kestrin_test::Animation animation = kestrin_test::DecodeWebP(dir.File("areas.webp"));
  ASSERT_TRUE(animation.ok);
  EXPECT_EQ(animation.loopCount, 3u);
  ASSERT_EQ(animation.frames.size(), 10u);
  for (int step = 0; step < 10; ++step) {
    const std::vector<uint8_t> drawn = Scene(step, c.bytesPerPixel);
    const std::vector<uint8_t>& shown = animation.frames[static_cast<size_t>(step)].rgba;
    for (int p = 0; p < kCanvasW * kCanvasH; ++p) {
      const uint8_t* d = &drawn[static_cast<size_t>(p) * c.bytesPerPixel];
      const uint8_t* s = &shown[static_cast<size_t>(p) * 4];
      ASSERT_TRUE(s[0] == d[2] && s[1] == d[1] && s[2] == d[0] && s[3] == 255)
          << "step " << step << " pixel " << p % kCanvasW << "," << p / kCanvasW;
    }
    EXPECT_EQ(animation.frames[static_cast<size_t>(step)].durationMs, step < 9 ? 200 : 300) << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ChangedAreaRoundTrip,
    testing::Values(RoundTripCase{"bgrx_key_frames_off", 4, &WebPPictureImportBGRX, {}},
                    RoundTripCase{"bgrx_key_frame_every_third", 4, &WebPPictureImportBGRX, {2, 3}},
                    RoundTripCase{"bgr_key_frames_from_kmin", 3, &WebPPictureImportBGR, {1, 4}}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// One frame that cannot be encoded fails the animation: nothing to write.
TEST(ChangedAreaEncoder, AFrameThatFailsFailsTheWholeAnimation) {
  const WebPConfig config = kestrin_test::LosslessExactConfig();
  kestrin::AnimPipeline pipeline;
  kestrin::ChangedAreaEncoder encoder(pipeline, {&WebPPictureImportBGRX, kCanvasW * 4, kCanvasH, &config, kCanvasW},
                                      {});
  PacedEncodes paced(3);
  for (int i = 0; i < 8; ++i) {
    encoder.Encode(Scene(i, 4).data(), 50 * i);
    // After the failure the rest are skipped, never begun.
    if (i <= 3) paced.WaitForBegun(static_cast<size_t>(i + 1));
  }
  encoder.Close(400);
  EXPECT_EQ(encoder.Assemble(0), kestrin::AnimStep::AssemblyFailed);
}

}  // namespace
