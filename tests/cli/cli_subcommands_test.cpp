// Each subcommand run as a user runs it writes what its export writes when
// called directly with the same settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli_inputs.h"
#include "core/toolkit_owners.h"
#include "kestrin.h"
#include "test_support.h"
#include "tool_runner.h"

namespace kestrin_test {
namespace {

// Runs the command-line tool and, in the same test, calls the matching toolkit export, then
// compares what the two produce. Image commands are compared by the bytes of their output files,
// info, diff and version by their printed text. Each test states its settings twice, as
// command-line options and as a WebPConfig built from Preset, so a changed default on either side
// shows up as a mismatch. ToolOutput does the tool's half: it runs the command, checks the exit
// code and returns the file. The concurrent encode test differs, comparing the tool only with its
// own earlier output.
class CliSubcommands : public ToolkitSuite {};

// WebPConfigPreset fills every field of the uninitialised config, so lossless, like any field a
// caller changes, has to be set after it. The quality is stored for lossless too, where libwebp
// takes it as effort rather than loss.
WebPConfig Preset(float quality, bool lossless) {
  WebPConfig config;
  EXPECT_TRUE(WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, quality));
  config.lossless = lossless ? 1 : 0;
  return config;
}

// Runs the tool, expecting success, and returns the output file's bytes.
std::vector<uint8_t> ToolOutput(const std::vector<std::string>& args, const std::string& output) {
  // Uses EXPECT rather than ASSERT because gtest's fatal checks return without a value and do not
  // compile in a function that returns one. A failed run is therefore recorded and the caller
  // still goes on to its comparison.
  const ToolRun run = RunTool(args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(PathExists(output)) << output;
  return ReadBytes(output);
}

TEST_F(CliSubcommands, EncodeWritesTheAdvancedEncodersBytes) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  // Pairs the options given to the tool with the config the export must receive for the same bytes
  // to come out.
  struct Case {
    std::vector<std::string> options;
    WebPConfig config;
  };
  // The preset call comes first because it overwrites the whole struct: setting method or
  // alpha_quality before it would lose them. This one does not come from Preset, which knows only
  // the default preset.
  WebPConfig drawing;
  ASSERT_TRUE(WebPConfigPreset(&drawing, WEBP_PRESET_DRAWING, 60));
  drawing.method = 6;
  drawing.alpha_quality = 50;
  // The matching command line has --near-lossless 40 and no --lossless, yet the config is
  // lossless: the option is expected to switch lossless on by itself.
  WebPConfig nearLossless = Preset(75, true);
  nearLossless.near_lossless = 40;
  WebPConfig exactLossless = Preset(75, true);
  exactLossless.exact = 1;
  // The first case gives no options, which pins the tool's encode defaults: lossy, quality 75,
  // default preset.
  const Case cases[] = {
      {{}, Preset(75, false)},
      {{"--preset", "drawing", "-q", "60", "-m", "6", "--alpha-q", "50"}, drawing},
      {{"--near-lossless", "40"}, nearLossless},
      {{"--lossless", "--exact"}, exactLossless},
  };
  // GDI+ must be running before an image is loaded and until the last one is released. Declared
  // outside the loops, the session outlives each image made inside them.
  kcli::GdiplusSession session;
  ASSERT_TRUE(session.started());
  for (const std::string input : {"photo.png", "badge.png", "clip.gif"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(input + " " + ::testing::PrintToString(c.options));
      std::vector<std::string> args = {"encode", in.File(input), "-o", in.File("encoded.webp")};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const std::vector<uint8_t> tool = ToolOutput(args, in.File("encoded.webp"));

      kcli::GdiplusImage image;
      ASSERT_EQ(GdipLoadImageFromFile(Wide(in.File(input)).c_str(), image.out()), Ok);
      // A copy for each call: the cases are const and are used again for the next input.
      WebPConfig config = c.config;
      WebPMemoryResult result{};
      ASSERT_EQ(KESTRIN_EXPORT(WebP_CreateWebPAdvancedFromBitmap)(nullptr, image.get(), &config, 1, &result), 1);
      // The bytes are copied out before WebP_FreeUp releases the buffer that result points to.
      const std::vector<uint8_t> direct(result.data, result.data + result.dataSize);
      KESTRIN_EXPORT(WebP_FreeUp)(&result);
      EXPECT_EQ(tool, direct);
    }
  }
}

// Two runs writing one output at once: it is then one run's file, whole.
TEST_F(CliSubcommands, TwoEncodesOfOneOutputLeaveOneWholeFile) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  const std::string inputs[2] = {in.File("photo.png"), in.File("badge.png")};
  std::vector<std::vector<uint8_t>> outputs;
  for (const std::string& input : inputs)
    outputs.push_back(ToolOutput({"encode", input, "-o", in.File("alone.webp"), "--lossless"}, in.File("alone.webp")));
  // The two files made alone are the references. If they were equal, the rounds below could not
  // tell one run's file from the other's.
  ASSERT_NE(outputs[0].size(), outputs[1].size());
  const std::string target = in.File("both.webp");
  // How far the two runs overlap depends on timing, so the race is repeated.
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    // Both processes are created before either is waited for; waiting on the first before creating
    // the second would run them one after the other.
    ToolProcess first({"encode", inputs[0], "-o", target, "--lossless"});
    ToolProcess second({"encode", inputs[1], "-o", target, "--lossless"});
    ASSERT_TRUE(first.Wait(-1) && second.Wait(-1));
    EXPECT_EQ(first.run().exitCode, 0) << first.run().err;
    EXPECT_EQ(second.run().exitCode, 0) << second.run().err;
    const std::vector<uint8_t> written = ReadBytes(target);
    // Either run may finish last, so no winner is expected. A file that mixes the two or is cut
    // short equals neither reference.
    EXPECT_TRUE(written == outputs[0] || written == outputs[1]) << written.size() << " bytes";
  }
}

// The file is the one the GDI+ layer's encoder makes of the toolkit's bitmap,
// byte for byte: images with alpha go that way, opaque ones to BMP are
// decoded straight into 24-bit rows (one 93 pixels wide, whose rows are
// padded).
TEST_F(CliSubcommands, DecodeSavesWhatTheDecoderGives) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  kcli::GdiplusSession session;
  ASSERT_TRUE(session.started());
  UINT count = 0, size = 0;
  ASSERT_EQ(GdipGetImageEncodersSize(&count, &size), Ok);
  // The size is in bytes and exceeds count times sizeof(ImageCodecInfo), since GDI+ puts the
  // strings of the entries behind the array. MimeType points into this buffer, so it must live as
  // long as the encoders are used.
  std::vector<uint8_t> buffer(size);
  auto* encoders = reinterpret_cast<ImageCodecInfo*>(buffer.data());
  ASSERT_EQ(GdipGetImageEncoders(count, size, encoders), Ok);
  // An unknown type records a failure without ending the test, so a CLSID still has to be
  // returned.
  auto encoderFor = [&](const std::u16string& mime) {
    for (UINT i = 0; i < count; ++i)
      if (mime == encoders[i].MimeType) return encoders[i].Clsid;
    ADD_FAILURE() << "no encoder";
    return CLSID{};
  };
  // The tool is given no format option and has to choose by the extension. "BMP" in capitals
  // checks that case does not matter, "tif" and "jpg" that the short spellings are known.
  const std::pair<std::string, std::u16string> formats[] = {
      {"png", u"image/png"}, {"BMP", u"image/bmp"}, {"tif", u"image/tiff"}, {"gif", u"image/gif"}, {"jpg", u"image/jpeg"}};
  for (const char* name : {"lossless.webp", "still.webp", "odd.webp"}) {
    const std::vector<uint8_t> webp = ReadBytes(in.File(name));
    // Decoded once and saved in each format; the GdiplusImage owns the bitmap until the next file.
    kcli::GdiplusImage bitmap(
        static_cast<GpImage*>(KESTRIN_EXPORT(WebP_BitmapCreateGDIp)(webp.data(), webp.size(), 0, 0, 0, 0, nullptr)));
    ASSERT_NE(bitmap.get(), nullptr) << name;
    for (const auto& [extension, mime] : formats) {
      SCOPED_TRACE(std::string(name) + " as " + extension);
      const std::string toolFile = in.File("tool." + extension);
      const std::vector<uint8_t> tool = ToolOutput({"decode", in.File(name), "-o", toolFile}, toolFile);
      const std::string directFile = in.File("direct." + extension);
      const CLSID clsid = encoderFor(mime);
      // Null encoder parameters leave the JPEG quality at the encoder's default, which matches the
      // tool run without -q.
      ASSERT_EQ(GdipSaveImageToFile(bitmap.get(), Wide(directFile).c_str(), &clsid, nullptr), Ok);
      EXPECT_EQ(tool, ReadBytes(directFile));
    }
  }
  // A JPEG quality reaches the encoder: 20 makes a smaller file than the default.
  const std::string low = in.File("low.jpg");
  EXPECT_LT(ToolOutput({"decode", in.File("still.webp"), "-o", low, "-q", "20"}, low).size(),
            ToolOutput({"decode", in.File("still.webp"), "-o", in.File("default.jpg")}, in.File("default.jpg")).size());
}

TEST_F(CliSubcommands, ResizeUsesTheReencoderTheScalerOrTheAnimationReencoder) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  const std::string out = in.File("resized.webp");
  // Each direct call below overwrites this file, so its bytes must be compared before the next
  // call.
  const std::u16string direct = in.WideFile("direct.webp");

  // Lossy still: the still re-encoder, 0 following the aspect ratio (96x64 -> 48x32).
  std::vector<uint8_t> tool = ToolOutput({"resize", in.File("still.webp"), "48", "0", "-o", out, "-q", "50"}, out);
  WebPConfig lossy = Preset(50, false);
  ASSERT_EQ(KESTRIN_EXPORT(WebP_ReencodeWebPImage)(in.WideFile("still.webp").c_str(), direct.c_str(), &lossy, nullptr, 0, 48, 32), 1);
  EXPECT_EQ(tool, ReadBytes(in.File("direct.webp")));

  // Lossless still: the lossless scaler.
  tool = ToolOutput({"resize", in.File("lossless.webp"), "0", "24", "-o", out, "--lossless"}, out);
  // Here the height is given and the width is 0: a height of 24 must become 32 x 24. The scaler
  // takes no config, so only the size has to agree.
  ASSERT_EQ(KESTRIN_EXPORT(WebP_ScaleImage)(in.WideFile("lossless.webp").c_str(), 32, 24, direct.c_str()), 1);
  EXPECT_EQ(tool, ReadBytes(in.File("direct.webp")));

  // Animation: the animation re-encoder at the new canvas size.
  tool = ToolOutput({"resize", in.File("clip.webp"), "24", "16", "-o", out, "-m", "2"}, out);
  // Neither --lossless nor -q is given, so the animation is expected to be re-encoded lossy at
  // quality 75.
  WebPConfig animated = Preset(75, false);
  animated.method = 2;
  ASSERT_EQ(KESTRIN_EXPORT(WebP_ReencodeAnimWebPImage)(in.WideFile("clip.webp").c_str(), direct.c_str(), &animated, 24, 16), 1);
  EXPECT_EQ(tool, ReadBytes(in.File("direct.webp")));
  // Read from the tool's own file. The width is in the low 16 bits and the height above them: 24 |
  // (16 << 16) = 1048600.
  EXPECT_EQ(KESTRIN_EXPORT(WebP_GetDimOfAnimFrames)(Wide(out).c_str()), 24u | (16u << 16));
}

TEST_F(CliSubcommands, ProducersWriteTheExportsAnimations) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  const std::string out = in.File("tool.webp");
  const std::u16string direct = in.WideFile("direct.webp");
  // Reads the file anew at each call, because every export in this test writes to the same path.
  auto directBytes = [&] { return ReadBytes(in.File("direct.webp")); };

  std::vector<uint8_t> tool = ToolOutput({"gif2webp", in.File("clip.gif"), "-o", out, "--loop", "2"}, out);
  // No --lossless was given: gif2webp is expected to be lossless by default, unlike encode and
  // resize.
  WebPConfig lossless = Preset(75, true);
  ASSERT_EQ(KESTRIN_EXPORT(WebP_ConvertGIF2WebP)(in.WideFile("clip.gif").c_str(), direct.c_str(), 2, &lossless, nullptr), 1);
  EXPECT_EQ(tool, directBytes());

  tool = ToolOutput({"apng2webp", in.File("clip.apng"), "-o", out, "--lossy", "-q", "40"}, out);
  WebPConfig lossy = Preset(40, false);
  ASSERT_EQ(KESTRIN_EXPORT(WebP_ConvertAPNG2WebP)(in.WideFile("clip.apng").c_str(), direct.c_str(), 0, 100, &lossy, nullptr), 1);
  EXPECT_EQ(tool, directBytes());

  // The delay list ends at the next option, -o. The images mix PNG and WebP and name one file
  // twice, and the three different delays would reveal a wrong order.
  tool = ToolOutput({"anim", in.File("photo.png"), in.File("still.webp"), in.File("photo.png"), "-d", "100", "250",
                     "40", "-o", out, "--loop", "5", "--lossy"},
                    out);
  // names owns the strings, nameList points into them and list points to nameList and delays, so
  // all of them must stay alive during the call.
  const std::u16string names[] = {in.WideFile("photo.png"), in.WideFile("still.webp"), in.WideFile("photo.png")};
  const char16_t* nameList[] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
  const uint32_t delays[] = {100, 250, 40};
  const AnimSourceList list{nameList, delays};
  WebPConfig animConfig = Preset(75, false);
  ASSERT_EQ(KESTRIN_EXPORT(WebP_CreateWebPCreateAnim)(&list, 3, direct.c_str(), 5, &animConfig, nullptr), 1);
  EXPECT_EQ(tool, directBytes());

  // One delay after the images stands for every image; frames are lossless unless told otherwise.
  tool = ToolOutput({"anim", in.File("f1.png"), in.File("f2.png"), "-d", "70", "-o", out}, out);
  const std::u16string two[] = {in.WideFile("f1.png"), in.WideFile("f2.png")};
  const char16_t* twoList[] = {two[0].c_str(), two[1].c_str()};
  // The single 70 is written out once per image for the export. The loop count of 0 below stands
  // for a command without --loop.
  const uint32_t sameDelays[] = {70, 70};
  const AnimSourceList sameList{twoList, sameDelays};
  animConfig = Preset(75, true);
  ASSERT_EQ(KESTRIN_EXPORT(WebP_CreateWebPCreateAnim)(&sameList, 2, direct.c_str(), 0, &animConfig, nullptr), 1);
  EXPECT_EQ(tool, directBytes());

  tool = ToolOutput({"reanim", in.File("clip.webp"), "-o", out, "--lossless", "-mt"}, out);
  // -mt has to arrive as thread_level 1. The two zeros in the call take the place of the width and
  // height that resize passes.
  WebPConfig threaded = Preset(75, true);
  threaded.thread_level = 1;
  ASSERT_EQ(KESTRIN_EXPORT(WebP_ReencodeAnimWebPImage)(in.WideFile("clip.webp").c_str(), direct.c_str(), &threaded, 0, 0), 1);
  EXPECT_EQ(tool, directBytes());
}

TEST_F(CliSubcommands, SharedGifsAndApngsConvertAsTheExportsConvertThem) {
  KESTRIN_REQUIRE_SHARED(gif, "gif/dispose_bg_transparency_varied_delays.gif");
  KESTRIN_REQUIRE_SHARED(apng, "apng/dispose_prev_region.png");
  TempDir dir;
  const std::string out = dir.File("tool.webp");
  const std::u16string direct = dir.WideFile("direct.webp");
  WebPConfig config = Preset(60, false);
  std::vector<uint8_t> tool = ToolOutput({"gif2webp", gif, "-o", out, "--lossy", "-q", "60", "--loop", "4"}, out);
  ASSERT_EQ(KESTRIN_EXPORT(WebP_ConvertGIF2WebP)(Wide(gif).c_str(), direct.c_str(), 4, &config, nullptr), 1);
  EXPECT_EQ(tool, ReadBytes(dir.File("direct.webp")));

  // Without --lossy, apng2webp is expected to use lossless at quality 75, as gif2webp does.
  config = Preset(75, true);
  tool = ToolOutput({"apng2webp", apng, "-o", out}, out);
  ASSERT_EQ(KESTRIN_EXPORT(WebP_ConvertAPNG2WebP)(Wide(apng).c_str(), direct.c_str(), 0, 100, &config, nullptr), 1);
  EXPECT_EQ(tool, ReadBytes(dir.File("direct.webp")));
}

TEST_F(CliSubcommands, FramesWritesTheExtractedFrames) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  for (const std::string format : {"png", "webp"}) {
    SCOPED_TRACE(format);
    const std::string toolDir = in.File("tool-" + format);  // made by the tool
    const ToolRun run = RunTool({"frames", in.File("clip.webp"), "-o", toolDir, "--format", format});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string directDir = in.File("direct-" + format);
    // The export gets a folder that already exists, and its path ends in a slash because the file
    // names are joined to it.
    std::filesystem::create_directory(directDir);
    ASSERT_EQ(KESTRIN_EXPORT(WebP_ExtractAnimFramesToDisk)(in.WideFile("clip.webp").c_str(), Wide(directDir + "/").c_str(),
                                                    format.c_str()),
              3);
    // Frames are numbered from 1 and carry the input's base name, so the first PNG is
    // "1_clip.png".
    for (int frame = 1; frame <= 3; ++frame) {
      const std::string name = "/" + std::to_string(frame) + "_clip." + format;
      ASSERT_TRUE(PathExists(toolDir + name)) << name;
      EXPECT_EQ(ReadBytes(toolDir + name), ReadBytes(directDir + name)) << name;
    }
  }
}

TEST_F(CliSubcommands, InfoReportsWhatTheExportsAndTheContainerSay) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  // Three files in one run, so their reports share one output, and each expected text is searched
  // for in the whole of it. The line break after "frames:   3" keeps a count such as 30 from
  // matching.
  const ToolRun run = RunTool({"info", in.File("clip.webp"), in.File("still.webp"), in.File("lossless.webp")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  AnimFileInfo info;
  ASSERT_EQ(KESTRIN_EXPORT(WebP_GetAnimFileInfo)(in.WideFile("clip.webp").c_str(), &info), 1);
  const int32_t quality = KESTRIN_EXPORT(WebP_GetImageQuality)(in.WideFile("still.webp").c_str());
  // A negative value is no quality and must not end up in the expected text.
  ASSERT_GE(quality, 0);
  char fps[32];
  std::snprintf(fps, sizeof(fps), "%.2f", info.framesPerSecond);
  // gif2webp keeps the GIF's loop count of 3; cwebp's files are lossy 96x64 and
  // lossless with alpha.
  for (const std::string& expected : std::vector<std::string>{"canvas:   48 x 32", "frames:   3\n", "duration: " + std::to_string(info.totalDurationMs) + " ms",
        std::string("fps:      ") + fps, "loop:     3 times", "format:   lossless", "canvas:   96 x 64",
        "frames:   1 (still image)", "format:   lossy", "quality:  " + std::to_string(quality) + " (estimated)",
        "alpha:    yes", "quality:  lossless"})
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
  EXPECT_EQ(run.err, "");
}

TEST_F(CliSubcommands, InfoOnASharedAnimationAgreesWithItsExport) {
  KESTRIN_REQUIRE_SHARED(mixed, "webp/anim_lossy_mixed_alph.webp");
  const ToolRun run = RunTool({"info", mixed});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  AnimFileInfo info;
  ASSERT_EQ(KESTRIN_EXPORT(WebP_GetAnimFileInfo)(Wide(mixed).c_str(), &info), 1);
  // The line break closes the number, so a longer count that starts with the same digits does not
  // match.
  EXPECT_NE(run.out.find("frames:   " + std::to_string(info.frameCount) + "\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("duration: " + std::to_string(info.totalDurationMs) + " ms"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("loop:     forever"), std::string::npos) << run.out;
}

TEST_F(CliSubcommands, DiffPrintsTheExportsDistortion) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  // Makes a coarse lossy file to measure against. Run needs its namespace because, inside a TEST_F
  // body, the plain name finds gtest's own private Test::Run first. The cd lets the command use
  // bare file names.
  ASSERT_TRUE(kestrin_test::Run("cd '" + in.dir().path() + "' && cwebp -quiet -q 20 photo.png -o rough.webp"));
  const std::pair<std::string, int32_t> metrics[] = {{"psnr", 0}, {"ssim", 1}, {"lsim", 2}};
  for (const auto& [metric, type] : metrics) {
    SCOPED_TRACE(metric);
    const ToolRun run = RunTool({"diff", in.File("still.webp"), in.File("rough.webp"), "--metric", metric});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    float values[5] = {};
    // The export takes the address of a float pointer; &values would be a pointer to an array,
    // which is another type.
    float* result = values;
    ASSERT_EQ(KESTRIN_EXPORT(WebP_GetImagesDiffFromFile)(in.WideFile("still.webp").c_str(), in.WideFile("rough.webp").c_str(),
                                                 type, &result),
              1);
    char expected[320];
    // The export's order is blue, green, red, alpha, overall, while the printed line starts with
    // the overall value, hence values[4] first. The returned length marks where a second line can
    // be appended.
    int length = std::snprintf(expected, sizeof(expected), "%s: %.2f dB (blue %.2f, green %.2f, red %.2f, alpha %.2f)\n",
                               metric.c_str(), values[4], values[0], values[1], values[2], values[3]);
    // SSIM also from 0 to 1: libwebp's dB is -10 log10(1 - SSIM).
    auto unit = [](float dB) { return 1.0 - std::pow(10.0, -dB / 10.0); };
    // Only SSIM gets a second line, written over the terminating null of the first. For example,
    // 20 dB becomes 1 - 10^-2 = 0.9900.
    if (type == 1)
      std::snprintf(expected + length, sizeof(expected) - static_cast<size_t>(length),
                    "ssim: %.4f from 0 to 1 (blue %.4f, green %.4f, red %.4f, alpha %.4f)\n", unit(values[4]),
                    unit(values[0]), unit(values[1]), unit(values[2]), unit(values[3]));
    // The whole output is compared, so an extra line for PSNR or LSIM would fail as well.
    EXPECT_EQ(run.out, expected);
  }
}

TEST_F(CliSubcommands, VersionNamesTheToolkitAndTheLinkedLibwebp) {
  const ToolRun run = RunTool({"version"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // libwebp packs its version as one byte each for major, minor and revision: 0x010302 reads as
  // 1.3.2.
  const int v = WebPGetDecoderVersion();
  const std::string libwebp = std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." +
                              std::to_string(v & 0xFF);
  EXPECT_EQ(run.out, std::string("kestrin ") + KESTRIN_TOOL_VERSION + "\ntoolkit " + KESTRIN_EXPORT(Web_DLL_Version2)() +
                         " (_Kestrin_x64.so)\nlibwebp " + libwebp + "\n");
}

}  // namespace
}  // namespace kestrin_test
