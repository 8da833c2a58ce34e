// `kestrin info FILE...`: what a WebP file holds, and whether it is whole.
#include <webp/demux.h>

#include <cstdio>

#include "commands/commands.h"
#include "core/file_args.h"
#include "core/json_text.h"
#include "core/result_messages.h"
#include "core/toolkit_owners.h"
#include "core/webp_container.h"
#include "core/webp_file.h"
#include "kestrin.h"

namespace kcli {
namespace {

// Collects the facts about each named file into a Report, then prints it as indented text or as a
// JSON object. RunInfo opens the files in turn and calls Gather, which combines the container
// walk, libwebp's demuxer, a trial decode and the quality estimate. PrintText and Json then work
// from the finished Report without touching the file again. A file that cannot be read or is
// damaged makes the final status a failure, yet the files after it are still handled.
struct InfoArgs {
  std::vector<std::string> files;
  bool json = false;
};

// Takes libwebp's format number; 0, which libwebp gives for undefined or mixed compression, falls
// to the default.
const char* FormatName(int format) {
  switch (format) {
    case 1: return "lossy";
    case 2: return "lossless";
    default: return "mixed";
  }
}

struct FrameFacts {
  int x = 0, y = 0, width = 0, height = 0, duration = 0;
  bool disposeToBackground = false;
  bool blend = false;
  int format = 0;  // libwebp's: 1 lossy, 2 lossless
  bool alpha = false;
};

// Gather fills this for one file. The animation member is set just for animated files, so readers
// must test features.has_animation before using it.
struct Report {
  std::string name;
  WebPBitstreamFeatures features{};
  AnimFileInfo animation{};
  uint32_t loopCount = 0;
  uint32_t background = 0;
  std::vector<FrameFacts> frames;
  std::string quality;     // in words
  // Kept beside the wording because JSON needs the number: 0 to 100 is an estimate, 101 lossless,
  // and negative values say why there is none.
  int32_t qualityCode = 0;  // WebP_GetImageQuality's answer
  ContainerWalk container;
  std::vector<std::string> damage;
};

// What no export reports: the loop count, the background, and each frame's
// place, time and compression. libwebp's demuxer finds them in the bytes.
void ReadFrames(const WebPFile& file, Report& report) {
  // WebPData only points at the bytes, so the file must outlive the demuxer.
  WebPData data{file.bytes.data(), static_cast<size_t>(file.size)};
  WebPDemuxer* demuxer = WebPDemux(&data);
  // Without a demuxer the report keeps its defaults: loop count 0, background 0 and no frames.
  if (!demuxer) return;
  report.loopCount = WebPDemuxGetI(demuxer, WEBP_FF_LOOP_COUNT);
  report.background = WebPDemuxGetI(demuxer, WEBP_FF_BACKGROUND_COLOR);
  WebPIterator frame;
  // libwebp numbers frames from 1; asking for 0 would give the last one. A still image comes out
  // as a single frame.
  if (WebPDemuxGetFrame(demuxer, 1, &frame)) {
    do {
      FrameFacts facts;
      facts.x = frame.x_offset;
      facts.y = frame.y_offset;
      facts.width = frame.width;
      facts.height = frame.height;
      facts.duration = frame.duration;
      facts.disposeToBackground = frame.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND;
      facts.blend = frame.blend_method == WEBP_MUX_BLEND;
      facts.alpha = frame.has_alpha;
      WebPBitstreamFeatures features;
      // The iterator does not tell lossy from lossless, so the frame's own bitstream is probed. If
      // that fails, format stays 0 and JSON says "unknown".
      if (WebP_GetFeatures(frame.fragment.bytes, frame.fragment.size, &features, WEBP_DECODER_ABI_VERSION) == 0)
        facts.format = features.format;
      report.frames.push_back(facts);
    } while (WebPDemuxNextFrame(&frame));
    // The iterator has to be released before its demuxer is deleted.
    WebPDemuxReleaseIterator(&frame);
  }
  WebPDemuxDelete(demuxer);
}

std::string QualityText(int32_t quality) {
  // Must come before the test for 0 and above, which would otherwise turn 101 into "101
  // (estimated)".
  if (quality == 101) return "lossless";
  if (quality >= 0) return std::to_string(quality) + " (estimated)";
  if (quality == -3) return "none (frames of an animation each have their own)";
  // Remaining codes take their cause from the result table; a code that is not listed there gives
  // "unknown: no estimate".
  const CodeMessage* entry = FindCode(kGetImageQualityResults, quality);
  return std::string("unknown: ") + (entry ? entry->cause : "no estimate");
}

// The animation's compression in words, from its frames.
std::string AnimationFormat(const Report& report) {
  int lossy = 0, lossless = 0;
  // The conditional yields the counter itself, so += raises one of the two. Three lossy and two
  // lossless frames end as "mixed (3 lossy, 2 lossless frames)".
  for (const FrameFacts& frame : report.frames) (frame.format == 2 ? lossless : lossy) += 1;
  if (lossy == 0) return "lossless";
  if (lossless == 0) return "lossy";
  return "mixed (" + std::to_string(lossy) + " lossy, " + std::to_string(lossless) + " lossless frames)";
}

// False, after printing why, when nothing can be said of the file.
bool Gather(const InputFile& input, Report& report) {
  report.name = input.name();
  WebPFile file;
  if (!ReadWebPFile(input, file)) return false;
  report.features = file.features;
  report.container = WalkContainer(file.bytes.data(), static_cast<size_t>(file.size));
  // Copied so that a decoding failure found below can join the container's own findings; later
  // output reads this list, not container.damage.
  report.damage = report.container.damage;
  ReadFrames(file, report);
  if (file.features.has_animation) {
    // The animation reader decodes every frame.
    const int32_t result = WebP_GetAnimFileInfo(input.wide().c_str(), &report.animation);
    // 1 is the sole success value. Anything else makes the whole file count as unreadable, and no
    // report is printed for it.
    if (result != 1) {
      Error(DescribeResult(kGetAnimFileInfoResults, result, {input.name(), "", ""}));
      return false;
    }
  } else {
    // Declared before the image because locals are destroyed in reverse order: the image must be
    // released while GDI+ is still running.
    GdiplusSession session;
    GdiplusImage decoded(static_cast<GpImage*>(
        WebP_BitmapCreateGDIp(file.bytes.data(), static_cast<uint64_t>(file.size), 0, 0, 0, 0, nullptr)));
    // A still that does not decode is recorded as damage instead of returning false, so its
    // container facts are still shown.
    if (!decoded.get()) report.damage.push_back("the image does not decode");
  }
  report.qualityCode = WebP_GetImageQuality(input.wide().c_str());
  report.quality = QualityText(report.qualityCode);
  return true;
}

// Canvas size comes from the bitstream features for a still and from the animation reader for an
// animation.
void PrintText(const Report& report) {
  const WebPBitstreamFeatures& features = report.features;
  Answer("%s", report.name.c_str());
  if (!features.has_animation) {
    Answer("  canvas:   %d x %d", features.width, features.height);
    Answer("  frames:   1 (still image)");
    Answer("  format:   %s", FormatName(features.format));
  } else {
    const AnimFileInfo& info = report.animation;
    Answer("  canvas:   %u x %u", info.canvasWidth, info.canvasHeight);
    Answer("  frames:   %u", info.frameCount);
    Answer("  duration: %d ms", info.totalDurationMs);
    Answer("  fps:      %.2f", info.framesPerSecond);
    // A loop count of 0 means endless repetition in WebP, so it must not be printed as "0 times".
    if (report.loopCount == 0)
      Answer("  loop:     forever");
    else
      Answer("  loop:     %u time%s", report.loopCount, report.loopCount == 1 ? "" : "s");
    Answer("  format:   %s", AnimationFormat(report).c_str());
  }
  Answer("  alpha:    %s", features.has_alpha ? "yes" : "no");
  Answer("  quality:  %s", report.quality.c_str());
  Answer("  chunks:   %s", DescribeChunks(report.container.chunks).c_str());
  // Warnings are shown but leave the exit status alone; entries in damage make RunInfo fail.
  for (const std::string& warning : report.container.warnings) Answer("  warning:  %s", warning.c_str());
  for (const std::string& damage : report.damage) Answer("  damage:   %s", damage.c_str());
}

// Writes an array as the value of a key the caller has just written. It calls itself for nested
// chunks, and a chunk without any gets no "chunks" key.
void ChunksJson(JsonText& json, const std::vector<RiffChunk>& chunks) {
  json.BeginArray();
  for (const RiffChunk& chunk : chunks) {
    json.BeginObject().Key("fourcc").String(chunk.fourcc).Key("offset").Integer(static_cast<int64_t>(chunk.offset));
    json.Key("size").Integer(chunk.size);
    if (!chunk.inner.empty()) ChunksJson(json.Key("chunks"), chunk.inner);
    json.EndObject();
  }
  json.EndArray();
}

void Strings(JsonText& json, const std::vector<std::string>& strings) {
  json.BeginArray();
  for (const std::string& text : strings) json.String(text);
  json.EndArray();
}

std::string Json(const Report& report) {
  const WebPBitstreamFeatures& features = report.features;
  const bool animated = features.has_animation != 0;
  JsonText json;
  json.BeginObject().Key("file").String(report.name);
  json.Key("canvas").BeginObject();
  json.Key("width").Integer(animated ? report.animation.canvasWidth : features.width);
  json.Key("height").Integer(animated ? report.animation.canvasHeight : features.height).EndObject();
  json.Key("animated").Bool(animated);
  // Both choices become std::string here, so the animation's temporary text is not left dangling.
  json.Key("format").String(animated ? AnimationFormat(report) : FormatName(features.format));
  json.Key("alpha").Bool(features.has_alpha != 0);
  json.Key("quality");
  // Scripts get a number for real estimates alone: 75 is written as 75, while 101 (lossless) and
  // negative codes become null.
  if (report.qualityCode >= 0 && report.qualityCode <= 100)
    json.Integer(report.qualityCode);
  else
    json.Null();
  if (animated) {
    json.Key("loop").Integer(report.loopCount);
    char background[16];
    // Eight zero-padded hex digits, so 0xff becomes "#000000ff". With the # and the terminator
    // that is 10 characters, within the 16 available.
    std::snprintf(background, sizeof(background), "#%08x", report.background);
    json.Key("background").String(background);
    json.Key("duration").Integer(report.animation.totalDurationMs);
    json.Key("fps").Number(report.animation.framesPerSecond);
  }
  json.Key("frames").BeginArray();
  for (const FrameFacts& frame : report.frames) {
    json.BeginObject().Key("x").Integer(frame.x).Key("y").Integer(frame.y);
    json.Key("width").Integer(frame.width).Key("height").Integer(frame.height);
    json.Key("duration").Integer(frame.duration);
    json.Key("dispose").String(frame.disposeToBackground ? "background" : "none");
    json.Key("blend").Bool(frame.blend);
    json.Key("format").String(frame.format == 2 ? "lossless" : frame.format == 1 ? "lossy" : "unknown");
    json.Key("alpha").Bool(frame.alpha).EndObject();
  }
  json.EndArray();
  ChunksJson(json.Key("chunks"), report.container.chunks);
  Strings(json.Key("warnings"), report.container.warnings);
  Strings(json.Key("damage"), report.damage);
  json.EndObject();
  return json.text();
}

ExitStatus RunInfo(const InfoArgs& args) {
  // Standard input can be consumed just once, so a repeated "-" is refused before any file is
  // opened.
  if (!StandardInputNamedOnce(args.files)) return kExitUsage;
  ExitStatus status = kExitOk;
  for (size_t i = 0; i < args.files.size(); ++i) {
    // A blank line separates text reports. JSON mode leaves it out to keep one object on each
    // line.
    if (i > 0 && !args.json) Answer("%s", "");
    InputFile input;
    Report report;
    if (!input.Open(args.files[i]) || !Gather(input, report)) {
      // An unreadable file still gets its line, so scripts find one object per argument. The name
      // is the argument as typed, because opening may have failed.
      if (args.json) Answer("%s", JsonText().BeginObject().Key("file").String(args.files[i]).Key("readable").Bool(false).EndObject().text().c_str());
      // The failure is remembered while the loop goes on; a later good file does not reset it.
      status = kExitFailed;
      continue;
    }
    if (args.json)
      Answer("%s", Json(report).c_str());
    else
      PrintText(report);
    // The report has already been printed at this point; the damage is repeated as one error line,
    // its entries joined by "; ".
    if (!report.damage.empty()) {
      std::string words;
      for (const std::string& damage : report.damage) words += (words.empty() ? "" : "; ") + damage;
      Error(report.name + ": damaged (" + words + ")");
      status = kExitFailed;
    }
  }
  return status;
}

}  // namespace

Command MakeInfoCommand(CLI::App& tool) {
  // Shared ownership keeps the option targets alive after this function returns, both for the
  // parser and for the closure.
  auto args = std::make_shared<InfoArgs>();
  CLI::App* parser = AddSubcommand(tool, "info", "Show what WebP files hold, and whether they are whole",
                                   "kestrin info clip.webp photo.webp",
                                   "Canvas, frames, duration, frame rate, loop count, compression, alpha, the\n"
                                   "estimated quality of a lossy still, the container's chunks and any damage\n"
                                   "(exit status 2). --json writes one object a line per file.");
  parser->add_option("FILE", args->files, "WebP files (\"-\": standard input)")->required();
  parser->add_flag("--json", args->json, "one JSON object per file, for scripts");
  return {parser, [args] { return RunInfo(*args); }, nullptr};
}

}  // namespace kcli
