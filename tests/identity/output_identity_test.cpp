// The bytes the exports write and the pixels they hand out, compared with
// digests recorded from an earlier build: work on speed and memory must leave
// every output as it was. Inputs are made here (and the shared corpus is used
// when it is beside the checkout).
//
// After a change that is meant to change outputs, record the table again:
//   KESTRIN_RECORD_DIGESTS=tests/identity/output_digests.txt build/tests/identity/output_identity_tests
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gdiplus/gdiplus_flat.h"
#include "gdiplus_support.h"
#include "kernel/memory.h"
#include "kestrin.h"
#include "png_builder.h"
#include "test_support.h"

namespace {

using kestrin_test::TempDir;
using kestrin_test::Wide;
namespace png = kestrin_test::png;

// FNV-1a, 64 bits: enough to tell a changed output from an unchanged one.
class Digest {
 public:
  // Each byte is XORed in before the multiplication, which wraps modulo 2^64, so order matters.
  // Lengths are not mixed in: adding a buffer in pieces gives the same value as adding it at once,
  // which lets AddBitmap feed rows one by one.
  void Add(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001B3ull;
  }
  void Add(const std::vector<uint8_t>& bytes) { Add(bytes.data(), bytes.size()); }
  void Add(const std::string& text) { Add(text.data(), text.size()); }
  // A number takes eight bytes in the machine's own byte order, so the recorded table holds for
  // little-endian machines. Callers convert with int64_t{...} to pick this overload and a fixed
  // width.
  void Add(int64_t number) { Add(&number, sizeof number); }
  std::string Hex() const {
    // Sixteen zero-padded hex digits and the terminating null. The fixed length matters because
    // digests are compared as text.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value_));
    return text;
  }

 private:
  // The FNV offset basis. A digest to which nothing was added prints as cbf29ce484222325.
  uint64_t value_ = 0xCBF29CE484222325ull;
};

// Reads pairs separated by whitespace, so a case name must not contain a space. When a name occurs
// twice the later line wins, which suits a table that recording appends to. A file that cannot be
// opened gives an empty table, and then each compared case reports a missing digest.
std::map<std::string, std::string> LoadTable() {
  std::map<std::string, std::string> table;
  std::ifstream in(KESTRIN_OUTPUT_DIGESTS);
  std::string name, hex;
  while (in >> name >> hex) table[name] = hex;
  return table;
}

// Compares a case's digest with the recorded one, or records it when asked to.
void ExpectRecorded(const std::string& name, const Digest& digest) {
  // Read once, on the first call in the process, so lines recorded during a run do not change what
  // this table holds.
  static const std::map<std::string, std::string> table = LoadTable();
  // Recording returns before the comparison, so nothing is checked in such a run. The file is
  // opened for appending in each call, because one run records many cases and truncating would
  // keep just the last.
  if (const char* record = std::getenv("KESTRIN_RECORD_DIGESTS")) {
    std::ofstream(record, std::ios::app) << name << ' ' << digest.Hex() << '\n';
    return;
  }
  const auto found = table.find(name);
  if (found == table.end()) {
    // A non-fatal failure, like the EXPECT_EQ below, so that the remaining cases of the same test
    // are still compared.
    ADD_FAILURE() << name << ": no recorded digest";
    return;
  }
  EXPECT_EQ(digest.Hex(), found->second) << name << ": output differs from the recorded one";
}

// ---- inputs made here ----

// R, G, B, A pixels that differ per frame: gradients, a moving block, a
// half-transparent band and fully transparent corners.
std::vector<uint8_t> PatternRgba(int width, int height, int frame) {
  // Colour sums wrap to a byte, and later steps override earlier ones: the corner clears alpha
  // even inside the band, while the block changes colour but leaves alpha alone. For 83x47 and
  // frame 5 the band covers rows 24 to 34 with alpha from 64 to 191, and the block covers columns
  // 35 to 43 in rows 5 to 13. A change to this pattern alters the inputs, and so the digests, of
  // every test that uses it.
  std::vector<uint8_t> rgba(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
      p[0] = uint8_t(x * 255 / width + frame * 17);
      p[1] = uint8_t(y * 255 / height);
      p[2] = uint8_t((x ^ y) * 3 + frame * 40);
      p[3] = 255;
      if (y > height / 2 && y < height * 3 / 4) p[3] = uint8_t(64 + x % 128);
      if (x < 4 && y < 4) p[3] = 0;
      const int bx = (frame * 7) % width;
      if (x >= bx && x < bx + 9 && y >= 5 && y < 14) p[0] = p[1] = p[2] = 250;
    }
  return rgba;
}

// An animation from libwebp's animation encoder: lossy and lossless frames
// mixed, some frames changing only part of the canvas.
std::vector<uint8_t> MakeAnimation(int width, int height, int frames, bool lossless) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  // With mixing allowed the encoder may choose lossy or lossless frame by frame; without it the
  // setting in config.lossless holds for all frames.
  options.allow_mixed = !lossless;
  options.anim_params.loop_count = 3;
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = lossless;
  config.quality = 70;
  int timestamp = 0;
  for (int i = 0; i < frames; ++i) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = width;
    picture.height = height;
    picture.use_argb = 1;
    // Each third picture repeats the one before it (patterns 0, 1, 1, 3, 4, 4 and so on), so the
    // encoder also meets a frame in which nothing changed.
    const std::vector<uint8_t> rgba = PatternRgba(width, height, i % 3 == 2 ? i - 1 : i);
    WebPPictureImportRGBA(&picture, rgba.data(), width * 4);
    WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
    WebPPictureFree(&picture);
    // Frame lengths run 40, 50, 60, 70 ms and start over. Five frames therefore begin at 0, 40,
    // 90, 150 and 220, and the closing call below gets 260.
    timestamp += 40 + 10 * (i % 4);
  }
  // The null picture flushes the encoder and sets the end of the last frame; it must come after
  // the last real frame and before assembling.
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  std::vector<uint8_t> bytes(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return bytes;
}

// Both encoders allocate the output themselves, so it is copied into the vector and then released
// with WebPFree. The lossy path uses quality 80.
std::vector<uint8_t> MakeStill(int width, int height, bool lossless) {
  const std::vector<uint8_t> rgba = PatternRgba(width, height, 5);
  uint8_t* out = nullptr;
  const size_t size = lossless ? WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out)
                               : WebPEncodeRGBA(rgba.data(), width, height, width * 4, 80, &out);
  std::vector<uint8_t> bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

// The write callback for giflib, which hands back the vector given to EGifOpen as UserData.
// Returning the full length reports success; a smaller number would count as a failed write.
int AppendToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// A GIF of `frames` frames: partial and interlaced frames, a local palette,
// transparency and all three disposals.
std::vector<uint8_t> MakeGif(int width, int height, int frames) {
  std::vector<uint8_t> out;
  int error = 0;
  // giflib keeps the address of `out` and writes through it until EGifCloseFile, so the vector
  // must stay in place until then.
  GifFileType* gif = EGifOpen(&out, AppendToVector, &error);
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  ColorMapObject* global = GifMakeMapObject(256, colours);
  for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i * 3), uint8_t(i), uint8_t(128)};
  ColorMapObject* local = GifMakeMapObject(256, colours);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 8, 0, global);
  // The looping extension has to come before the first frame. Its data block is the sub-block id 1
  // followed by the loop count 2 as a little-endian 16-bit number.
  EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
  const uint8_t loop[3] = {1, 2, 0};
  EGifPutExtensionBlock(gif, 3, loop);
  EGifPutExtensionTrailer(gif);
  for (int f = 0; f < frames; ++f) {
    // The first frame fills the screen and later ones are half its size. The offsets are taken
    // modulo half the screen, so a frame stays inside it: at width 61, frame 7 is 30 wide and
    // starts at 35 % 30 = 5.
    const int left = f == 0 ? 0 : (f * 5) % (width / 2), top = f == 0 ? 0 : (f * 3) % (height / 2);
    const int w = f == 0 ? width : width / 2, h = f == 0 ? height : height / 2;
    // Disposal runs 1, 1, 2, 3 and repeats: keep, keep, restore to background, restore to
    // previous. The delay is in hundredths of a second, and odd frames make palette index 7
    // transparent.
    GraphicsControlBlock control{f % 4 == 3 ? 3 : f % 4 == 2 ? 2 : 1, false, 3 + f, f % 2 ? 7 : NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    // The control block applies to the image that follows it, so it must be written before
    // EGifPutImageDesc.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&control, extension)), extension);
    const bool interlace = f % 3 == 1;
    const bool ownPalette = f % 5 == 4;
    // giflib forgets the previous frame's palette copy when this one has none: released here.
    if (!ownPalette && gif->Image.ColorMap) {
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
    EGifPutImageDesc(gif, left, top, w, h, interlace, ownPalette ? local : nullptr);
    std::vector<int> rows;
    if (interlace) {
      // giflib writes lines in the order it receives them, so the four interlace passes are laid
      // out here. A frame of 8 rows is sent as 0, 4, 2, 6, 1, 3, 5, 7, with each row sent once.
      for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < h; y += step) rows.push_back(y);
    } else {
      for (int y = 0; y < h; ++y) rows.push_back(y);
    }
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    for (int y : rows) {
      // The index depends on the real row y, not on the position in the sending order, so
      // interlacing changes how a frame is stored but not how it looks.
      for (int x = 0; x < w; ++x) line[size_t(x)] = GifPixelType((x * 3 + y * 5 + f * 11) % 256);
      EGifPutLine(gif, line.data(), w);
    }
  }
  // Closing writes the GIF trailer through the callback, so `out` is complete after this call and
  // not before.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  return out;
}

// An APNG of RGBA frames: a hidden-free default image, sub-frames at offsets,
// every dispose and blend operation.
std::vector<uint8_t> MakeApng(uint32_t width, uint32_t height, uint32_t frames) {
  std::vector<png::RawChunk> chunks = {png::Ihdr(width, height, 8, 6), png::Actl(frames, 2)};
  // fcTL and fdAT chunks share one running number, while IDAT has none: frame 0 uses 0, frame 1
  // uses 1 and 2, frame 2 uses 3 and 4.
  uint32_t sequence = 0;
  for (uint32_t f = 0; f < frames; ++f) {
    // Sub-frames grow by a pixel per frame. The count must keep width / 2 + f within the width,
    // since the unsigned subtraction in the offsets would wrap otherwise.
    const uint32_t w = f == 0 ? width : width / 2 + f, h = f == 0 ? height : height / 2;
    // The modulo keeps the sub-frame on the canvas. For 53x37, frame 5 is 31x18 and lands at x =
    // 15 % 23 = 15 and y = 10 % 20 = 10.
    const uint32_t x = f == 0 ? 0 : (f * 3) % (width - w + 1), y = f == 0 ? 0 : (f * 2) % (height - h + 1);
    // Dispose cycles through three values and blend through two, so six frames cover all six
    // pairs.
    chunks.push_back(png::Fctl(sequence++, w, h, x, y, uint16_t(2 + f), 25, uint8_t(f % 3), uint8_t(f % 2)));
    const std::vector<uint8_t> rgba = PatternRgba(int(w), int(h), int(f));
    const std::vector<uint8_t> data = png::ImageData(rgba, w, h, 4);
    if (f == 0) chunks.push_back(png::Idat(data));
    else chunks.push_back(png::Fdat(sequence++, data));
  }
  chunks.push_back(png::Iend());
  return png::BuildPng(chunks);
}

// A copy of `bytes` with `count` bytes from `at` overwritten, so that the
// structure stays but the data there no longer decodes.
std::vector<uint8_t> Damaged(std::vector<uint8_t> bytes, size_t at, size_t count) {
  // The vector is taken by value, so the caller's bytes stay intact, and a range that runs past
  // the end is cut off there.
  for (size_t i = at; i < at + count && i < bytes.size(); ++i) bytes[i] = uint8_t(0xA5 ^ (i * 31));
  return bytes;
}

// ---- reading what came out ----

// The messages of the diagnostic lines printed: each line's value, without the
// source position and expression text, which move with any edit.
std::string DiagnosticMessages(const std::string& printed) {
  std::string messages;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    // Cuts after the first " = ", so "a.cpp:7: n = 3" leaves "3". A line without that mark is kept
    // whole, so unexpected output still shows up in the digest.
    const size_t value = line.find(" = ");
    messages += (value == std::string::npos ? line : line.substr(value + 3)) + "\n";
  }
  return messages;
}

void AddBitmap(Digest& digest, GpImage* image) {
  UINT width = 0, height = 0;
  GdipGetImageWidth(image, &width);
  GdipGetImageHeight(image, &height);
  // Both sizes go into one number, the width in the upper 32 bits, so that 40x33 and 33x40 differ
  // even before any pixel is added.
  digest.Add(int64_t{width} << 32 | height);
  PixelFormat format = 0;
  GdipGetImagePixelFormat(image, &format);
  digest.Add(int64_t{format});
  BitmapData data{};
  GpRect rect{0, 0, INT(width), INT(height)};
  // Locking as 32-bit ARGB makes GDI+ convert from the bitmap's own format, which is why that
  // format was added separately above. If the lock fails, a marker word goes into the digest
  // instead of pixels.
  if (GdipBitmapLockBits(static_cast<GpBitmap*>(image), &rect, ImageLockModeRead, PixelFormat32bppARGB, &data) !=
      Ok) {
    digest.Add(std::string("unlockable"));
    return;
  }
  // Rows are found through the stride, which may be negative, hence the signed arithmetic. Just
  // width * 4 bytes are taken, so padding at the end of a row cannot change the digest.
  for (UINT y = 0; y < height; ++y) digest.Add(static_cast<uint8_t*>(data.Scan0) + ptrdiff_t(y) * data.Stride, width * 4);
  GdipBitmapUnlockBits(static_cast<GpBitmap*>(image), &data);
}

// Every file of the folder by name, with its bytes.
void AddFolder(Digest& digest, const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // The directory iterator gives no fixed order, and the digest depends on order.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    digest.Add(name);
    // A subfolder counts by its name alone; its contents are not read.
    if (std::filesystem::is_regular_file(folder + "/" + name)) digest.Add(kestrin_test::ReadBytes(folder + "/" + name));
  }
}

std::string SharedOrEmpty(const std::string& relative) { return kestrin_test::SharedTestdata(relative); }

// Extracts to disk: the count and the lines' messages, in which the folder
// `hidden` (a temporary one, named anew each run) is written as DIR.
void AddExtraction(Digest& digest, const std::string& file, const std::string& folder, const char* format,
                   const std::string& hidden) {
  // The capture spans just the export call, so the text holds the lines printed by that call.
  testing::internal::CaptureStdout();
  const int32_t written = kestrin_test::ToolkitSuite::Export<decltype(WebP_ExtractAnimFramesToDisk)>(
      "WebP_ExtractAnimFramesToDisk")(Wide(file).c_str(), Wide(folder + "/").c_str(), format);
  std::string messages = DiagnosticMessages(testing::internal::GetCapturedStdout());
  // Replaces all occurrences, searching from the start each time. `hidden` must not be empty or a
  // part of "DIR", or the loop would keep finding it.
  for (size_t at; (at = messages.find(hidden)) != std::string::npos;) messages.replace(at, hidden.size(), "DIR");
  digest.Add(int64_t{written});
  digest.Add(messages);
}

// The file stems become part of the case names in the digest table, so renaming an entry leaves
// its case without a recorded digest.
const char* const kSharedAnimations[] = {
    "webp/anim_lossless_alpha_offsets_mixed.webp", "webp/anim_lossless_blend_offsets.webp",
    "webp/anim_lossless_noblend_dispose_bg.webp",  "webp/anim_lossless_random_3f.webp",
    "webp/anim_lossy_alpha_dispose_bg.webp",       "webp/anim_lossy_dispose_bg.webp",
    "webp/anim_lossy_mixed_alph.webp",
};

// Fixture for the digest tests. Animations writes the made files into the caller's TempDir and
// returns their paths, so that folder must outlive their use. Shared files that are not present
// are left out, which makes the set of cases smaller instead of failing the test.
class OutputIdentity : public kestrin_test::ToolkitSuite {
 protected:
  // name -> file: the animations made here, damaged copies, and the shared ones present.
  std::vector<std::pair<std::string, std::string>> Animations(const TempDir& dir) {
    std::vector<std::pair<std::string, std::string>> files;
    auto add = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
      kestrin_test::WriteBytes(dir.File(name + ".webp"), bytes);
      files.emplace_back(name, dir.File(name + ".webp"));
    };
    const std::vector<uint8_t> mixed = MakeAnimation(97, 61, 12, false);
    add("made-mixed", mixed);
    const std::vector<uint8_t> lossless = MakeAnimation(40, 33, 5, true);
    add("made-lossless", lossless);
    // The damage starts two thirds into the file, well behind the headers at its start, and leaves
    // the length as it was.
    add("made-damaged", Damaged(mixed, mixed.size() * 2 / 3, 64));
    add("made-undecodable", Damaged(lossless, lossless.size() * 2 / 3, 64));
    for (const char* shared : kSharedAnimations) {
      const std::string path = SharedOrEmpty(shared);
      if (!path.empty()) files.emplace_back(std::string("shared-") + std::filesystem::path(shared).stem().string(), path);
    }
    return files;
  }
};

TEST_F(OutputIdentity, FramesExtractedToDisk) {
  TempDir dir;
  for (const auto& [name, file] : Animations(dir)) {
    for (const char* format : {"png", "webp", "jpg", "jpeg", "bmp", "gif", "tif", "tiff"}) {
      const bool everyFormat = name.rfind("made-", 0) == 0;
      // Shared animations go through png and webp alone; the made ones go through all eight format
      // names.
      if (!everyFormat && std::strcmp(format, "png") != 0 && std::strcmp(format, "webp") != 0) continue;
      // A folder per animation and format, so files from one extraction are not counted in
      // another's digest.
      const std::string folder = dir.File(name + "-" + format);
      std::filesystem::create_directory(folder);
      Digest digest;
      AddExtraction(digest, file, folder, format, dir.path());
      AddFolder(digest, folder);
      ExpectRecorded(std::string("disk/") + name + "/" + format, digest);
    }
  }
}

// Folders that are not plain empty ones: missing, or holding files of the
// frames' names already (kept as they were when the animation breaks).
TEST_F(OutputIdentity, FramesExtractedIntoAwkwardFolders) {
  TempDir dir;
  const auto animations = Animations(dir);
  for (const auto& [name, file] : animations) {
    if (name.rfind("made-", 0) != 0) continue;
    for (const char* format : {"png", "webp"}) {
      const std::string missing = dir.File(name + "-missing-" + format);
      const std::string crowded = dir.File(name + "-crowded-" + format);
      std::filesystem::create_directory(crowded);
      // These take the names of the first three output frames and hold known text, so the digest
      // shows whether they were replaced or kept.
      for (int i = 1; i <= 3; ++i)
        kestrin_test::WriteText(crowded + "/" + std::to_string(i) + "_" + name + "." + format, "old " + std::to_string(i));
      std::filesystem::create_directory(crowded + "/4_" + name + "." + format);  // a folder in the way
      for (const std::string& folder : {missing, crowded}) {
        Digest digest;
        AddExtraction(digest, file, folder, format, dir.path());
        // For the missing folder the returned count and the messages are the whole digest, because
        // listing a path that does not exist would throw.
        if (folder == crowded) AddFolder(digest, folder);
        ExpectRecorded(std::string("disk-awkward/") + name + "/" + format + (folder == missing ? "/missing" : "/crowded"),
                       digest);
      }
    }
  }
}

TEST_F(OutputIdentity, FramesExtractedToMemory) {
  TempDir dir;
  kestrin_test::GdiplusSession session;  // as a caller that holds the bitmaps keeps one
  ASSERT_TRUE(session.ok());
  for (const auto& [name, file] : Animations(dir)) {
    const int64_t count = KESTRIN_EXPORT(WebP_GetAmountOfAnimFrames)(Wide(file).c_str());
    // Sized to at least two entries, so `first` points at real storage even when the count is zero
    // or negative; 12 frames give 13 entries.
    std::vector<BitmapFrameEntry> entries(size_t(std::max<int64_t>(count, 1)) + 1);
    BitmapFrameEntry* first = entries.data();
    testing::internal::CaptureStdout();
    const int32_t result = KESTRIN_EXPORT(WebP_ExtractAnimFramesToMem)(Wide(file).c_str(), &first, 0, 0);
    const std::string lines = testing::internal::GetCapturedStdout();
    Digest digest;
    digest.Add(int64_t{result});
    digest.Add(DiagnosticMessages(lines));
    // The bitmaps are read after a result of 1 and not otherwise. Each is disposed of once its
    // pixels are in the digest, while the session is still open.
    if (result == 1) {
      for (int64_t i = 0; i < count; ++i) {
        digest.Add(entries[size_t(i)].durationMs);
        AddBitmap(digest, entries[size_t(i)].bitmap);
        GdipDisposeImage(entries[size_t(i)].bitmap);
      }
    }
    ExpectRecorded("memory/" + name, digest);
  }
}

// Runs the same bytes through two exports and keeps a digest for each. A null bitmap is recorded
// as 0 instead of failing, so refusing an image is also an outcome that must stay the same.
TEST_F(OutputIdentity, StillImagesDecodedIntoBitmaps) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> stills = {
      {"made-lossy", MakeStill(83, 47, false)}, {"made-lossless", MakeStill(83, 47, true)}};
  for (const char* shared : {"webp/still_lossless_alpha.webp", "webp/still_lossy_alpha.webp",
                             "webp/still_lossy_simple.webp"}) {
    const std::string path = SharedOrEmpty(shared);
    if (!path.empty()) stills.emplace_back(std::filesystem::path(shared).stem(), kestrin_test::ReadBytes(path));
  }
  kestrin_test::GdiplusSession session;
  ASSERT_TRUE(session.ok());
  for (const auto& [name, bytes] : stills) {
    Digest plain, internal;
    uint32_t colours = 0;
    void* bitmap = KESTRIN_EXPORT(WebP_BitmapCreateGDIp)(bytes.data(), bytes.size(), 0, 0, 0, 1, &colours);
    plain.Add(int64_t{bitmap != nullptr});
    plain.Add(int64_t{colours});
    if (bitmap) AddBitmap(plain, static_cast<GpImage*>(bitmap));
    if (bitmap) GdipDisposeImage(static_cast<GpImage*>(bitmap));
    GpBitmap* swapped = KESTRIN_EXPORT(WebP_BitmapCreateGDIp_internal2)(bytes.data(), bytes.size());
    internal.Add(int64_t{swapped != nullptr});
    if (swapped) AddBitmap(internal, swapped);
    if (swapped) GdipDisposeImage(swapped);
    ExpectRecorded("decode/" + name, plain);
    ExpectRecorded("decode-internal2/" + name, internal);
  }
}

TEST_F(OutputIdentity, StillImagesEncodedFromBitmaps) {
  TempDir dir;
  kestrin_test::GdiplusSession session;
  ASSERT_TRUE(session.ok());
  // A bitmap over pixels of the test's own, and one GDI+ loaded from a PNG.
  const int width = 131, height = 77;
  std::vector<uint8_t> bgra = PatternRgba(width, height, 2);
  GpBitmap* made = nullptr;
  // GDI+ does not copy the pixels given here: `bgra` must stay alive and unmoved until `made` is
  // disposed of.
  ASSERT_EQ(GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB, bgra.data(), &made), Ok);
  const std::vector<uint8_t> pngRgb = PatternRgba(width, height, 4);
  std::vector<uint8_t> rgb;
  // Drops each fourth byte, so the PNG is plain RGB and the second source image has no alpha,
  // unlike the first.
  for (size_t i = 0; i < pngRgb.size(); i += 4) rgb.insert(rgb.end(), {pngRgb[i], pngRgb[i + 1], pngRgb[i + 2]});
  kestrin_test::WriteBytes(dir.File("rgb.png"),
                           png::BuildPng({png::Ihdr(width, height, 8, 2), png::Idat(png::ImageData(rgb, width, height, 3)),
                                          png::Iend()}));
  GpImage* loaded = nullptr;
  ASSERT_EQ(GdipLoadImageFromFile(Wide(dir.File("rgb.png")).c_str(), &loaded), Ok);

  struct AdvancedCase {
    const char* name;
    int lossless, method, threads;
    float quality;
  };
  const AdvancedCase advanced[] = {
      {"lossy", 0, 4, 0, 75}, {"lossy-threads", 0, 4, 1, 75}, {"lossy-m6", 0, 6, 1, 60},
      {"lossless", 1, 4, 0, 75}, {"lossless-threads", 1, 4, 1, 75}, {"lossless-m0", 1, 0, 1, 10},
  };
  for (const auto& [source, image] : {std::pair<std::string, GpImage*>{"made", made}, {"png", loaded}}) {
    const std::string out = dir.File(source + ".webp");
    Digest lossy, lossless;
    // Both simple exports write to the same path, so the file is read back before the next call
    // replaces it.
    lossy.Add(int64_t{KESTRIN_EXPORT(WebP_CreateWebPLossySimpleFromBitmap)(Wide(out).c_str(), image, 75)});
    lossy.Add(kestrin_test::ReadBytes(out));
    lossless.Add(int64_t{KESTRIN_EXPORT(WebP_CreateWebPLosslessSimpleFromBitmap)(Wide(out).c_str(), image)});
    lossless.Add(kestrin_test::ReadBytes(out));
    ExpectRecorded("encode-simple/" + source + "/lossy", lossy);
    ExpectRecorded("encode-simple/" + source + "/lossless", lossless);
    for (const AdvancedCase& c : advanced) {
      // A fresh config for each case, so nothing one call leaves in it can reach the next.
      WebPConfig config;
      ASSERT_TRUE(WebPConfigInit(&config));
      config.lossless = c.lossless;
      config.method = c.method;
      config.thread_level = c.threads;
      config.quality = c.quality;
      WebPMemoryResult result{};
      Digest digest;
      // With no output path the encoded bytes come back in `result`. They must be added to the
      // digest before WebP_FreeUp releases them.
      digest.Add(int64_t{KESTRIN_EXPORT(WebP_CreateWebPAdvancedFromBitmap)(nullptr, image, &config, 1, &result)});
      digest.Add(result.data, result.dataSize);
      digest.Add(int64_t{config.thread_level});  // the caller's setting stays as given
      KESTRIN_EXPORT(WebP_FreeUp)(&result);
      ExpectRecorded("encode-advanced/" + source + "/" + c.name, digest);
    }
  }
  GdipDisposeImage(made);
  GdipDisposeImage(loaded);
}

// Every frame of a GIF as GDI+ shows it, selected in order and then out of order.
TEST_F(OutputIdentity, GifFramesSelectedInGdiplus) {
  TempDir dir;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> gifs;
  const std::vector<uint8_t> made = MakeGif(61, 43, 11);
  gifs.emplace_back("made", made);
  gifs.emplace_back("made-damaged", Damaged(made, made.size() / 2, 40));
  // Cuts the file after a third, after three quarters and just before its last two bytes. The kept
  // size is part of the case name, so a MakeGif that yields another length needs new records.
  for (size_t keep : {made.size() / 3, made.size() * 3 / 4, made.size() - 2})
    gifs.emplace_back("made-cut-" + std::to_string(keep), std::vector<uint8_t>(made.begin(), made.begin() + keep));
  for (const char* shared : {"gif/mixed_disposal_1_2_3_lct.gif", "gif/interlaced_anim_lct.gif",
                             "gif/frames_out_of_bounds.gif", "gif/restoreprev_transparent.gif"}) {
    const std::string path = SharedOrEmpty(shared);
    if (!path.empty()) gifs.emplace_back(std::filesystem::path(shared).stem(), kestrin_test::ReadBytes(path));
  }
  kestrin_test::GdiplusSession session;
  ASSERT_TRUE(session.ok());
  for (const auto& [name, bytes] : gifs) {
    kestrin_test::WriteBytes(dir.File("in.gif"), bytes);
    GpImage* image = nullptr;
    Digest digest;
    const GpStatus loaded = GdipLoadImageFromFile(Wide(dir.File("in.gif")).c_str(), &image);
    // The load status goes in first, so a file GDI+ refuses still has a digest to compare.
    digest.Add(int64_t{loaded});
    if (loaded == Ok) {
      UINT frames = 0;
      digest.Add(int64_t{GdipImageGetFrameCount(image, &FrameDimensionTime, &frames)});
      digest.Add(int64_t{frames});
      std::vector<UINT> order;
      for (UINT i = 0; i < frames; ++i) order.push_back(i);
      // After the pass in order come jumps: for 11 frames 10, 0, 5, 5, 1, which goes backwards and
      // selects one frame twice in a row. The modulo keeps the numbers valid for short files; a
      // single frame gives 0 five times.
      for (UINT i : {frames - 1, 0u, frames / 2, frames / 2, 1u}) order.push_back(i % frames);
      for (UINT i : order) {
        digest.Add(int64_t{GdipImageSelectActiveFrame(image, &FrameDimensionTime, i)});
        AddBitmap(digest, image);
      }
      GdipDisposeImage(image);
    }
    ExpectRecorded("gif-frames/" + name, digest);
  }
}

WebPConfig Config(bool lossless, float quality) {
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = lossless;
  config.quality = quality;
  return config;
}

// Converts each GIF and APNG with a lossy and a lossless config. A digest holds the returned code
// and, if a file was written, its bytes.
TEST_F(OutputIdentity, GifAndApngConvertedToWebP) {
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> gifs, apngs;
  kestrin_test::WriteBytes(dir.File("made.gif"), MakeGif(75, 51, 9));
  gifs.emplace_back("made", dir.File("made.gif"));
  kestrin_test::WriteBytes(dir.File("made.png"), MakeApng(53, 37, 6));
  apngs.emplace_back("made", dir.File("made.png"));
  for (const char* shared : {"gif/dispose_bg_transparency_varied_delays.gif", "gif/dispose_prev_delay0_lct.gif",
                             "gif/muybridge_380f_small_delays.gif", "gif/red_blue_loop2_transparent.gif"}) {
    const std::string path = SharedOrEmpty(shared);
    if (!path.empty()) gifs.emplace_back(std::filesystem::path(shared).stem(), path);
  }
  for (const char* shared : {"apng/blend_over_128f_near_transparent.png", "apng/dispose_prev_region.png",
                             "apng/muybridge_gray_trns_15f.png", "apng/palette_trns_101f_offsets.png",
                             "apng/red_blue_offsets_plays3.png", "apng/idat_hidden_offset_frame.png"}) {
    const std::string path = SharedOrEmpty(shared);
    if (!path.empty()) apngs.emplace_back(std::filesystem::path(shared).stem(), path);
  }
  const std::pair<const char*, WebPConfig> configs[] = {{"lossy", Config(false, 70)}, {"lossless", Config(true, 50)}};
  const std::string out = dir.File("out.webp");
  for (const auto& [kind, config] : configs) {
    for (const auto& [name, file] : gifs) {
      // The export takes a pointer to a config it could change, so it gets a copy and each file
      // starts from the same settings.
      WebPConfig copy = config;
      // Without this a conversion that writes nothing would be judged by the previous case's file.
      // Removing a file that is not there is no error.
      std::filesystem::remove(out);
      Digest digest;
      digest.Add(int64_t{KESTRIN_EXPORT(WebP_ConvertGIF2WebP)(Wide(file).c_str(), Wide(out).c_str(), 0, &copy, nullptr)});
      if (kestrin_test::PathExists(out)) digest.Add(kestrin_test::ReadBytes(out));
      ExpectRecorded(std::string("gif2webp/") + name + "/" + kind, digest);
    }
    for (const auto& [name, file] : apngs) {
      WebPConfig copy = config;
      std::filesystem::remove(out);
      Digest digest;
      digest.Add(int64_t{
          KESTRIN_EXPORT(WebP_ConvertAPNG2WebP)(Wide(file).c_str(), Wide(out).c_str(), 0, 0, &copy, nullptr)});
      if (kestrin_test::PathExists(out)) digest.Add(kestrin_test::ReadBytes(out));
      ExpectRecorded(std::string("apng2webp/") + name + "/" + kind, digest);
    }
  }
}

}  // namespace
