/*
 * Builds a running capture inside the current record, in steps that each leave their objects there
 * for the next. CreateCaptureDevice enters the COM apartment and installs a fresh record with its
 * devices, an item function adds what to capture, and FinalizeCaptureSetup joins both into a pool
 * and a session and starts it. The caller sets the mode before that last step. The remaining
 * functions act on a capture that already has its pool or session.
 */
#include "capture_setup.h"

#include <memory>
#include <new>

#include "current_record.h"
#include "frame_delivery.h"
#include "frame_layout.h"

namespace scrivel {
namespace {

constexpr D3D_FEATURE_LEVEL kFeatureLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0,
                                                D3D_FEATURE_LEVEL_10_1};
constexpr int32_t kSetupBuffers = 12;
// A recreated pool goes on with 3 buffers, not the 12 it began with.
constexpr int32_t kRecreatedBuffers = 3;

HRESULT CreateDevices(CaptureState& state) {
  HRESULT result = E_FAIL;
  // WARP, the software rasterizer, is tried only when no hardware device can be made.
  for (D3D_DRIVER_TYPE driver : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
    // The levels are tried in the order listed, and the 3 is the list's length, so both change
    // together.
    result = D3D11CreateDevice(nullptr, driver, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, kFeatureLevels, 3,
                               D3D11_SDK_VERSION, state.d3dDevice.put(), nullptr, state.d3dContext.put());
    if (SUCCEEDED(result)) break;
  }
  if (FAILED(result)) return result;
  result = state.d3dDevice.As(state.dxgiDevice);
  if (FAILED(result)) return result;
  // A device the API answered without is refused by FinalizeCaptureSetup.
  return Backend().CreateDevice(state.dxgiDevice.get(), state.captureDevice);
}

}  // namespace

int CreateCaptureDevice() {
  HRESULT apartment = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // S_FALSE means the thread was already in the apartment; it still counts as an entry and needs
  // its own CoUninitialize. Other results took no reference, so none is given back.
  if (apartment != S_OK && apartment != S_FALSE) return 0;
  std::unique_ptr<CaptureState> fresh(new (std::nothrow) CaptureState);
  if (!fresh) {
    CoUninitialize();
    return 0;
  }
  CaptureState* state = fresh.get();
  // The previous record goes now: its references are released, which stops
  // its pool's worker, but its session is not closed first.
  ReplaceCurrentRecord(std::move(fresh));
  {
    RecordUse use = UseCurrentRecord();
    // The record is compared because another thread may have replaced it since; `state` would then
    // point to a record that is gone.
    if (use.get() == state && SUCCEEDED(CreateDevices(*state))) return 1;
  }
  // Outside the block above, since replacing waits for every use to end, this function's own
  // included.
  ReplaceCurrentRecord(nullptr);
  CoUninitialize();
  return 0;
}

// The new item replaces any in the record.
ItemResult CreateItemForWindow(CaptureState& state, HWND window) {
  std::unique_ptr<CaptureItem> item;
  ItemResult result = Backend().CreateItemForWindow(window, item);
  // Stored only on success, so a failed lookup leaves the earlier item in place.
  if (result == ItemResult::kCreated) state.item = std::move(item);
  return result;
}

ItemResult CreateItemForMonitor(CaptureState& state, HMONITOR monitor) {
  std::unique_ptr<CaptureItem> item;
  ItemResult result = Backend().CreateItemForMonitor(monitor, item);
  if (result == ItemResult::kCreated) state.item = std::move(item);
  return result;
}

int FinalizeCaptureSetup(CaptureState& state, int* width, int* height) {
  if (!state.item || !state.captureDevice) return 0;
  state.poolPixelFormat = static_cast<int32_t>(PoolFormat::kB8G8R8A8);
  if (FAILED(state.item->Size(&state.lastContentSize))) return 0;
  // Frames of this size must fit the interface's 32-bit sizes in every layout.
  if (!LayoutOf(state.lastContentSize.width, state.lastContentSize.height, kLayoutBGRA)) return 0;

  FrameSize output = state.lastContentSize;
  // The pool keeps the full content size and only the output shrinks: a 400 x 300 region on a 1920
  // x 1080 monitor has 1920 x 1080 frames and a 400 x 300 output.
  if (state.mode == kModeRegion && state.regionWidth > 0 && state.regionHeight > 0)
    output = {state.regionWidth.load(), state.regionHeight.load()};
  state.outputWidth = output.width;
  state.outputHeight = output.height;
  if (width) *width = output.width;
  if (height) *height = output.height;

  if (FAILED(Backend().CreateFreeThreadedPool(*state.captureDevice, static_cast<PoolFormat>(state.poolPixelFormat),
                                              kSetupBuffers, state.lastContentSize, state.framePool)))
    return 0;
  if (FAILED(state.framePool->CreateCaptureSession(*state.item, state.session))) return 0;
  // Both results are ignored, because a system whose session lacks these settings can still
  // capture.
  ApplyBorderRequired(state);
  ApplyCursorCapture(state);

  int64_t token = 0;
  // Registered before the start, so the first frame is not missed. Without this event the setup
  // fails, while a missing Closed event is tolerated.
  if (FAILED(state.framePool->AddFrameArrived(&OnFrameArrived, &token))) return 0;
  state.frameArrivedToken = token;
  if (SUCCEEDED(state.item->AddClosed(&OnItemClosed, &token))) state.closedToken = token;

  // Set before StartCapture, because handlers can run on other threads before it returns; set
  // afterwards, it could overwrite a close reported meanwhile.
  state.capturing = 1;
  state.paused = 0;
  if (FAILED(state.session->StartCapture())) {
    // A start that was refused leaves no capture behind that claims to run.
    state.capturing = 0;
    return 0;
  }
  return 1;
}

// Uses the record's pool format, so a caller changing the format stores it first.
HRESULT RecreateFramePool(CaptureState& state, FrameSize size) {
  if (!state.framePool || !state.captureDevice) return E_POINTER;
  return state.framePool->Recreate(*state.captureDevice, static_cast<PoolFormat>(state.poolPixelFormat),
                                   kRecreatedBuffers, size);
}

// Needs a session in the record, as does ApplyCursorCapture.
HRESULT ApplyBorderRequired(CaptureState& state) {
  return state.session->SetBorderRequired(state.borderRequired != 0);
}

HRESULT ApplyCursorCapture(CaptureState& state) {
  return state.session->SetCursorCaptureEnabled(state.cursorCapture != 0);
}

// Clears only the flag; the objects stay until cleanup or the next Init, which this flag now lets
// through.
void OnItemClosed(CaptureItem* sender) {
  RecordUse state = UseCurrentRecord();
  // An item of a record that was replaced no longer speaks for the capture.
  if (state && state->item.get() == sender) state->capturing = 0;
}

}  // namespace scrivel
