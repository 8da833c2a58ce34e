// A Windows.Graphics.Capture of the test's own under the capture library's
// backend: the item and frame pool factories, items, pools, sessions, frames
// and surfaces as counted COM objects behind the backend's entry points, over
// the real Direct3D 11 device the library makes. Frames carry textures the
// test makes; FrameArrived and Closed are raised on threads of the test's.
// Every fake counts itself alive, so a test can tell that the library let go
// of all it was given.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/com_ptr.h"
#include "winrt/capture_abi.h"
#include "winrt/runtime_entry_points.h"

namespace fake_winrt {

using namespace scrivel::abi;

// Fakes alive now.
int LiveObjects();

// Where the set-up is to fail, one step per case.
enum class Refuse {
  kNothing,
  kDevice,         // the Direct3D device of the Runtime
  kItemFactory,    // the item factory lookup
  kItem,           // CreateForWindow / CreateForMonitor
  kPoolFactory,
  kPool,           // CreateFreeThreaded
  kSession,        // CreateCaptureSession
  kFrameArrived,   // add_FrameArrived
  kClosed,         // add_Closed
  kStart,          // StartCapture
};

class FakePool;
class FakeItem;
class FakeSession;

// What the library asked for, and the objects it holds now (raw: only valid
// while the library holds them).
struct Runtime {
  Refuse refuse = Refuse::kNothing;
  bool sessionHasCursorSetting = true;  // IGraphicsCaptureSession2
  bool sessionHasBorderSetting = true;  // IGraphicsCaptureSession3
  SizeInt32 itemSize{64, 48};

  // The library's device, for the test's textures; the test's own reference.
  ComPtr<ID3D11Device> device;
  std::vector<std::wstring> classesAskedFor;
  HWND window = nullptr;
  HMONITOR monitor = nullptr;
  bool itemInterfaceAsked = false;  // the item was asked for as IGraphicsCaptureItem
  struct PoolShape {
    DirectXPixelFormat format;
    INT32 buffers;
    SizeInt32 size;
  };
  std::vector<PoolShape> created;    // CreateFreeThreaded
  std::vector<PoolShape> recreated;  // Recreate
  int sessionStarts = 0;
  int sessionCloses = 0;
  int poolCloses = 0;
  int framesClosed = 0;
  int frameArrivedRemoved = 0;  // registrations removed by their tokens
  int closedRemoved = 0;
  std::vector<bool> cursorSettings, borderSettings;
  std::vector<std::string> closeOrder;  // "session", "pool"

  FakePool* pool = nullptr;
  FakeItem* item = nullptr;
  FakeSession* session = nullptr;
};

// The runtime of the running test, fresh for each.
Runtime& Current();
void Reset();
// The entry points that lead the backend to this runtime.
const scrivel::winrt::RuntimeEntryPoints& EntryPoints();

// A frame of `texture` with `content` as its content size into the pool,
// then FrameArrived raised on a thread of its own, which has returned when
// this does.
void Deliver(FakePool& pool, ID3D11Texture2D* texture, SizeInt32 content);
// Raises FrameArrived with no frame waiting (the pool was emptied by then).
void RaiseFrameArrived(FakePool& pool);
// Raises the item's Closed on a thread of its own, returned when this does.
void RaiseClosed(FakeItem& item);
// A reference of the test's own to the pool, which keeps it alive after the
// library let go of it.
ComPtr<IUnknown> Hold(FakePool& pool);
// Handlers registered now.
int FrameArrivedHandlers(const FakePool& pool);
int ClosedHandlers(const FakeItem& item);
// The registered FrameArrived handler with a reference of the caller's, to
// examine as a COM object.
ComPtr<IFrameArrivedHandler> FirstFrameArrivedHandler(FakePool& pool);

}  // namespace fake_winrt
