// The subcommands, one maker each (see core/command_table.cpp).
#pragma once

#include "core/command.h"

namespace kcli {

// Declares the functions that build the subcommands: each takes the tool's CLI11 application and
// returns its Command by value, and they share one signature so that a single array of
// CommandMaker can hold them.
Command MakeInfoCommand(CLI::App& tool);
Command MakeEncodeCommand(CLI::App& tool);
Command MakeDecodeCommand(CLI::App& tool);
Command MakeResizeCommand(CLI::App& tool);
Command MakeDiffCommand(CLI::App& tool);
Command MakeFramesCommand(CLI::App& tool);
Command MakeGif2WebPCommand(CLI::App& tool);
Command MakeApng2WebPCommand(CLI::App& tool);
Command MakeAnimCommand(CLI::App& tool);
Command MakeReanimCommand(CLI::App& tool);
Command MakeMuxCommand(CLI::App& tool);
Command MakeRecordCommand(CLI::App& tool);
Command MakePlayCommand(CLI::App& tool);
Command MakeVersionCommand(CLI::App& tool);

}  // namespace kcli
