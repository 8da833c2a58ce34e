// Encoder options as libwebp's own tools name them, and the WebPConfig they
// give: libwebp's preset first, then every option the user set.
#pragma once

#include <optional>
#include <string>

#include <CLI/App.hpp>
#include <webp/encode.h>

namespace kcli {

// What a subcommand makes when neither --lossy nor --lossless is given:
// cwebp encodes lossy, gif2webp lossless.
enum class DefaultCompression { kLossy, kLossless };

struct EncoderOptions {
  DefaultCompression defaultCompression = DefaultCompression::kLossy;
  std::string preset = "default";
  std::optional<float> quality;
  std::optional<int> method;
  bool lossless = false;
  bool lossy = false;
  std::optional<int> nearLossless;
  bool exact = false;
  std::optional<int> alphaQuality;
  bool threads = false;
};

// Adds the options to a subcommand; they fill `options`, which must outlive
// the parse.
void AddEncoderOptions(CLI::App& command, EncoderOptions& options);

// The configuration the options give; false (with the reason) when libwebp
// refuses it.
bool BuildEncoderConfig(const EncoderOptions& options, WebPConfig& config, std::string& problem);

// True when the options ask for lossless output.
bool WantsLossless(const EncoderOptions& options);

// One line that shows the configuration, for --verbose.
std::string DescribeConfig(const WebPConfig& config);

// libwebp's tools write "-mt"; a one-dash name of two letters is not an option
// name the parser takes, so it is spelt "--threads" before parsing. Nothing
// after "--" is touched.
std::vector<std::string> SpellThreadOption(int argc, const char* const* argv);

}  // namespace kcli
