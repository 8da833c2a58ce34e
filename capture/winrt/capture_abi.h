// Windows.Graphics.Capture at the Windows Runtime's binary interface, with
// the Direct3D interop it takes: the interfaces the capture library calls or
// implements, each with its interface ID and its methods in the documented
// order (an IInspectable interface's own methods follow IInspectable's).
// mingw-w64 declares none of them. IInspectable, HSTRING and
// EventRegistrationToken are its own (inspectable.h, eventtoken.h); its
// windows.foundation.h does not compile as C++ with GCC (an enum declared
// ahead without its type), so IClosable and TimeSpan are declared here too.
#pragma once

#include <d3d11.h>
#include <eventtoken.h>
#include <inspectable.h>

namespace scrivel::abi {

// Windows.Foundation.IClosable.
struct IClosable : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

// Windows.Foundation.TimeSpan: 100-nanosecond units.
struct TimeSpan {
  INT64 Duration;
};

// Windows.Graphics.SizeInt32.
struct SizeInt32 {
  INT32 Width;
  INT32 Height;
};

// Windows.Graphics.DirectX.DirectXPixelFormat, the values the library uses.
enum DirectXPixelFormat : INT32 {
  DirectXPixelFormat_R8G8B8A8UIntNormalized = 28,
  DirectXPixelFormat_B8G8R8A8UIntNormalized = 87,
};

// Windows.Graphics.DirectX.Direct3D11.Direct3DMultisampleDescription and
// Direct3DSurfaceDescription.
struct Direct3DMultisampleDescription {
  INT32 Count;
  INT32 Quality;
};
struct Direct3DSurfaceDescription {
  DirectXPixelFormat Format;
  INT32 Width;
  INT32 Height;
  Direct3DMultisampleDescription MultisampleDescription;
};

// Windows.Graphics.DirectX.Direct3D11.IDirect3DDevice (it also requires IClosable).
struct IDirect3DDevice : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Trim() = 0;
};

// Windows.Graphics.DirectX.Direct3D11.IDirect3DSurface.
struct IDirect3DSurface : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Description(Direct3DSurfaceDescription* value) = 0;
};

// The DXGI object behind a Direct3D device or surface of the Windows Runtime.
struct IDirect3DDxgiInterfaceAccess : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetInterface(REFIID iid, void** object) = 0;
};

struct IGraphicsCaptureItem;
struct IDirect3D11CaptureFramePool;
struct IGraphicsCaptureSession;

// TypedEventHandler<GraphicsCaptureItem, Object>: the item's Closed handler.
struct IItemClosedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IGraphicsCaptureItem* sender, IInspectable* arguments) = 0;
};

// TypedEventHandler<Direct3D11CaptureFramePool, Object>: the pool's FrameArrived handler.
struct IFrameArrivedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IDirect3D11CaptureFramePool* sender, IInspectable* arguments) = 0;
};

// Windows.Graphics.Capture.IGraphicsCaptureItem, GraphicsCaptureItem's default interface.
struct IGraphicsCaptureItem : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_DisplayName(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Size(SizeInt32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_Closed(IItemClosedHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_Closed(EventRegistrationToken token) = 0;
};

// The desktop interop interface of GraphicsCaptureItem's activation factory.
struct IGraphicsCaptureItemInterop : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateForWindow(HWND window, REFIID iid, void** item) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateForMonitor(HMONITOR monitor, REFIID iid, void** item) = 0;
};

// Windows.Graphics.Capture.IDirect3D11CaptureFrame (it also requires IClosable).
struct IDirect3D11CaptureFrame : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Surface(IDirect3DSurface** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SystemRelativeTime(TimeSpan* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ContentSize(SizeInt32* value) = 0;
};

// Windows.Graphics.Capture.IDirect3D11CaptureFramePool (it also requires IClosable).
struct IDirect3D11CaptureFramePool : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Recreate(IDirect3DDevice* device, DirectXPixelFormat format, INT32 buffers,
                                             SizeInt32 size) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryGetNextFrame(IDirect3D11CaptureFrame** frame) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_FrameArrived(IFrameArrivedHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameArrived(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateCaptureSession(IGraphicsCaptureItem* item,
                                                         IGraphicsCaptureSession** session) = 0;
  // A Windows.System.DispatcherQueue, which the library never asks for.
  virtual HRESULT STDMETHODCALLTYPE get_DispatcherQueue(IInspectable** value) = 0;
};

// Windows.Graphics.Capture.IDirect3D11CaptureFramePoolStatics2.
struct IDirect3D11CaptureFramePoolStatics2 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateFreeThreaded(IDirect3DDevice* device, DirectXPixelFormat format,
                                                       INT32 buffers, SizeInt32 size,
                                                       IDirect3D11CaptureFramePool** pool) = 0;
};

// Windows.Graphics.Capture.IGraphicsCaptureSession (it also requires IClosable).
struct IGraphicsCaptureSession : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE StartCapture() = 0;
};

// Since Windows 10 version 2004.
struct IGraphicsCaptureSession2 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_IsCursorCaptureEnabled(boolean* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsCursorCaptureEnabled(boolean value) = 0;
};

// Since Windows 10 build 20348.
struct IGraphicsCaptureSession3 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_IsBorderRequired(boolean* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsBorderRequired(boolean value) = 0;
};

// Windows.Graphics.Capture.IGraphicsCaptureSessionStatics.
struct IGraphicsCaptureSessionStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE IsSupported(boolean* result) = 0;
};

// The runtime classes by name.
inline constexpr wchar_t kGraphicsCaptureItemClass[] = L"Windows.Graphics.Capture.GraphicsCaptureItem";
inline constexpr wchar_t kFramePoolClass[] = L"Windows.Graphics.Capture.Direct3D11CaptureFramePool";
inline constexpr wchar_t kCaptureSessionClass[] = L"Windows.Graphics.Capture.GraphicsCaptureSession";

// The generic interface TypedEventHandler<TSender, TResult> of
// Windows.Foundation, whose instances' IDs are derived from it.
inline constexpr GUID kTypedEventHandlerId = {
    0x9de1c534, 0x6ae1, 0x11e0, {0x84, 0xe1, 0x18, 0xa9, 0x05, 0xbc, 0xc5, 0x3f}};

}  // namespace scrivel::abi

__CRT_UUID_DECL(scrivel::abi::IClosable, 0x30d5a829, 0x7fa4, 0x4026, 0x83, 0xbb, 0xd7, 0x5b, 0xae, 0x4e, 0xa9, 0x9e)
__CRT_UUID_DECL(scrivel::abi::IDirect3DDevice, 0xa37624ab, 0x8d5f, 0x4650, 0x9d, 0x3e, 0x9e, 0xae, 0x3d, 0x9b, 0xc6,
                0x70)
__CRT_UUID_DECL(scrivel::abi::IDirect3DSurface, 0x0bf4a146, 0x13c1, 0x4694, 0xbe, 0xe3, 0x7a, 0xbf, 0x15, 0xea, 0xf5,
                0x86)
__CRT_UUID_DECL(scrivel::abi::IDirect3DDxgiInterfaceAccess, 0xa9b3d012, 0x3df2, 0x4ee3, 0xb8, 0xd1, 0x86, 0x95, 0xf4,
                0x57, 0xd3, 0xc1)
__CRT_UUID_DECL(scrivel::abi::IItemClosedHandler, 0xe9c610c0, 0xa68c, 0x5bd9, 0x80, 0x21, 0x85, 0x89, 0x34, 0x6e, 0xee,
                0xe2)
__CRT_UUID_DECL(scrivel::abi::IFrameArrivedHandler, 0x51a947f7, 0x79cf, 0x5a3e, 0xa3, 0xa5, 0x12, 0x89, 0xcf, 0xa6,
                0xdf, 0xe8)
__CRT_UUID_DECL(scrivel::abi::IGraphicsCaptureItem, 0x79c3f95b, 0x31f7, 0x4ec2, 0xa4, 0x64, 0x63, 0x2e, 0xf5, 0xd3,
                0x07, 0x60)
__CRT_UUID_DECL(scrivel::abi::IGraphicsCaptureItemInterop, 0x3628e81b, 0x3cac, 0x4c60, 0xb7, 0xf4, 0x23, 0xce, 0x0e,
                0x0c, 0x33, 0x56)
__CRT_UUID_DECL(scrivel::abi::IDirect3D11CaptureFrame, 0xfa50c623, 0x38da, 0x4b32, 0xac, 0xf3, 0xfa, 0x97, 0x34, 0xad,
                0x80, 0x0e)
__CRT_UUID_DECL(scrivel::abi::IDirect3D11CaptureFramePool, 0x24eb6d22, 0x1975, 0x422e, 0x82, 0xe7, 0x78, 0x0d, 0xbd,
                0x8d, 0xdf, 0x24)
__CRT_UUID_DECL(scrivel::abi::IDirect3D11CaptureFramePoolStatics2, 0x589b103f, 0x6bbc, 0x5df5, 0xa9, 0x91, 0x02, 0xe2,
                0x8b, 0x3b, 0x66, 0xd5)
__CRT_UUID_DECL(scrivel::abi::IGraphicsCaptureSession, 0x814e42a9, 0xf70f, 0x4ad7, 0x93, 0x9b, 0xfd, 0xdc, 0xc6, 0xeb,
                0x88, 0x0d)
__CRT_UUID_DECL(scrivel::abi::IGraphicsCaptureSession2, 0x2c39ae40, 0x7d2e, 0x5044, 0x80, 0x4e, 0x8b, 0x67, 0x99, 0xd4,
                0xcf, 0x9e)
__CRT_UUID_DECL(scrivel::abi::IGraphicsCaptureSession3, 0xf2cdd966, 0x22ae, 0x5ea1, 0x95, 0x96, 0x3a, 0x28, 0x93, 0x44,
                0xc3, 0xbe)
__CRT_UUID_DECL(scrivel::abi::IGraphicsCaptureSessionStatics, 0x2224a540, 0x5974, 0x49aa, 0xb2, 0x32, 0x08, 0x82, 0x53,
                0x6f, 0x4c, 0xb5)
