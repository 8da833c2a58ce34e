/*
 * Carries encoder settings from the command line into libwebp's WebPConfig. AddEncoderOptions
 * binds each option to a field of EncoderOptions with its range check, and the parse fills those
 * fields. BuildEncoderConfig then starts from a preset, lays the lossless level and the user's
 * options over it, and has libwebp validate the result. WantsLossless settles the compression from
 * the same fields, and DescribeConfig puts a finished config into words.
 */
#include "core/encoder_options.h"

#include <cstdio>
#include <map>

#include "core/command_line.h"
#include "core/image_metadata.h"

namespace kcli {
namespace {

// Built on first use and kept. The names repeat the choices of the --preset check, so a preset
// added to one must be added to the other.
const std::map<std::string, WebPPreset>& Presets() {
  static const std::map<std::string, WebPPreset> presets = {
      {"default", WEBP_PRESET_DEFAULT}, {"photo", WEBP_PRESET_PHOTO}, {"picture", WEBP_PRESET_PICTURE},
      {"drawing", WEBP_PRESET_DRAWING}, {"icon", WEBP_PRESET_ICON},   {"text", WEBP_PRESET_TEXT},
  };
  return presets;
}

const std::map<std::string, WebPImageHint>& Hints() {
  static const std::map<std::string, WebPImageHint> hints = {
      {"photo", WEBP_HINT_PHOTO}, {"picture", WEBP_HINT_PICTURE}, {"graph", WEBP_HINT_GRAPH}};
  return hints;
}

// The numbers are the values WebPConfig's alpha_filtering takes.
const std::map<std::string, int>& AlphaFilters() {
  static const std::map<std::string, int> filters = {{"none", 0}, {"fast", 1}, {"best", 2}};
  return filters;
}

constexpr float kDefaultQuality = 75.0f;

// Leaves the field as the preset set it when the user gave nothing, which is why the options are
// optionals and not plain numbers with defaults.
template <class T>
void Set(int& field, const std::optional<T>& value) {
  if (value) field = *value;
}

}  // namespace

// The parser writes into `list` during the parse, so the string must outlive it.
void AddMetadataOption(CLI::App& command, std::string& list) {
  command
      .add_option("--metadata", list,
                  "what to keep of the source's ICC profile, EXIF and XMP: all, none, icc, exif, xmp or a comma list "
                  "(cwebp keeps none)")
      ->check(CLI::Validator(
          [](std::string& value) {
            // Parsed here only to check it: the validator returns the problem as its error, or an
            // empty string to accept.
            std::string problem;
            return ParseMetadataList(value, problem) ? std::string() : problem;
          },
          ""))
      ->capture_default_str();
}

// The false lets fractions through, since libwebp's quality is a float: 82.5 is accepted. The
// method below must be whole.
CLI::Validator QualityCheck() { return NumberIn("-q", 0, 100, "quality goes from 0 to 100", false); }
CLI::Validator MethodCheck() { return NumberIn("-m", 0, 6, "the method goes from 0 to 6"); }

// The options are bound by reference, so `options` must outlive the parse. Its defaultCompression
// must be set before this call, because the help texts are chosen from it here.
void AddEncoderOptions(CLI::App& command, EncoderOptions& options) {
  const bool lossyByDefault = options.defaultCompression == DefaultCompression::kLossy;
  const char* group = "Encoder (libwebp's WebPConfig; cwebp's spellings such as -alpha_q are taken too)";
  // The field is a generic reference because the options differ in type. The option is returned so
  // that checks can be chained onto it.
  auto add = [&](const std::string& names, auto& field, const std::string& help) {
    return command.add_option(names, field, help)->group(group);
  };
  add("--preset", options.preset, "libwebp preset applied before the other options")
      ->check(OneOf("--preset", {"default", "photo", "picture", "drawing", "icon", "text"}))
      ->capture_default_str();
  add("-q,--quality", options.quality, "quality 0-100 (lossless: effort); default 75")->check(QualityCheck());
  add("-m,--method", options.method, "compression method 0 (fast) to 6 (small); default 4")->check(MethodCheck());
  command.add_flag("--lossless", options.lossless, lossyByDefault ? "lossless encoding" : "lossless encoding (the default)")
      ->group(group);
  CLI::Option* lossy =
      command.add_flag("--lossy", options.lossy, lossyByDefault ? "lossy encoding (the default)" : "lossy encoding")
          ->group(group);
  // Names the other flag by its spelling, so --lossless has to be added before this line.
  lossy->excludes("--lossless");
  add("-z,--lossless-level", options.losslessLevel, "lossless with libwebp's preset of this level, 0 (fast) to 9")
      ->check(NumberIn("-z", 0, 9, "the lossless level goes from 0 to 9"));
  // Since this option implies lossless, it is barred together with --lossy, using the pointer kept
  // above.
  add("--near-lossless", options.nearLossless, "near-lossless level 0 (strongest) to 100 (off); implies --lossless")
      ->check(NumberIn("--near-lossless", 0, 100, "the near-lossless level goes from 0 to 100"))
      ->excludes(lossy);
  command.add_flag("--exact", options.exact, "keep the colour under fully transparent pixels")->group(group);
  add("--alpha-q", options.alphaQuality, "alpha quality 0-100; default 100")
      ->check(NumberIn("--alpha-q", 0, 100, "the alpha quality goes from 0 to 100"));
  add("--alpha-method", options.alphaMethod, "alpha compression 0 (none) or 1 (lossless); default 1")
      ->check(NumberIn("--alpha-method", 0, 1, "the alpha method is 0 or 1"));
  add("--alpha-filter", options.alphaFilter, "alpha filtering: none, fast (default) or best")
      ->check(OneOf("--alpha-filter", {"none", "fast", "best"}));
  add("--sns", options.sns, "spatial noise shaping 0 (off) to 100")
      ->check(NumberIn("--sns", 0, 100, "the noise shaping goes from 0 to 100"));
  add("-f,--filter-strength", options.filterStrength, "deblocking filter strength 0 (off) to 100")
      ->check(NumberIn("-f", 0, 100, "the filter strength goes from 0 to 100"));
  add("--sharpness", options.sharpness, "filter sharpness 0 (sharpest) to 7")
      ->check(NumberIn("--sharpness", 0, 7, "the sharpness goes from 0 to 7"));
  command.add_flag("--auto-filter", options.autoFilter, "adjust the filter strength automatically")->group(group);
  command.add_flag("--sharp-yuv", options.sharpYuv, "sharper (and slower) RGB to YUV conversion")->group(group);
  add("--segments", options.segments, "segments 1 to 4")->check(NumberIn("--segments", 1, 4, "the segments go from 1 to 4"));
  add("--partition-limit", options.partitionLimit, "quality given up for the first partition's 512k limit, 0 to 100")
      ->check(NumberIn("--partition-limit", 0, 100, "the partition limit goes from 0 to 100"));
  add("--pass", options.pass, "analysis passes 1 to 10")->check(NumberIn("--pass", 1, 10, "the passes go from 1 to 10"));
  // The upper limit is the largest 32-bit signed int, as the config field is an int.
  add("--target-size", options.targetSize, "aim at this many bytes (cwebp's -size)")
      ->check(NumberIn("--target-size", 0, 2147483647, "the target size is a count of bytes"));
  add("--target-psnr", options.targetPsnr, "aim at this PSNR in dB (cwebp's -psnr)")
      ->check(NumberIn("--target-psnr", 0, 99, "the target PSNR goes from 0 to 99 dB", false));
  add("--hint", options.hint, "what the image is: photo, picture or graph")
      ->check(OneOf("--hint", {"photo", "picture", "graph"}));
  command.add_flag("--threads", options.threads, "use more threads where libwebp can (also -mt)")->group(group);
}

// Tests whether the optionals were given, not their values, so "-z 0" and "--near-lossless 0" both
// mean lossless. These are asked before --lossy, and the subcommand's default decides only when
// none of them was given.
bool WantsLossless(const EncoderOptions& options) {
  if (options.lossless || options.nearLossless || options.losslessLevel) return true;
  if (options.lossy) return false;
  return options.defaultCompression == DefaultCompression::kLossless;
}

// The order matters: the preset fills the whole config, so it must come first, and each later step
// overwrites part of what the earlier ones set. When it returns false, `problem` says why and the
// config is not to be used.
bool BuildEncoderConfig(const EncoderOptions& options, WebPConfig& config, std::string& problem) {
  const auto preset = Presets().find(options.preset);
  if (preset == Presets().end()) {
    problem = "unknown preset " + options.preset;
    return false;
  }
  // The level's preset runs second, and only when -z was given, because it changes fields the
  // first call has just filled.
  if (!WebPConfigPreset(&config, preset->second, options.quality.value_or(kDefaultQuality)) ||
      (options.losslessLevel && !WebPConfigLosslessPreset(&config, *options.losslessLevel))) {
    problem = "libwebp's encoder configuration does not match this build (version mismatch)";
    return false;
  }
  // Set after both presets, since the general preset resets the config to lossy.
  config.lossless = WantsLossless(options) ? 1 : 0;
  // What the user gave outweighs the lossless level, as in cwebp.
  if (options.quality) config.quality = *options.quality;
  Set(config.method, options.method);
  Set(config.near_lossless, options.nearLossless);
  if (options.exact) config.exact = 1;
  Set(config.alpha_quality, options.alphaQuality);
  Set(config.alpha_compression, options.alphaMethod);
  // at() throws for a name not in the map, so the OneOf choices of --alpha-filter and the map must
  // stay the same; --hint below depends on the same match.
  if (options.alphaFilter) config.alpha_filtering = AlphaFilters().at(*options.alphaFilter);
  Set(config.sns_strength, options.sns);
  Set(config.filter_strength, options.filterStrength);
  Set(config.filter_sharpness, options.sharpness);
  if (options.autoFilter) config.autofilter = 1;
  if (options.sharpYuv) config.use_sharp_yuv = 1;
  Set(config.segments, options.segments);
  Set(config.partition_limit, options.partitionLimit);
  Set(config.pass, options.pass);
  Set(config.target_size, options.targetSize);
  if (options.targetPsnr) config.target_PSNR = *options.targetPsnr;
  if (options.hint) config.image_hint = Hints().at(*options.hint);
  if (options.threads) config.thread_level = 1;
  // As cwebp: a size or quality to aim at takes six passes unless more are asked.
  if ((options.targetSize || options.targetPsnr) && config.pass <= 1) config.pass = 6;
  // Comes last so that it sees the final mix of preset, level and options, including the pass
  // count just changed.
  if (!WebPValidateConfig(&config)) {
    problem = "libwebp rejected the encoder settings";
    return false;
  }
  return true;
}

std::string DescribeConfig(const WebPConfig& config) {
  char text[200];
  // snprintf cuts the text to the buffer instead of running past it. %g prints a quality of 75 as
  // "75" and 82.5 as "82.5".
  std::snprintf(text, sizeof(text), "%s, quality %g, method %d, near-lossless %d, exact %d, alpha quality %d, threads %d",
                config.lossless ? "lossless" : "lossy", static_cast<double>(config.quality), config.method,
                config.near_lossless, config.exact, config.alpha_quality, config.thread_level);
  return text;
}

}  // namespace kcli
