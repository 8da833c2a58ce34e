// Direct3D 11 and DXGI: the subset the capture library uses. Textures are CPU
// memory; a device owns a display connection of its own, which its capture
// frame pools use, so that capturing never waits on another connection's traffic.
#pragma once

#include "graphics_capture/com_object.h"

enum DXGI_FORMAT : UINT {
  DXGI_FORMAT_UNKNOWN = 0,
  DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
  DXGI_FORMAT_R8G8B8A8_UNORM = 28,
  DXGI_FORMAT_R8G8B8A8_UNORM_SRGB = 29,
  DXGI_FORMAT_B8G8R8A8_UNORM = 87,
  DXGI_FORMAT_B8G8R8A8_UNORM_SRGB = 91,
};

enum D3D_DRIVER_TYPE : UINT { D3D_DRIVER_TYPE_HARDWARE = 1, D3D_DRIVER_TYPE_WARP = 5 };
enum D3D_FEATURE_LEVEL : UINT {
  D3D_FEATURE_LEVEL_10_1 = 0xA100,
  D3D_FEATURE_LEVEL_11_0 = 0xB000,
  D3D_FEATURE_LEVEL_11_1 = 0xB100,
};
enum D3D11_USAGE : UINT { D3D11_USAGE_DEFAULT = 0, D3D11_USAGE_STAGING = 3 };
enum D3D11_MAP : UINT { D3D11_MAP_READ = 1 };

#define D3D11_CREATE_DEVICE_BGRA_SUPPORT 0x20u
#define D3D11_CPU_ACCESS_READ 0x20000u
#define D3D11_SDK_VERSION 7u

typedef struct DXGI_SAMPLE_DESC {
  UINT Count;
  UINT Quality;
} DXGI_SAMPLE_DESC;

typedef struct D3D11_TEXTURE2D_DESC {
  UINT Width;
  UINT Height;
  UINT MipLevels;
  UINT ArraySize;
  DXGI_FORMAT Format;
  DXGI_SAMPLE_DESC SampleDesc;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
} D3D11_TEXTURE2D_DESC;

typedef struct D3D11_MAPPED_SUBRESOURCE {
  void* pData;
  UINT RowPitch;
  UINT DepthPitch;
} D3D11_MAPPED_SUBRESOURCE;

class ID3D11Resource : public virtual IUnknown {};

class ID3D11Texture2D : public ID3D11Resource {
 public:
  virtual void GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;
};

class ID3D11DeviceContext : public virtual IUnknown {
 public:
  // Copies the whole source into the destination; both must have the same
  // width, height and format (otherwise nothing is copied, as on the platform).
  virtual void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) = 0;
  // Only textures made with D3D11_CPU_ACCESS_READ map for reading.
  virtual HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                      D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
  virtual void Unmap(ID3D11Resource* resource, UINT subresource) = 0;
};

class ID3D11Device : public virtual IUnknown {
 public:
  // 4-byte formats of one mip level and one array slice; no initial data.
  virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const void* initialData,
                                  ID3D11Texture2D** texture) = 0;
  virtual void GetImmediateContext(ID3D11DeviceContext** context) = 0;
};

class IDXGIDevice : public virtual IUnknown {};

// Fails when no display can be opened ($DISPLAY); both driver types give the
// same device.
HRESULT D3D11CreateDevice(void* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** context);
