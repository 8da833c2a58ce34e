// WebP_PlayAnimFile and WebP_StopAnimFile: the handle's life around the
// playback thread.
#include <atomic>
#include <cstdlib>

#include "anim_read/player/playback_thread.h"
#include "anim_read/player/player_registry.h"
#include "frame/result_code.h"
#include "kernel/files.h"
#include "kernel/threads.h"
#include "kestrin_anim_read.h"

namespace kestrin {
namespace {

enum class StopResult : int32_t { Stopped = 1, NothingPlaying = -1, NullHandle = -2 };

// How long a start may take to fail before the handle is handed out.
constexpr DWORD kStartCheckMs = 250;

int32_t StatusOf(PlayerHandle& handle) {
  return std::atomic_ref<int32_t>(handle.status).load(std::memory_order_acquire);
}

}  // namespace
}  // namespace kestrin

using kestrin::Code;
using kestrin::PlayerRegistry;
using kestrin::StopResult;

KESTRIN_API PlayerHandle* WebP_PlayAnimFile(const WCHAR* fileName, void* window, int32_t drawWidth,
                                            int32_t drawHeight, ProgressCallback callback) {
  PlayerRegistry& registry = PlayerRegistry::Instance();
  auto* handle = static_cast<PlayerHandle*>(std::calloc(1, sizeof(PlayerHandle)));
  if (!handle) return nullptr;
  handle->fileName = fileName;
  handle->window = window;
  handle->drawWidth = drawWidth;
  handle->drawHeight = drawHeight;
  handle->callback = callback;
  if (!registry.Admit(handle)) {
    std::free(handle);
    return nullptr;
  }
  PIXEL_LIMITS limits;
  GetPixelLimits(&limits);
  kestrin::HandPixelLimitsToPlayback(limits);
  handle->thread = CreateThread(nullptr, 0, &kestrin::RunPlayback, handle, 0, nullptr);
  if (!handle->thread) {
    registry.Withdraw(handle);
    registry.Forget(handle);
    std::free(handle);
    return nullptr;
  }
  // A thread that failed to start has ended by then; the wait returns as
  // soon as it has.
  WaitForSingleObject(handle->thread, kestrin::kStartCheckMs);
  if (kestrin::StatusOf(*handle) != 0) {
    WaitForSingleObject(handle->thread, INFINITE);
    registry.Withdraw(handle);
    registry.Forget(handle);
    kestrin::ReleasePlayback(handle);
    return nullptr;
  }
  return handle;
}

KESTRIN_API int32_t WebP_StopAnimFile(PlayerHandle* handle) {
  PlayerRegistry& registry = PlayerRegistry::Instance();
  if (!handle) return Code(registry.WithdrawAny() ? StopResult::NullHandle : StopResult::NothingPlaying);
  // Only a handle still to be stopped is touched; its playback may already
  // have ended by itself, and another may be playing now.
  if (!registry.Forget(handle)) return Code(StopResult::NothingPlaying);
  registry.Withdraw(handle);
  kestrin::ReleasePlayback(handle);
  return Code(StopResult::Stopped);
}
