/*
 * Captures a window or monitor on a worker thread and hands the frames to the reader through a
 * queue. Run borrows a buffer with Lend, lets the source fill it, wraps it in a texture and a
 * frame, queues that and raises FrameArrived; TryGetNextFrame takes it out. When the last texture
 * reference goes, the buffer's deleter calls TakeBack, which frees the slot of a current buffer
 * and wakes the worker through an eventfd. The mutex in PoolBuffers guards the shape, the counts
 * and both lists; controlMutex_ orders start, stop and close, and is locked first where both are
 * held.
 */
#include "graphics_capture/frame_pool.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace graphics_capture {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kDefaultRefreshRate = 60.0;

// The whole frame at 4 bytes a pixel has to fit in INT32_MAX: 23170 x 23170 takes 2147395600 bytes
// and passes, 23171 x 23171 does not.
bool ValidPoolShape(DirectXPixelFormat format, int32_t count, SizeInt32 size) {
  return (format == DirectXPixelFormat::B8G8R8A8UIntNormalized || format == DirectXPixelFormat::R8G8B8A8UIntNormalized) &&
         count > 0 && size.Width > 0 && size.Height > 0 && int64_t{size.Width} * 4 * size.Height <= INT32_MAX;
}

D3D11_TEXTURE2D_DESC FrameTextureDesc(DirectXPixelFormat format, SizeInt32 size) {
  D3D11_TEXTURE2D_DESC desc = {};
  desc.Width = static_cast<UINT>(size.Width);
  desc.Height = static_cast<UINT>(size.Height);
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = static_cast<DXGI_FORMAT>(format);
  desc.SampleDesc = {1, 0};
  desc.Usage = D3D11_USAGE_DEFAULT;
  return desc;
}

// Holds a texture reference of its own, so a surface stays usable after its frame is closed, and
// the buffer stays lent as long.
class FrameSurface final : public IDirect3DSurface, public IDirect3DDxgiInterfaceAccess {
 public:
  explicit FrameSurface(ComPtr<Texture> texture) : texture_(std::move(texture)) {}
  HRESULT GetInterface(ID3D11Texture2D** texture) override {
    if (!texture) return E_POINTER;
    return texture_->QueryInterface(texture);
  }

 private:
  ComPtr<Texture> texture_;
};

}  // namespace

// Frames ------------------------------------------------------------------

HRESULT CaptureFrame::ContentSize(SizeInt32* size) {
  if (!size) return E_POINTER;
  *size = content_;
  return S_OK;
}

HRESULT CaptureFrame::Surface(IDirect3DSurface** surface) {
  if (!surface) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!texture_) return E_FAIL;  // closed
  *surface = new (std::nothrow) FrameSurface(texture_);
  return *surface ? S_OK : E_OUTOFMEMORY;
}

HRESULT CaptureFrame::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  texture_.Reset();
  return S_OK;
}

// Buffers -----------------------------------------------------------------

void PoolBuffers::Wake() {
  // Under the lock: buffers may come back after the pool closed the descriptor.
  std::lock_guard<std::mutex> lock(mutex);
  if (wakeDescriptor < 0) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(wakeDescriptor, &one, sizeof one);
}

bool PoolBuffers::BufferAvailable() {
  std::lock_guard<std::mutex> lock(mutex);
  return lent < count;
}

// Takes a slot and notes the generation and shape under the lock, then allocates outside it, so a
// large allocation does not hold up readers. With a count of 2 and two buffers out, a third call
// gives null.
std::shared_ptr<TextureMemory> PoolBuffers::Lend() {
  std::unique_ptr<TextureMemory> memory;
  uint64_t lentGeneration;
  SizeInt32 shape;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (lent >= count) return nullptr;
    if (!spare.empty()) {
      memory = std::move(spare.back());
      spare.pop_back();
    }
    ++lent;
    lentGeneration = generation;
    shape = size;
  }
  try {
    if (!memory) {
      memory = std::make_unique<TextureMemory>();
      memory->rowPitch = static_cast<UINT>(shape.Width) * 4;
      memory->bytes.resize(size_t{memory->rowPitch} * static_cast<size_t>(shape.Height));
    }
    std::shared_ptr<PoolBuffers> self = shared_from_this();
    // The deleter holds the shared state, so a texture released after the pool is gone can still
    // return its buffer.
    return std::shared_ptr<TextureMemory>(memory.release(), [self, lentGeneration](TextureMemory* returned) {
      self->TakeBack(returned, lentGeneration);
    });
  } catch (const std::bad_alloc&) {
    TakeBack(memory.release(), lentGeneration);
    return nullptr;
  }
}

void PoolBuffers::TakeBack(TextureMemory* memory, uint64_t lentGeneration) {
  std::unique_ptr<TextureMemory> owned(memory);
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Recreate has already set lent to 0, so counting this buffer down would make it negative and
    // allow too many loans. The buffer is freed on return, after the lock.
    if (lentGeneration != generation) return;  // a buffer of the shape before Recreate
    --lent;
    if (owned) {
      try {
        spare.push_back(std::move(owned));
      } catch (const std::bad_alloc&) {
      }
    }
  }
  Wake();
}

// The pool ----------------------------------------------------------------

FramePool::FramePool(ComPtr<Device> device, std::shared_ptr<PoolBuffers> buffers)
    : device_(std::move(device)), buffers_(std::move(buffers)) {}

HRESULT FramePool::Create(ComPtr<Device> device, DirectXPixelFormat format, int32_t count, SizeInt32 size,
                          Direct3D11CaptureFramePool** pool) {
  if (!pool) return E_POINTER;
  *pool = nullptr;
  if (!device) return E_INVALIDARG;
  if (!ValidPoolShape(format, count, size)) return E_INVALIDARG;
  std::shared_ptr<PoolBuffers> buffers;
  try {
    buffers = std::make_shared<PoolBuffers>();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  buffers->format = format;
  buffers->count = count;
  buffers->size = size;
  buffers->wakeDescriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (buffers->wakeDescriptor < 0) return E_FAIL;
  FramePool* created = new (std::nothrow) FramePool(std::move(device), buffers);
  if (!created) {
    close(buffers->wakeDescriptor);
    return E_OUTOFMEMORY;
  }
  *pool = created;
  return S_OK;
}

FramePool::~FramePool() {
  // Joins the worker before the descriptor it polls is closed. It also empties the unread queue,
  // whose frames hold buffers whose deleters hold this shared state: left filled, that ring would
  // never be freed.
  Close();
  // Buffers still lent out keep the shared state; its descriptor goes with the pool.
  std::lock_guard<std::mutex> lock(buffers_->mutex);
  close(buffers_->wakeDescriptor);
  buffers_->wakeDescriptor = -1;
}

HRESULT FramePool::TryGetNextFrame(Direct3D11CaptureFrame** frame) {
  if (!frame) return E_POINTER;
  *frame = nullptr;
  std::lock_guard<std::mutex> lock(buffers_->mutex);
  // No frame waiting is a success with a null frame, so callers must test the pointer too.
  if (buffers_->unread.empty()) return S_OK;
  ComPtr<CaptureFrame> next = std::move(buffers_->unread.front());
  buffers_->unread.pop_front();
  CaptureFrame* raw = next.get();
  // The caller's reference. It also keeps `next` from being the last one when it goes out of scope
  // under the lock, where TakeBack would lock the same mutex again.
  raw->AddRef();
  *frame = raw;
  return S_OK;
}

HRESULT FramePool::Recreate(IDirect3DDevice* device, DirectXPixelFormat format, int32_t count, SizeInt32 size) {
  if (!device || dynamic_cast<Device*>(device) != device_.get()) return E_INVALIDARG;
  if (!ValidPoolShape(format, count, size)) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> lock(buffers_->mutex);
    if (closed_) return E_FAIL;  // read without controlMutex: set once, under this lock too
    buffers_->format = format;
    buffers_->count = count;
    buffers_->size = size;
    ++buffers_->generation;
    buffers_->recreated = true;
    // Buffers still held from before no longer count: with a count of 2 and two old frames out,
    // two new ones can be made at once. Old frames in the unread queue are still delivered.
    buffers_->lent = 0;
    buffers_->spare.clear();
  }
  buffers_->Wake();
  return S_OK;
}

HRESULT FramePool::CreateCaptureSession(GraphicsCaptureItem* item, GraphicsCaptureSession** session) {
  if (!session) return E_POINTER;
  *session = nullptr;
  auto* captureItem = dynamic_cast<CaptureItem*>(item);
  if (!captureItem) return E_INVALIDARG;
  captureItem->AddRef();
  AddRef();
  *session = new (std::nothrow) CaptureSession(ComPtr<FramePool>::Attach(this), ComPtr<CaptureItem>::Attach(captureItem));
  return *session ? S_OK : E_OUTOFMEMORY;
}

HRESULT FramePool::Close() {
  StopCapture();
  std::lock_guard<std::mutex> control(controlMutex_);
  std::deque<ComPtr<CaptureFrame>> unread;
  {
    std::lock_guard<std::mutex> lock(buffers_->mutex);
    // Set under both mutexes, so holding either one is enough to read it.
    closed_ = true;
    unread.swap(buffers_->unread);
  }
  // Released without the lock: their buffers go back through it.
  unread.clear();
  return S_OK;
}

HRESULT FramePool::StartCapture(CaptureItem& item) {
  std::lock_guard<std::mutex> control(controlMutex_);
  // started_ stays set after StopCapture, so a pool captures once in its life; a start that failed
  // leaves it false and can be tried again.
  if (closed_ || started_) return E_FAIL;  // a session starts once
  std::unique_ptr<FrameSource> source;
  try {
    source = item.MakeSource(*device_.get());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (!source || !source->Start()) return E_FAIL;
  item.AddRef();
  // item_ and source_ are set before the thread starts, because Run uses them without a lock.
  item_ = ComPtr<CaptureItem>::Attach(&item);
  source_ = std::move(source);
  stopping_ = false;
  try {
    worker_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    source_.reset();
    item_.Reset();
    return E_FAIL;
  }
  started_ = true;
  return S_OK;
}

void FramePool::StopCapture() {
  std::lock_guard<std::mutex> control(controlMutex_);
  if (!worker_.joinable()) return;
  // The flag goes first: woken before it was set, the worker could go back to an endless wait and
  // the join would hang.
  stopping_ = true;
  buffers_->Wake();
  worker_.join();
  source_.reset();
  item_.Reset();
}

ComPtr<CaptureFrame> FramePool::CaptureNextFrame() {
  std::shared_ptr<TextureMemory> memory = buffers_->Lend();
  if (!memory) return nullptr;
  DirectXPixelFormat format;
  SizeInt32 size;
  {
    std::lock_guard<std::mutex> lock(buffers_->mutex);
    format = buffers_->format;
    size = buffers_->size;
  }
  // A Recreate between Lend and here changed the shape: that buffer is not taken back.
  if (memory->rowPitch != static_cast<UINT>(size.Width) * 4 ||
      memory->bytes.size() != size_t{memory->rowPitch} * static_cast<size_t>(size.Height))
    return nullptr;
  SizeInt32 content;
  // On failure `memory` goes out of scope and its deleter gives the slot back.
  if (!source_->Capture(*memory, size, format, cursorCapture.load(), content)) return nullptr;
  Texture* texture =
      new (std::nothrow) Texture(FrameTextureDesc(format, size), std::move(memory), Texture::Pixels::kFrozen);
  if (!texture) return nullptr;
  CaptureFrame* frame = new (std::nothrow) CaptureFrame(ComPtr<Texture>::Attach(texture), content);
  return ComPtr<CaptureFrame>::Attach(frame);
}

// The worker: waits for news from the source, a buffer coming back or the
// next refresh, then captures a frame when something changed and raises
// FrameArrived; frames left unread are offered again once per refresh.
void FramePool::Run() {
  double rate = source_->RefreshRate();
  // Written this way round, the test also catches NaN. At 60 Hz the interval is about 16.7 ms.
  if (!(rate > 0.0)) rate = kDefaultRefreshRate;
  const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
  Clock::time_point nextFrame = Clock::now();
  bool changed = true;  // the first frame comes right after the start
  bool closed = false;
  Direct3D11CaptureFramePool* sender = this;

  while (!stopping_) {
    bool unread;
    {
      std::lock_guard<std::mutex> lock(buffers_->mutex);
      unread = !buffers_->unread.empty();
      // When `changed` is already true the flag is left set, and a later pass captures once more
      // for it.
      changed = changed || std::exchange(buffers_->recreated, false);
    }
    const bool wantFrame = changed && !closed && buffers_->BufferAvailable();
    int timeout = -1;
    if (wantFrame || unread) {
      // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning on 0.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(nextFrame - Clock::now()).count();
      timeout = static_cast<int>(std::max<int64_t>(left, 0));
    }
    // News already read off the descriptor would not make poll return.
    if (!closed && source_->NewsQueued()) timeout = 0;
    const int recheck = closed ? -1 : source_->RecheckInterval();
    // The shorter wait wins, and -1 counts as endless: -1 and 100 give 100, 16 and 100 give 16.
    if (recheck >= 0 && (timeout < 0 || recheck < timeout)) timeout = recheck;
    pollfd waits[2] = {{buffers_->wakeDescriptor, POLLIN, 0}, {closed ? -1 : source_->EventDescriptor(), POLLIN, 0}};
    poll(waits, 2, timeout);
    if (waits[0].revents & POLLIN) {
      uint64_t count;
      [[maybe_unused]] ssize_t got = read(buffers_->wakeDescriptor, &count, sizeof count);
    }
    if (stopping_) break;
    if (!closed) {
      SourceNews news = source_->ReadNews();
      changed = changed || news.changed;
      if (news.closed) {
        // From here the source is left alone, but the loop runs on to offer unread frames until it
        // is stopped.
        closed = true;
        item_->RaiseClosed();
      }
    }
    // Too early: `changed` is kept, so several changes within one interval make one frame.
    if (Clock::now() < nextFrame) continue;

    ComPtr<CaptureFrame> frame;
    if (changed && !closed && buffers_->BufferAvailable()) {
      frame = CaptureNextFrame();
      // A failed capture is tried again at the next refresh.
      changed = !frame;
      nextFrame = Clock::now() + interval;
    }
    bool offer = false;
    {
      std::lock_guard<std::mutex> lock(buffers_->mutex);
      if (frame) {
        try {
          buffers_->unread.push_back(frame);
        } catch (const std::bad_alloc&) {
        }
      }
      // Unread frames keep their buffers lent, so if the reader takes none, capture pauses once
      // `count` are queued and only the event repeats.
      offer = !buffers_->unread.empty();
    }
    if (offer) {
      nextFrame = Clock::now() + interval;
      frameArrived_.Raise(sender);
    }
  }
}

// The session ---------------------------------------------------------------

HRESULT CaptureSession::StartCapture() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pool_ || !item_) return E_FAIL;
  return pool_->StartCapture(*item_.get());
}

HRESULT CaptureSession::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only capture stops; the pool is not closed, and frames already queued can still be read from
  // it.
  if (pool_) pool_->StopCapture();
  pool_.Reset();
  item_.Reset();
  return S_OK;
}

HRESULT CaptureSession::put_IsCursorCaptureEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pool_) return E_FAIL;
  if (enabled && !item_->ShowsCursor()) return E_NOTIMPL;
  // The worker reads this at each capture, so a change shows from the next frame on, also while
  // running.
  pool_->cursorCapture = enabled;
  return S_OK;
}

HRESULT CaptureSession::put_IsBorderRequired(bool required) {
  std::lock_guard<std::mutex> lock(mutex_);
  borderRequired_ = required;
  return S_OK;
}

}  // namespace graphics_capture
