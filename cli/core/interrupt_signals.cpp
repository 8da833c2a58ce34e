#include "core/interrupt_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <ctime>

namespace kcli {

InterruptSignals::InterruptSignals() {
  sigemptyset(&set_);
  sigaddset(&set_, SIGINT);
  sigaddset(&set_, SIGTERM);
  blocked_ = pthread_sigmask(SIG_BLOCK, &set_, &old_) == 0;
  if (blocked_) fd_ = signalfd(-1, &set_, SFD_NONBLOCK | SFD_CLOEXEC);
}

InterruptSignals::~InterruptSignals() {
  if (fd_ >= 0) close(fd_);
  if (!blocked_) return;
  // A signal that came after the last look is answered by the ending itself.
  const timespec now{0, 0};
  while (sigtimedwait(&set_, nullptr, &now) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

bool InterruptSignals::Arrived() {
  if (!blocked_) return false;
  const timespec now{0, 0};
  while (sigtimedwait(&set_, nullptr, &now) > 0) arrived_ = true;
  return arrived_;
}

}  // namespace kcli
