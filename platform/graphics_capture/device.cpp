/*
 * Creates the CPU-memory device and its textures, and copies and maps them through one immediate
 * context per device. D3D11CreateDevice checks its arguments and passes to CreateDevice, which
 * opens the display connection and hands out the references. A reader copies a captured texture
 * into one made with CPU read access, maps that, and unmaps it before copying into it again.
 * Objects from other implementations fail the casts to Texture or Device and are ignored or
 * refused.
 */
#include "graphics_capture/device.h"

#include <cstring>
#include <new>

#include "graphics_capture/texture.h"

namespace graphics_capture {
namespace {

class ImmediateContext final : public ID3D11DeviceContext {
 public:
  void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override {
    auto* to = dynamic_cast<Texture*>(destination);
    auto* from = dynamic_cast<Texture*>(source);
    if (!to || !from || to == from) return;
    const D3D11_TEXTURE2D_DESC& a = to->desc();
    const D3D11_TEXTURE2D_DESC& b = from->desc();
    // A mapped destination is left alone, since its reader may still be using the pointer that Map
    // returned.
    if (a.Width != b.Width || a.Height != b.Height || a.Format != b.Format || to->mapped) return;
    // A captured frame's pixels stay as they are until its buffer goes back
    // to the pool, which waits for every texture on it: shared, they read
    // the same as a copy, without copying a whole frame each time.
    if (from->frozen()) {
      to->ShareFrozen(*from);
      return;
    }
    // Copies only the pixels of each row and steps each side by its own pitch, so the two pitches
    // need not match.
    const size_t row = size_t{a.Width} * 4;
    for (UINT y = 0; y < a.Height; ++y)
      std::memcpy(to->memory().bytes.data() + size_t{y} * to->memory().rowPitch,
                  from->memory().bytes.data() + size_t{y} * from->memory().rowPitch, row);
  }

  HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT, D3D11_MAPPED_SUBRESOURCE* mapped) override {
    auto* texture = dynamic_cast<Texture*>(resource);
    if (!texture || !mapped || subresource != 0 || type != D3D11_MAP_READ) return E_INVALIDARG;
    // A texture has one mapping at a time; a second Map fails until Unmap clears the flag.
    if (!(texture->desc().CPUAccessFlags & D3D11_CPU_ACCESS_READ) || texture->mapped) return E_INVALIDARG;
    texture->mapped = true;
    mapped->pData = texture->memory().bytes.data();
    mapped->RowPitch = texture->memory().rowPitch;
    // There is just one slice, so its pitch is the size of the whole texture.
    mapped->DepthPitch = static_cast<UINT>(texture->memory().bytes.size());
    return S_OK;
  }

  void Unmap(ID3D11Resource* resource, UINT) override {
    if (auto* texture = dynamic_cast<Texture*>(resource)) texture->mapped = false;
  }
};

}  // namespace

// Each of these takes 4 bytes per pixel, which the size arithmetic in CreateTexture2D and
// CopyResource relies on.
bool IsTextureFormat(DXGI_FORMAT format) {
  switch (format) {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
      return true;
    default:
      return false;
  }
}

Device::Device(std::unique_ptr<platform_x11::Connection> connection)
    : connection_(std::move(connection)), context_(new ImmediateContext) {}

// Gives up only the device's own reference: a context still held by a caller outlives the device.
Device::~Device() { context_->Release(); }

HRESULT Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const void* initialData, ID3D11Texture2D** texture) {
  if (!desc || !texture) return E_INVALIDARG;
  *texture = nullptr;
  // The pixels may take at most INT32_MAX bytes: 16384 by 32767 fits, while 16384 by 32768 is
  // 2147483648 bytes, one too many. A mip count of 0 is accepted like 1.
  if (initialData || !IsTextureFormat(desc->Format) || desc->Width == 0 || desc->Height == 0 ||
      desc->MipLevels > 1 || desc->ArraySize != 1 || uint64_t{desc->Width} * 4 * desc->Height > INT32_MAX)
    return E_INVALIDARG;
  try {
    auto memory = std::make_shared<TextureMemory>();
    memory->rowPitch = desc->Width * 4;
    memory->bytes.resize(size_t{memory->rowPitch} * desc->Height);
    *texture = new Texture(*desc, std::move(memory));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void Device::GetImmediateContext(ID3D11DeviceContext** context) {
  if (!context) return;
  // The caller receives a reference of its own and must release it.
  context_->AddRef();
  *context = context_;
}

HRESULT CreateDevice(ID3D11Device** device, ID3D11DeviceContext** context) {
  std::unique_ptr<platform_x11::Connection> connection = platform_x11::Connection::Open(nullptr);
  if (!connection) return E_FAIL;  // DXGI_ERROR_UNSUPPORTED on a machine without a display
  Device* created;
  try {
    created = new Device(std::move(connection));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // The context is handed out before the device may be released below. A caller that asks for the
  // context alone keeps it through its own reference.
  if (context) created->GetImmediateContext(context);
  if (device)
    *device = created;
  else
    created->Release();
  return S_OK;
}

}  // namespace graphics_capture

HRESULT D3D11CreateDevice(void*, D3D_DRIVER_TYPE driverType, HMODULE, UINT, const D3D_FEATURE_LEVEL*, UINT,
                          UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                          ID3D11DeviceContext** context) {
  // Cleared before the checks, so every failure leaves both outputs null.
  if (device) *device = nullptr;
  if (context) *context = nullptr;
  if (sdkVersion != D3D11_SDK_VERSION) return E_INVALIDARG;
  if (driverType != D3D_DRIVER_TYPE_HARDWARE && driverType != D3D_DRIVER_TYPE_WARP) return E_INVALIDARG;
  HRESULT result = graphics_capture::CreateDevice(device, context);
  // The reported level is fixed; the levels the caller asked for are not consulted.
  if (SUCCEEDED(result) && featureLevel) *featureLevel = D3D_FEATURE_LEVEL_11_0;
  return result;
}

HRESULT CreateDirect3D11DeviceFromDXGIDevice(IDXGIDevice* device, IInspectable** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  auto* ours = dynamic_cast<graphics_capture::Device*>(device);
  if (!ours) return E_INVALIDARG;
  // The result is the same object under another interface, so it needs a reference of its own.
  ours->AddRef();
  *result = static_cast<ID3D11Device*>(ours);
  return S_OK;
}
