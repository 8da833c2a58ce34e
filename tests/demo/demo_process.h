// The demo program run as a child process: its working folder, its display
// (or none) and its standard input chosen by the test; its console lines
// read as they come, with the time each came; key presses sent to it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace demo_test {

enum class Input {
  Closed,    // no standard input at all
  Empty,     // /dev/null: at its end at once
  Pipe,      // a pipe the test holds open and writes keys into
  Terminal,  // a terminal (pseudo-terminal) the test types keys into
};

struct Launch {
  std::string program;
  std::string workingFolder;
  std::string display;  // "" : no DISPLAY
  Input input = Input::Empty;
};

struct Line {
  std::string text;  // without its line end
  bool crlf;         // it ended with CR LF
  double atSeconds;  // since the start
};

class DemoProcess {
 public:
  explicit DemoProcess(const Launch& launch);
  // Kills the program if it still runs.
  ~DemoProcess();
  DemoProcess(const DemoProcess&) = delete;
  DemoProcess& operator=(const DemoProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The next whole line, waiting up to `timeoutMs`; false at the end of the
  // output or on time-out.
  bool NextLine(Line& line, int timeoutMs);
  // Every line until the output ends (the program exits), up to `timeoutMs`.
  std::vector<Line> RemainingLines(int timeoutMs);
  // A key press: one byte into the pipe or the terminal.
  void PressKey();
  void Signal(int signalNumber);
  // Whether it still runs after `ms` more milliseconds.
  bool StillRunsAfter(int ms);
  // Waits up to `timeoutMs` for the end; the wait status, or -1 on time-out.
  int WaitForExit(int timeoutMs);
  // The terminal's local modes (c_lflag) as the program left them, for Input::Terminal.
  unsigned TerminalLocalModes() const;

 private:
  pid_t pid_ = -1;
  int output_ = -1;         // the program's standard output
  int keys_ = -1;           // where key presses are written
  int terminalSide_ = -1;   // the program's side of the terminal
  std::string pending_;
  double start_ = 0;
  bool ended_ = false;
  int status_ = -1;
};

double Now();

}  // namespace demo_test
