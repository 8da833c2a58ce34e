// Exit statuses of the kestrin tool.
#pragma once

namespace kcli {

enum ExitStatus : int {
  kExitOk = 0,
  kExitUsage = 1,   // the command line was wrong; nothing was attempted
  kExitFailed = 2,  // an operation was attempted and failed
};

}  // namespace kcli
