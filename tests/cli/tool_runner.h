// Runs the kestrin program as a user would and keeps what it printed.
#pragma once

#include <string>
#include <vector>

namespace kestrin_test {

struct ToolRun {
  int exitCode = -1;  // -1 when the program did not exit normally
  std::string out;    // standard output (with a terminal: everything shown)
  std::string err;    // standard error (empty with a terminal)
};

// Standard output and error are pipes; standard input is /dev/null.
ToolRun RunTool(const std::vector<std::string>& args);
// All three standard streams are one pseudo-terminal.
ToolRun RunToolOnTerminal(const std::vector<std::string>& args);

}  // namespace kestrin_test
