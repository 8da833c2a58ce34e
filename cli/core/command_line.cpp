/*
 * Works on both sides of the CLI11 parse. Before it, SpellForParser walks the arguments and has
 * OptionNamed keep, respell or refuse each option; a refused one gets the nearest name from
 * NamesLike, measured by EditDistance. After a failed parse, DescribeParseError takes the parser's
 * exception apart by type and wording and builds the tool's own message. NumberIn and OneOf make
 * validators that already name the option and value, so their text needs only the parser's prefix
 * cut off.
 */
#include "core/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/console.h"

namespace kcli {
namespace {

// An entry counts only for a command that has the option on the right, so the same peer spelling
// can be accepted by one subcommand and unknown to another. Rows match on the whole name.
constexpr PeerSpelling kPeerSpellings[] = {
    {"-lossless", "--lossless"},
    {"-lossy", "--lossy"},
    {"-near_lossless", "--near-lossless"},
    {"-alpha_q", "--alpha-q"},
    {"-preset", "--preset"},
    {"-exact", "--exact"},
    {"-quiet", "--quiet"},
    {"-mt", "--threads"},
    {"-metadata", "--metadata"},
    {"-resize", "--resize"},
    {"-crop", "--crop"},
    {"-sharp_yuv", "--sharp-yuv"},
    {"-sns", "--sns"},
    {"-sharpness", "--sharpness"},
    {"-size", "--target-size"},
    {"-psnr", "--target-psnr"},
    {"-af", "--auto-filter"},
    {"-noalpha", "--no-alpha"},
    {"-hint", "--hint"},
    {"-pass", "--pass"},
    {"-segments", "--segments"},
    {"-partition_limit", "--partition-limit"},
    {"-alpha_method", "--alpha-method"},
    {"-alpha_filter", "--alpha-filter"},
    {"-kmin", "--kmin"},
    {"-kmax", "--kmax"},
    {"-mixed", "--mixed"},
    {"-min_size", "--min-size"},
    {"-loop", "--loop"},
    {"-help", "--help"},
};

// Levenshtein distance kept in a single row: after round i, row[j] is the number of edits from the
// first i characters of `a` to the first j of `b`. "--qualty" against "--quality" gives 1.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous round's row[j - 1], which the inner loop has overwritten by the time the
    // substitution cost needs it.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The names a user may type for the options of `command`, in the style of
// `typed`: "--long" names, or single-dash ones (short names and the peers').
std::vector<std::string> NamesLike(const std::string& typed, const CLI::App& command) {
  std::vector<std::string> names;
  const bool doubleDash = typed.rfind("--", 0) == 0;
  for (const CLI::Option* option : command.get_options()) {
    if (doubleDash) {
      for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    } else {
      for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
  }
  // Peer names are offered only where OptionNamed would accept them, so a suggestion works when
  // typed.
  if (!doubleDash)
    for (const PeerSpelling& spelling : kPeerSpellings)
      if (command.get_option_no_throw(spelling.ours)) names.push_back(spelling.peer);
  return names;
}

std::string UnknownOption(const std::string& typed, const CLI::App& command) {
  std::string best;
  // The limit grows with the length typed, and the + 1 goes with the strict comparison below: 8
  // characters allow 2 edits, 12 allow 4. On a tie the name listed first stays.
  size_t bestDistance = std::max<size_t>(2, typed.size() / 3) + 1;
  for (const std::string& name : NamesLike(typed, command)) {
    const size_t distance = EditDistance(typed, name);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = name;
    }
  }
  return "unknown option " + typed + (best.empty() ? "" : " (did you mean " + best + "?)");
}

// The option a typed token names in `command`, respelt when a peer spelling
// names one of its options: "" when it names none.
std::string OptionNamed(const std::string& token, const CLI::App& command) {
  // Without a '=' this is npos, and substr(0, npos) then gives the whole token as the name.
  const size_t equals = token.find('=');
  const std::string name = token.substr(0, equals);
  if (name.rfind("--", 0) == 0) return command.get_option_no_throw(name) ? token : "";
  // Peer names are tried before short options, so "-mt" becomes "--threads" instead of being
  // looked up as "-m". A joined value is carried over: "-alpha_q=50" becomes "--alpha-q=50".
  for (const PeerSpelling& spelling : kPeerSpellings)
    if (name == spelling.peer && command.get_option_no_throw(spelling.ours))
      return std::string(spelling.ours) + (equals == std::string::npos ? "" : token.substr(equals));
  // Looks up the first two characters only, "-q" for "-q80". Whatever follows must be a number and
  // the option must take a value, so several short flags run together are refused.
  const CLI::Option* shortOption = command.get_option_no_throw(token.substr(0, 2));
  if (!shortOption) return "";
  // "-q80": a short option with its value joined to it.
  if (token.size() == 2 || (shortOption->get_expected_max() > 0 && IsNumberText(token.substr(2)))) return token;
  return "";
}

// The part of a parser message after "<name>: ".
std::string AfterName(const std::string& message) {
  // Cuts at the first ": " only, since the tool's own text has one too: "--quality: -q 120:
  // quality goes from 0 to 100" keeps everything from "-q 120" on.
  const size_t colon = message.find(": ");
  return colon == std::string::npos ? message : message.substr(colon + 2);
}

// The parser names some errors after the subcommand, so they are told by type.
template <class T>
bool Is(const CLI::ParseError& error) {
  return dynamic_cast<const T*>(&error) != nullptr;
}

// With no subcommand this gives null, and the callers fall back on the parser's own wording.
const CLI::Option* FindOption(const CLI::App* command, const std::string& name) {
  return command ? command->get_option_no_throw(name) : nullptr;
}

std::string SubjectOf(const CLI::App* command) { return command ? command->get_name() : "kestrin"; }

// "-o/--output" for an option with both names; the name for a positional.
std::string BothSpellings(const CLI::Option& option) {
  if (option.get_snames().empty() || option.get_lnames().empty()) return OptionSpelling(option);
  return "-" + option.get_snames()[0] + "/--" + option.get_lnames()[0];
}

// Puts " or " before the last word and commas before the others: none, fast, best gives "none,
// fast or best". One word stands alone and an empty list gives "".
std::string Join(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i)
    text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
  return text;
}

}  // namespace

std::span<const PeerSpelling> PeerSpellings() { return kPeerSpellings; }

bool IsNumberText(const std::string& text) {
  // strtod would stop at the terminator of an empty text too, so the test below would take it for
  // a number.
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but never clears it, so an old value would make a good
  // number fail. "1e999" is refused this way.
  errno = 0;
  std::strtod(text.c_str(), &end);
  return end && *end == '\0' && errno == 0;
}

std::string OptionSpelling(const CLI::Option& option) {
  if (!option.get_snames().empty()) return "-" + option.get_snames()[0];
  if (!option.get_lnames().empty()) return "--" + option.get_lnames()[0];
  return option.get_name();
}

std::optional<std::vector<std::string>> SpellForParser(const std::vector<std::string>& args, size_t subcommandAt,
                                                       CLI::App& tool) {
  std::vector<std::string> spelt;
  // Index 0 is the program name, so it can stand for "no subcommand". Any other index must name a
  // real subcommand, because get_subcommand throws for an unknown one.
  const CLI::App* command = subcommandAt > 0 ? tool.get_subcommand(args[subcommandAt]) : nullptr;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Passed on as typed: the program name, the subcommand, a lone "-", anything from "--" on, and
    // numbers such as "-1", which would otherwise be looked up as options.
    if (i == 0 || i == subcommandAt || optionsEnded || arg == "--" || arg.size() < 2 || arg[0] != '-' ||
        IsNumberText(arg)) {
      spelt.push_back(arg);
      if (arg == "--" && i > 0) optionsEnded = true;
      continue;
    }
    // An option before the subcommand belongs to the tool and one after it to the subcommand, so
    // the same token can be known in one place and not in the other.
    const CLI::App& owner = command && i > subcommandAt ? *command : tool;
    const std::string respelt = OptionNamed(arg, owner);
    if (respelt.empty()) {
      Error(UnknownOption(arg, owner));
      return std::nullopt;
    }
    spelt.push_back(respelt);
  }
  return spelt;
}

// Much of this reads the parser's English messages, so a CLI11 update that rewords them must be
// checked against the phrases searched for here. Error types not handled keep the parser's text.
std::string DescribeParseError(const CLI::ParseError& error, const CLI::App* command) {
  const std::string message = error.what();
  if (Is<CLI::ValidationError>(error)) return AfterName(message);
  if (Is<CLI::RequiredError>(error)) {
    if (message.rfind("A subcommand", 0) == 0) return "give a subcommand; 'kestrin --help' lists them";
    // "--output is required" leaves "--output", which is looked up so the message can show both
    // spellings and the description. A name that is no option of the command is printed as it
    // stands.
    const std::string name = message.substr(0, message.find(" is required"));
    if (const CLI::Option* option = FindOption(command, name))
      return SubjectOf(command) + " needs " + BothSpellings(*option) + " (" + option->get_description() + ")";
    return SubjectOf(command) + " needs " + name;
  }
  if (Is<CLI::ArgumentMismatch>(error)) {
    std::string name = message.substr(0, message.find(':'));
    // The parser has two wordings: one opens with the name and a colon, the other reads "Expected
    // exactly 2 arguments to --resize, got 1". The second is cut after " to ", and the next line
    // drops ", got 1".
    if (message.rfind("Expected ", 0) == 0) name = message.substr(message.find(" to ") + 4, std::string::npos);
    name = name.substr(0, name.find(','));
    const CLI::Option* option = FindOption(command, name);
    if (!option) return message;
    const int wanted = option->get_items_expected_min();
    if (option->get_items_expected_max() <= 1) return OptionSpelling(*option) + " needs a value";
    // Stays when the message holds no count, which then ends in "not fewer"; with ", got 1" it
    // ends in "not 1".
    std::string given = "fewer";
    for (const char* before : {"received ", "got "}) {
      const size_t at = message.find(before);
      if (at != std::string::npos) given = message.substr(at + std::char_traits<char>::length(before));
    }
    return OptionSpelling(*option) + " takes " + std::to_string(wanted) + " values (" + option->get_type_name() +
           "), not " + given;
  }
  if (Is<CLI::ExcludesError>(error)) {
    // The 10 is the length of " excludes ", and of " requires " below: "--lossy excludes
    // --lossless" becomes "--lossy and --lossless cannot be given together".
    const size_t at = message.find(" excludes ");
    return message.substr(0, at) + " and " + message.substr(at + 10) + " cannot be given together";
  }
  if (Is<CLI::RequiresError>(error)) {
    const size_t at = message.find(" requires ");
    return message.substr(0, at) + " needs " + message.substr(at + 10) + " as well";
  }
  if (Is<CLI::ExtrasError>(error)) {
    // The parser lists the extras last first.
    std::string extras = AfterName(message);
    // With the list reversed, the word after the last space is the one typed first, the one the
    // user should look at.
    const size_t space = extras.rfind(' ');
    return "unexpected argument " + (space == std::string::npos ? extras : extras.substr(space + 1));
  }
  if (Is<CLI::ConversionError>(error)) {
    const std::string prefix = "The value ";
    if (message.rfind(prefix, 0) == 0) {
      // The 29 added below is the length of this phrase. "The value x is not an allowed value for
      // --loop" becomes "--loop x: not a value it takes".
      const size_t for_ = message.find(" is not an allowed value for ");
      return message.substr(for_ + 29) + " " + message.substr(prefix.size(), for_ - prefix.size()) +
             ": not a value it takes";
    }
    return AfterName(message) + ": not a value it takes";
  }
  return message;
}

// The lambda copies the spelling, limits and words, because the validator lives on in the option
// after this call returns. An empty result means the value is accepted.
CLI::Validator NumberIn(const std::string& spelling, double low, double high, const std::string& words, bool integer) {
  return CLI::Validator(
      [=](std::string& value) -> std::string {
        char* end = nullptr;
        errno = 0;
        const double number = std::strtod(value.c_str(), &end);
        const bool parsed = !value.empty() && end && *end == '\0' && errno == 0 && !std::isnan(number);
        // Both limits are included. With `integer` set, 2.5 fails because its floor is 2, while
        // 2.0 passes.
        if (parsed && number >= low && number <= high && (!integer || number == std::floor(number))) return "";
        return spelling + " " + value + ": " + words;
      },
      "");
}

// Matches whole words with case counted, so "Photo" is refused where "photo" is listed.
CLI::Validator OneOf(const std::string& spelling, const std::vector<std::string>& choices) {
  return CLI::Validator(
      [=](std::string& value) -> std::string {
        if (std::find(choices.begin(), choices.end(), value) != choices.end()) return "";
        return spelling + " " + value + ": give " + Join(choices);
      },
      "");
}

}  // namespace kcli
