// Textures of the stand-in: rows of CPU memory, 4 bytes a pixel.
#pragma once

#include <memory>
#include <vector>

#include "graphics_capture/d3d11.h"

namespace graphics_capture {

// A texture's pixel rows. Frame textures share theirs with the frame pool,
// which takes the memory back when the last texture using it goes.
struct TextureMemory {
  std::vector<uint8_t> bytes;
  UINT rowPitch = 0;
};

class Texture final : public ID3D11Texture2D {
 public:
  Texture(const D3D11_TEXTURE2D_DESC& desc, std::shared_ptr<TextureMemory> memory)
      : desc_(desc), memory_(std::move(memory)) {}
  void GetDesc(D3D11_TEXTURE2D_DESC* desc) override {
    if (desc) *desc = desc_;
  }
  const D3D11_TEXTURE2D_DESC& desc() const { return desc_; }
  TextureMemory& memory() { return *memory_; }
  bool mapped = false;

 private:
  D3D11_TEXTURE2D_DESC desc_;
  std::shared_ptr<TextureMemory> memory_;
};

// 4-byte formats the stand-in makes textures of.
bool IsTextureFormat(DXGI_FORMAT format);

}  // namespace graphics_capture
