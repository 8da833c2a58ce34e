#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "still/color_count.h"
#include "frame/pixel_noise.h"
#include "still/pixel_passes.h"

namespace {

using namespace kestrin;

TEST(NoisyChannel, ShiftsByUTimesNMinusHalfNClampsAndRoundsTiesToEven) {
  struct Case {
    uint8_t value;
    double u;
    uint32_t amount;
    uint8_t expected;
  } cases[] = {
      {100, 0.0, 10, 95},    // the lowest draw takes N/2 off
      {100, 0.5, 10, 100},
      {100, 0.99, 10, 105},  // 104.9 rounds up
      {100, 0.25, 2, 100},   // 99.5: tie, to even
      {101, 0.25, 2, 100},   // 100.5: tie, to even
      {102, 0.75, 2, 102},   // 102.5: tie, to even
      {3, 0.0, 64, 0},       // -29 clamps to 0, no wrap
      {250, 0.99, 64, 255},  // 281 clamps to 255, no wrap
      {10, 0.75, 1, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NoisyChannel(c.value, c.u, c.amount), c.expected) << int(c.value) << " " << c.u << " " << c.amount;
}

TEST(UniformNoise, StaysInItsBandLeavesAlphaAndDiffersPerPass) {
  const uint32_t w = 64, h = 64;
  const int32_t stride = w * 4 + 12;  // padded rows: the padding is not touched
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * h, 0xEE);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &rows[y * stride + x * 4];
      p[0] = 0;    // B at the floor
      p[1] = 128;  // G in the middle
      p[2] = 255;  // R at the ceiling
      p[3] = static_cast<uint8_t>(x + y);
    }
  std::vector<uint8_t> first = rows, second = rows;
  AddUniformNoise(first.data(), w, h, stride, 16);
  AddUniformNoise(second.data(), w, h, stride, 16);
  EXPECT_NE(first, second) << "the generator was not reseeded";

  size_t floorKept = 0, ceilingKept = 0;
  double gSum = 0;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = &first[y * stride + x * 4];
      EXPECT_LE(p[0], 8);
      EXPECT_GE(p[2], 247);
      EXPECT_NEAR(p[1], 128, 8);
      EXPECT_EQ(p[3], static_cast<uint8_t>(x + y));
      floorKept += p[0] == 0;
      ceilingKept += p[2] == 255;
      gSum += p[1];
    }
    for (int32_t i = w * 4; i < stride; ++i) EXPECT_EQ(first[y * stride + i], 0xEE);
  }
  // Half the draws push past the clamp; the band is centred on the value.
  EXPECT_NEAR(static_cast<double>(floorKept) / (w * h), 0.5, 0.1);
  EXPECT_NEAR(static_cast<double>(ceilingKept) / (w * h), 0.5, 0.1);
  EXPECT_NEAR(gSum / (w * h), 128.0, 0.5);
}

TEST(SmoothPixels, BoxFiltersInteriorColourOnly) {
  // 4 x 3, one bright pixel at (1, 1) on black; alpha all different.
  const uint32_t w = 4, h = 3;
  std::vector<uint8_t> rows(w * h * 4, 0);
  for (size_t i = 0; i < w * h; ++i) rows[i * 4 + 3] = static_cast<uint8_t>(10 * i);
  uint8_t* bright = &rows[(1 * w + 1) * 4];
  bright[0] = 90, bright[1] = 180, bright[2] = 255;
  std::vector<uint8_t> before = rows;
  ASSERT_TRUE(SmoothPixels(rows.data(), w, h, w * 4));
  // Interior pixels (1,1) and (2,1) both see the bright one: sum / 9, rounded down.
  for (uint32_t x : {1u, 2u}) {
    const uint8_t* p = &rows[(1 * w + x) * 4];
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 28);  // 255 / 9
  }
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      bool interior = y == 1 && (x == 1 || x == 2);
      for (int c = 0; c < 4; ++c) {
        size_t i = (y * w + x) * 4 + c;
        if (!interior || c == 3) {
          EXPECT_EQ(rows[i], before[i]) << x << "," << y << " channel " << c;
        }
      }
    }

  std::vector<uint8_t> narrow = {1, 2, 3, 4, 200, 100, 50, 25, 7, 7, 7, 7, 0, 0, 0, 0, 9, 9, 9, 9, 99, 99, 99, 99};
  std::vector<uint8_t> narrowBefore = narrow;
  ASSERT_TRUE(SmoothPixels(narrow.data(), 2, 3, 8));
  EXPECT_EQ(narrow, narrowBefore);
}

// Every value counted once in each of the count's stores: values that fill a
// few pages of the bitset densely; values spread over the whole range (the
// pages give way to a hash set), and more of them than a small set holds (the
// pages take over again, with what the set held); runs of one value, 0 and
// all ones among them.
TEST(CountDistinctColors, EveryValueCountsOnceWhereverTheValuesAreKept) {
  const uint32_t w = 300, h = 200;
  const int32_t stride = w * 4 + 8;
  struct Case {
    const char* name;
    uint32_t (*value)(uint32_t state, uint32_t x);
    size_t setSlots;
  } cases[] = {
      {"few, from both ends of the range",
       [](uint32_t state, uint32_t) {
         const uint32_t v = (state >> 20) % 500;
         return v % 2 ? 0xFFFFFFFFu - v : v * 0x00010101u;
       },
       kColorSetSlots},
      {"spread, into the set", [](uint32_t state, uint32_t x) { return x % 7 == 0 ? 0u : state; }, kColorSetSlots},
      {"spread, past a small set", [](uint32_t state, uint32_t x) { return x % 7 == 0 ? 0u : state; }, 8192},
      {"runs of ten", [](uint32_t state, uint32_t x) { return ((state >> 28) * 1000 + x / 10) * 0x9E3779B1u; },
       kColorSetSlots},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> rows(static_cast<size_t>(stride) * h, 0xAB);
    std::set<uint32_t> expected;
    uint32_t state = 12345;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        state = state * 1103515245u + 12345u;
        const uint32_t v = c.value(state, x);
        std::memcpy(&rows[y * stride + x * 4], &v, 4);
        expected.insert(v);
      }
    EXPECT_EQ(CountDistinctColors(rows.data(), w, h, stride, c.setSlots), expected.size());
    EXPECT_EQ(CountDistinctColors(rows.data(), 1, 1, stride, c.setSlots), 1u);
  }
}

}  // namespace
