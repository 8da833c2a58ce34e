// Frame extraction to files and to GDI+ bitmaps, called by name from the built
// library.
#include <gtest/gtest.h>

#include <webp/decode.h>
#include <webp/encode.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <cstdio>
#include <filesystem>
#include <set>

#include "anim_fixtures.h"
#include "gdiplus/gdiplus_flat.h"
#include "kestrin_anim_read.h"
#include "test_support.h"

namespace {

using namespace anim_fixtures;
using kestrin_test::TempDir;
using kestrin_test::Wide;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Runs the two extraction exports on small animations and compares what comes out with canvases
// that the fixtures decode themselves. The disk tests pass a file, a folder and a format word,
// then check the return value (the number of frames saved, or a negative code), the exact set of
// names in the folder and the contents. The memory tests pass a pointer to an array of entries
// that the test owns, expect 1 on success, read the bitmaps back through GDI+ and dispose of them.
// They hold a GDI+ session of their own for as long as they use the bitmaps.
auto* ToDisk() { return KESTRIN_EXPORT(WebP_ExtractAnimFramesToDisk); }
auto* ToMem() { return KESTRIN_EXPORT(WebP_ExtractAnimFramesToMem); }

// Returning a sorted set makes the folder's listing order irrelevant, and comparing it whole also
// catches leftover files. Subfolders are listed too, and a folder that does not exist makes the
// iterator throw.
std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// A small animation of `count` distinct frames, written with the mux.
void WriteFrames(const std::string& path, int count, uint32_t width = 6, uint32_t height = 4) {
  std::vector<Image> frames;
  for (int i = 0; i < count; ++i) frames.push_back(PatternFrame(width, height, i));
  // The second argument gives one duration per frame, 50 ms each, so its length must follow the
  // frame count.
  kestrin_test::WriteBytes(path, MakeWithMux(frames, std::vector<int>(count, 50)));
}

// Runs a shell command and returns its standard output unchanged. A pipe that cannot be opened
// gives an empty string, which then fails the caller's comparison; the command's exit status is
// not looked at.
std::string Output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string text;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}

// Our own GDI+ session, as a caller that holds bitmaps keeps one.
class GdiplusUser {
 public:
  GdiplusUser() {
    // Version 1, no debug callback, and neither the background thread nor the external codecs
    // suppressed. Because the background thread stays on, the output argument of GdiplusStartup
    // may be null.
    GdiplusStartupInput input = {1, nullptr, FALSE, FALSE};
    started_ = GdiplusStartup(&token_, &input, nullptr) == Ok;
  }
  ~GdiplusUser() {
    // The token is valid only after a successful start, so a failed one is not shut down. Bitmaps
    // have to be disposed of before this runs, which is why the tests declare this object ahead of
    // the loops that use them.
    if (started_) GdiplusShutdown(token_);
  }
  bool started() const { return started_; }

 private:
  ULONG_PTR token_ = 0;
  bool started_ = false;
};

// A bitmap's pixels as R, G, B, A rows, to compare with decoded canvases.
std::vector<uint8_t> BitmapRgba(GpImage* image, uint32_t width, uint32_t height) {
  auto* bitmap = reinterpret_cast<GpBitmap*>(image);
  const GpRect rect = {0, 0, static_cast<INT>(width), static_cast<INT>(height)};
  BitmapData data = {};
  std::vector<uint8_t> rgba;
  if (GdipBitmapLockBits(bitmap, &rect, ImageLockModeRead, PixelFormat32bppARGB, &data) != Ok) return rgba;
  rgba.resize(static_cast<size_t>(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    // Stride is the distance in bytes between rows; it may be wider than width * 4, and is
    // negative for bottom-up bitmaps. The signed cast keeps the row offset correct in both cases.
    const uint8_t* row = static_cast<const uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride;
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      // A 32bppARGB pixel lies in memory as B, G, R, A, so the first and third bytes change
      // places: 10 20 30 FF becomes 30 20 10 FF.
      p[0] = row[x * 4 + 2];
      p[1] = row[x * 4 + 1];
      p[2] = row[x * 4 + 0];
      p[3] = row[x * 4 + 3];
    }
  }
  // Scan0 is valid only while the bitmap is locked, so the unlock comes after the last row is
  // copied.
  GdipBitmapUnlockBits(bitmap, &data);
  return rgba;
}

class ExtractToDisk : public kestrin_test::ToolkitSuite {};

TEST_F(ExtractToDisk, PngAndWebPFramesAreTheComposedCanvases) {
  auto* extract = ToDisk();
  ASSERT_NE(extract, nullptr);
  TempDir dir;
  std::vector<std::string> inputs;
  // The tool is optional here: without it the list holds just the shared animations that are
  // found.
  if (kestrin_test::HaveProgram("img2webp")) {
    ASSERT_TRUE(MakeWithImg2webp(dir.path(), dir.File("own.webp"),
                                 {PatternFrame(16, 9, 0), PatternFrame(16, 9, 1), PatternFrame(16, 9, 2)},
                                 {100, 40, 60}, 0));
    inputs.push_back(dir.File("own.webp"));
  }
  for (const std::string& relative : SharedAnimations()) {
    const std::string path = kestrin_test::SharedTestdata(relative);
    if (!path.empty()) inputs.push_back(path);
  }
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    Reference reference;
    ASSERT_TRUE(DecodeReference(input, reference));
    const int count = static_cast<int>(reference.canvases.size());
    const std::string base = std::filesystem::path(input).filename().string();
    // The base ends at the first dot of the file name; a name without a dot is kept whole, since
    // substr accepts npos as a length.
    const std::string stem = base.substr(0, base.find('.'));
    // Frame numbers are padded to the width of the frame count. With 12 frames, digits is 2, so
    // frame 1 becomes "01" and frame 12 stays "12".
    const size_t digits = std::to_string(count).size();
    for (const char* word : {"png", "webp"}) {
      SCOPED_TRACE(word);
      TempDir out;
      // An assertion rather than an expectation, because the checks below open one file for each
      // frame.
      ASSERT_EQ(extract(Wide(input).c_str(), Wide(out.path()).c_str(), word), count);
      ASSERT_EQ(FilesIn(out.path()).size(), static_cast<size_t>(count));
      for (int i = 0; i < count; ++i) {
        std::string number = std::to_string(i + 1);
        // The subtraction cannot wrap: i + 1 is at most count, so its text is never longer than
        // digits.
        number.insert(0, digits - number.size(), '0');
        const std::string file = out.File(number + "_" + stem + "." + word);
        SCOPED_TRACE(file);
        if (std::string(word) == "png") {
          Image read;
          ASSERT_TRUE(ReadWithImageMagick(file, reference.width, reference.height, read));
          // PNG keeps all four channels exactly, so the whole canvas must match byte for byte.
          EXPECT_TRUE(read.rgba == reference.canvases[i]);
        } else {
          const std::vector<uint8_t> bytes = kestrin_test::ReadBytes(file);
          WebPBitstreamFeatures features;
          ASSERT_EQ(WebPGetFeatures(bytes.data(), bytes.size(), &features), VP8_STATUS_OK);
          EXPECT_EQ(features.format, 2);  // lossless
          int w = 0, h = 0;
          // The buffer belongs to the test until WebPFree. The checks in between are expectations,
          // which carry on after a failure and so still reach the release.
          uint8_t* decoded = WebPDecodeRGBA(bytes.data(), bytes.size(), &w, &h);
          ASSERT_NE(decoded, nullptr);
          EXPECT_EQ(static_cast<uint32_t>(w), reference.width);
          EXPECT_EQ(static_cast<uint32_t>(h), reference.height);
          // Byte equality would be too strict here: a lossless WebP encoder may change the colour
          // stored under fully transparent pixels, which nobody can see.
          EXPECT_EQ(FirstVisibleDifference(std::vector<uint8_t>(decoded, decoded + reference.canvases[i].size()),
                                           reference.canvases[i]),
                    -1);
          WebPFree(decoded);
        }
      }
    }
  }
}

TEST_F(ExtractToDisk, EveryGdiplusFormatWritesItsOwnKindOfFile) {
  auto* extract = ToDisk();
  ASSERT_NE(extract, nullptr);
  TempDir dir;
  WriteFrames(dir.File("clip.webp"), 2, 24, 16);
  struct Case {
    const char* word;
    const char* magick;  // ImageMagick's name for the format
  } cases[] = {{"bmp", "BMP"}, {"gif", "GIF"}, {"jpg", "JPEG"}, {"jpeg", "JPEG"},
               {"tif", "TIFF"}, {"tiff", "TIFF"}, {"png", "PNG"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // A fresh folder for each word, so the set comparison below sees the files of one format
    // alone.
    TempDir out;
    ASSERT_EQ(extract(dir.WideFile("clip.webp").c_str(), Wide(out.path()).c_str(), c.word), 2);
    const std::string file = out.File(std::string("2_clip.") + c.word);
    // The extension is the word as given, so "jpg" and "jpeg" give different names for the same
    // kind of file.
    EXPECT_EQ(FilesIn(out.path()), (std::set<std::string>{std::string("1_clip.") + c.word,
                                                          std::string("2_clip.") + c.word}));
    // The kind is read from the contents, not the extension. The format string has no newline, so
    // the output must be exactly, for example, "TIFF 24 16".
    EXPECT_EQ(Output("/usr/bin/identify -format '%m %w %h' '" + file + "' 2>/dev/null"),
              std::string(c.magick) + " 24 16");
    if (c.magick == std::string("JPEG")) {
      // %Q is ImageMagick's estimate of the JPEG quality, taken from the file's quantization
      // tables.
      EXPECT_EQ(Output("/usr/bin/identify -format '%Q' '" + file + "' 2>/dev/null"), "85");
    }
  }
}

TEST_F(ExtractToDisk, FrameNamesCountFolderAndBase) {
  auto* extract = ToDisk();
  ASSERT_NE(extract, nullptr);
  TempDir dir;
  // Nine and ten frames stand on either side of the step from one digit to two in the frame
  // numbers.
  WriteFrames(dir.File("nine.webp"), 9);
  WriteFrames(dir.File("ten.webp"), 10);
  WriteFrames(dir.File("walk.webp"), 12);
  WriteFrames(dir.File("a.b.webp"), 2);
  WriteFrames(dir.File("plain"), 2);

  std::set<std::string> nine, ten;
  for (int i = 1; i <= 9; ++i) nine.insert(std::to_string(i) + "_nine.webp");
  // The ten-frame names run from "01_ten.png" to "10_ten.png", whereas the nine-frame ones have no
  // leading zero.
  for (int i = 1; i <= 10; ++i) ten.insert((i < 10 ? "0" : "") + std::to_string(i) + "_ten.png");
  {
    TempDir out;
    EXPECT_EQ(extract(dir.WideFile("nine.webp").c_str(), Wide(out.path()).c_str(), "webp"), 9);
    EXPECT_EQ(FilesIn(out.path()), nine);
  }
  // The folder's final separator, either kind, or none: the same names.
  for (const std::string& suffix : {std::string(""), std::string("/"), std::string("\\")}) {
    SCOPED_TRACE("folder suffix '" + suffix + "'");
    TempDir out;
    // On Linux a backslash is an ordinary character in a file name, so the last suffix passes only
    // if the export itself takes it for a separator.
    EXPECT_EQ(extract(dir.WideFile("ten.webp").c_str(), Wide(out.path() + suffix).c_str(), "png"), 10);
    EXPECT_EQ(FilesIn(out.path()), ten);
  }
  {
    // Two dots: the base ends at the first; no dot: the whole name.
    TempDir out;
    // Both extractions go to one folder; their bases "a" and "plain" differ, so neither overwrites
    // the other and four files remain.
    EXPECT_EQ(extract(dir.WideFile("a.b.webp").c_str(), Wide(out.path()).c_str(), "png"), 2);
    EXPECT_EQ(extract(dir.WideFile("plain").c_str(), Wide(out.path()).c_str(), "png"), 2);
    EXPECT_EQ(FilesIn(out.path()), (std::set<std::string>{"1_a.png", "2_a.png", "1_plain.png", "2_plain.png"}));
  }
  {
    // No folder argument: beside the input, whichever separator its path
    // uses; a dot in the folder is no part of the base.
    TempDir in;
    const std::string folder = in.File("v1.2");
    std::filesystem::create_directory(folder);
    const std::string input = folder + "/walk.webp";
    WriteFrames(input, 12);
    std::string backslashed = input;
    // Turns each separator around, not just the last, so the export has to convert the path both
    // to open the input and to place the frames.
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    // An empty folder string and, further down, a null one must mean the same thing: write beside
    // the input.
    EXPECT_EQ(extract(Wide(input).c_str(), u"", "png"), 12);
    std::set<std::string> expected = {"walk.webp"};
    for (int i = 1; i <= 12; ++i) expected.insert((i < 10 ? "0" : "") + std::to_string(i) + "_walk.png");
    EXPECT_EQ(FilesIn(folder), expected);
    EXPECT_EQ(extract(Wide(backslashed).c_str(), nullptr, "webp"), 12);
    // The input, 12 PNG frames and 12 WebP frames make 25. The number prefix keeps a WebP frame
    // such as "01_walk.webp" from overwriting "walk.webp".
    EXPECT_EQ(FilesIn(folder).size(), 25u);
    EXPECT_TRUE(FilesIn(folder).count("12_walk.webp"));
  }
}

TEST_F(ExtractToDisk, OnlyTheEightWordsAreAccepted) {
  auto* extract = ToDisk();
  ASSERT_NE(extract, nullptr);
  TempDir dir;
  WriteFrames(dir.File("clip.webp"), 2);
  TempDir out;
  // The match must be exact: these differ from accepted words by case, a missing letter, a space
  // at either end or a second word, and one is empty.
  for (const char* word : {"PNG", "jpe", "png ", " png", "", "webp ", "bmp gif", "pn", "WebP"}) {
    SCOPED_TRACE(std::string("'") + word + "'");
    EXPECT_EQ(extract(dir.WideFile("clip.webp").c_str(), Wide(out.path()).c_str(), word), -2);
  }
  EXPECT_EQ(extract(dir.WideFile("clip.webp").c_str(), Wide(out.path()).c_str(), nullptr), -2);
  // A refused word must leave the folder untouched, so it has to be rejected before any frame is
  // written.
  EXPECT_TRUE(FilesIn(out.path()).empty());
}

TEST_F(ExtractToDisk, InputsThatAreNoAnimationGiveMinusThree) {
  auto* extract = ToDisk();
  auto* toMem = ToMem();
  ASSERT_TRUE(extract && toMem);
  TempDir dir;
  std::vector<uint8_t> rgba(8 * 8 * 4, 90);
  uint8_t* still = nullptr;
  // A valid still image of one colour; 32 is the stride in bytes, 8 pixels of 4 bytes. It checks
  // that a readable WebP without animation is refused too.
  size_t size = WebPEncodeLosslessRGBA(rgba.data(), 8, 8, 32, &still);
  kestrin_test::WriteBytes(dir.File("still.webp"), std::vector<uint8_t>(still, still + size));
  WebPFree(still);
  std::vector<Image> frames = {PatternFrame(20, 10, 0), PatternFrame(20, 10, 1), PatternFrame(20, 10, 2)};
  // Three frames with the second broken, so one good frame comes before the failure.
  kestrin_test::WriteBytes(dir.File("corrupt.webp"), CorruptFrame(MakeWithMux(frames, {10, 10, 10}), 2));
  TempDir out;
  BitmapFrameEntry entries[4] = {};
  // The export takes the address of the array pointer, hence a variable for it. Four entries leave
  // room for the three frames.
  BitmapFrameEntry* array = entries;
  for (const char* file : {"still.webp", "missing.webp", "corrupt.webp"}) {
    SCOPED_TRACE(file);
    CaptureStdout();
    EXPECT_EQ(extract(dir.WideFile(file).c_str(), Wide(out.path()).c_str(), "png"), -3);
    EXPECT_EQ(toMem(dir.WideFile(file).c_str(), &array, 0, 0), -3);
    const std::string lines = GetCapturedStdout();
    // A broken frame is named on standard output, with a CRLF ending; a still image or a missing
    // file gives -3 without printing anything.
    if (std::string(file) == "corrupt.webp") {
      EXPECT_NE(lines.find("Error decoding frame #2\r\n"), std::string::npos) << lines;
    } else {
      EXPECT_EQ(lines, "");
    }
  }
  EXPECT_TRUE(FilesIn(out.path()).empty());
  // Even the entry of frame 1, which comes before the broken one, must hold no bitmap after the
  // failed call.
  for (const BitmapFrameEntry& entry : entries) EXPECT_EQ(entry.bitmap, nullptr);
}

TEST_F(ExtractToDisk, FramesThatCannotBeSavedAreReportedAndNotCounted) {
  auto* extract = ToDisk();
  ASSERT_NE(extract, nullptr);
  TempDir dir;
  WriteFrames(dir.File("clip.webp"), 2);
  for (const char* word : {"png", "webp"}) {
    SCOPED_TRACE(word);
    const std::string missing = dir.File("no-such-folder");
    CaptureStdout();
    // Zero, not a negative code: the animation itself was read, and the return value counts the
    // frames saved.
    EXPECT_EQ(extract(dir.WideFile("clip.webp").c_str(), Wide(missing).c_str(), word), 0);
    const std::string lines = GetCapturedStdout();
    for (int i = 1; i <= 2; ++i) {
      // The folder and the frame name are joined with a backslash in the message, although the
      // folder's own path uses slashes.
      const std::string name = missing + "\\" + std::to_string(i) + "_clip." + word;
      // The expected line holds the text of an expression, quotes included, followed by its value;
      // the match is literal.
      EXPECT_NE(lines.find("\"Error saving frame to disk: \" + frameName = Error saving frame to disk: " + name +
                           "\r\n"),
                std::string::npos)
          << lines;
    }
  }
  // A name past 259 units is written whole, not cut short into some other file.
  const std::string outer = dir.File(std::string(150, 'o'));
  const std::string inner = outer + "/" + std::string(150, 'i');
  std::filesystem::create_directories(inner);
  EXPECT_EQ(extract(dir.WideFile("clip.webp").c_str(), Wide(inner).c_str(), "webp"), 2);
  // The outer folder must hold nothing but the inner one; a path cut short could have left a file
  // here.
  EXPECT_EQ(FilesIn(outer), std::set<std::string>{std::string(150, 'i')});
  EXPECT_EQ(FilesIn(inner), (std::set<std::string>{"1_clip.webp", "2_clip.webp"}));
}

// Frames already in the folder are replaced only by an extraction whose every
// frame decoded: once more from a file of a long name (its frames' names as
// long as the file system takes), they are replaced; from an animation broken
// part way, they stay as they were. Nothing is left beside them either way.
TEST_F(ExtractToDisk, FramesAlreadyThereAreReplacedOnlyByAWholeExtraction) {
  auto* extract = ToDisk();
  ASSERT_NE(extract, nullptr);
  TempDir dir;
  // "1_", 245 letters and ".png" make 251 bytes. With the usual limit of 255, little room is left
  // for a temporary name made by adding to the final one.
  const std::string stem(245, 's');  // frame names of 251 bytes
  std::vector<Image> frames = {PatternFrame(8, 6, 0), PatternFrame(8, 6, 1), PatternFrame(8, 6, 2)};
  const std::string input = dir.File(stem + ".webp");
  kestrin_test::WriteBytes(input, MakeWithMux(frames, {10, 10, 10}));
  TempDir out;
  for (const char* word : {"png", "webp"}) {
    SCOPED_TRACE(word);
    ASSERT_EQ(extract(Wide(input).c_str(), Wide(out.path()).c_str(), word), 3);
    const std::string first = out.File("1_" + stem + "." + word);
    // Three bytes that are no image stand in for the first frame, so the size check below shows
    // whether the second run replaced them.
    kestrin_test::WriteBytes(first, {1, 2, 3});  // to see it replaced
    EXPECT_EQ(extract(Wide(input).c_str(), Wide(out.path()).c_str(), word), 3);
    const std::vector<uint8_t> whole = kestrin_test::ReadBytes(first);
    EXPECT_GT(whole.size(), 3u);

    kestrin_test::WriteBytes(dir.File("broken.webp"), CorruptFrame(MakeWithMux(frames, {10, 10, 10}), 2));
    const std::string brokenFirst = out.File("1_broken." + std::string(word));
    // Frame 1 decodes before the broken frame 2, so this file would be overwritten if frames went
    // to their final names as they were decoded.
    kestrin_test::WriteBytes(brokenFirst, {9, 9});
    CaptureStdout();
    EXPECT_EQ(extract(dir.WideFile("broken.webp").c_str(), Wide(out.path()).c_str(), word), -3);
    GetCapturedStdout();
    EXPECT_EQ(kestrin_test::ReadBytes(brokenFirst), (std::vector<uint8_t>{9, 9}));
    // The failed run must also leave alone the frames of the other animation in the same folder.
    EXPECT_EQ(kestrin_test::ReadBytes(first), whole);
  }
  std::set<std::string> expected;
  for (const char* word : {"png", "webp"}) {
    for (int i = 1; i <= 3; ++i) expected.insert(std::to_string(i) + "_" + stem + "." + word);
    expected.insert(std::string("1_broken.") + word);
  }
  // Three frames and one planted file for each of the two words make eight names; an exact match
  // shows that no temporary file stayed behind.
  EXPECT_EQ(FilesIn(out.path()), expected);
}

class ExtractToMem : public kestrin_test::ToolkitSuite {};

TEST_F(ExtractToMem, BitmapsAreTheFramesAndDurationsAddUp) {
  auto* toMem = ToMem();
  auto* info = KESTRIN_EXPORT(WebP_GetAnimFileInfo);
  ASSERT_TRUE(toMem && info);
  GdiplusUser gdiplus;
  ASSERT_TRUE(gdiplus.started());
  for (const std::string& relative :
       {std::string("webp/anim_lossless_alpha_offsets_mixed.webp"), std::string("webp/anim_lossy_alpha_dispose_bg.webp")}) {
    KESTRIN_REQUIRE_SHARED(path, relative);
    SCOPED_TRACE(relative);
    Reference reference;
    ASSERT_TRUE(DecodeReference(path, reference));
    const size_t count = reference.canvases.size();
    // One entry more than there are frames, filled with a duration that no frame has, shows
    // whether the export writes past the last frame.
    std::vector<BitmapFrameEntry> entries(count + 1, BitmapFrameEntry{nullptr, -12345});
    BitmapFrameEntry* array = entries.data();
    // The third argument switches the noise on. With 0 there, the amount of 32 must have no
    // effect, and the pixels are compared exactly below.
    ASSERT_EQ(toMem(Wide(path).c_str(), &array, 0, 32), 1);
    EXPECT_EQ(entries[count].durationMs, -12345);  // nothing past the frames
    int64_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      ASSERT_NE(entries[i].bitmap, nullptr);
      EXPECT_EQ(entries[i].durationMs, reference.durations[i]);
      sum += entries[i].durationMs;
      UINT w = 0, h = 0;
      EXPECT_EQ(GdipGetImageWidth(entries[i].bitmap, &w), Ok);
      EXPECT_EQ(GdipGetImageHeight(entries[i].bitmap, &h), Ok);
      EXPECT_EQ(w, reference.width);
      EXPECT_EQ(h, reference.height);
      PixelFormat format = 0;
      EXPECT_EQ(GdipGetImagePixelFormat(entries[i].bitmap, &format), Ok);
      EXPECT_EQ(format, PixelFormat32bppARGB);
      EXPECT_TRUE(BitmapRgba(entries[i].bitmap, w, h) == reference.canvases[i]);
      // The bitmaps belong to the caller after a successful call, so each is released once it has
      // been checked.
      GdipDisposeImage(entries[i].bitmap);
    }
    AnimFileInfo fileInfo = {};
    ASSERT_EQ(info(Wide(path).c_str(), &fileInfo), 1);
    // The durations handed out frame by frame must add up to the total that the information export
    // reports for the same file.
    EXPECT_EQ(sum, fileInfo.totalDurationMs);
  }
}

// What this process has of a limited resource now, in bytes: the address
// space (VmSize) or its data (VmData).
uint64_t InUse(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::string(field).size())) * 1024;
  return 0;
}

// Every frame's bitmap lives until the caller frees it: an animation whose
// bitmaps the memory cannot hold fails with -3, and nothing it made is left.
// Under an address-space limit it is refused before it starts; under a data
// limit (which the toolkit does not look at) a bitmap fails part way.
TEST_F(ExtractToMem, BitmapsTheMemoryCannotHoldFailTheCallAndLeaveNothing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve memory of their own";
#endif
  auto* toMem = ToMem();
  ASSERT_NE(toMem, nullptr);
  TempDir dir;
  constexpr int kFrames = 96;  // 384 MiB of 1024 x 1024 bitmaps
  std::vector<Image> frames;
  for (int i = 0; i < kFrames; ++i) frames.push_back(PatternFrame(4, 4, i));
  const std::string path = dir.File("large.webp");
  // The frames are 4 x 4 but the canvas is 1024 x 1024, so the file stays small while each bitmap
  // needs 4 MiB.
  kestrin_test::WriteBytes(path, MakeWithMux(frames, std::vector<int>(kFrames, 40), 1024, 1024));
  GdiplusUser gdiplus;
  ASSERT_TRUE(gdiplus.started());
  const struct {
    int resource;
    const char* field;
  } limits[] = {{RLIMIT_AS, "VmSize:"}, {RLIMIT_DATA, "VmData:"}};
  for (const auto& limit : limits) {
    SCOPED_TRACE(limit.field);
    // The limit is set in a child process because it would otherwise stay in force for the tests
    // that follow.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      UINT sessions = 0, objects = 0, objectsAfter = 0;
      GdiplusDiagnosticCounts(&sessions, &objects);
      // What is in use now plus 96 MiB: enough for the call to begin, but far less than the 384
      // MiB that all the bitmaps need.
      const rlim_t room = InUse(limit.field) + (rlim_t{96} << 20);
      const rlimit limited{room, room};
      setrlimit(limit.resource, &limited);
      std::vector<BitmapFrameEntry> entries(kFrames);
      BitmapFrameEntry* array = entries.data();
      const int32_t result = toMem(Wide(path).c_str(), &array, 0, 0);
      GdiplusDiagnosticCounts(&sessions, &objectsAfter);
      // Exit code 0 needs both the -3 result and an unchanged count of GDI+ objects. _exit leaves
      // without running the destructors and exit handlers that the child inherited from the test
      // process.
      _exit(result == -3 && objectsAfter == objects ? 0 : result == 1 ? 10 : 20);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal, for instance after a crash on a failed allocation, is caught
    // here before its exit code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: reported success; 20: another code, or bitmaps left";
  }
}

TEST_F(ExtractToMem, NoiseChangesColoursOnlyAndNothingWithAmountZero) {
  auto* toMem = ToMem();
  ASSERT_NE(toMem, nullptr);
  KESTRIN_REQUIRE_SHARED(path, "webp/anim_lossy_alpha_dispose_bg.webp");
  GdiplusUser gdiplus;
  ASSERT_TRUE(gdiplus.started());
  Reference reference;
  ASSERT_TRUE(DecodeReference(path, reference));
  const size_t count = reference.canvases.size();
  for (int amount : {0, 64}) {
    SCOPED_TRACE(amount);
    std::vector<BitmapFrameEntry> entries(count);
    BitmapFrameEntry* array = entries.data();
    // The noise is switched on for both amounts, so the first pass shows that amount 0 alone
    // leaves the pixels as they were.
    ASSERT_EQ(toMem(Wide(path).c_str(), &array, 1, static_cast<uint8_t>(amount)), 1);
    for (size_t i = 0; i < count; ++i) {
      ASSERT_NE(entries[i].bitmap, nullptr);
      const std::vector<uint8_t> rgba = BitmapRgba(entries[i].bitmap, reference.width, reference.height);
      // Released as soon as the pixels are copied, because the assertions below may leave the test
      // early.
      GdipDisposeImage(entries[i].bitmap);
      const std::vector<uint8_t>& expected = reference.canvases[i];
      ASSERT_EQ(rgba.size(), expected.size());
      if (amount == 0) {
        EXPECT_TRUE(rgba == expected);
        continue;
      }
      size_t changed = 0;
      for (size_t j = 0; j < rgba.size(); ++j) {
        const int difference = std::abs(int(rgba[j]) - int(expected[j]));
        // The fourth byte of each pixel is alpha, which the noise must leave exactly as it was.
        if (j % 4 == 3) {
          ASSERT_EQ(rgba[j], expected[j]) << j;
        } else {
          // An amount of 64 may move a colour by at most 32 either way, half the amount.
          ASSERT_LE(difference, 32) << j;
          changed += difference != 0;
        }
      }
      // A quarter of the bytes is one per pixel. For 100 pixels, more than 100 of the 300 colour
      // bytes must have changed.
      EXPECT_GT(changed, rgba.size() / 4);  // clamping at 0 and 255 keeps some
    }
  }
}

// A null array and a null pointer to the array both give -1, apart from the -3 for unreadable
// input. The file is a real animation, so the refusal can only come from the array argument.
TEST_F(ExtractToMem, NullArrayIsRefused) {
  auto* toMem = ToMem();
  ASSERT_NE(toMem, nullptr);
  KESTRIN_REQUIRE_SHARED(path, "webp/anim_lossless_random_3f.webp");
  BitmapFrameEntry* none = nullptr;
  EXPECT_EQ(toMem(Wide(path).c_str(), &none, 0, 0), -1);
  EXPECT_EQ(toMem(Wide(path).c_str(), nullptr, 0, 0), -1);
}

}  // namespace
