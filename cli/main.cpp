// kestrin: the toolkit at the shell, one subcommand per task.
#include <CLI/App.hpp>
#include <CLI/Config.hpp>
#include <CLI/Formatter.hpp>

#include <algorithm>
#include <iostream>
#include <vector>

#include "core/command.h"
#include "core/encoder_options.h"

int main(int argc, char** argv) {
  using namespace kcli;
  CLI::App tool("kestrin: WebP images and animations from the shell, through the Kestrin toolkit.", "kestrin");
  tool.set_version_flag("--version", std::string("kestrin ") + KESTRIN_TOOL_VERSION);
  tool.set_help_all_flag("--help-all", "help for every subcommand");
  tool.require_subcommand(1);
  tool.footer(
      "Run 'kestrin SUBCOMMAND --help' for the options of one subcommand.\n"
      "Exit status: 0 done, 1 wrong command line, 2 the operation failed.\n"
      "Example:\n  kestrin info clip.webp");

  std::vector<Command> commands;
  for (CommandMaker make : CommandTable()) commands.push_back(make(tool));

  const std::vector<std::string> args = SpellThreadOption(argc, argv);
  // The parser would only say that a subcommand is required.
  if (args.size() > 1 && !args[1].empty() && args[1][0] != '-' &&
      std::none_of(commands.begin(), commands.end(),
                   [&](const Command& command) { return command.parser->get_name() == args[1]; })) {
    Error("unknown subcommand '" + args[1] + "'; 'kestrin --help' lists them");
    return kExitUsage;
  }
  std::vector<const char*> spelt;
  for (const std::string& arg : args) spelt.push_back(arg.c_str());
  try {
    tool.parse(static_cast<int>(spelt.size()), spelt.data());
  } catch (const CLI::ParseError& error) {
    const int code = tool.exit(error, std::cout, std::cerr);
    return code == 0 ? kExitOk : kExitUsage;
  }

  SetUpConsole(Common().Level());
  ApplyPixelLimits();
  for (const Command& command : commands)
    if (command.parser->parsed()) return command.run();
  return kExitUsage;
}
