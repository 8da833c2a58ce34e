// The capture library's own routines, without the exports' loader: pixel
// conversion, sizes, region clipping, the record's lifetime and the settings
// and buffer queries on a record of the test's making.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <future>
#include <thread>

#include "capture_setup.h"
#include "conversion_rule.h"
#include "current_record.h"
#include "frame_conversion.h"
#include "frame_layout.h"
#include "region_rules.h"
#include "scrivel.h"
#include "test_screen.h"

namespace scrivel {
namespace {

// The same starting bytes go through ConvertFrame and through the pixel-by-pixel ConvertByRule,
// and the whole buffers are compared, so a byte wrongly written outside the covered part fails as
// surely as a wrong pixel. Eight cases, three layouts and two source orders make 48 runs.
TEST(FrameConversion, FollowsTheRuleForEveryLayoutOrderAndCrop) {
  struct Case {
    int tw, th, padding;  // texture size, extra bytes at the end of each row
    int width, height, originX, originY;
  };
  // The covered part is the output size cut to what the texture has left after the origin. For 8x6
  // cropped to 6x6 at 5,3, that is min(6, 8 - 5) = 3 columns and min(6, 6 - 3) = 3 rows. For the
  // origin 9,7 the differences are negative and count as 0.
  const Case cases[] = {
      {9, 5, 0, 9, 5, 0, 0},     // the whole texture
      {9, 5, 12, 9, 5, 0, 0},    // a padded row pitch
      {13, 7, 4, 5, 3, 6, 2},    // a crop inside the texture
      {8, 6, 0, 11, 9, 0, 0},    // output larger than the texture (a grown window)
      {8, 6, 0, 6, 6, 5, 3},     // crop reaching past the texture's edge
      {8, 6, 0, 4, 4, 9, 7},     // origin outside: nothing covered
      {61, 3, 8, 61, 3, 0, 0},   // rows long enough for every pass of the vector loops
      {70, 2, 0, 37, 2, 17, 0},
  };
  for (const Case& c : cases)
    for (int layout : {kLayoutBGRA, kLayoutRGBA, kLayoutBGR})
      for (SourceOrder order : {SourceOrder::kBGRA, SourceOrder::kRGBA}) {
        SCOPED_TRACE(::testing::Message() << c.tw << "x" << c.th << " -> " << c.width << "x" << c.height << " at "
                                          << c.originX << "," << c.originY << " layout " << layout << " order "
                                          << (order == SourceOrder::kBGRA ? "BGRA" : "RGBA"));
        // Rows are addressed by pitch, not by width: 13 pixels with 4 bytes of padding give 13 * 4
        // + 4 = 56 bytes.
        const size_t pitch = size_t(c.tw) * 4 + c.padding;
        std::vector<uint8_t> source(pitch * c.th);
        // The bytes run 3, 10, 17, 24 and so on modulo 256. As 7 is odd, a value returns only
        // after 256 bytes, so swapped channels, a shifted column or padding read as pixels change
        // the result.
        for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 3);
        const ConversionTarget target = {c.width, c.height, layout, c.originX, c.originY};
        // Bytes of an earlier frame, which layouts 1 and 2 keep outside the covered part.
        std::vector<uint8_t> buffer(size_t(c.width) * c.height * BytesPerPixel(layout), 0xEE);
        // This must come before ConvertFrame, which writes into `buffer` in place. ConvertByRule
        // takes its own copy of the earlier bytes.
        const std::vector<uint8_t> expected =
            ConvertByRule(source, pitch, c.tw, c.th, order, target, buffer);
        ConvertFrame({source.data(), pitch, c.tw, c.th, order}, target, buffer);
        EXPECT_EQ(buffer, expected);
      }
}

TEST(FrameConversion, TheBufferGrowsWithZerosAndHasNoRowPadding) {
  // 1366 pixels in three bytes: a stride of 4098, not rounded up.
  std::vector<uint8_t> source(1366 * 4 * 2, 0x44);
  // One buffer serves all three conversions, and what each leaves behind is the starting state of
  // the next.
  std::vector<uint8_t> buffer;
  ConvertFrame({source.data(), 1366 * 4, 1366, 2, SourceOrder::kBGRA}, {1366, 2, kLayoutBGR, 0, 0}, buffer);
  EXPECT_EQ(buffer.size(), 4098u * 2);
  EXPECT_EQ(LayoutOf(1366, 2, kLayoutBGR)->stride, 4098);
  // Growing in layout 1 adds zeros where the source does not reach.
  std::vector<uint8_t> small(4 * 4, 0x11);
  // The 2x2 output needs 16 bytes, so the buffer shrinks from 8196 and keeps its first 16, all
  // 0x44. The 1x1 source covers just the first pixel, and the other 12 bytes stay as they were.
  ConvertFrame({small.data(), 4, 1, 1, SourceOrder::kRGBA}, {2, 2, kLayoutRGBA, 0, 0}, buffer);
  EXPECT_EQ(buffer, (std::vector<uint8_t>{0x11, 0x11, 0x11, 0x11, 0x44, 0x44, 0x44, 0x44,  // kept
                                          0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44}));
  // Emptied first, the buffer has no old bytes to keep, so the 12 uncovered ones come out as zeros
  // instead of 0x44.
  buffer.clear();
  ConvertFrame({small.data(), 4, 1, 1, SourceOrder::kRGBA}, {2, 2, kLayoutRGBA, 0, 0}, buffer);
  EXPECT_EQ(buffer, (std::vector<uint8_t>{0x11, 0x11, 0x11, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The sRGB variants differ in how values are encoded, not in channel order, so they map like the
// plain ones. The float format has eight bytes per pixel, which a four-byte step would misread.
TEST(FrameConversion, OnlyFourByteColourFormatsAreConverted) {
  EXPECT_EQ(SourceOrderOf(DXGI_FORMAT_R8G8B8A8_UNORM), SourceOrder::kRGBA);
  EXPECT_EQ(SourceOrderOf(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB), SourceOrder::kRGBA);
  EXPECT_EQ(SourceOrderOf(DXGI_FORMAT_B8G8R8A8_UNORM), SourceOrder::kBGRA);
  EXPECT_EQ(SourceOrderOf(DXGI_FORMAT_B8G8R8A8_UNORM_SRGB), SourceOrder::kBGRA);
  EXPECT_FALSE(SourceOrderOf(DXGI_FORMAT_R16G16B16A16_FLOAT));
  EXPECT_FALSE(SourceOrderOf(DXGI_FORMAT_UNKNOWN));
}

TEST(FrameLayout, SizesAreWorkedOutWideAndRefusedPastThirtyTwoBits) {
  struct Case {
    int width, height, format;
    bool fits;
    int stride, size;
  };
  // The limit is INT_MAX for both stride and size: 32768 * 4 * 16384 is one more than that, while
  // 32767 pixels give 2147418112 and fit. INT_MAX * 3 wrapped to 32 bits would be 2147483645, a
  // believable positive stride, hence the need for wide arithmetic. An empty frame is valid, a
  // negative side is not.
  const Case cases[] = {
      {1920, 1080, kLayoutBGRA, true, 7680, 8294400},
      {1366, 768, kLayoutBGR, true, 4098, 4098 * 768},
      {0, 0, kLayoutBGRA, true, 0, 0},
      {32768, 16384, kLayoutBGRA, false, 0, 0},   // exactly 2^31 bytes
      {32767, 16384, kLayoutBGRA, true, 131068, 131068 * 16384},
      {INT_MAX, 1, kLayoutBGR, false, 0, 0},      // the stride alone overflows
      {46341, 46341, kLayoutBGR, false, 0, 0},
      {-1, 10, kLayoutBGRA, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " layout " << c.format);
    std::optional<FrameLayout> layout = LayoutOf(c.width, c.height, c.format);
    // The assertion ends the test on a mismatch. The zeros in the refused rows are placeholders
    // and are not compared.
    ASSERT_EQ(layout.has_value(), c.fits);
    if (layout) {
      EXPECT_EQ(layout->stride, c.stride);
      EXPECT_EQ(layout->size, c.size);
    }
  }
}

TEST(RegionRules, ClipToTheMonitor) {
  struct Case {
    Region requested;
    RegionResult result;
    Region clipped;
  };
  // A negative origin moves to 0 without shortening the region: -50 with width 400 stays 400 wide,
  // not 350. After that the size is cut to what remains, so 1800 + 400 becomes 1920 - 1800 = 120.
  // Position 1920 is already outside, as the last column is 1919. The INT_MAX rows catch sums such
  // as 1919 + INT_MAX that overflow an int.
  const Case cases[] = {
      {{-50, -50, 400, 300}, RegionResult::kInside, {0, 0, 400, 300}},
      {{1800, 1000, 400, 300}, RegionResult::kInside, {1800, 1000, 120, 80}},
      {{1920, 0, 10, 10}, RegionResult::kOutside, {}},
      {{0, 1080, 10, 10}, RegionResult::kOutside, {}},
      {{0, 0, 0, 100}, RegionResult::kEmpty, {}},
      {{0, 0, 100, -1}, RegionResult::kEmpty, {}},
      {{0, 0, INT_MAX, INT_MAX}, RegionResult::kInside, {0, 0, 1920, 1080}},
      {{INT_MIN, INT_MIN, INT_MAX, 5}, RegionResult::kInside, {0, 0, 1920, 5}},
      {{1919, 1079, INT_MAX, INT_MAX}, RegionResult::kInside, {1919, 1079, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.requested.x << "," << c.requested.y << " " << c.requested.width << "x"
                                      << c.requested.height);
    // The -7 values make any field that ClipRegion leaves unset show up in the comparison.
    Region clipped = {-7, -7, -7, -7};
    ASSERT_EQ(ClipRegion(1920, 1080, c.requested, clipped), c.result);
    if (c.result == RegionResult::kInside) {
      EXPECT_EQ(clipped.x, c.clipped.x);
      EXPECT_EQ(clipped.y, c.clipped.y);
      EXPECT_EQ(clipped.width, c.clipped.width);
      EXPECT_EQ(clipped.height, c.clipped.height);
    }
  }
  Region clipped;
  EXPECT_EQ(ClipRegion(0, 0, {0, 0, 10, 10}, clipped), RegionResult::kOutside);  // a monitor without a rectangle
}

// A record made current by the test, with no capture behind it.
class RecordOfTheTest : public ::testing::Test {
 protected:
  // The fields agree with each other: 10 pixels of 3 bytes make a stride of 30, and 5 rows make
  // the 150 bytes. The raw pointer is taken before the move, which empties `record`.
  void SetUp() override {
    auto record = std::make_unique<CaptureState>();
    record->outputWidth = 10;
    record->outputHeight = 5;
    record->outputFormat = kLayoutBGR;
    record->frameBuffer.assign(150, 1);
    record->newFrame = 1;
    state_ = record.get();
    ReplaceCurrentRecord(std::move(record));
  }
  void TearDown() override { ReplaceCurrentRecord(nullptr); }
  // Not owned: it is valid only until the record is replaced and the returned owner is destroyed.
  CaptureState* state_ = nullptr;
};

TEST_F(RecordOfTheTest, BufferInfoOnlyTriesTheLockAndOnlyWhenAskedForWhatItGuards) {
  std::promise<void> locked, release;
  std::thread handler([&] {
    std::lock_guard<std::mutex> hold(state_->frameMutex);  // as a frame handler holds it
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  // The query runs on a thread of its own so that the wait for it can have a time limit. It passes
  // null for the two values the frame lock guards.
  auto query = std::async(std::launch::async, [] {
    int frameSize = 0, stride = 0;
    int result = GetBufferInfo(&frameSize, nullptr, nullptr, &stride);
    return std::vector<int>{result, frameSize, stride};
  });
  ASSERT_EQ(query.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "waited for the frame lock";
  EXPECT_EQ(query.get(), (std::vector<int>{1, 150, 30}));
  int buffered = 0, hasNew = 0;
  // With the lock held elsewhere, the call still succeeds and reports -1 for the values it could
  // not read.
  EXPECT_EQ(GetBufferInfo(nullptr, &buffered, &hasNew, nullptr), 1);
  EXPECT_EQ(buffered, -1);
  EXPECT_EQ(hasNew, -1);
  release.set_value();
  // The handler gives up the lock only as its function ends, so the join is what guarantees that
  // the next query finds it free.
  handler.join();
  EXPECT_EQ(GetBufferInfo(nullptr, &buffered, &hasNew, nullptr), 1);
  EXPECT_EQ(buffered, 150);
  EXPECT_EQ(hasNew, 1);
}

// Any nonzero argument, negative ones included, is stored as 1.
TEST_F(RecordOfTheTest, SettingsWithoutASessionAreStoredAsFlags) {
  EXPECT_EQ(SetCursorCapture(5), 1);
  EXPECT_EQ(state_->cursorCapture, 1);
  EXPECT_EQ(SetCursorCapture(0), 1);
  EXPECT_EQ(state_->cursorCapture, 0);
  EXPECT_EQ(SetBorderRequired(-3), 1);
  EXPECT_EQ(state_->borderRequired, 1);
  EXPECT_EQ(SetBorderRequired(0), 1);
  EXPECT_EQ(state_->borderRequired, 0);
  // A format code is stored; with no frame pool there is nothing to re-create.
  EXPECT_EQ(SetPixelFormatInt(1), 1);
  EXPECT_EQ(state_->outputFormat, kLayoutRGBA);
  EXPECT_EQ(state_->poolPixelFormat, 28);
}

TEST_F(RecordOfTheTest, ARecordIsReplacedOnlyOnceNoCallUsesIt) {
  std::promise<void> inside;
  std::atomic<bool> left{false};
  std::thread reader([&] {
    RecordUse use = UseCurrentRecord();
    // Signalled only once the use is held, so the replacement below cannot get in first.
    inside.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Set while `use` is still alive, since that is destroyed after this line. A replacement that
    // did not wait would return during the sleep and find it false.
    left = true;
  });
  inside.get_future().wait();
  std::unique_ptr<CaptureState> old = ReplaceCurrentRecord(nullptr);
  EXPECT_TRUE(left) << "the record was handed back while a call was inside it";
  EXPECT_EQ(old.get(), state_);
  reader.join();
  EXPECT_FALSE(UseCurrentRecord());
}

TEST(CaptureSetup, ARefusedStartLeavesNoCaptureThatClaimsToRun) {
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  kestrin_test::TestWindow window(client, 0, 0, 30, 20, 0x102030);
  ASSERT_EQ(CreateCaptureDevice(), 1);
  {
    // The use must end with this block: replacing a record waits for its users, so one held by
    // this same thread could never be waited out.
    RecordUse state = UseCurrentRecord();
    ASSERT_TRUE(state);
    ASSERT_EQ(CreateItemForWindow(*state.get(), reinterpret_cast<HWND>(window.id())), ItemResult::kCreated);
    window.Destroy();  // gone between the item and the start
    EXPECT_EQ(FinalizeCaptureSetup(*state.get(), nullptr, nullptr), 0);
    EXPECT_EQ(state->capturing, 0);
  }
  // The next Init starts afresh instead of reporting the dead capture.
  kestrin_test::TestWindow other(client, 0, 0, 40, 10, 0x302010);
  int width = 0, height = 0;
  EXPECT_EQ(InitCapture(reinterpret_cast<void*>(other.id()), &width, &height), 1);
  // 40 is the second window's width; the destroyed one was 30 wide.
  EXPECT_EQ(width, 40);
  CleanupCapture();
}

}  // namespace
}  // namespace scrivel
