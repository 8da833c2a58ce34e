/*
 * Keeps the playing flag and the admitted handle in step under one mutex, with a separate list of
 * live handles. Withdrawing only signals a playback to stop; taking its handle off the list is
 * what entitles a caller to release it.
 */
#include "anim_read/player/player_registry.h"

#include <algorithm>
#include <cstdlib>

#include "frame/try_allocate.h"
#include "kernel/files.h"
#include "kernel/threads.h"

namespace kestrin {

void ReleasePlayback(PlayerHandle* handle) {
  // Must not run on the playback thread itself or with lock_ held: that thread takes the lock in
  // Plays and could then never end.
  WaitForSingleObject(handle->thread, INFINITE);
  CloseHandle(handle->thread);
  std::free(handle);
}

PlayerRegistry& PlayerRegistry::Instance() {
  static PlayerRegistry registry;
  return registry;
}

PlayerRegistry::~PlayerRegistry() {
  std::vector<PlayerHandle*> live;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (InterlockedCompareExchange(&playing_, 0, 1) == 1) admitted_ = nullptr;
    // The list is emptied under the lock but waited on outside it, so the threads can still ask
    // Plays.
    live.swap(live_);
  }
  // The threads see the flag at their next frame; the registry lives until they have ended.
  for (PlayerHandle* handle : live) ReleasePlayback(handle);
}

// A read of the flag is a compare-exchange of `value` with itself.
bool PlayerRegistry::FlagReads(LONG value) { return InterlockedCompareExchange(&playing_, value, value) == value; }

bool PlayerRegistry::Admit(PlayerHandle* handle) {
  std::lock_guard<std::mutex> hold(lock_);
  if (InterlockedCompareExchange(&playing_, 1, 0) != 0) return false;
  if (!TryAllocate([&] { live_.push_back(handle); })) {
    // Gives the flag back, or no later playback could be admitted.
    InterlockedCompareExchange(&playing_, 0, 1);
    return false;
  }
  admitted_ = handle;
  return true;
}

bool PlayerRegistry::Plays(PlayerHandle* handle) {
  std::lock_guard<std::mutex> hold(lock_);
  // The flag alone is not enough: if A is withdrawn and B admitted before A asks again, the flag
  // reads 1 but A still gets false.
  return FlagReads(1) && admitted_ == handle;
}

void PlayerRegistry::Withdraw(PlayerHandle* handle) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!handle || admitted_ != handle) return;
  InterlockedCompareExchange(&playing_, 0, 1);
  admitted_ = nullptr;
}

bool PlayerRegistry::WithdrawAny() {
  std::lock_guard<std::mutex> hold(lock_);
  if (InterlockedCompareExchange(&playing_, 0, 1) != 1) return false;
  admitted_ = nullptr;
  return true;
}

bool PlayerRegistry::Forget(PlayerHandle* handle) {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = std::find(live_.begin(), live_.end(), handle);
  // Handles are compared by address and not read, so one already released is simply not found.
  if (found == live_.end()) return false;
  live_.erase(found);
  return true;
}

}  // namespace kestrin
