/*
 * Checks how an APNG is walked chunk by chunk, how its fcTL chunks are counted and how a delay
 * becomes milliseconds. Most tests build a chunk list, possibly a broken one, and pass its bytes
 * to `WalkBytes`, which stores them in a temporary file, runs the reader with a recording sink and
 * captures what it prints. The returned `Walk` then shows how the pass ended, which frames were
 * emitted before that and which diagnostic was written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim_write/apng/apng_reader.h"
#include "png_builder.h"
#include "test_support.h"

namespace {

using namespace kestrin;

using namespace kestrin_test::png;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Keeps a copy of each emitted frame and counts the reports. The counter is raised before the
// comparison, so a limit of 6 answers false on the sixth chunk, while the default of -1 is never
// reached and the pass runs to its end.
struct RecordingSink : ApngFrameSink {
  std::vector<ApngFrame> frames;
  int chunksAfter = 0;
  int stopAfterChunks = -1;
  void OnFrame(ApngFrame& frame) override { frames.push_back(frame); }
  bool AfterChunk() override { return ++chunksAfter != stopAfterChunks; }
};

struct Walk {
  ApngPassEnd end;
  RecordingSink sink;
  std::string output;
};

Walk WalkBytes(const std::vector<uint8_t>& bytes, int stopAfterChunks = -1) {
  kestrin_test::TempDir dir;
  kestrin_test::WriteBytes(dir.File("in.png"), bytes);
  Walk walk;
  walk.sink.stopAfterChunks = stopAfterChunks;
  // The capture encloses the reader alone, so `output` can be compared as a whole with the
  // expected text.
  CaptureStdout();
  walk.end = ReadApngFrames(dir.WideFile("in.png").c_str(), walk.sink);
  walk.output = GetCapturedStdout();
  return walk;
}

// The colour of a frame's rebuilt PNG, read back by libpng (all pixels alike).
uint32_t FrameColour(const ApngFrame& frame, uint32_t* width, uint32_t* height) {
  std::vector<uint8_t> rgba = DecodePngRgba(frame.png, width, height);
  // A marker for a PNG that did not decode; it equals none of the colours that the tests expect.
  if (rgba.size() < 4) return 0xDEADu;
  // Red goes into the top byte and alpha into the lowest, as in the literals given to `Solid`: the
  // bytes 0, 0, 255, 128 give 0x0000FF80. Red is widened first because shifting it by 24 as an
  // `int` could overflow.
  return (uint32_t{rgba[0]} << 24) | (rgba[1] << 16) | (rgba[2] << 8) | rgba[3];
}

// Either way there are two fcTL chunks, although acTL says 3, so the reader is expected to emit
// two frames. With the flag set, the red IDAT follows its fcTL and is the first frame. Without it,
// IDAT comes before any fcTL, and a green fdAT supplies the first frame instead.
std::vector<RawChunk> ThreeFrames(bool defaultImageIsFirstFrame) {
  std::vector<RawChunk> chunks = {Ihdr(4, 2, 8, 6), Actl(3, 0)};
  if (defaultImageIsFirstFrame) chunks.push_back(Fctl(0, 4, 2, 0, 0, 1, 10, 0, 0));
  chunks.push_back(Idat(ImageData(Solid(4, 2, 0xFF0000FFu), 4, 2, 4)));
  if (!defaultImageIsFirstFrame) chunks.push_back(Fctl(0, 4, 2, 0, 0, 1, 10, 0, 0));
  // An unrelated chunk in the middle of a frame, which must not end or disturb the gathering of
  // its data.
  chunks.push_back(RawChunk{"tEXt", {'a', 0, 'b'}});
  if (!defaultImageIsFirstFrame) chunks.push_back(Fdat(1, ImageData(Solid(4, 2, 0x00FF00FFu), 4, 2, 4)));
  chunks.push_back(Fctl(2, 2, 1, 1, 1, 3, 0, 1, 1));
  // Image data split over two fdAT chunks.
  std::vector<uint8_t> data = ImageData(Solid(2, 1, 0x0000FF80u), 2, 1, 4);
  // The cut after 5 bytes falls inside the compressed stream, so neither half decodes alone. The
  // reader has to join them without the sequence number that starts each fdAT.
  std::vector<uint8_t> head(data.begin(), data.begin() + 5), tail(data.begin() + 5, data.end());
  chunks.push_back(Fdat(3, head));
  chunks.push_back(Fdat(4, tail));
  chunks.push_back(Iend());
  return chunks;
}

TEST(ReadApngFrames, DefaultImageIsFrameZeroWhenItsFctlComesFirst) {
  Walk walk = WalkBytes(BuildPng(ThreeFrames(true)));
  EXPECT_EQ(walk.end, ApngPassEnd::Finished);
  EXPECT_EQ(walk.output, "");
  ASSERT_EQ(walk.sink.frames.size(), 2u);
  uint32_t w = 0, h = 0;
  EXPECT_EQ(FrameColour(walk.sink.frames[0], &w, &h), 0xFF0000FFu);
  EXPECT_EQ(w, 4u);
  EXPECT_EQ(h, 2u);
  const ApngFrame& second = walk.sink.frames[1];
  EXPECT_EQ(FrameColour(second, &w, &h), 0x0000FF80u);
  EXPECT_EQ(w, 2u);  // the header carries the frame's own size
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(second.control.x, 1u);
  EXPECT_EQ(second.control.y, 1u);
  EXPECT_EQ(second.control.delayNumerator, 3);
  // The zero is passed on as it stands; `FrameDelayMs` is where a default replaces it.
  EXPECT_EQ(second.control.delayDenominator, 0);
  EXPECT_EQ(second.control.disposeOp, 1);
  EXPECT_EQ(second.control.blendOp, 1);
  EXPECT_EQ(second.canvasWidth, 4);  // from the first fcTL
  EXPECT_EQ(second.canvasHeight, 2);
  // IHDR, acTL, fcTL, IDAT, tEXt, fcTL, fdAT, fdAT: one report after each.
  EXPECT_EQ(walk.sink.chunksAfter, 8);
}

TEST(ReadApngFrames, HiddenDefaultImageIsDropped) {
  Walk walk = WalkBytes(BuildPng(ThreeFrames(false)));
  EXPECT_EQ(walk.end, ApngPassEnd::Finished);
  ASSERT_EQ(walk.sink.frames.size(), 2u);
  uint32_t w = 0, h = 0;
  // Green, not the red of IDAT: data that arrives before the first fcTL belongs to no frame.
  EXPECT_EQ(FrameColour(walk.sink.frames[0], &w, &h), 0x00FF00FFu);
  EXPECT_EQ(FrameColour(walk.sink.frames[1], &w, &h), 0x0000FF80u);
}

TEST(ReadApngFrames, StopsWhenTheSinkSaysSo) {
  // The sixth chunk is the second fcTL. The frame is handed over before the report that stops the
  // pass, so it is kept.
  Walk walk = WalkBytes(BuildPng(ThreeFrames(true)), 6);
  EXPECT_EQ(walk.end, ApngPassEnd::Stopped);
  EXPECT_EQ(walk.sink.frames.size(), 1u);  // the second fcTL emitted the first frame
}

// Malformed files end the pass with a diagnostic line, keeping the frames
// emitted before and dropping the one being gathered.
TEST(ReadApngFrames, MalformedChunksEndThePassWithTheirLine) {
  const std::vector<uint8_t> red = ImageData(Solid(4, 2, 0xFF0000FFu), 4, 2, 4);
  struct Case {
    const char* name;
    std::vector<RawChunk> chunks;
    size_t framesBefore;
    std::string lineEnd;
  };
  RawChunk pastEnd = Fdat(3, red);
  pastEnd.badLength = true;
  RawChunk shortFctl{"fcTL", std::vector<uint8_t>(25)};
  // A frame is emitted when the next fcTL arrives, which gives the counts: in the first row two
  // later fcTL chunks send out two frames and the third is lost. An fcTL needs 26 bytes, so the
  // one of 25 is refused before it can emit the frame ahead of it. The size fields of IHDR need 8
  // bytes and the sequence number of fdAT needs 4; these rows have 7 and 3.
  std::vector<Case> cases = {
      {"length past the end",
       {Ihdr(4, 2, 8, 6), Fctl(0, 4, 2, 0, 0, 1, 10, 0, 0), Idat(red), Fctl(1, 4, 2, 0, 0, 1, 10, 0, 0),
        Fdat(2, red), Fctl(3, 4, 2, 0, 0, 1, 10, 0, 0), pastEnd, Iend()},
       2, ""},
      {"fcTL of 25 bytes",
       {Ihdr(4, 2, 8, 6), Fctl(0, 4, 2, 0, 0, 1, 10, 0, 0), Idat(red), shortFctl, Iend()},
       0, "\"Invalid fcTL chunk size.\" = Invalid fcTL chunk size.\r\n"},
      {"fcTL before IHDR",
       {Fctl(0, 4, 2, 0, 0, 1, 10, 0, 0), Ihdr(4, 2, 8, 6), Idat(red), Iend()},
       0, "\"fcTL chunk before a complete IHDR chunk.\" = fcTL chunk before a complete IHDR chunk.\r\n"},
      {"IHDR shorter than its size fields",
       {RawChunk{"IHDR", {0, 0, 0, 4, 0, 0, 0}}, Fctl(0, 4, 2, 0, 0, 1, 10, 0, 0), Idat(red), Iend()},
       0, "\"fcTL chunk before a complete IHDR chunk.\" = fcTL chunk before a complete IHDR chunk.\r\n"},
      {"fdAT without a sequence number",
       {Ihdr(4, 2, 8, 6), Fctl(0, 4, 2, 0, 0, 1, 10, 0, 0), Idat(red), Fctl(1, 4, 2, 0, 0, 1, 10, 0, 0),
        RawChunk{"fdAT", {0, 0, 3}}, Iend()},
       1, ""},
  };
  for (Case& c : cases) {
    std::vector<uint8_t> bytes = BuildPng(c.chunks);
    Walk walk = WalkBytes(bytes);
    EXPECT_EQ(walk.end, ApngPassEnd::Malformed) << c.name;
    EXPECT_EQ(walk.sink.frames.size(), c.framesBefore) << c.name;
    EXPECT_EQ(walk.output.find("toolkit/anim_write/apng/apng_reader.cpp ("), 0u) << c.name << ": " << walk.output;
    // An empty `lineEnd` leaves only the check on the start of the line.
    if (!c.lineEnd.empty()) {
      ASSERT_GE(walk.output.size(), c.lineEnd.size()) << c.name;
      EXPECT_EQ(walk.output.substr(walk.output.size() - c.lineEnd.size()), c.lineEnd) << c.name;
    }
  }
}

TEST(ReadApngFrames, ChunkPastTheEndNamesThePositionOfItsType) {
  const std::vector<uint8_t> red = ImageData(Solid(4, 2, 0xFF0000FFu), 4, 2, 4);
  std::vector<RawChunk> chunks = {Ihdr(4, 2, 8, 6), Fctl(0, 4, 2, 0, 0, 1, 10, 0, 0), Idat(red)};
  // The size so far is where the broken chunk will begin, and 4 skips its length field. The
  // message counts from 1, hence the `typeOffset + 1` below.
  size_t typeOffset = BuildPng(chunks).size() + 4;  // 0-based offset of the broken chunk's type
  RawChunk broken = Fdat(1, red);
  broken.badLength = true;
  chunks.push_back(broken);
  Walk walk = WalkBytes(BuildPng(chunks));
  EXPECT_EQ(walk.end, ApngPassEnd::Malformed);
  EXPECT_TRUE(walk.sink.frames.empty());
  std::string value = " = Invalid chunk size at position " + std::to_string(typeOffset + 1) + "\r\n";
  EXPECT_NE(walk.output.find("\"Invalid chunk size at position \" + std::to_string(position)" + value),
            std::string::npos)
      << walk.output;

  // A file cut inside its chunk data ends the same way.
  std::vector<uint8_t> whole = BuildPng({Ihdr(4, 2, 8, 6), Fctl(0, 4, 2, 0, 0, 1, 10, 0, 0), Idat(red), Iend()});
  // Removes the 12 bytes of IEND, then the 4 of the IDAT checksum and the last 2 of its data, so
  // the declared length runs past the end.
  whole.resize(whole.size() - 12 - 6);
  Walk cut = WalkBytes(whole);
  EXPECT_EQ(cut.end, ApngPassEnd::Malformed);
  EXPECT_TRUE(cut.sink.frames.empty());
}

TEST(ReadApngFrames, EndsQuietlyWithoutIendOrFile) {
  const std::vector<uint8_t> red = ImageData(Solid(4, 2, 0xFF0000FFu), 4, 2, 4);
  // The one frame is complete but still waiting for an fcTL or IEND to send it out, so it is
  // dropped without a message.
  Walk walk = WalkBytes(BuildPng({Ihdr(4, 2, 8, 6), Fctl(0, 4, 2, 0, 0, 1, 10, 0, 0), Idat(red)}));
  EXPECT_EQ(walk.end, ApngPassEnd::EndOfFile);
  EXPECT_TRUE(walk.sink.frames.empty());
  EXPECT_EQ(walk.output, "");

  RecordingSink sink;
  EXPECT_EQ(ReadApngFrames(u"/nonexistent/dir/x.png", sink), ApngPassEnd::CannotOpen);
}

TEST(CountFrameControls, CountsEveryFctl) {
  kestrin_test::TempDir dir;
  kestrin_test::WriteBytes(dir.File("a.png"), BuildPng(ThreeFrames(true)));
  // The chunks themselves are counted; the 3 announced by acTL plays no part.
  EXPECT_EQ(CountFrameControls(dir.WideFile("a.png").c_str()), 2);
  kestrin_test::WriteBytes(dir.File("b.png"), BuildPng({Ihdr(1, 1, 8, 6), Iend()}));
  EXPECT_EQ(CountFrameControls(dir.WideFile("b.png").c_str()), 0);
  // A file that cannot be opened counts as 0, the same as one without frames.
  EXPECT_EQ(CountFrameControls(u"/nonexistent/x.png"), 0);
}

TEST(CountFrameControls, SharedFilesHaveTheirFrames) {
  KESTRIN_REQUIRE_SHARED(path, "apng/palette_trns_101f_offsets.png");
  EXPECT_EQ(CountFrameControls(kestrin_test::Wide(path).c_str()), 101);
}

TEST(FrameDelayMs, NumeratorOverDenominatorInMilliseconds) {
  // The division drops the remainder: 1000 / 30 is 33. The default counts only when the
  // denominator is 0, as in 1/0 with 1000, which gives 1 ms. The largest numerator over 1 gives
  // 65535000, far more than 16 bits hold.
  struct Case {
    uint16_t numerator, denominator, defaultDenominator;
    uint64_t expected;
  } cases[] = {
      {1, 30, 100, 33}, {3, 0, 100, 30}, {0, 0, 100, 0}, {10, 100, 100, 100},
      {3, 0, 0, 30},  // no default given: 100
      {65535, 1, 100, 65535000}, {1, 0, 1000, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameDelayMs(c.numerator, c.denominator, c.defaultDenominator), c.expected)
        << c.numerator << "/" << c.denominator << " default " << c.defaultDenominator;
}

}  // namespace
