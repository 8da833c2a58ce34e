// Runs the kestrin program as a user would and keeps what it printed.
#pragma once

#include <sys/types.h>

#include <cstdint>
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
// As RunTool, with `input` written to standard input through a pipe.
ToolRun RunToolWithInput(const std::vector<std::string>& args, const std::string& input);
// As RunTool, with files the tool writes limited to `bytes` (RLIMIT_FSIZE, its
// signal ignored, so writes past it fail with EFBIG): a full disk that also
// stops root.
ToolRun RunToolWithFileSizeLimit(const std::vector<std::string>& args, uint64_t bytes);
// All three standard streams are one pseudo-terminal.
ToolRun RunToolOnTerminal(const std::vector<std::string>& args);

// A run of the tool (streams as RunTool's) that goes on while the test acts
// on it; one still running when the object goes is killed and waited for.
class ToolProcess {
 public:
  explicit ToolProcess(const std::vector<std::string>& args);
  // Standard input is a pipe that gets `input` and then its end.
  ToolProcess(const std::vector<std::string>& args, const std::string& input);
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }  // until Wait has seen the end
  void Signal(int signal) const;
  // Reads what it prints until it ends: true when it did within `timeoutMs`
  // (negative: no limit), and run() then holds the whole run.
  bool Wait(int timeoutMs);
  const ToolRun& run() const { return run_; }

 private:
  void Start(const std::vector<std::string>& args, const std::string* input);

  pid_t pid_ = -1;
  int in_ = -1;
  std::string input_;
  size_t written_ = 0;
  int out_ = -1;
  int err_ = -1;
  ToolRun run_;
};

}  // namespace kestrin_test
