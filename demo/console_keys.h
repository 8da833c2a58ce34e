// Key presses on the demo's console. While a ConsoleKeys lives, a terminal on
// standard input is in non-canonical mode without echo, so that one key
// counts without Enter and shows nothing; its settings come back when the
// object goes, at exit, and when SIGINT, SIGTERM, SIGHUP or SIGQUIT end the
// program. Standard input that is no terminal (a file, a pipe, closed)
// counts a pending byte, or its end, as a key press: a script never hangs.
#pragma once

namespace demo {

// A closed standard input, output or error gets /dev/null in its place, before
// anything else opens a file: the next file opened would take its number,
// and the program would wait for keys on, or print into, that file (an X
// connection, say). A closed input then counts as at its end.
void OpenMissingStandardStreams();

class ConsoleKeys {
 public:
  ConsoleKeys();
  ~ConsoleKeys();
  ConsoleKeys(const ConsoleKeys&) = delete;
  ConsoleKeys& operator=(const ConsoleKeys&) = delete;

  // Waits up to `timeoutMs` (negative: as long as it takes) for a key press,
  // and takes it; true when one came. A key pressed earlier, still pending,
  // counts at once.
  bool WaitForKey(int timeoutMs);
};

}  // namespace demo
