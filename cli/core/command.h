// A subcommand: its parser and what runs once it is chosen. Each subcommand
// file makes its own; the table in command_table.cpp lists them.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <CLI/App.hpp>

#include "core/console.h"
#include "core/exit_status.h"

namespace kcli {

struct Command {
  CLI::App* parser = nullptr;
  std::function<ExitStatus()> run;
  // Takes what the parser cannot (anim's options per image) out of the
  // subcommand's arguments before the parse; false after printing why, a
  // usage error.
  std::function<bool(std::vector<std::string>& args)> preparse;
};

using CommandMaker = Command (*)(CLI::App& tool);

// Every subcommand the tool has, in the order --help lists them.
std::span<const CommandMaker> CommandTable();

// The -v/--verbose and --quiet flags, shared by every subcommand and the tool itself.
CommonOptions& Common();
void AddCommonFlags(CLI::App& app);

// A subcommand with the common flags (and, where it reads images,
// --limit-pixels), and notes and an example at the end of its help.
CLI::App* AddSubcommand(CLI::App& tool, const std::string& name, const std::string& description,
                        const std::string& example, const std::string& notes = "");

// Sets the readers' pixel limits --limit-pixels gave, if it was given.
void ApplyPixelLimits();

// A file name from the command line as the toolkit takes it; prints the
// error and gives nullopt when it is not valid UTF-8.
std::optional<std::u16string> WideName(const std::string& path);

// True when every input is a readable file; otherwise prints why the first
// one is not.
bool CheckInputFiles(std::span<const std::string> paths);
bool CheckInputFile(const std::string& path);

// True when a file can be written at `path` now: a file can be made in its
// folder, and no folder or read-only file of that name is in the way. For
// work whose output comes only at its end (a recording); prints why not.
bool CheckOutputWritable(const std::string& path);

}  // namespace kcli
