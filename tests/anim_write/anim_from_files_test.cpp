// WebP_CreateWebPCreateAnim through the exported interface.
#include <gtest/gtest.h>

#include <webp/encode.h>

#include <string>
#include <vector>

#include "anim_check.h"
#include "kestrin_anim_write.h"
#include "test_support.h"

namespace {

using kestrin_test::TempDir;
using kestrin_test::Wide;

auto* CreateAnim() {
  return KESTRIN_EXPORT(WebP_CreateWebPCreateAnim);
}

// Global because the callback gets no context argument. Calls add up over several Create calls, so
// a test that checks a second run clears the list first.
std::vector<int32_t> progressSeen;
bool stopAtFirst = false;
int32_t RecordProgress(int32_t percent, int32_t) {
  progressSeen.push_back(percent);
  // While `stopAtFirst` is set every call returns 0, so a second recorded percent would show that
  // the stop was ignored.
  return stopAtFirst ? 0 : 1;
}

// Source files in a temporary folder, and the list that names them.
class AnimFromFiles : public kestrin_test::ToolkitSuite {
 protected:
  // Skipping here keeps the test body from running. The lossless and exact settings let the output
  // be compared with the source patterns without coding loss; method 0 is libwebp's fastest.
  void SetUp() override {
    if (!kestrin_test::HaveProgram("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick not installed";
    WebPConfigInit(&config_);
    config_.lossless = 1;
    config_.exact = 1;
    config_.method = 0;
    progressSeen.clear();
    stopAtFirst = false;
  }

  // A PNG (or other format ImageMagick writes by extension) of a pattern frame.
  std::string Image(const std::string& name, int width, int height, int seed) {
    const std::vector<uint8_t> rgba = anim_check::PatternFrame(width, height, seed, true);
    kestrin_test::WriteBytes(dir_.File(name + ".rgba"), rgba);
    // The png32: prefix decides the format whatever the name's extension, so a file named 1.jpe
    // still holds PNG data with alpha. A failed run is recorded as a test failure, but the path is
    // returned all the same.
    EXPECT_TRUE(kestrin_test::Run("/usr/bin/convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                  " -depth 8 'rgba:" + dir_.File(name + ".rgba") + "' 'png32:" + dir_.File(name) +
                                  "'"));
    return dir_.File(name);
  }
  std::string WebPImage(const std::string& name, int width, int height, int seed) {
    const std::vector<uint8_t> rgba = anim_check::PatternFrame(width, height, seed, true);
    uint8_t* out = nullptr;
    // This simple call encodes without the exact flag, so colours under fully transparent pixels
    // may differ from the pattern; visible pixels do not. The buffer it allocates is ours to free.
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
    kestrin_test::WriteBytes(dir_.File(name), std::vector<uint8_t>(out, out + size));
    WebPFree(out);
    return dir_.File(name);
  }
  std::string Text(const std::string& name) {
    kestrin_test::WriteText(dir_.File(name), "these bytes are no image");
    return dir_.File(name);
  }

  // Runs the export on `files` and returns its code; a null `config` means the fixture's own. Only
  // the number of files is passed on, so `delays` must have an entry for each of them.
  int32_t Create(const std::vector<std::string>& files, const std::vector<uint32_t>& delays, int32_t loopCount = 0,
                 ProgressCallback progress = nullptr, WebPConfig* config = nullptr) {
    wide_.clear();
    pointers_.clear();
    for (const std::string& file : files) wide_.push_back(Wide(file));
    // Pointers are taken only once `wide_` is complete: a growing vector moves its strings, and
    // pointers taken earlier could dangle.
    for (const std::u16string& file : wide_) pointers_.push_back(file.c_str());
    delays_ = delays;
    const AnimSourceList list = {pointers_.data(), delays_.data()};
    return CreateAnim()(&list, files.size(), Wide(Out()).c_str(), loopCount, config ? config : &config_, progress);
  }
  std::string Out() const { return dir_.File("out.webp"); }
  // Decodes the file anew at each call, so it shows what the latest Create left there.
  anim_check::Animation Output() const { return anim_check::DecodeWebP(Out()); }

  // What the output should show: the pattern frames `seeds`, each for its time.
  static anim_check::Animation Expected(int width, int height, const std::vector<int>& seeds,
                                        const std::vector<int>& durations) {
    // `durations` needs an entry for each seed. The seeds must be those given to Image or
    // WebPImage, as the pixels are computed again from them.
    anim_check::Animation animation;
    animation.ok = true;
    animation.width = width;
    animation.height = height;
    for (size_t i = 0; i < seeds.size(); ++i)
      animation.frames.push_back({anim_check::PatternFrame(width, height, seeds[i], true), durations[i]});
    return animation;
  }

  TempDir dir_;
  WebPConfig config_;
  std::vector<std::u16string> wide_;
  std::vector<const char16_t*> pointers_;
  std::vector<uint32_t> delays_;
};

TEST_F(AnimFromFiles, EachFileIsShownForItsDelayWithProgressAfterEach) {
  const std::vector<std::string> files = {Image("a.png", 24, 16, 1), Image("b.png", 24, 16, 2),
                                          Image("c.png", 24, 16, 3), Image("d.png", 24, 16, 4)};
  ASSERT_EQ(Create(files, {100, 40, 250, 10}, 0, RecordProgress), 1);
  EXPECT_EQ(progressSeen, (std::vector<int32_t>{25, 50, 75, 100}));
  EXPECT_EQ(anim_check::CompareTimelines(Expected(24, 16, {1, 2, 3, 4}, {100, 40, 250, 10}), Output()), "");

  progressSeen.clear();
  ASSERT_EQ(Create({files[0], files[1], files[2]}, {10, 10, 10}, 0, RecordProgress), 1);
  // Percents are rounded to nearest: two files of three are 66.7, reported as 67.
  EXPECT_EQ(progressSeen, (std::vector<int32_t>{33, 67, 100}));
}

TEST_F(AnimFromFiles, MixesPngAndWebPSourcesAndMatchesExtensionsInAnyCase) {
  const std::vector<std::string> files = {Image("Frame01.PNG", 20, 12, 5), WebPImage("frame02.WebP", 20, 12, 6),
                                          Image("frame03.png", 20, 12, 7)};
  ASSERT_EQ(Create(files, {30, 60, 90}), 1);
  EXPECT_EQ(anim_check::CompareTimelines(Expected(20, 12, {5, 6, 7}, {30, 60, 90}), Output()), "");
}

// The third file is 12 pixels wide on a canvas 16 wide, so it is left out. Its 100 ms go to the
// second frame, which lasts 200, and the fourth still starts at 300.
TEST_F(AnimFromFiles, RefusedFrameLeavesItsTimeToTheFrameBefore) {
  const std::vector<std::string> files = {Image("1.png", 16, 8, 1), Image("2.png", 16, 8, 2),
                                          Image("3.png", 12, 8, 3), Image("4.png", 16, 8, 4),
                                          Image("5.png", 16, 8, 5)};
  ASSERT_EQ(Create(files, {100, 100, 100, 100, 100}), 1);
  EXPECT_EQ(anim_check::CompareTimelines(Expected(16, 8, {1, 2, 4, 5}, {100, 200, 100, 100}), Output()), "");
}

// Unlike a frame of the wrong size, a file that cannot be read ends the list: the good files after
// it are not used, and its own 90 ms are not added to the frame before. The call still returns 1.
TEST_F(AnimFromFiles, UnreadableFileEndsTheAnimationThere) {
  const std::vector<std::string> files = {Image("1.png", 16, 8, 1), Image("2.png", 16, 8, 2), Text("3.png"),
                                          Image("4.png", 16, 8, 4), Image("5.png", 16, 8, 5)};
  ASSERT_EQ(Create(files, {70, 80, 90, 100, 110}, 0, RecordProgress), 1);
  // The share is of all five files, so the calls end at 40, not at 100.
  EXPECT_EQ(progressSeen, (std::vector<int32_t>{20, 40}));
  EXPECT_EQ(anim_check::CompareTimelines(Expected(16, 8, {1, 2}, {70, 80}), Output()), "");

  // A WebP file that does not decode ends it the same way.
  ASSERT_EQ(Create({files[0], files[1], Text("3.webp"), files[3]}, {70, 80, 90, 100}), 1);
  EXPECT_EQ(anim_check::CompareTimelines(Expected(16, 8, {1, 2}, {70, 80}), Output()), "");
}

// Stopping is no failure: the call returns 1 and writes what it has, here one frame.
TEST_F(AnimFromFiles, CallbackReturningZeroKeepsTheFirstFrame) {
  stopAtFirst = true;
  const std::vector<std::string> files = {Image("1.png", 16, 8, 1), Image("2.png", 16, 8, 2),
                                          Image("3.png", 16, 8, 3)};
  ASSERT_EQ(Create(files, {120, 80, 90}, 0, RecordProgress), 1);
  EXPECT_EQ(progressSeen, (std::vector<int32_t>{33}));
  EXPECT_EQ(anim_check::CompareTimelines(Expected(16, 8, {1}, {anim_check::SingleFrameDuration(Out(), 120)}), Output()),
            "");
}

TEST_F(AnimFromFiles, LoopCountAndZeroDelays) {
  const std::vector<std::string> files = {Image("1.png", 16, 8, 1), Image("2.png", 16, 8, 2)};
  struct Case {
    int32_t given;
    uint32_t written;
  };
  // WebP stores the loop count in 16 bits, and 0 means forever. 65536 is the first value that does
  // not fit; -1 must become 0 and not the 65535 its low bits would give.
  for (const Case& c : {Case{-1, 0}, Case{2, 2}, Case{65536, 0}}) {
    ASSERT_EQ(Create(files, {50, 50}, c.given), 1);
    EXPECT_EQ(Output().loopCount, c.written) << "loop count " << c.given;
  }
  // Only success and a readable file are asked for here; the durations written for zero delays are
  // not checked.
  ASSERT_EQ(Create(files, {0, 0}), 1);
  EXPECT_TRUE(Output().ok);
}

// The first file is PNG data, but its extension is not accepted. The error comes only after both
// files were reported, and the good second file does not supply a canvas in its place.
TEST_F(AnimFromFiles, UnsupportedFirstFileLeavesNoCanvas) {
  const std::vector<std::string> files = {Image("1.jpe", 16, 8, 1), Image("2.png", 16, 8, 2)};
  EXPECT_EQ(Create(files, {50, 50}, 0, RecordProgress), -10);
  EXPECT_EQ(progressSeen, (std::vector<int32_t>{50, 100}));
  EXPECT_FALSE(kestrin_test::PathExists(Out()));
}

// Each call has one thing wrong, so its code points to that cause. Bad content gets different
// codes by extension: -5 for .png, and -7 (empty) or -8 (not WebP) for .webp.
TEST_F(AnimFromFiles, RefusesBadArgumentsAndFirstFiles) {
  const std::string good = Image("good.png", 16, 8, 1);
  WebPConfig invalid = config_;
  // Quality must lie between 0 and 100; the rest of the copy stays valid.
  invalid.quality = -5;
  // A single file is refused before any progress is reported.
  EXPECT_EQ(Create({good}, {50}, 0, RecordProgress), -1);
  EXPECT_TRUE(progressSeen.empty());
  // The missing file comes second, so a good first file is not enough.
  EXPECT_EQ(Create({good, dir_.File("missing.png")}, {50, 50}), -3);
  EXPECT_EQ(Create({Text("bad.png"), good}, {50, 50}), -5);
  // One pixel more than the 16383 that WebP allows for a side.
  kestrin_test::WriteBytes(dir_.File("wide.png"), anim_check::GreyPng(16384, 1));
  EXPECT_EQ(Create({dir_.File("wide.png"), good}, {50, 50}), -6);
  kestrin_test::WriteBytes(dir_.File("empty.webp"), {});
  EXPECT_EQ(Create({dir_.File("empty.webp"), good}, {50, 50}), -7);
  EXPECT_EQ(Create({Text("text.webp"), good}, {50, 50}), -8);
  EXPECT_EQ(Create({good, good}, {50, 50}, 0, nullptr, &invalid), -9);
  EXPECT_FALSE(kestrin_test::PathExists(Out()));
  // The failed calls above must not leave GDI+ started.
  EXPECT_FALSE(anim_check::GdiplusRunning());

  // Called directly from here on, since Create always passes a list and an output path. `name` has
  // to stay alive while `names` points into it.
  const std::u16string name = Wide(good);
  const char16_t* names[] = {name.c_str(), name.c_str()};
  const uint32_t delays[] = {50, 50};
  const AnimSourceList list = {names, delays};
  EXPECT_EQ(CreateAnim()(&list, 2, nullptr, 0, &config_, nullptr), -2);
  EXPECT_EQ(CreateAnim()(&list, 2, u"", 0, &config_, nullptr), -2);
  EXPECT_EQ(CreateAnim()(nullptr, 2, Wide(Out()).c_str(), 0, &config_, nullptr), -3);
  // The list and settings are good; only the output's folder does not exist.
  EXPECT_EQ(CreateAnim()(&list, 2, Wide(dir_.File("no/such/out.webp")).c_str(), 0, &config_, nullptr), -12);
}

}  // namespace
