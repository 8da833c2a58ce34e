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
  // A frozen texture's pixels never change again (a captured frame's), so a
  // copy of it may share them instead of copying them.
  enum class Pixels { kWritable, kFrozen };
  Texture(const D3D11_TEXTURE2D_DESC& desc, std::shared_ptr<TextureMemory> memory, Pixels pixels = Pixels::kWritable)
      : desc_(desc), memory_(std::move(memory)), frozen_(pixels == Pixels::kFrozen) {}
  void GetDesc(D3D11_TEXTURE2D_DESC* desc) override {
    if (desc) *desc = desc_;
  }
  const D3D11_TEXTURE2D_DESC& desc() const { return desc_; }
  TextureMemory& memory() { return *memory_; }
  bool frozen() const { return frozen_; }
  // Takes on a frozen texture's pixels as its own copy of them.
  void ShareFrozen(const Texture& source) { memory_ = source.memory_; }
  bool mapped = false;

 private:
  D3D11_TEXTURE2D_DESC desc_;
  std::shared_ptr<TextureMemory> memory_;
  bool frozen_;
};

// 4-byte formats the stand-in makes textures of.
bool IsTextureFormat(DXGI_FORMAT format);

}  // namespace graphics_capture
