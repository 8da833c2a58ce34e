// The capture library's 21 exports over the one capture record.
#include <mutex>

#include "capture_setup.h"
#include "current_record.h"
#include "frame_delivery.h"
#include "frame_layout.h"
#include "monitor_by_index.h"
#include "region_rules.h"
#include "scrivel.h"

using namespace scrivel;

namespace {

// A null `out` is skipped, so a caller may leave out any result it does not want.
template <class T>
void Put(T* out, T value) {
  if (out) *out = value;
}

// An Init while a capture runs changes nothing and reports the running size.
bool ReportRunningCapture(int* width, int* height) {
  // The use is held until the return, so the record cannot be replaced between the check and the
  // two reads.
  RecordUse state = UseCurrentRecord();
  if (!state || !state->capturing) return false;
  Put(width, state->outputWidth.load());
  Put(height, state->outputHeight.load());
  return true;
}

// The cursor and border settings: stored as 0 or 1, and applied at once to a
// running session (0 when it refuses).
int StoreSetting(uint8_t CaptureState::*flag, HRESULT (*apply)(CaptureState&), int value) {
  RecordUse state = UseCurrentRecord();
  if (!state) return 1;
  state.get()->*flag = value != 0;
  // With no session, storing the value is all there is to do, and that counts as success.
  if (!state->session) return 1;
  return SUCCEEDED(apply(*state.get())) ? 1 : 0;
}

// The desktop window lies on the primary monitor, and the flag names that monitor as the fallback
// as well.
HMONITOR PrimaryMonitor() { return MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTOPRIMARY); }

// The region rules on `monitor` (rectangle `bounds`), then the item and the
// start. Results as InitMonitorRegionCapture gives them.
int StartRegionCapture(CaptureState& state, HMONITOR monitor, const RECT& bounds, Region requested, int* outWidth,
                       int* outHeight) {
  // Taken from the edges, since a monitor left of the primary has negative ones: left -1920 and
  // right 0 give a width of 1920.
  const int32_t monitorWidth = bounds.right - bounds.left;
  const int32_t monitorHeight = bounds.bottom - bounds.top;
  Region region;
  // Only the monitor's size goes in, not its position, so the requested x and y count from the
  // monitor's own top left corner.
  switch (ClipRegion(monitorWidth, monitorHeight, requested, region)) {
    case RegionResult::kOutside:
      return -3;
    case RegionResult::kEmpty:
      return -4;
    case RegionResult::kInside:
      break;
  }
  // The monitor first: a reader in the middle never sees a region larger
  // than its monitor.
  state.monitorWidth = monitorWidth;
  state.monitorHeight = monitorHeight;
  state.regionX = region.x;
  state.regionY = region.y;
  state.regionWidth = region.width;
  state.regionHeight = region.height;
  state.outputWidth = region.width;
  state.outputHeight = region.height;
  switch (CreateItemForMonitor(state, monitor)) {
    case ItemResult::kNotCapturable:
      return -5;
    case ItemResult::kLookupFailed:
      return -6;
    case ItemResult::kCreated:
      break;
  }
  // The size is reported here, before the pool and session exist, so a caller can hold a size
  // although the setup then returns 0. FinalizeCaptureSetup gets nulls because it would write the
  // same region size again.
  Put(outWidth, region.width);
  Put(outHeight, region.height);
  return FinalizeCaptureSetup(state, nullptr, nullptr);
}

}  // namespace

extern "C" {

// Returns 1 when a capture runs, 0 when a step failed. The check for a running capture has to come
// first: CreateCaptureDevice replaces the record and would drop that capture.
SCRIVEL_API int InitCapture(void* window, int* width, int* height) {
  if (ReportRunningCapture(width, height)) return 1;
  if (!CreateCaptureDevice()) return 0;
  // Taken only after CreateCaptureDevice, which waits for all users of the old record to leave; a
  // use held across that call would block it.
  RecordUse state = UseCurrentRecord();
  if (!state) return 0;
  // Set before FinalizeCaptureSetup, which reads the mode to choose between the item's size and
  // the region's.
  state->mode = kModeWindow;
  if (CreateItemForWindow(*state.get(), static_cast<HWND>(window)) != ItemResult::kCreated) return 0;
  return FinalizeCaptureSetup(*state.get(), width, height);
}

// Follows the steps of InitCapture, with the primary monitor as the item.
SCRIVEL_API int InitPrimaryMonitorCapture(int* width, int* height) {
  if (ReportRunningCapture(width, height)) return 1;
  if (!CreateCaptureDevice()) return 0;
  RecordUse state = UseCurrentRecord();
  if (!state) return 0;
  state->mode = kModePrimaryMonitor;
  if (CreateItemForMonitor(*state.get(), PrimaryMonitor()) != ItemResult::kCreated) return 0;
  return FinalizeCaptureSetup(*state.get(), width, height);
}

SCRIVEL_API int InitMonitorCapture(int monitorIndex, int* width, int* height) {
  if (ReportRunningCapture(width, height)) return 1;
  if (!CreateCaptureDevice()) return 0;
  RecordUse state = UseCurrentRecord();
  if (!state) return 0;
  state->mode = kModeMonitor;
  MonitorMatch match;
  // An index that matches no monitor fails here, with the fresh record and its devices already in
  // place.
  if (!FindMonitorByIndex(monitorIndex, false, match)) return 0;
  if (CreateItemForMonitor(*state.get(), match.monitor) != ItemResult::kCreated) return 0;
  return FinalizeCaptureSetup(*state.get(), width, height);
}

SCRIVEL_API int InitRegionCapture(int x, int y, int width, int height, int* outWidth, int* outHeight) {
  if (ReportRunningCapture(outWidth, outHeight)) return 1;
  if (!CreateCaptureDevice()) return 0;
  RecordUse state = UseCurrentRecord();
  if (!state) return 0;
  state->mode = kModeRegion;
  HMONITOR primary = PrimaryMonitor();
  MONITORINFO info = {};
  // GetMonitorInfoA refuses a structure whose size field is not filled in.
  info.cbSize = sizeof info;
  if (!GetMonitorInfoA(primary, &info)) return 0;
  int result = StartRegionCapture(*state.get(), primary, info.rcMonitor, {x, y, width, height}, outWidth, outHeight);
  // This export knows only 1 and 0, so the negative results for a region outside, an empty one or
  // a failed item all become 0.
  return result == 1 ? 1 : 0;
}

// Returns 1 when the capture runs and 0 when the final setup failed. Before that, -1 means no
// device or record, -2 no such monitor, -3 a region outside the monitor, -4 an empty region, -5 a
// monitor that cannot be captured and -6 no item factory.
SCRIVEL_API int InitMonitorRegionCapture(int monitorIndex, int x, int y, int width, int height, int* outWidth,
                                         int* outHeight) {
  if (ReportRunningCapture(outWidth, outHeight)) return 1;
  if (!CreateCaptureDevice()) return -1;
  RecordUse state = UseCurrentRecord();
  if (!state) return -1;
  state->mode = kModeRegion;
  MonitorMatch match;
  if (!FindMonitorByIndex(monitorIndex, true, match)) return -2;
  return StartRegionCapture(*state.get(), match.monitor, match.info.rcMonitor, {x, y, width, height}, outWidth,
                            outHeight);
}

SCRIVEL_API int GetMonitorCount(void) { return CountMonitors(); }

SCRIVEL_API int GetCaptureMonitorInfo(int monitorIndex, int* left, int* top, int* width, int* height, int* isPrimary) {
  MonitorMatch match;
  if (!FindMonitorByIndex(monitorIndex, true, match) || !match.infoRead) return 0;
  const RECT& bounds = match.info.rcMonitor;
  // Desktop coordinates, which are negative for a monitor left of or above the primary.
  Put(left, static_cast<int>(bounds.left));
  Put(top, static_cast<int>(bounds.top));
  Put(width, static_cast<int>(bounds.right - bounds.left));
  Put(height, static_cast<int>(bounds.bottom - bounds.top));
  // MONITORINFOF_PRIMARY is bit 0, so the masked value is already 0 or 1.
  Put(isPrimary, static_cast<int>(match.info.dwFlags & MONITORINFOF_PRIMARY));
  return 1;
}

SCRIVEL_API int GetRegionInfo(int* x, int* y, int* width, int* height, int* monitorWidth, int* monitorHeight) {
  RecordUse state = UseCurrentRecord();
  if (!state || state->mode != kModeRegion) return 0;
  Put(x, state->regionX.load());
  Put(y, state->regionY.load());
  Put(width, state->regionWidth.load());
  Put(height, state->regionHeight.load());
  // Read after the region, the reverse of the order StartRegionCapture writes in: whoever has seen
  // a new region then also sees the new monitor size.
  Put(monitorWidth, state->monitorWidth.load());
  Put(monitorHeight, state->monitorHeight.load());
  return 1;
}

SCRIVEL_API int GetCaptureMode(void) {
  RecordUse state = UseCurrentRecord();
  return state ? state->mode.load() : -1;
}

SCRIVEL_API int SetCursorCapture(int enable) { return StoreSetting(&CaptureState::cursorCapture, ApplyCursorCapture, enable); }

SCRIVEL_API int SetBorderRequired(int required) {
  return StoreSetting(&CaptureState::borderRequired, ApplyBorderRequired, required);
}

// Returns 1 on success, -1 without a record, -2 for an unknown format and -3 when the pool could
// not be recreated.
SCRIVEL_API int SetPixelFormatInt(int formatCode) {
  RecordUse state = UseCurrentRecord();
  if (!state) return -1;
  if (!IsOutputFormat(formatCode)) return -2;
  // The frame handler reads the format, the pool and the staging texture under this lock.
  std::lock_guard<std::mutex> lock(state->frameMutex);
  state->outputFormat = formatCode;
  const int32_t poolFormat = static_cast<int32_t>(PoolFormatFor(formatCode));
  // Output formats that share a pool format need no new pool; storing the code is then enough.
  const bool changed = poolFormat != state->poolPixelFormat;
  state->poolPixelFormat = poolFormat;
  if (!changed || !state->framePool) return 1;
  HRESULT recreated = RecreateFramePool(*state.get(), state->lastContentSize);
  // A texture's format is fixed when it is made, so one from before the change does not suit the
  // new pool format. It goes even when the recreate failed.
  state->stagingTexture.Reset();
  return SUCCEEDED(recreated) ? 1 : -3;
}

SCRIVEL_API int GetCapturedFrame(uint8_t* destination, int destinationSize) {
  RecordUse state = UseCurrentRecord();
  if (!state) return 0;
  return CopyNewestFrame(*state.get(), destination, destinationSize);
}

// The pointer is a borrow, to be given back with ReleaseCapturedFrame.
SCRIVEL_API uint8_t* GetCapturedFramePtr(int* stride, int* size) {
  RecordUse state = UseCurrentRecord();
  if (!state) return nullptr;
  return BorrowFrame(*state.get(), stride, size);
}

SCRIVEL_API void ReleaseCapturedFrame(void) {
  {
    // The current record is asked first; only if it had no borrow to release does the call go on
    // to the kept one, after this block has ended its use of the record.
    RecordUse state = UseCurrentRecord();
    if (state && ReleaseFrame(*state.get())) return;
  }
  // A borrow of a capture that was cleaned up since.
  ReleaseKeptBorrow();
}

SCRIVEL_API int GetBufferInfo(int* frameSize, int* bufferedSize, int* hasNewFrame, int* stride) {
  RecordUse state = UseCurrentRecord();
  if (!state) {
    Put(frameSize, 0);
    Put(bufferedSize, 0);
    Put(hasNewFrame, 0);
    Put(stride, 0);
    return 0;
  }
  // Output sizes are kept within the interface's sizes (LayoutOf), so this always fits.
  FrameLayout layout = LayoutOf(state->outputWidth, state->outputHeight, state->outputFormat).value_or(FrameLayout{0, 0});
  Put(stride, layout.stride);
  Put(frameSize, layout.size);
  if (bufferedSize || hasNewFrame) {
    // Only tried, so a caller asking for numbers does not wait while a frame is handled. When the
    // lock is taken, both values are reported as -1, meaning unknown.
    std::unique_lock<std::mutex> lock(state->frameMutex, std::try_to_lock);
    Put(bufferedSize, lock ? static_cast<int>(state->frameBuffer.size()) : -1);
    Put(hasNewFrame, lock ? static_cast<int>(state->newFrame) : -1);
  }
  return 1;
}

SCRIVEL_API int GetCurrentSize(int* width, int* height) {
  RecordUse state = UseCurrentRecord();
  if (!state) return 0;
  // The output size: for a region capture the region's, not the monitor's.
  Put(width, state->outputWidth.load());
  Put(height, state->outputHeight.load());
  return 1;
}

SCRIVEL_API int GetLastFrameTiming(int64_t* counter, int64_t* frameCount) {
  RecordUse state = UseCurrentRecord();
  if (!state) return 0;
  Put(counter, state->lastFrameCounter.load());
  Put(frameCount, state->frameCount.load());
  return 1;
}

SCRIVEL_API void PauseCapture(void) {
  RecordUse state = UseCurrentRecord();
  // Only the flag changes; the session and the pool stay open, so ResumeCapture has nothing to
  // rebuild.
  if (state) state->paused = 1;
}

SCRIVEL_API void ResumeCapture(void) {
  RecordUse state = UseCurrentRecord();
  if (state) state->paused = 0;
}

// Stops the capture in a fixed order: flags, event registrations, session and pool closed,
// references released, then the record itself.
SCRIVEL_API void CleanupCapture(void) {
  {
    RecordUse use = UseCurrentRecord();
    // Leaving here also skips CoUninitialize, so a second cleanup does not give up an apartment
    // reference it never took.
    if (!use) return;
    CaptureState& state = *use.get();
    {
      // The flags change under the lock that waiters on frameReady use, so a waiter cannot check
      // them, miss the notification and sleep on.
      std::lock_guard<std::mutex> lock(state.frameMutex);
      state.paused = 1;
      state.capturing = 0;
      state.frameReady.notify_all();
    }
    // A token of 0 stands for no registration. Both events are removed while the pool and the item
    // still exist to be asked.
    if (state.framePool && state.frameArrivedToken) state.framePool->RemoveFrameArrived(state.frameArrivedToken);
    state.frameArrivedToken = 0;
    if (state.item && state.closedToken) state.item->RemoveClosed(state.closedToken);
    state.closedToken = 0;
    // Closed without the frame lock, which a handler being delivered may be waiting for.
    if (state.session) state.session->Close();
    if (state.framePool) state.framePool->Close();
    // A handler still on its way in finds no pool under the lock and leaves.
    std::lock_guard<std::mutex> lock(state.frameMutex);
    state.session.reset();
    state.framePool.reset();
    state.item.reset();
    state.stagingTexture.Reset();
    state.d3dContext.Reset();
    state.d3dDevice.Reset();
    state.dxgiDevice.Reset();
    state.captureDevice.reset();
  }
  // Waits until no reader or handler is inside the record before it goes.
  ReplaceCurrentRecord(nullptr);
  // Matches the CoInitializeEx in CreateCaptureDevice, and comes last so that the record's COM
  // references are gone before the apartment is left.
  CoUninitialize();
}

}  // extern "C"
