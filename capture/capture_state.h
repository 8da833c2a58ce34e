// The one record behind the capture library's interface.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "capture_backend.h"

namespace scrivel {

// What is captured (GetCaptureMode).
enum CaptureMode : int32_t {
  kModeWindow = 0,
  kModeMonitor = 1,
  kModePrimaryMonitor = 2,
  kModeRegion = 3,
};

// Fields in the record's order. The flags and sizes that exports read without
// frameMutex are atomics, so that those reads never race with the frame
// handler; everything else the handler touches is under frameMutex.
struct CaptureState {
  ComPtr<ID3D11Device> d3dDevice;
  ComPtr<ID3D11DeviceContext> d3dContext;
  ComPtr<IDXGIDevice> dxgiDevice;
  std::unique_ptr<CaptureDevice> captureDevice;
  std::unique_ptr<CaptureSession> session;
  std::unique_ptr<CaptureItem> item;
  std::unique_ptr<CaptureFramePool> framePool;
  int32_t poolPixelFormat = static_cast<int32_t>(PoolFormat::kB8G8R8A8);
  std::atomic<int32_t> outputFormat{0};
  FrameSize lastContentSize{0, 0};
  ComPtr<ID3D11Texture2D> stagingTexture;
  std::atomic<int32_t> outputWidth{0};
  std::atomic<int32_t> outputHeight{0};
  std::atomic<uint8_t> capturing{0};
  std::atomic<uint8_t> paused{0};
  std::mutex frameMutex;
  std::condition_variable frameReady;
  int64_t frameArrivedToken = 0;
  int64_t closedToken = 0;
  // Read by GetCaptureMode and GetRegionInfo on any thread while an Init on
  // the controlling thread sets them.
  std::atomic<int32_t> mode{kModeWindow};
  std::atomic<int32_t> regionX{0};
  std::atomic<int32_t> regionY{0};
  std::atomic<int32_t> regionWidth{0};
  std::atomic<int32_t> regionHeight{0};
  std::atomic<int32_t> monitorWidth{0};
  std::atomic<int32_t> monitorHeight{0};
  std::vector<uint8_t> frameBuffer;
  uint8_t frameBorrowed = 0;
  uint8_t newFrame = 0;
  std::atomic<int64_t> lastFrameCounter{0};
  std::atomic<int64_t> frameCount{0};
  uint8_t borderRequired = 1;
  uint8_t cursorCapture = 0;

  // A frame converted while a caller borrows frameBuffer waits here, so that
  // the borrowed bytes stay as they are and the change is not lost; it becomes
  // the newest frame at ReleaseCapturedFrame. Under frameMutex.
  std::vector<uint8_t> heldBackBuffer;
  uint8_t heldBackFrame = 0;
};

}  // namespace scrivel
