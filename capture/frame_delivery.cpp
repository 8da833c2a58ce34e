#include "frame_delivery.h"

#include <chrono>
#include <cstring>
#include <new>

#include "capture_setup.h"
#include "current_record.h"
#include "frame_conversion.h"
#include "frame_layout.h"

namespace scrivel {
namespace {

constexpr auto kReaderWait = std::chrono::milliseconds(50);

bool Differs(FrameSize a, FrameSize b) { return a.width != b.width || a.height != b.height; }

// Keeps a staging texture of the frame texture's shape, or makes a new one.
bool FitStagingTexture(CaptureState& state, const D3D11_TEXTURE2D_DESC& frame) {
  if (state.stagingTexture) {
    D3D11_TEXTURE2D_DESC staging;
    state.stagingTexture->GetDesc(&staging);
    if (staging.Width == frame.Width && staging.Height == frame.Height && staging.Format == frame.Format) return true;
    state.stagingTexture.Reset();
  }
  D3D11_TEXTURE2D_DESC description = {};
  description.Width = frame.Width;
  description.Height = frame.Height;
  description.MipLevels = frame.MipLevels;
  description.ArraySize = frame.ArraySize;
  description.Format = frame.Format;
  description.SampleDesc = frame.SampleDesc;
  description.Usage = D3D11_USAGE_STAGING;
  description.BindFlags = 0;
  description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  description.MiscFlags = 0;
  return SUCCEEDED(state.d3dDevice->CreateTexture2D(&description, nullptr, state.stagingTexture.put()));
}

// Steps 5 to 13 for the frame in hand, under frameMutex; false drops it.
bool ConvertArrivedFrame(CaptureState& state, CaptureFrame& frame) {
  FrameSize content;
  if (FAILED(frame.ContentSize(&content))) return false;
  if (Differs(content, state.lastContentSize)) {
    // A content too large for the interface's sizes is not taken on.
    if (!LayoutOf(content.width, content.height, kLayoutBGRA)) return false;
    state.lastContentSize = content;
    if (state.mode != kModeRegion) {
      state.outputWidth = content.width;
      state.outputHeight = content.height;
    }
    HRESULT recreated = RecreateFramePool(state, content);
    state.stagingTexture.Reset();
    if (FAILED(recreated)) return false;
  }

  ComPtr<ID3D11Texture2D> texture;
  if (FAILED(frame.Texture(texture)) || !texture) return false;
  D3D11_TEXTURE2D_DESC description;
  texture->GetDesc(&description);
  std::optional<SourceOrder> order = SourceOrderOf(description.Format);
  if (!order) return false;
  if (!FitStagingTexture(state, description)) return false;
  state.d3dContext->CopyResource(state.stagingTexture.get(), texture.get());
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (FAILED(state.d3dContext->Map(state.stagingTexture.get(), 0, D3D11_MAP_READ, 0, &mapped))) return false;

  const MappedImage source = {static_cast<const uint8_t*>(mapped.pData), mapped.RowPitch,
                              static_cast<int32_t>(description.Width), static_cast<int32_t>(description.Height),
                              *order};
  const bool region = state.mode == kModeRegion;
  const ConversionTarget target = {state.outputWidth, state.outputHeight, state.outputFormat,
                                   region ? state.regionX.load() : 0, region ? state.regionY.load() : 0};
  bool converted = true;
  try {
    if (state.frameBorrowed) {
      // The borrowed bytes stay as they are; this frame waits beside them.
      // Bytes the source does not cover keep the newest frame's values.
      if (!state.heldBackFrame && !SourceCoversOutput(source, target)) state.heldBackBuffer = state.frameBuffer;
      ConvertFrame(source, target, state.heldBackBuffer);
      state.heldBackFrame = 1;
    } else {
      ConvertFrame(source, target, state.frameBuffer);
      state.newFrame = 1;
      state.frameReady.notify_one();
    }
  } catch (const std::bad_alloc&) {
    converted = false;
  }
  state.d3dContext->Unmap(state.stagingTexture.get(), 0);
  return converted;
}

}  // namespace

void OnFrameArrived(CaptureFramePool* sender) {
  RecordUse use = UseCurrentRecord();
  if (!use || !use->capturing || use->paused) return;
  CaptureState& state = *use.get();
  std::lock_guard<std::mutex> lock(state.frameMutex);
  // A pool of a record that was replaced delivers nothing into this one.
  if (state.framePool.get() != sender) return;
  std::unique_ptr<CaptureFrame> frame;
  if (FAILED(state.framePool->TryGetNextFrame(frame)) || !frame) return;
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  state.lastFrameCounter = counter.QuadPart;
  state.frameCount += 1;
  ConvertArrivedFrame(state, *frame);
}

int CopyNewestFrame(CaptureState& state, uint8_t* destination, int destinationSize) {
  if (!state.capturing) return 0;
  std::unique_lock<std::mutex> lock(state.frameMutex);
  // wait_until re-waits for the time left after a wake-up with the condition still false.
  bool ready = state.frameReady.wait_until(lock, std::chrono::steady_clock::now() + kReaderWait,
                                           [&] { return state.newFrame || !state.capturing; });
  if (!ready || !state.capturing) return 0;
  const size_t size = state.frameBuffer.size();  // at most INT32_MAX (LayoutOf)
  if (size > static_cast<size_t>(destinationSize < 0 ? 0 : destinationSize)) return -static_cast<int>(size);
  if (size == 0) return 0;
  if (!destination) return 0;
  std::memcpy(destination, state.frameBuffer.data(), size);
  state.newFrame = 0;
  return 1;
}

uint8_t* BorrowFrame(CaptureState& state, int* stride, int* size) {
  std::lock_guard<std::mutex> lock(state.frameMutex);
  // A closed or cleaned-up capture hands out no frame, not even one unread.
  if (!state.capturing || !state.newFrame || state.frameBorrowed) return nullptr;
  state.frameBorrowed = 1;
  state.newFrame = 0;
  if (stride) *stride = state.outputWidth * BytesPerPixel(state.outputFormat);
  if (size) *size = static_cast<int>(state.frameBuffer.size());
  return state.frameBuffer.data();
}

bool ReleaseFrame(CaptureState& state) {
  std::lock_guard<std::mutex> lock(state.frameMutex);
  if (!state.frameBorrowed) return false;
  state.frameBorrowed = 0;
  if (state.heldBackFrame) {
    // The frame that came during the borrow is now the newest.
    state.frameBuffer.swap(state.heldBackBuffer);
    state.heldBackFrame = 0;
    state.newFrame = 1;
    state.frameReady.notify_one();
  }
  return true;
}

}  // namespace scrivel
