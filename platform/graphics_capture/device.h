// The stand-in's device: the Direct3D 11 device, its DXGI view and the
// capture interface's device are one object, with a display connection of
// its own that its frame pools capture on.
#pragma once

#include <memory>

#include "graphics_capture/graphics_capture.h"
#include "x11/x11_connection.h"

namespace graphics_capture {

class Device final : public ID3D11Device, public IDXGIDevice, public IDirect3DDevice {
 public:
  explicit Device(std::unique_ptr<platform_x11::Connection> connection);
  ~Device() override;
  HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const void* initialData,
                          ID3D11Texture2D** texture) override;
  void GetImmediateContext(ID3D11DeviceContext** context) override;

  platform_x11::Connection& connection() { return *connection_; }

 private:
  std::unique_ptr<platform_x11::Connection> connection_;
  ID3D11DeviceContext* context_;  // the immediate context, which holds no reference back
};

}  // namespace graphics_capture
