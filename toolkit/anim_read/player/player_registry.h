// Which playback plays. The process-wide playing flag (0 idle, 1 playing,
// changed only by compare-exchange) admits one playback at a time and is its
// stop signal; beside it the registry keeps the handle the flag admits, so
// that a playback told to stop never takes a later one's admission for its
// own, and the handles handed out and not yet stopped.
#pragma once

#include <mutex>
#include <vector>

#include "frame/non_copyable.h"
#include "kernel/win_types.h"
#include "kestrin_anim_read.h"

namespace kestrin {

// Waits for the handle's thread to end, then frees its thread object and the
// handle. The registry must know the handle no longer.
void ReleasePlayback(PlayerHandle* handle);

class PlayerRegistry : NonCopyable {
 public:
  // The process's one registry.
  static PlayerRegistry& Instance();
  // Unloading the library (or the end of the process) stops every playback
  // still to be stopped and releases its handle: no playback thread outlives
  // the code it runs.
  ~PlayerRegistry();

  // Sets the flag from 0 to 1 for `handle` and lists it as live. False when
  // something plays already (or there is no memory to list it).
  bool Admit(PlayerHandle* handle);
  // The playback thread's question before each frame: the flag reads 1 and
  // admits `handle`.
  bool Plays(PlayerHandle* handle);
  // Clears the flag when it admits `handle`; otherwise changes nothing.
  void Withdraw(PlayerHandle* handle);
  // Clears the flag, whichever playback it admits. False when it was 0.
  bool WithdrawAny();
  // Takes `handle` off the live list. False when it was not on it.
  bool Forget(PlayerHandle* handle);

 private:
  PlayerRegistry() = default;
  bool FlagReads(LONG value);

  std::mutex lock_;
  LONG volatile playing_ = 0;
  PlayerHandle* admitted_ = nullptr;  // while playing_ is 1
  std::vector<PlayerHandle*> live_;
};

}  // namespace kestrin
