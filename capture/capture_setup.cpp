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
constexpr int32_t kRecreatedBuffers = 3;

template <class Factory>
HRESULT GetFactory(const WCHAR* className, ComPtr<Factory>& factory) {
  ComPtr<IInspectable> object;
  HRESULT result = RoGetActivationFactory(className, object.put());
  if (FAILED(result)) return result;
  return object.As(factory);
}

HRESULT CreateDevices(CaptureState& state) {
  HRESULT result = E_FAIL;
  for (D3D_DRIVER_TYPE driver : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
    result = D3D11CreateDevice(nullptr, driver, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, kFeatureLevels, 3,
                               D3D11_SDK_VERSION, state.d3dDevice.put(), nullptr, state.d3dContext.put());
    if (SUCCEEDED(result)) break;
  }
  if (FAILED(result)) return result;
  result = state.d3dDevice.As(state.dxgiDevice);
  if (FAILED(result)) return result;
  ComPtr<IInspectable> inspectable;
  result = CreateDirect3D11DeviceFromDXGIDevice(state.dxgiDevice.get(), inspectable.put());
  if (FAILED(result)) return result;
  if (!inspectable) return S_OK;  // FinalizeCaptureSetup refuses the missing device
  return inspectable.As(state.captureDevice);
}

// Runs `create` (window or monitor) on the item factory; the new item replaces any in the record.
template <class Create>
ItemResult CreateItem(CaptureState& state, Create create) {
  ComPtr<IGraphicsCaptureItemInterop> interop;
  if (FAILED(GetFactory(WIDE_TEXT("Windows.Graphics.Capture.GraphicsCaptureItem"), interop)))
    return ItemResult::kLookupFailed;
  ComPtr<GraphicsCaptureItem> item;
  if (FAILED(create(*interop.get(), item.put())) || !item) return ItemResult::kNotCapturable;
  state.item = std::move(item);
  return ItemResult::kCreated;
}

}  // namespace

int CreateCaptureDevice() {
  HRESULT apartment = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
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
    if (use.get() == state && SUCCEEDED(CreateDevices(*state))) return 1;
  }
  ReplaceCurrentRecord(nullptr);
  CoUninitialize();
  return 0;
}

ItemResult CreateItemForWindow(CaptureState& state, HWND window) {
  return CreateItem(state, [&](IGraphicsCaptureItemInterop& interop, GraphicsCaptureItem** item) {
    return interop.CreateForWindow(window, item);
  });
}

ItemResult CreateItemForMonitor(CaptureState& state, HMONITOR monitor) {
  return CreateItem(state, [&](IGraphicsCaptureItemInterop& interop, GraphicsCaptureItem** item) {
    return interop.CreateForMonitor(monitor, item);
  });
}

int FinalizeCaptureSetup(CaptureState& state, int* width, int* height) {
  if (!state.item || !state.captureDevice) return 0;
  state.poolPixelFormat = static_cast<int32_t>(DirectXPixelFormat::B8G8R8A8UIntNormalized);
  if (FAILED(state.item->Size(&state.lastContentSize))) return 0;
  // Frames of this size must fit the interface's 32-bit sizes in every layout.
  if (!LayoutOf(state.lastContentSize.Width, state.lastContentSize.Height, kLayoutBGRA)) return 0;

  SizeInt32 output = state.lastContentSize;
  if (state.mode == kModeRegion && state.regionWidth > 0 && state.regionHeight > 0)
    output = {state.regionWidth, state.regionHeight};
  state.outputWidth = output.Width;
  state.outputHeight = output.Height;
  if (width) *width = output.Width;
  if (height) *height = output.Height;

  ComPtr<IDirect3D11CaptureFramePoolStatics2> poolFactory;
  if (FAILED(GetFactory(WIDE_TEXT("Windows.Graphics.Capture.Direct3D11CaptureFramePool"), poolFactory))) return 0;
  if (FAILED(poolFactory->CreateFreeThreaded(state.captureDevice.get(),
                                             static_cast<DirectXPixelFormat>(state.poolPixelFormat), kSetupBuffers,
                                             state.lastContentSize, state.framePool.put())))
    return 0;
  if (FAILED(state.framePool->CreateCaptureSession(state.item.get(), state.session.put()))) return 0;
  ApplyBorderRequired(state);
  ApplyCursorCapture(state);

  EventRegistrationToken token{0};
  HRESULT registered = E_OUTOFMEMORY;
  try {
    registered = state.framePool->add_FrameArrived(
        [](Direct3D11CaptureFramePool* sender, IInspectable* arguments) { OnFrameArrived(sender, arguments); },
        &token);
  } catch (const std::bad_alloc&) {
  }
  if (FAILED(registered)) return 0;
  state.frameArrivedToken = token.value;
  try {
    if (SUCCEEDED(state.item->add_Closed(
            [](GraphicsCaptureItem* sender, IInspectable* arguments) { OnItemClosed(sender, arguments); }, &token)))
      state.closedToken = token.value;
  } catch (const std::bad_alloc&) {
  }

  state.capturing = 1;
  state.paused = 0;
  if (FAILED(state.session->StartCapture())) {
    // A start that was refused leaves no capture behind that claims to run.
    state.capturing = 0;
    return 0;
  }
  return 1;
}

HRESULT RecreateFramePool(CaptureState& state, SizeInt32 size) {
  if (!state.framePool) return E_POINTER;
  return state.framePool->Recreate(state.captureDevice.get(), static_cast<DirectXPixelFormat>(state.poolPixelFormat),
                                   kRecreatedBuffers, size);
}

HRESULT ApplyBorderRequired(CaptureState& state) {
  ComPtr<IGraphicsCaptureSession3> session;
  HRESULT result = state.session.As(session);
  if (FAILED(result)) return result;
  return session->put_IsBorderRequired(state.borderRequired != 0);
}

HRESULT ApplyCursorCapture(CaptureState& state) {
  ComPtr<IGraphicsCaptureSession2> session;
  HRESULT result = state.session.As(session);
  if (FAILED(result)) return result;
  return session->put_IsCursorCaptureEnabled(state.cursorCapture != 0);
}

void OnItemClosed(GraphicsCaptureItem* sender, IInspectable*) {
  RecordUse state = UseCurrentRecord();
  // An item of a record that was replaced no longer speaks for the capture.
  if (state && state->item.get() == sender) state->capturing = 0;
}

}  // namespace scrivel
