// The free-threaded frame pool, its frames and its capture session.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "graphics_capture/capture_item.h"
#include "graphics_capture/device.h"
#include "graphics_capture/event_source.h"
#include "graphics_capture/texture.h"

namespace graphics_capture {

class FramePool;

class CaptureFrame final : public Direct3D11CaptureFrame {
 public:
  CaptureFrame(ComPtr<Texture> texture, SizeInt32 content) : texture_(std::move(texture)), content_(content) {}
  HRESULT ContentSize(SizeInt32* size) override;
  HRESULT Surface(IDirect3DSurface** surface) override;
  // Gives the frame's buffer back to the pool once no texture reference is left.
  HRESULT Close() override;

 private:
  std::mutex mutex_;
  ComPtr<Texture> texture_;
  SizeInt32 content_;
};

// The pool's state shared with the buffers it lends: a buffer goes back to
// the pool when the last texture on it is released, wherever that happens.
struct PoolBuffers : std::enable_shared_from_this<PoolBuffers> {
  std::mutex mutex;
  DirectXPixelFormat format;
  int32_t count;
  SizeInt32 size;
  uint64_t generation = 0;  // counts Recreate calls: older buffers are not taken back
  int32_t lent = 0;         // buffers of this generation held by frames
  bool recreated = false;   // the next frame comes in the new shape without waiting for a change
  std::vector<std::unique_ptr<TextureMemory>> spare;
  std::deque<ComPtr<CaptureFrame>> unread;
  int wakeDescriptor = -1;  // written when a buffer comes back or the worker must look again

  void Wake();
  // A buffer for the next frame, or null when every buffer is held.
  std::shared_ptr<TextureMemory> Lend();
  void TakeBack(TextureMemory* memory, uint64_t generation);
  bool BufferAvailable();
};

class FramePool final : public Direct3D11CaptureFramePool {
 public:
  static HRESULT Create(ComPtr<Device> device, DirectXPixelFormat format, int32_t count, SizeInt32 size,
                        Direct3D11CaptureFramePool** pool);
  ~FramePool() override;

  HRESULT add_FrameArrived(FrameArrivedHandler handler, EventRegistrationToken* token) override {
    return frameArrived_.Add(std::move(handler), token);
  }
  HRESULT remove_FrameArrived(EventRegistrationToken token) override { return frameArrived_.Remove(token); }
  HRESULT TryGetNextFrame(Direct3D11CaptureFrame** frame) override;
  HRESULT Recreate(IDirect3DDevice* device, DirectXPixelFormat format, int32_t count, SizeInt32 size) override;
  HRESULT CreateCaptureSession(GraphicsCaptureItem* item, GraphicsCaptureSession** session) override;
  // Stops and joins the worker; the pool delivers nothing more.
  HRESULT Close() override;

  // The session's side: start capturing `item`, stop again.
  HRESULT StartCapture(CaptureItem& item);
  void StopCapture();
  std::atomic<bool> cursorCapture{false};

 private:
  FramePool(ComPtr<Device> device, std::shared_ptr<PoolBuffers> buffers);
  void Run();
  ComPtr<CaptureFrame> CaptureNextFrame();

  ComPtr<Device> device_;
  std::shared_ptr<PoolBuffers> buffers_;
  EventSource<FrameArrivedHandler> frameArrived_;
  std::mutex controlMutex_;  // start, stop and close
  ComPtr<CaptureItem> item_;
  std::unique_ptr<FrameSource> source_;
  std::thread worker_;
  std::atomic<bool> stopping_{false};
  bool started_ = false;
  bool closed_ = false;
};

class CaptureSession final : public GraphicsCaptureSession,
                             public IGraphicsCaptureSession2,
                             public IGraphicsCaptureSession3 {
 public:
  CaptureSession(ComPtr<FramePool> pool, ComPtr<CaptureItem> item) : pool_(std::move(pool)), item_(std::move(item)) {}
  ~CaptureSession() override { Close(); }
  HRESULT StartCapture() override;
  HRESULT Close() override;
  HRESULT put_IsCursorCaptureEnabled(bool enabled) override;
  // Stored only: nothing draws a border around a capture on X11.
  HRESULT put_IsBorderRequired(bool required) override;

 private:
  std::mutex mutex_;
  ComPtr<FramePool> pool_;
  ComPtr<CaptureItem> item_;
  bool borderRequired_ = true;
};

}  // namespace graphics_capture
