/*
 * Resolves three exports of combase.dll and d3d11.dll into one table and wraps them in two
 * functions that turn a missing export into an error code instead of a call through null. Callers
 * reach the wrappers through EntryPoints(), which reads an atomic pointer that ReplaceEntryPoints
 * can swing to another table and back. Only the pointer is stored, so a replacement table must
 * outlive its use.
 */
#include "winrt/runtime_entry_points.h"

#include <winstring.h>

#include <atomic>

namespace scrivel::winrt {
namespace {

using ActivationFactoryFunction = HRESULT(WINAPI*)(HSTRING, REFIID, void**);
using StringReferenceFunction = HRESULT(WINAPI*)(PCWSTR, UINT32, HSTRING_HEADER*, HSTRING*);
using DeviceFromDxgiFunction = HRESULT(WINAPI*)(IDXGIDevice*, IInspectable**);

// A function of a system DLL; the DLL stays loaded for the process.
template <class Function>
Function SystemFunction(const wchar_t* dll, const char* name) {
  HMODULE module = GetModuleHandleW(dll);
  // The flag limits the search to System32, so a DLL of the same name beside the program is not
  // picked up.
  if (!module) module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return nullptr;
  // The step through void (*)() keeps GCC from warning about a cast between unlike function types.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

struct SystemFunctions {
  ActivationFactoryFunction activationFactory =
      SystemFunction<ActivationFactoryFunction>(L"combase.dll", "RoGetActivationFactory");
  StringReferenceFunction stringReference =
      SystemFunction<StringReferenceFunction>(L"combase.dll", "WindowsCreateStringReference");
  DeviceFromDxgiFunction deviceFromDxgi =
      SystemFunction<DeviceFromDxgiFunction>(L"d3d11.dll", "CreateDirect3D11DeviceFromDXGIDevice");
};

const SystemFunctions& System() {
  // Built once, even with several threads arriving together; a failed lookup stays null for the
  // rest of the process.
  static const SystemFunctions functions;
  return functions;
}

HRESULT SystemActivationFactory(const wchar_t* className, REFIID iid, void** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const SystemFunctions& system = System();
  if (!system.activationFactory || !system.stringReference) return REGDB_E_CLASSNOTREG;
  // The string reference copies nothing: `name` points into `header` and `className`, so both must
  // live until the factory call returns, and there is no string to delete.
  HSTRING_HEADER header;
  HSTRING name = nullptr;
  HRESULT result = system.stringReference(className, static_cast<UINT32>(wcslen(className)), &header, &name);
  if (FAILED(result)) return result;
  return system.activationFactory(name, iid, factory);
}

HRESULT SystemDeviceFromDxgi(IDXGIDevice* device, IInspectable** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!System().deviceFromDxgi) return E_NOTIMPL;
  return System().deviceFromDxgi(device, result);
}

constexpr RuntimeEntryPoints kSystemEntryPoints = {&SystemActivationFactory, &SystemDeviceFromDxgi};
std::atomic<const RuntimeEntryPoints*> gEntryPoints{&kSystemEntryPoints};

}  // namespace

const RuntimeEntryPoints& EntryPoints() { return *gEntryPoints.load(std::memory_order_acquire); }

void ReplaceEntryPoints(const RuntimeEntryPoints* replacement) {
  gEntryPoints.store(replacement ? replacement : &kSystemEntryPoints, std::memory_order_release);
}

}  // namespace scrivel::winrt
