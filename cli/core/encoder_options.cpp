/*
 * Turns command-line options into a checked WebPConfig. AddEncoderOptions binds the parser to an
 * EncoderOptions, and BuildEncoderConfig later lays the values that were set over a libwebp
 * preset. Settings kept as std::optional tell "not given" from a typed value, so the preset's own
 * choice survives. SpellThreadOption has to run on the arguments before they are parsed.
 */
#include "core/encoder_options.h"

#include <cstdio>
#include <map>

namespace kcli {
namespace {

// The same names are listed in the --preset check below, so a new preset has to be added in both
// places.
const std::map<std::string, WebPPreset>& Presets() {
  static const std::map<std::string, WebPPreset> presets = {
      {"default", WEBP_PRESET_DEFAULT}, {"photo", WEBP_PRESET_PHOTO}, {"picture", WEBP_PRESET_PICTURE},
      {"drawing", WEBP_PRESET_DRAWING}, {"icon", WEBP_PRESET_ICON},   {"text", WEBP_PRESET_TEXT},
  };
  return presets;
}

constexpr float kDefaultQuality = 75.0f;

}  // namespace

void AddEncoderOptions(CLI::App& command, EncoderOptions& options) {
  // Read now to word the help, so a subcommand that defaults to lossless must set
  // defaultCompression before calling this function.
  const bool lossyByDefault = options.defaultCompression == DefaultCompression::kLossy;
  const char* group = "Encoder";
  command.add_option("--preset", options.preset, "libwebp preset applied before the other options")
      ->check(CLI::IsMember({"default", "photo", "picture", "drawing", "icon", "text"}))
      ->capture_default_str()
      ->group(group);
  command.add_option("-q,--quality", options.quality, "quality 0-100 (lossless: effort); default 75")
      ->check(CLI::Range(0.0f, 100.0f))
      ->group(group);
  command.add_option("-m,--method", options.method, "compression method 0 (fast) to 6 (small); default 4")
      ->check(CLI::Range(0, 6))
      ->group(group);
  CLI::Option* lossless =
      command.add_flag("--lossless", options.lossless, lossyByDefault ? "lossless encoding" : "lossless encoding (the default)")
          ->group(group);
  CLI::Option* lossy =
      command.add_flag("--lossy", options.lossy, lossyByDefault ? "lossy encoding (the default)" : "lossy encoding")
          ->group(group);
  lossy->excludes(lossless);
  CLI::Option* nearLossless =
      command.add_option("--near-lossless", options.nearLossless, "near-lossless level 0 (strongest) to 100 (off); implies --lossless")
          ->check(CLI::Range(0, 100))
          ->group(group);
  // --near-lossless cannot be combined with --lossy, but it can be given along with --lossless,
  // which it already implies.
  nearLossless->excludes(lossy);
  command.add_flag("--exact", options.exact, "keep the colour under fully transparent pixels")->group(group);
  command.add_option("--alpha-q", options.alphaQuality, "alpha quality 0-100; default 100")
      ->check(CLI::Range(0, 100))
      ->group(group);
  command.add_flag("--threads", options.threads, "use more threads where libwebp can (also -mt)")->group(group);
}

// An explicit choice wins over the subcommand's default. With a kLossless default, --lossy gives
// false and no flag at all gives true.
bool WantsLossless(const EncoderOptions& options) {
  if (options.lossless || options.nearLossless) return true;
  if (options.lossy) return false;
  return options.defaultCompression == DefaultCompression::kLossless;
}

bool BuildEncoderConfig(const EncoderOptions& options, WebPConfig& config, std::string& problem) {
  const auto preset = Presets().find(options.preset);
  if (preset == Presets().end()) {
    problem = "unknown preset " + options.preset;
    return false;
  }
  // Has to come first because it fills the whole structure, and would wipe out any setting made
  // before it. With `--preset photo -m 6`, the photo values are loaded and then only the method is
  // replaced.
  if (!WebPConfigPreset(&config, preset->second, options.quality.value_or(kDefaultQuality))) {
    problem = "libwebp's encoder configuration does not match this build (version mismatch)";
    return false;
  }
  // Written in every case, unlike the lines below, which leave the preset's value alone when their
  // option was not given.
  config.lossless = WantsLossless(options) ? 1 : 0;
  if (options.method) config.method = *options.method;
  if (options.nearLossless) config.near_lossless = *options.nearLossless;
  if (options.exact) config.exact = 1;
  if (options.alphaQuality) config.alpha_quality = *options.alphaQuality;
  if (options.threads) config.thread_level = 1;
  // Looks at the finished combination, after the parser has checked single values against their
  // ranges.
  if (!WebPValidateConfig(&config)) {
    problem = "libwebp rejected the encoder settings";
    return false;
  }
  return true;
}

std::string DescribeConfig(const WebPConfig& config) {
  char text[200];
  std::snprintf(text, sizeof(text), "%s, quality %g, method %d, near-lossless %d, exact %d, alpha quality %d, threads %d",
                config.lossless ? "lossless" : "lossy", static_cast<double>(config.quality), config.method,
                config.near_lossless, config.exact, config.alpha_quality, config.thread_level);
  return text;
}

std::vector<std::string> SpellThreadOption(int argc, const char* const* argv) {
  std::vector<std::string> args;
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    // Set before the test below and never cleared, so `reanim -mt -- -mt` becomes `reanim
    // --threads -- -mt`. The program name at index 0 is never changed.
    if (arg == "--") optionsEnded = true;
    if (!optionsEnded && i > 0 && arg == "-mt") arg = "--threads";
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace kcli
