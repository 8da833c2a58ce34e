// Ctrl-C (SIGINT) and SIGTERM as requests to end a long operation cleanly
// (a playback, a recording) instead of killing the tool in the middle of it.
#pragma once

#include <signal.h>

namespace kcli {

// Blocks SIGINT and SIGTERM on the calling thread for its life. Made before
// the toolkit starts threads of its own, which inherit the mask, so the
// signals wait to be read here and interrupt no call. When it goes, signals
// that arrived are taken away and the old mask is put back.
class InterruptSignals {
 public:
  InterruptSignals();
  ~InterruptSignals();
  InterruptSignals(const InterruptSignals&) = delete;
  InterruptSignals& operator=(const InterruptSignals&) = delete;

  // A descriptor that becomes readable when a signal is waiting (-1 when none
  // could be made; Arrived() still tells).
  int fd() const { return fd_; }
  // True once a signal has arrived; each one is taken away as it is seen.
  bool Arrived();

 private:
  sigset_t set_;
  sigset_t old_;
  int fd_ = -1;
  bool blocked_ = false;
  bool arrived_ = false;
};

}  // namespace kcli
