#include "console_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace demo {
namespace {

// The terminal's settings before the demo changed them; read by the signal
// handler, so set before the handlers are installed.
termios savedSettings;
volatile sig_atomic_t settingsChanged = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RestoreTerminal() {
  if (settingsChanged) tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  settingsChanged = 0;
}

// Async-signal-safe: tcsetattr, signal and raise only. The signal then ends
// the program as it would have.
void RestoreAndEnd(int signalNumber) {
  if (settingsChanged) tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

}  // namespace

void OpenMissingStandardStreams() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // The lowest free number: the missing one.
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

ConsoleKeys::ConsoleKeys() {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedSettings) != 0) return;
  for (int signalNumber : kEndingSignals) {
    struct sigaction action {};
    action.sa_handler = &RestoreAndEnd;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
  }
  std::atexit(&RestoreTerminal);
  termios keys = savedSettings;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  settingsChanged = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &keys) != 0) settingsChanged = 0;
}

ConsoleKeys::~ConsoleKeys() { RestoreTerminal(); }

bool ConsoleKeys::WaitForKey(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  while (true) {
    int wait = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    // A poll that fails, a closed or broken input: nothing will ever come,
    // which counts as a key so that the demo does not wait for ever.
    if (ready < 0 || (input.revents & (POLLHUP | POLLERR | POLLNVAL))) return true;
    if (ready == 0) return false;
    // One key may be several bytes (arrows, function keys): all taken.
    char bytes[64];
    while (read(STDIN_FILENO, bytes, sizeof bytes) < 0 && errno == EINTR) {
    }
    return true;
  }
}

}  // namespace demo
