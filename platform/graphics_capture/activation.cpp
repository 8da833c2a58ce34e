// The two activation factories of the capture interface.
#include <new>
#include <string_view>

#include "graphics_capture/device.h"
#include "graphics_capture/frame_pool.h"
#include "graphics_capture/screencast_items.h"
#include "graphics_capture/x11_items.h"

namespace graphics_capture {
namespace {

// Holds no state; each call goes straight to the function that makes the item.
class ItemFactory final : public IGraphicsCaptureItemInterop {
 public:
  HRESULT CreateForWindow(HWND window, GraphicsCaptureItem** item) override { return CreateWindowItem(window, item); }
  // A monitor of a Wayland desktop is cast by its portal instead.
  HRESULT CreateForMonitor(HMONITOR monitor, GraphicsCaptureItem** item) override {
    HRESULT result = CreateMonitorItem(monitor, item);
    // This one result alone sends the monitor to the portal; success and other failures go back to
    // the caller as they are.
    if (result == kShownByWayland) result = CreateScreenCastMonitorItem(monitor, item);
    return result;
  }
};

class FramePoolFactory final : public IDirect3D11CaptureFramePoolStatics2 {
 public:
  HRESULT CreateFreeThreaded(IDirect3DDevice* device, DirectXPixelFormat format, int32_t count, SizeInt32 size,
                             Direct3D11CaptureFramePool** pool) override {
    // A null pointer and a device of another class both give null here and are refused.
    auto* ours = dynamic_cast<Device*>(device);
    if (!ours) return E_INVALIDARG;
    // Attach takes over a reference without adding one, so the pool's is added first and the
    // caller keeps its own.
    ours->AddRef();
    return FramePool::Create(ComPtr<Device>::Attach(ours), format, count, size, pool);
  }
};

}  // namespace
}  // namespace graphics_capture

HRESULT RoGetActivationFactory(const char16_t* className, IInspectable** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (!className) return E_INVALIDARG;
  const std::u16string_view name(className);
  // Names must match exactly, case included. A new factory starts with a count of one, which the
  // caller has to release.
  if (name == u"Windows.Graphics.Capture.GraphicsCaptureItem")
    *factory = new (std::nothrow) graphics_capture::ItemFactory;
  else if (name == u"Windows.Graphics.Capture.Direct3D11CaptureFramePool")
    *factory = new (std::nothrow) graphics_capture::FramePoolFactory;
  else
    return static_cast<HRESULT>(0x80040154u);  // REGDB_E_CLASSNOTREG
  return *factory ? S_OK : E_OUTOFMEMORY;
}
