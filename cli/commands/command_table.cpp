#include "commands/commands.h"
#include "core/command.h"

namespace kcli {

// One line per subcommand; a new subcommand adds its maker here.
static constexpr CommandMaker kCommands[] = {
    MakeInfoCommand,     MakeEncodeCommand,    MakeDecodeCommand, MakeResizeCommand,
    MakeDiffCommand,     MakeFramesCommand,    MakeGif2WebPCommand, MakeApng2WebPCommand,
    MakeAnimCommand,     MakeReanimCommand,    MakeMuxCommand,    MakeRecordCommand,
    MakePlayCommand,     MakeVersionCommand,
};

std::span<const CommandMaker> CommandTable() { return kCommands; }

}  // namespace kcli
