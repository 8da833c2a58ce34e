// The two ways into the Windows Runtime the capture backend takes: a runtime
// class's activation factory, and the Direct3D device of the Runtime over a
// DXGI device. Both are looked up in the system's DLLs when first needed,
// not linked, so that the library loads wherever Direct3D 11 does and an Init
// fails cleanly where they are missing (Wine's d3d11 has no
// CreateDirect3D11DeviceFromDXGIDevice; Windows 7 no Windows Runtime).
#pragma once

#include "winrt/capture_abi.h"

namespace scrivel::winrt {

struct RuntimeEntryPoints {
  // The activation factory of the runtime class `className`, queried for `iid`.
  HRESULT (*activationFactory)(const wchar_t* className, REFIID iid, void** factory);
  // An object that answers QueryInterface for the Runtime's IDirect3DDevice.
  HRESULT (*deviceFromDxgi)(IDXGIDevice* device, IInspectable** result);
};

// The entry points in use: the system's, unless a test put its own in place.
const RuntimeEntryPoints& EntryPoints();

// For the tests of the backend over objects of their own; null puts the
// system's back. Not while a capture is being set up.
void ReplaceEntryPoints(const RuntimeEntryPoints* replacement);

}  // namespace scrivel::winrt
