// `kestrin info FILE...`: what a WebP file holds.
#include <webp/demux.h>

#include "commands/commands.h"
#include "core/result_messages.h"
#include "core/webp_file.h"
#include "kestrin.h"

namespace kcli {
namespace {

// Prints a report for each WebP file named, in one of two forms depending on whether the file is
// an animation. A still is described from the features read with the file, while an animation also
// needs the toolkit's file information and a walk through its frames with libwebp's demuxer. Both
// forms end with the quality estimate. A file that fails does not stop the ones after it, but it
// makes the exit status a failure.
const char* FormatName(int format) {
  switch (format) {
    case 1: return "lossy";
    case 2: return "lossless";
    default: return "mixed";
  }
}

// What no export reports: the loop count, and for an animation whether its
// frames are lossy or lossless. libwebp's demuxer finds them in the bytes.
struct ContainerFacts {
  // Zero is the WebP value for endless looping, which PrintInfo shows as \"forever\".
  uint32_t loopCount = 0;
  int lossyFrames = 0;
  int losslessFrames = 0;
};

// Visits every frame and counts it by its compression. The demuxer does not copy the data, so the
// bytes must stay in place until it is deleted.
ContainerFacts ReadContainerFacts(const uint8_t* bytes, int64_t size) {
  ContainerFacts facts;
  WebPData data{bytes, static_cast<size_t>(size)};
  WebPDemuxer* demuxer = WebPDemux(&data);
  if (!demuxer) return facts;
  facts.loopCount = WebPDemuxGetI(demuxer, WEBP_FF_LOOP_COUNT);
  WebPIterator frame;
  // Frame numbers start at 1 in libwebp. The iterator is released only inside this branch, after a
  // successful call had filled it.
  if (WebPDemuxGetFrame(demuxer, 1, &frame)) {
    do {
      WebPBitstreamFeatures features;
      // In a do-while loop, continue jumps to the condition, so the walk still moves on to the
      // next frame; the unreadable one is in neither count.
      if (WebP_GetFeatures(frame.fragment.bytes, frame.fragment.size, &features, WEBP_DECODER_ABI_VERSION) != 0)
        continue;
      if (features.format == 2)
        ++facts.losslessFrames;
      else
        ++facts.lossyFrames;
    } while (WebPDemuxNextFrame(&frame));
    WebPDemuxReleaseIterator(&frame);
  }
  WebPDemuxDelete(demuxer);
  return facts;
}

// The toolkit returns the estimate and its special cases in a single number: 101 is lossless, 0 to
// 100 is an estimate, and negative values are codes. So 80 becomes \"80 (estimated)\".
std::string QualityText(const std::u16string& wide) {
  const int32_t quality = WebP_GetImageQuality(wide.c_str());
  if (quality == 101) return "lossless";
  if (quality >= 0) return std::to_string(quality) + " (estimated)";
  // Handled ahead of the table because for an animation this is an expected answer and not a
  // failure to explain.
  if (quality == -3) return "none (frames of an animation each have their own)";
  // The lookup may find nothing, and a null entry then gives the general text.
  const CodeMessage* entry = FindCode(kGetImageQualityResults, quality);
  return std::string("unknown: ") + (entry ? entry->cause : "no estimate");
}

bool PrintInfo(const std::string& path) {
  if (!CheckInputFile(path)) return false;
  std::optional<std::u16string> wide = WideName(path);
  if (!wide) return false;
  const Subjects subjects{path, "", ""};

  WebPFile webp;
  if (!ReadWebPFile(path, *wide, webp)) return false;
  const WebPBitstreamFeatures& features = webp.features;

  if (!features.has_animation) {
    Answer("%s", path.c_str());
    Answer("  canvas:   %d x %d", features.width, features.height);
    Answer("  frames:   1 (still image)");
    Answer("  format:   %s", FormatName(features.format));
    Answer("  alpha:    %s", features.has_alpha ? "yes" : "no");
    Answer("  quality:  %s", QualityText(*wide).c_str());
    return true;
  }

  AnimFileInfo info;
  const int32_t result = WebP_GetAnimFileInfo(wide->c_str(), &info);
  if (result != 1) {
    Error(DescribeResult(kGetAnimFileInfoResults, result, subjects));
    return false;
  }
  const ContainerFacts facts = ReadContainerFacts(webp.bytes.data(), webp.size);
  // Both counts must be above zero for the mixed text: 3 lossy and 2 lossless frames give \"mixed
  // (3 lossy, 2 lossless frames)\".
  const std::string format = facts.lossyFrames == 0     ? "lossless"
                             : facts.losslessFrames == 0 ? "lossy"
                                                         : "mixed (" + std::to_string(facts.lossyFrames) + " lossy, " +
                                                               std::to_string(facts.losslessFrames) + " lossless frames)";
  Answer("%s", path.c_str());
  Answer("  canvas:   %u x %u", info.canvasWidth, info.canvasHeight);
  Answer("  frames:   %u", info.frameCount);
  Answer("  duration: %d ms", info.totalDurationMs);
  Answer("  fps:      %.2f", info.framesPerSecond);
  if (facts.loopCount == 0)
    Answer("  loop:     forever");
  else
    Answer("  loop:     %u time%s", facts.loopCount, facts.loopCount == 1 ? "" : "s");
  Answer("  format:   %s", format.c_str());
  Answer("  alpha:    %s", features.has_alpha ? "yes" : "no");
  Answer("  quality:  %s", QualityText(*wide).c_str());
  return true;
}

}  // namespace

Command MakeInfoCommand(CLI::App& tool) {
  // Shared with the action below, since the parser fills the list only after this function has
  // returned.
  auto files = std::make_shared<std::vector<std::string>>();
  CLI::App* parser = AddSubcommand(tool, "info",
                                   "Show what WebP files hold", "kestrin info clip.webp photo.webp",
                                   "Canvas, frames, duration, frame rate, loop count, compression, alpha and the\n"
                                   "estimated quality of a lossy still.");
  parser->add_option("FILE", *files, "WebP files")->required();
  return {parser, [files] {
            ExitStatus status = kExitOk;
            for (size_t i = 0; i < files->size(); ++i) {
              if (i > 0) Answer("%s", "");
              // The status is only ever set to failed here, so a good file after a bad one cannot
              // hide the failure.
              if (!PrintInfo((*files)[i])) status = kExitFailed;
            }
            return status;
          }};
}

}  // namespace kcli
