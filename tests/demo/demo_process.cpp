/*
 * Forks the demo with the chosen standard input and a pipe as its standard output. NextLine moves
 * bytes from that pipe through pending_ and cuts them into lines, while WaitForExit reaps the
 * child apart from the reading. ended_ records the reaping, after which no signal is sent.
 */
#include "demo_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace demo_test {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

DemoProcess::DemoProcess(const Launch& launch) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  int in[2] = {-1, -1};
  if (launch.input == Input::Pipe && pipe2(in, O_CLOEXEC) != 0) return;
  int master = -1, slave = -1;
  if (launch.input == Input::Terminal) {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
  }
  // Taken before the fork, so line times include the program's start-up.
  start_ = Now();
  pid_ = fork();
  if (pid_ == 0) {
    // A failure in the child shows only in its wait status: exit code 126 for the folder, 127 for
    // the exec.
    if (chdir(launch.workingFolder.c_str()) != 0) _exit(126);
    if (launch.display.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", launch.display.c_str(), 1);
    switch (launch.input) {
      case Input::Closed: close(STDIN_FILENO); break;
      case Input::Empty: {
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        break;
      }
      case Input::Pipe: dup2(in[0], STDIN_FILENO); break;
      case Input::Terminal:
        setsid();
        dup2(slave, STDIN_FILENO);
        break;
    }
    // Standard error isn't redirected and stays the test's own.
    dup2(out[1], STDOUT_FILENO);
    execl(launch.program.c_str(), launch.program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  output_ = out[0];
  if (launch.input == Input::Pipe) {
    close(in[0]);
    // Held open until the destructor, so the program meets no end of input while it waits for a
    // key.
    keys_ = in[1];
  }
  if (launch.input == Input::Terminal) {
    keys_ = master;
    // Kept open so that the modes can still be read once the program has gone.
    terminalSide_ = slave;
  }
}

DemoProcess::~DemoProcess() {
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {output_, keys_, terminalSide_})
    if (fd >= 0) close(fd);
}

// Lines already in pending_ come first, even with a time-out of 0. "Done\r\n" gives the text
// "Done" with crlf true.
bool DemoProcess::NextLine(Line& line, int timeoutMs) {
  const double end = Now() + timeoutMs / 1000.0;
  while (true) {
    const size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string text = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      const bool crlf = !text.empty() && text.back() == '\r';
      if (crlf) text.pop_back();
      // The time is when the line is taken out here, so a line left in pending_ gets a later one.
      line = {text, crlf, Now() - start_};
      return true;
    }
    const int left = static_cast<int>((end - Now()) * 1000);
    if (output_ < 0 || left <= 0) return false;
    pollfd ready{output_, POLLIN, 0};
    if (poll(&ready, 1, left) <= 0) continue;
    char bytes[4096];
    const ssize_t n = read(output_, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    // Text after the last newline stays in pending_ and is not returned as a line.
    if (n <= 0) {
      close(output_);
      output_ = -1;
      return false;
    }
    pending_.append(bytes, static_cast<size_t>(n));
  }
}

// One deadline covers all the lines: of 20000 ms, a first line that takes 5 s leaves 15000 for the
// next.
std::vector<Line> DemoProcess::RemainingLines(int timeoutMs) {
  std::vector<Line> lines;
  const double end = Now() + timeoutMs / 1000.0;
  Line line;
  while (NextLine(line, static_cast<int>(std::max(0.0, end - Now()) * 1000))) lines.push_back(line);
  return lines;
}

void DemoProcess::PressKey() {
  if (keys_ >= 0 && write(keys_, "k", 1) != 1) {
  }
}

void DemoProcess::Signal(int signalNumber) {
  if (pid_ > 0 && !ended_) kill(pid_, signalNumber);
}

bool DemoProcess::StillRunsAfter(int ms) { return WaitForExit(ms) == -1; }

// Looks every 10 ms without blocking. The result is the raw wait status, so exit code 127 comes
// back as 32512; later calls return the stored status, as a child can be reaped only once.
int DemoProcess::WaitForExit(int timeoutMs) {
  const double end = Now() + timeoutMs / 1000.0;
  while (!ended_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      ended_ = true;
      status_ = status;
      break;
    }
    if (Now() >= end) return -1;
    usleep(10000);
  }
  return status_;
}

unsigned DemoProcess::TerminalLocalModes() const {
  // The modes belong to the terminal, not the descriptor, so this end shows what the program set.
  termios settings{};
  if (terminalSide_ < 0 || tcgetattr(terminalSide_, &settings) != 0) return 0;
  return settings.c_lflag;
}

}  // namespace demo_test
