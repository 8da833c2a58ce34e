// The encoder thread behind a bounded ring: frames reach the encoder in their
// order with their timestamps, and what finds the ring full is dropped and
// counted, never added late.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "anim_timeline.h"
#include "anim_write/anim_pipeline.h"
#include "recording/encoder_ring.h"
#include "test_support.h"

namespace {

constexpr int kSide = 8;

std::atomic<int> importDelayMs{0};
int SlowImport(WebPPicture* picture, const uint8_t* pixels, int stride) {
  std::this_thread::sleep_for(std::chrono::milliseconds(importDelayMs.load()));
  return WebPPictureImportBGRX(picture, pixels, stride);
}

std::vector<uint8_t> Filled(int value) {
  std::vector<uint8_t> pixels(kSide * kSide * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = pixels[i + 1] = pixels[i + 2] = static_cast<uint8_t>(value);
  return pixels;
}

struct Encoded {
  int32_t dropped;
  kestrin_test::Animation animation;
};

// Frame i has grey level 10 x i and timestamp 100 x i.
Encoded EncodeFrames(int frames, int slots, std::chrono::milliseconds between) {
  kestrin::AnimPipeline pipeline;
  EXPECT_TRUE(pipeline.Begin(kSide, kSide));
  EXPECT_TRUE(pipeline.PreparePicture(kSide, kSide, 1));
  EXPECT_TRUE(WebPPictureAlloc(&pipeline.picture()));
  const WebPConfig config = kestrin_test::LosslessExactConfig();
  Encoded result;
  {
    kestrin::EncoderRing ring(pipeline, {&SlowImport, kSide * 4, kSide, &config}, slots);
    EXPECT_TRUE(ring.started());
    for (int i = 0; i < frames; ++i) {
      const std::vector<uint8_t> pixels = Filled(10 * i);
      ring.Encode(pixels.data(), 100 * i);  // the pixels go as soon as it returns
      std::this_thread::sleep_for(between);
    }
    ring.Drain();
    result.dropped = ring.dropped();
  }
  pipeline.ReleasePicture();
  pipeline.Close(100 * frames);
  kestrin_test::TempDir dir;
  const std::u16string path = dir.WideFile("ring.webp");
  EXPECT_EQ(pipeline.AssembleWithLoopCount(0), kestrin::AnimStep::Done);
  EXPECT_EQ(pipeline.WriteAssembled(path.c_str()), kestrin::AnimStep::Done);
  result.animation = kestrin_test::DecodeWebP(dir.File("ring.webp"));
  return result;
}

// As many slots as frames: however the threads are scheduled, none is dropped.
TEST(EncoderRing, AddsEveryFrameInOrderWhileThereIsRoom) {
  importDelayMs = 5;
  const Encoded encoded = EncodeFrames(10, 10, std::chrono::milliseconds(0));
  importDelayMs = 0;
  EXPECT_EQ(encoded.dropped, 0);
  ASSERT_TRUE(encoded.animation.ok);
  ASSERT_EQ(encoded.animation.frames.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(encoded.animation.frames[i].rgba[0], 10 * i) << i;
    EXPECT_EQ(encoded.animation.frames[i].durationMs, 100) << i;
  }
}

TEST(EncoderRing, DropsAndCountsWhatFindsItFull) {
  importDelayMs = 100;
  const Encoded encoded = EncodeFrames(20, 3, std::chrono::milliseconds(0));
  importDelayMs = 0;
  ASSERT_TRUE(encoded.animation.ok);
  EXPECT_GE(encoded.dropped, 10) << "20 frames at once into 3 slots, 100 ms each";
  EXPECT_EQ(static_cast<int>(encoded.animation.frames.size()) + encoded.dropped, 20);
  // What was kept kept its own time: the level tells the frame, its start the timestamp.
  int start = 0, lastLevel = -1;
  for (const kestrin_test::Frame& f : encoded.animation.frames) {
    const int level = f.rgba[0];
    EXPECT_EQ(level % 10, 0);
    EXPECT_EQ(start, 10 * level) << "frame of level " << level;
    EXPECT_GT(level, lastLevel);
    lastLevel = level;
    start += f.durationMs;
  }
  EXPECT_EQ(start, 2000);
}

TEST(EncoderRing, GoesQuietlyWithNothingInIt) {
  kestrin::AnimPipeline pipeline;
  const WebPConfig config = kestrin_test::LosslessExactConfig();
  kestrin::EncoderRing ring(pipeline, {&SlowImport, kSide * 4, kSide, &config}, 2);
  EXPECT_TRUE(ring.started());
  EXPECT_EQ(ring.dropped(), 0);
}  // the destructor ends the thread

}  // namespace
