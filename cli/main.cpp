// kestrin: the toolkit at the shell, one subcommand per task.
#include <CLI/App.hpp>
#include <CLI/Config.hpp>
#include <CLI/Formatter.hpp>

#include <cstdio>
#include <iostream>
#include <vector>

#include "core/command.h"
#include "core/command_line.h"

using namespace kcli;

namespace {

// Where the subcommand is: the first argument that is not one of the tool's
// own flags (which take no values); 0 when there is none.
size_t SubcommandPosition(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i].empty() || args[i][0] != '-') return i;
  return 0;
}

void SuggestHelp(const Command* command) {
  const std::string name = command ? "kestrin " + command->parser->get_name() : "kestrin";
  std::fprintf(stderr, "'%s --help' lists the options.\n", name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App tool("kestrin: WebP images and animations from the shell, through the Kestrin toolkit.", "kestrin");
  tool.set_version_flag("--version", std::string("kestrin ") + KESTRIN_TOOL_VERSION);
  tool.set_help_all_flag("--help-all", "help for every subcommand");
  tool.require_subcommand(1);
  AddCommonFlags(tool);
  tool.footer(
      "Run 'kestrin SUBCOMMAND --help' for the options of one subcommand.\n"
      "Exit status: 0 done, 1 wrong command line, 2 the operation failed.\n"
      "Example:\n  kestrin info clip.webp");

  std::vector<Command> commands;
  for (CommandMaker make : CommandTable()) commands.push_back(make(tool));

  const std::vector<std::string> args(argv, argv + argc);
  const size_t at = SubcommandPosition(args);
  Command* chosen = nullptr;
  for (Command& command : commands)
    if (at > 0 && command.parser->get_name() == args[at]) chosen = &command;
  // The parser would only say that a subcommand is required.
  if (at > 0 && !chosen) {
    Error("unknown subcommand '" + args[at] + "'; 'kestrin --help' lists them");
    return kExitUsage;
  }
  std::optional<std::vector<std::string>> spelt = SpellForParser(args, at, tool);
  if (!spelt) {
    SuggestHelp(chosen);
    return kExitUsage;
  }
  if (chosen && chosen->preparse) {
    std::vector<std::string> own(spelt->begin() + static_cast<long>(at) + 1, spelt->end());
    if (!chosen->preparse(own)) {
      SuggestHelp(chosen);
      return kExitUsage;
    }
    spelt->resize(at + 1);
    spelt->insert(spelt->end(), own.begin(), own.end());
  }

  std::vector<const char*> pointers;
  for (const std::string& arg : *spelt) pointers.push_back(arg.c_str());
  try {
    tool.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::ParseError& error) {
    // Help and the version are asked for; they are shown as the parser has them.
    if (error.get_exit_code() == 0) return tool.exit(error, std::cout, std::cerr) == 0 ? kExitOk : kExitUsage;
    Error(DescribeParseError(error, chosen ? chosen->parser : nullptr));
    SuggestHelp(chosen);
    return kExitUsage;
  }
  if (Common().quiet && Common().verbose) {
    Error("--quiet and --verbose cannot be given together");
    return kExitUsage;
  }

  SetUpConsole(Common().Level());
  ApplyPixelLimits();
  return chosen ? chosen->run() : kExitUsage;
}
