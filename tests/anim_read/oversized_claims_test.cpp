// Animated WebP files of a few bytes that claim a huge canvas, or many frames
// over one, through every export that reads them. Extraction of the first
// took 6.4 GB, of the second more than 12 GB; the information record of the
// third took 52 s, of the fourth 4.2 GB, and counting its frames 2 GB. All are
// now refused as animations no decoder is made for, at once; the frame count
// needs no canvas and still answers. A large animation whose size pays for
// its frames is read whole.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "anim_fixtures.h"
#include "kestrin_anim_read.h"
#include "kestrin_anim_write.h"
#include "oversized_claims.h"
#include "test_support.h"
#include "webp_mux_builder.h"

namespace {

using kestrin_test::TempDir;
using kestrin_test::Wide;
using kestrin_test::oversized::AnimatedWebPOfDots;

struct Claim {
  const char* name;
  std::vector<uint8_t> bytes;
  size_t size;     // the file's size, as measured when it was found
  int64_t frames;  // WebP_GetAmountOfAnimFrames
};

std::vector<Claim> Claims() {
  return {
      {"16383 x 16383, 2 frames", AnimatedWebPOfDots(16383, 16383, 2), 144, 2},
      {"16383 x 16383, 15 frames", AnimatedWebPOfDots(16383, 16383, 15), 794, 15},
      {"16383 x 16383, 200 frames", AnimatedWebPOfDots(16383, 16383, 200), 10044, 200},
      {"64 x 7,868,208, 94 frames", AnimatedWebPOfDots(64, 7868208, 94), 4744, 94},
  };
}

class OversizedAnimations : public kestrin_test::ToolkitSuite {};

TEST_F(OversizedAnimations, AreRefusedByEveryReaderAndStillCounted) {
  auto* frames = KESTRIN_EXPORT(WebP_GetAmountOfAnimFrames);
  auto* info = KESTRIN_EXPORT(WebP_GetAnimFileInfo);
  auto* toMemory = KESTRIN_EXPORT(WebP_ExtractAnimFramesToMem);
  auto* toDisk = KESTRIN_EXPORT(WebP_ExtractAnimFramesToDisk);
  auto* reencode = KESTRIN_EXPORT(WebP_ReencodeAnimWebPImage);
  ASSERT_TRUE(frames && info && toMemory && toDisk && reencode);
  TempDir dir;
  const std::u16string path = dir.WideFile("claim.webp");
  for (const Claim& c : Claims()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.bytes.size(), c.size);
    kestrin_test::WriteBytes(dir.File("claim.webp"), c.bytes);
    EXPECT_EQ(frames(path.c_str()), c.frames);
    AnimFileInfo record{};
    EXPECT_EQ(info(path.c_str(), &record), -5);
    std::vector<BitmapFrameEntry> entries(static_cast<size_t>(c.frames));
    BitmapFrameEntry* first = entries.data();
    EXPECT_EQ(toMemory(path.c_str(), &first, 0, 0), -3);
    EXPECT_EQ(toDisk(path.c_str(), Wide(dir.path()).c_str(), "png"), -3);
    WebPConfig config;
    ASSERT_TRUE(WebPConfigInit(&config));
    EXPECT_EQ(reencode(path.c_str(), dir.WideFile("again.webp").c_str(), &config, 0, 0), -3);
  }
}

// The frame count comes from the file's index alone: a process that cannot
// map even one of the 2 GB canvases still gets it. (AddressSanitizer maps
// terabytes of shadow memory, so the limit only applies to plain builds.)
TEST_F(OversizedAnimations, FrameCountNeedsNoCanvas) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address-space limit cannot be set under a sanitizer";
#else
  auto* frames = KESTRIN_EXPORT(WebP_GetAmountOfAnimFrames);
  ASSERT_NE(frames, nullptr);
  TempDir dir;
  kestrin_test::WriteBytes(dir.File("tall.webp"), AnimatedWebPOfDots(64, 7868208, 94));
  const std::u16string path = dir.WideFile("tall.webp");
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  ASSERT_GT(pages, 0u);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 30);
    const rlimit space = {limit, limit};
    _exit(setrlimit(RLIMIT_AS, &space) == 0 && frames(path.c_str()) == 94 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// 1920 x 1080: a full first frame, then a 48 x 48 tile that moves, as an
// encoder stores small changes.
std::vector<uint8_t> MovingTileAnimation(int frames) {
  constexpr int kWidth = 1920, kHeight = 1080, kTile = 48;
  std::vector<kestrin_test::mux::Frame> placed = {
      {kWidth, kHeight, std::vector<uint8_t>(size_t{kWidth} * kHeight * 4, 90), 0, 0, 33}};
  for (int i = 1; i < frames; ++i) {
    const anim_fixtures::Image tile = anim_fixtures::PatternFrame(kTile, kTile, i);
    placed.push_back({tile.width, tile.height, tile.rgba, (i * 38) % (kWidth - kTile) & ~1,
                      (i * 22) % (kHeight - kTile) & ~1, 33});
  }
  return kestrin_test::mux::Assemble(placed, kWidth, kHeight);
}

TEST_F(OversizedAnimations, ALargeAnimationWhoseSizePaysForItIsReadWhole) {
  auto* info = KESTRIN_EXPORT(WebP_GetAnimFileInfo);
  ASSERT_NE(info, nullptr);
  TempDir dir;
  const std::vector<uint8_t> bytes = MovingTileAnimation(300);
  ASSERT_FALSE(bytes.empty());
  kestrin_test::WriteBytes(dir.File("tiles.webp"), bytes);
  AnimFileInfo record{};
  ASSERT_EQ(info(dir.WideFile("tiles.webp").c_str(), &record), 1) << bytes.size() << " bytes";
  EXPECT_EQ(record.canvasWidth, 1920u);
  EXPECT_EQ(record.canvasHeight, 1080u);
  EXPECT_EQ(record.frameCount, 300u);
  EXPECT_EQ(record.totalDurationMs, 300 * 33);
}

}  // namespace
