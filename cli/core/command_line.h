// The command line before and after the parser: libwebp's tools' single-dash
// spellings respelt as our options, options a subcommand does not have
// caught with the nearest name, and the parser's errors in the tool's words.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <CLI/App.hpp>

namespace kcli {

// A single-dash option of cwebp, img2webp, gif2webp or webpmux and ours.
struct PeerSpelling {
  const char* peer;  // "-near_lossless"
  const char* ours;  // "--near-lossless"
};
std::span<const PeerSpelling> PeerSpellings();

// The arguments as the parser takes them: for the subcommand at
// `subcommandAt` (0 when there is none), each peer spelling of one of its
// options respelt as ours. An option the subcommand (or the tool, before it)
// does not have is reported with the nearest name it has, and nullopt given.
// Nothing after "--" is touched.
std::optional<std::vector<std::string>> SpellForParser(const std::vector<std::string>& args, size_t subcommandAt,
                                                       CLI::App& tool);

// The message for a parse error of `command` (the tool when null), in the
// tool's words.
std::string DescribeParseError(const CLI::ParseError& error, const CLI::App* command);

// True for text that is a whole number ("-1", "2.5"): a value, never an option.
bool IsNumberText(const std::string& text);

// "-q" for an option with a short name, "--name" otherwise, the name for a
// positional: how messages name an option.
std::string OptionSpelling(const CLI::Option& option);

// Checks of an option's values whose messages name the option and the value:
// "-q 120: quality goes from 0 to 100". `integer` refuses fractions.
CLI::Validator NumberIn(const std::string& spelling, double low, double high, const std::string& words,
                        bool integer = true);
// "--preset poster: give default, photo, ... or text".
CLI::Validator OneOf(const std::string& spelling, const std::vector<std::string>& choices);

}  // namespace kcli
