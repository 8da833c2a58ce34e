// The frame pool's own behaviour, on a source of the test's making: the first
// frame at the start, frames on changes from the worker thread, buffers held
// by frames, frames left unread offered again, Recreate and Close.
#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <algorithm>

#include "graphics_capture/frame_pool.h"

namespace graphics_capture {
namespace {

using namespace std::chrono_literals;

// A source whose content is one number, written into every byte of every
// pixel's first channel; the test says when it changes.
class CountingSource final : public FrameSource {
 public:
  // The descriptor is non-blocking, so ReadNews returns at once when nothing has changed.
  explicit CountingSource(std::atomic<int>& value) : value_(value), news_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~CountingSource() override { close(news_); }
  bool Start() override { return true; }
  int EventDescriptor() override { return news_; }
  bool NewsQueued() override { return false; }
  SourceNews ReadNews() override {
    uint64_t count = 0;
    SourceNews news;
    // A read takes the whole counter and sets it to zero, so several changes before one read
    // arrive as a single piece of news. With the counter at zero the read fails and `changed` is
    // false.
    news.changed = read(news_, &count, sizeof count) == sizeof count;
    return news;
  }
  // A period of 5 ms, so a sleep of 100 ms in the tests spans about 20 refreshes.
  double RefreshRate() override { return 200.0; }
  bool Capture(TextureMemory& memory, SizeInt32 size, DirectXPixelFormat, bool, SizeInt32& content) override {
    // The number is read when the capture happens, not when Change is called. Tests therefore
    // store the new value first and signal afterwards.
    const uint8_t v = static_cast<uint8_t>(value_.load());
    for (int y = 0; y < size.Height; ++y)
      std::memset(memory.bytes.data() + size_t(y) * memory.rowPitch, v, size_t(size.Width) * 4);
    // The content size stays 33x22 whatever size of texture is asked for.
    content = {33, 22};
    return true;
  }
  void Change() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(news_, &one, sizeof one);
  }

 private:
  std::atomic<int>& value_;
  int news_;
};

class CountingItem final : public CaptureItem {
 public:
  explicit CountingItem(std::atomic<int>& value) : CaptureItem({33, 22}), value_(value) {}
  std::unique_ptr<FrameSource> MakeSource(Device&) override {
    auto source = std::make_unique<CountingSource>(value_);
    // The caller owns the source; this plain pointer only lets the test signal changes. It is null
    // until MakeSource has run and must not be used once the source is gone.
    source_ = source.get();
    return source;
  }
  CountingSource* source_ = nullptr;

 private:
  std::atomic<int>& value_;
};

// What the handler saw, for the test thread to wait on.
struct Arrivals {
  // Guards the fields below, which the handler fills while the test thread reads them.
  std::mutex mutex;
  std::condition_variable arrived;
  int events = 0;
  bool onCallersThread = false;
  std::vector<ComPtr<Direct3D11CaptureFrame>> kept;  // frames the handler holds on to
  std::vector<int> taken;                            // the content of every frame it took

  // The predicate is tested before the first wait too, so events that came earlier count. It runs
  // with the mutex held and must not lock it again; false means the time ran out.
  template <class Predicate>
  bool WaitFor(Predicate done, std::chrono::milliseconds timeout = 3000ms) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, timeout, [&] { return done(*this); });
  }
};

class FramePoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = ComPtr<Device>::Attach(new Device(nullptr));
    item_ = ComPtr<CountingItem>::Attach(new CountingItem(value_));
  }
  void TearDown() override {
    // The handler captures the fixture, so it has to be stopped before the members go. `arrivals_`
    // is declared last and would be destroyed first, while `pool_` still existed.
    if (session_) session_->Close();
    if (pool_) pool_->Close();
  }

  // A pool of `buffers`, started, whose handler keeps every frame it takes when `keep`.
  void Start(int32_t buffers, bool take, bool keep) {
    ASSERT_EQ(FramePool::Create(device_, DirectXPixelFormat::B8G8R8A8UIntNormalized, buffers, {33, 22}, pool_.put()),
              S_OK);
    const std::thread::id caller = std::this_thread::get_id();
    EventRegistrationToken token;
    // The handler is registered before StartCapture, so the event of the first frame cannot be
    // missed.
    ASSERT_EQ(pool_->add_FrameArrived(
                  [this, caller, take, keep](Direct3D11CaptureFramePool* sender, IInspectable*) {
                    ComPtr<Direct3D11CaptureFrame> frame;
                    // Unless it is kept, the frame is released when the handler returns, and its
                    // buffer is free again.
                    if (take && !takePaused_) sender->TryGetNextFrame(frame.put());
                    std::lock_guard<std::mutex> lock(arrivals_.mutex);
                    ++arrivals_.events;
                    arrivals_.onCallersThread = arrivals_.onCallersThread || std::this_thread::get_id() == caller;
                    if (frame) arrivals_.taken.push_back(FirstByte(frame.get()));
                    if (frame && keep) arrivals_.kept.push_back(frame);
                    arrivals_.arrived.notify_all();
                  },
                  &token),
              S_OK);
    ASSERT_EQ(pool_->CreateCaptureSession(item_.get(), session_.put()), S_OK);
    ASSERT_EQ(session_->StartCapture(), S_OK);
  }

  // One byte is enough, because Capture fills every row with the same number. A failure gives 0,
  // which no test uses as content: the values start at 1.
  static uint8_t FirstByte(Direct3D11CaptureFrame* frame, D3D11_TEXTURE2D_DESC* desc = nullptr) {
    ComPtr<IDirect3DSurface> surface;
    ComPtr<IDirect3DDxgiInterfaceAccess> access;
    ComPtr<ID3D11Texture2D> texture;
    if (FAILED(frame->Surface(surface.put())) || FAILED(surface.As(access)) || FAILED(access->GetInterface(texture.put())))
      return 0;
    if (desc) texture->GetDesc(desc);
    return static_cast<Texture*>(texture.get())->memory().bytes[0];
  }

  std::atomic<int> value_{1};
  // Atomic because the test thread changes it while the handler may be running.
  std::atomic<bool> takePaused_{false};
  ComPtr<Device> device_;
  ComPtr<CountingItem> item_;
  ComPtr<Direct3D11CaptureFramePool> pool_;
  ComPtr<GraphicsCaptureSession> session_;
  Arrivals arrivals_;
};

TEST_F(FramePoolTest, TheFirstFrameComesAtTheStartAndLaterOnesOnChangesFromTheWorker) {
  // Twelve buffers are more than the test ever holds, so a missing frame cannot be blamed on a
  // full pool.
  Start(12, true, true);
  ASSERT_TRUE(arrivals_.WaitFor([](Arrivals& a) { return a.kept.size() == 1; }));
  EXPECT_EQ(FirstByte(arrivals_.kept[0].get()), 1);
  SizeInt32 content;
  arrivals_.kept[0]->ContentSize(&content);
  EXPECT_EQ(content.Width, 33);
  // Nothing changes: no further frame.
  std::this_thread::sleep_for(100ms);
  {
    std::lock_guard<std::mutex> lock(arrivals_.mutex);
    EXPECT_EQ(arrivals_.kept.size(), 1u);
    EXPECT_FALSE(arrivals_.onCallersThread);
  }
  value_ = 2;
  item_->source_->Change();
  ASSERT_TRUE(arrivals_.WaitFor([](Arrivals& a) { return a.kept.size() == 2; }));
  EXPECT_EQ(FirstByte(arrivals_.kept[1].get()), 2);
}

TEST_F(FramePoolTest, WithEveryBufferHeldChangesWaitForARelease) {
  // The handler keeps what it takes, so two frames use up both buffers and the third change finds
  // none.
  Start(2, true, true);
  ASSERT_TRUE(arrivals_.WaitFor([](Arrivals& a) { return a.kept.size() == 1; }));
  value_ = 2;
  item_->source_->Change();
  ASSERT_TRUE(arrivals_.WaitFor([](Arrivals& a) { return a.kept.size() == 2; }));
  value_ = 3;
  item_->source_->Change();
  std::this_thread::sleep_for(150ms);
  {
    std::lock_guard<std::mutex> lock(arrivals_.mutex);
    ASSERT_EQ(arrivals_.kept.size(), 2u) << "a frame without a free buffer";
    arrivals_.kept.erase(arrivals_.kept.begin());  // its buffer goes back
  }
  // Change is not called again after the release. The pool has to remember the change by itself
  // and capture the value as it is now, 3.
  ASSERT_TRUE(arrivals_.WaitFor([](Arrivals& a) { return a.kept.size() == 2; }));
  EXPECT_EQ(FirstByte(arrivals_.kept[1].get()), 3) << "the change that waited";
}

TEST_F(FramePoolTest, FramesLeftUnreadAreOfferedAgain) {
  // Set before the start, so that even the first frame stays unread.
  takePaused_ = true;
  Start(3, true, false);
  for (int v = 2; v <= 6; ++v) {
    value_ = v;
    item_->source_->Change();
    std::this_thread::sleep_for(10ms);
  }
  // The handler takes nothing; the pool fills and offers its frames again.
  ASSERT_TRUE(arrivals_.WaitFor([](Arrivals& a) { return a.events >= 10; }));
  takePaused_ = false;
  // Taken now, oldest first, and the change that waited for a buffer follows.
  ASSERT_TRUE(arrivals_.WaitFor([](Arrivals& a) { return !a.taken.empty() && a.taken.back() == 6; }));
  std::lock_guard<std::mutex> lock(arrivals_.mutex);
  // Only the order is checked. Which of the values between were captured depends on timing.
  EXPECT_TRUE(std::is_sorted(arrivals_.taken.begin(), arrivals_.taken.end()));
}

TEST_F(FramePoolTest, RecreateKeepsTheHandlerAndTheFramesHandedOut) {
  Start(12, true, true);
  ASSERT_TRUE(arrivals_.WaitFor([](Arrivals& a) { return a.kept.size() == 1; }));
  // The new pool has another format, size and buffer count, while the frame kept from before must
  // retain its old texture and content.
  ASSERT_EQ(pool_->Recreate(device_.get(), DirectXPixelFormat::R8G8B8A8UIntNormalized, 3, {50, 40}), S_OK);
  // The next frame comes in the new shape without waiting for a change.
  ASSERT_TRUE(arrivals_.WaitFor([](Arrivals& a) { return a.kept.size() == 2; }));
  D3D11_TEXTURE2D_DESC old, fresh;
  EXPECT_EQ(FirstByte(arrivals_.kept[0].get(), &old), 1);
  FirstByte(arrivals_.kept[1].get(), &fresh);
  EXPECT_EQ(old.Width, 33u);
  EXPECT_EQ(old.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(fresh.Width, 50u);
  EXPECT_EQ(fresh.Height, 40u);
  EXPECT_EQ(fresh.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
  // A pool needs at least one buffer, and a negative width is refused as well.
  EXPECT_EQ(pool_->Recreate(device_.get(), DirectXPixelFormat::R8G8B8A8UIntNormalized, 0, {50, 40}), E_INVALIDARG);
  EXPECT_EQ(pool_->Recreate(device_.get(), DirectXPixelFormat::R8G8B8A8UIntNormalized, 3, {-1, 40}), E_INVALIDARG);
}

TEST_F(FramePoolTest, CloseJoinsTheWorkerAndASessionStartsOnce) {
  // A handler that takes nothing: the unread frame is offered at every refresh.
  Start(12, false, false);
  // No change is signalled here, so the events after the first are repeats for the one frame
  // nobody takes.
  ASSERT_TRUE(arrivals_.WaitFor([](Arrivals& a) { return a.events >= 3; }));
  EXPECT_EQ(session_->StartCapture(), E_FAIL);
  ASSERT_EQ(pool_->Close(), S_OK);
  int events;
  {
    std::lock_guard<std::mutex> lock(arrivals_.mutex);
    events = arrivals_.events;
  }
  std::this_thread::sleep_for(100ms);
  std::lock_guard<std::mutex> lock(arrivals_.mutex);
  EXPECT_EQ(arrivals_.events, events) << "the handler ran after Close";
  ComPtr<Direct3D11CaptureFrame> frame;
  // Having no frame to give is not an error: the call succeeds and leaves the pointer null.
  EXPECT_EQ(pool_->TryGetNextFrame(frame.put()), S_OK);
  EXPECT_FALSE(frame);
}

}  // namespace
}  // namespace graphics_capture
