// The capture library's logic and its Windows.Graphics.Capture backend over a
// Runtime of the test's own (fake_runtime.h) and the real Direct3D 11: the
// set-up each Init asks of the Runtime and every failure on the way, frames
// from textures the test makes to the three layouts, a resized item, a frame
// that arrives while one is borrowed, a closed item, the session's settings,
// the handlers as COM objects; after each, every object let go of.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "conversion_rule.h"
#include "fake_runtime.h"
#include "winrt/event_handler.h"
#include "scrivel.h"

namespace {

using fake_winrt::Current;
using fake_winrt::Runtime;
using fake_winrt::Refuse;
using scrivel::ConversionTarget;
using scrivel::SourceOrder;

// Bytes that tell every channel of every pixel apart.
std::vector<uint8_t> Pattern(int width, int height, int seed) {
  std::vector<uint8_t> bytes(size_t(width) * height * 4);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
  return bytes;
}

// A texture of the library's device holding `bytes` (4 per pixel, rows packed).
ComPtr<ID3D11Texture2D> MakeTexture(int width, int height, DXGI_FORMAT format, const std::vector<uint8_t>& bytes,
                                    UINT bytesPerPixel = 4) {
  D3D11_TEXTURE2D_DESC description = {};
  description.Width = width;
  description.Height = height;
  description.MipLevels = 1;
  description.ArraySize = 1;
  description.Format = format;
  description.SampleDesc.Count = 1;
  description.Usage = D3D11_USAGE_DEFAULT;
  description.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  const D3D11_SUBRESOURCE_DATA initial = {bytes.data(), width * bytesPerPixel, 0};
  ComPtr<ID3D11Texture2D> texture;
  EXPECT_EQ(Current().device->CreateTexture2D(&description, &initial, texture.put()), S_OK);
  return texture;
}

// The newest frame by copy; empty when none came within the library's 50 ms.
std::vector<uint8_t> CopyFrame() {
  int frameSize = 0;
  GetBufferInfo(&frameSize, nullptr, nullptr, nullptr);
  std::vector<uint8_t> frame(std::max(frameSize, 1));
  if (GetCapturedFrame(frame.data(), static_cast<int>(frame.size())) != 1) return {};
  frame.resize(frameSize);
  return frame;
}

std::vector<uint8_t> Rule(const std::vector<uint8_t>& source, int tw, int th, SourceOrder order, int width,
                          int height, int layout, int originX = 0, int originY = 0,
                          std::vector<uint8_t> previous = {}) {
  const ConversionTarget target = {width, height, layout, originX, originY};
  return scrivel::ConvertByRule(source, size_t(tw) * 4, tw, th, order, target, std::move(previous));
}

void* const kWindow = reinterpret_cast<void*>(0x10010);

MONITORINFO PrimaryMonitor() {
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTOPRIMARY), &info);
  return info;
}

class WinrtCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_winrt::Reset();
    scrivel::winrt::ReplaceEntryPoints(&fake_winrt::EntryPoints());
  }
  void TearDown() override {
    CleanupCapture();
    scrivel::winrt::ReplaceEntryPoints(nullptr);
  }

  // Every fake gone, the library's Direct3D device with no reference but the
  // test's, and no COM apartment of the library's left on this thread.
  static void ExpectAllLetGo() {
    EXPECT_EQ(fake_winrt::LiveObjects(), 0) << "Runtime objects still referenced";
    if (ID3D11Device* device = Current().device.Detach()) {
      EXPECT_EQ(device->Release(), 0u) << "Direct3D references left";
    }
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(apartment, S_OK) << "the library left its apartment on the thread";
    if (SUCCEEDED(apartment)) CoUninitialize();
  }

  // An Init that replaces a record leaves that record's COM initialisation
  // in place (CleanupCapture undoes one): the test undoes it.
  static void UndoReplacedRecordsApartment() { CoUninitialize(); }

  // Starts a window capture of an item of `size`.
  static void StartWindowCapture(fake_winrt::SizeInt32 size) {
    Current().itemSize = size;
    int width = 0, height = 0;
    ASSERT_EQ(InitCapture(kWindow, &width, &height), 1);
    ASSERT_EQ(width, size.Width);
    ASSERT_EQ(height, size.Height);
    ASSERT_NE(Current().pool, nullptr);
  }
};

TEST_F(WinrtCapture, AWindowCaptureAsksTheRuntimeInOrderAndLetsGoOfAll) {
  StartWindowCapture({64, 48});
  Runtime& runtime = Current();
  EXPECT_EQ(runtime.window, kWindow);
  EXPECT_TRUE(runtime.itemInterfaceAsked);
  EXPECT_EQ(runtime.classesAskedFor,
            (std::vector<std::wstring>{scrivel::abi::kGraphicsCaptureItemClass, scrivel::abi::kFramePoolClass}));
  ASSERT_EQ(runtime.created.size(), 1u);
  EXPECT_EQ(runtime.created[0].format, scrivel::abi::DirectXPixelFormat_B8G8R8A8UIntNormalized);
  EXPECT_EQ(runtime.created[0].buffers, 12);
  EXPECT_EQ(runtime.created[0].size.Width, 64);
  EXPECT_EQ(runtime.created[0].size.Height, 48);
  EXPECT_EQ(runtime.borderSettings, std::vector<bool>{true});
  EXPECT_EQ(runtime.cursorSettings, std::vector<bool>{false});
  EXPECT_EQ(fake_winrt::FrameArrivedHandlers(*runtime.pool), 1);
  EXPECT_EQ(fake_winrt::ClosedHandlers(*runtime.item), 1);
  EXPECT_EQ(runtime.sessionStarts, 1);
  EXPECT_EQ(GetCaptureMode(), 0);

  const std::vector<uint8_t> source = Pattern(64, 48, 3);
  ComPtr<ID3D11Texture2D> texture = MakeTexture(64, 48, DXGI_FORMAT_B8G8R8A8_UNORM, source);
  ASSERT_EQ(SetPixelFormatInt(scrivel::kLayoutBGR), 1);
  EXPECT_TRUE(runtime.recreated.empty()) << "the pool's format did not change";
  fake_winrt::Deliver(*runtime.pool, texture.get(), {64, 48});
  EXPECT_EQ(CopyFrame(), Rule(source, 64, 48, SourceOrder::kBGRA, 64, 48, scrivel::kLayoutBGR));
  EXPECT_EQ(runtime.framesClosed, 1) << "the frame goes back to the pool at once";
  int64_t counter = 0, frames = 0;
  EXPECT_EQ(GetLastFrameTiming(&counter, &frames), 1);
  EXPECT_EQ(frames, 1);
  EXPECT_GT(counter, 0);

  texture.Reset();
  CleanupCapture();
  EXPECT_EQ(runtime.closeOrder, (std::vector<std::string>{"session", "pool"}));
  EXPECT_EQ(runtime.frameArrivedRemoved, 1);
  EXPECT_EQ(runtime.closedRemoved, 1);
  EXPECT_EQ(GetCaptureMode(), -1);
  ExpectAllLetGo();
}

TEST_F(WinrtCapture, EveryRefusalOnTheWayGivesItsCodeAndLeavesNothingHeld) {
  struct Case {
    Refuse refuse;
    int result;  // of InitMonitorRegionCapture
    int mode;    // GetCaptureMode after it
  };
  const Case cases[] = {
      {Refuse::kDevice, -1, -1},      {Refuse::kItemFactory, -6, 3}, {Refuse::kItem, -5, 3},
      {Refuse::kPoolFactory, 0, 3},   {Refuse::kPool, 0, 3},         {Refuse::kSession, 0, 3},
      {Refuse::kFrameArrived, 0, 3},  {Refuse::kStart, 0, 3},
      {Refuse::kClosed, 1, 3},  // a capture without close notification still runs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "refused step " << static_cast<int>(c.refuse));
    fake_winrt::Reset();
    Current().refuse = c.refuse;
    int width = -7, height = -7;
    EXPECT_EQ(InitMonitorRegionCapture(0, 0, 0, 32, 16, &width, &height), c.result);
    EXPECT_EQ(GetCaptureMode(), c.mode);
    if (c.result == 1) {
      EXPECT_EQ(width, 32);
      EXPECT_EQ(height, 16);
    }
    // A refused start leaves nothing that claims to run: the next Init starts afresh.
    if (c.refuse == Refuse::kStart) {
      EXPECT_EQ(GetCapturedFramePtr(nullptr, nullptr), nullptr);
      Current().refuse = Refuse::kNothing;
      EXPECT_EQ(InitRegionCapture(0, 0, 8, 8, &width, &height), 1);
      EXPECT_EQ(width, 8);
      UndoReplacedRecordsApartment();
    }
    CleanupCapture();
    ExpectAllLetGo();
  }
}

TEST_F(WinrtCapture, AWindowThatCannotBeCapturedLeavesAFailedWindowRecord) {
  Current().refuse = Refuse::kItem;
  int width = -7, height = -7;
  EXPECT_EQ(InitCapture(kWindow, &width, &height), 0);
  EXPECT_EQ(GetCaptureMode(), 0);
  EXPECT_EQ(GetCurrentSize(&width, &height), 1);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  CleanupCapture();
  ExpectAllLetGo();
}

TEST_F(WinrtCapture, TexturesOfEveryFormatAndWidthReachEachLayoutByTheRule) {
  struct Case {
    int width, height;
    DXGI_FORMAT format;
    SourceOrder order;
  };
  const Case cases[] = {
      {64, 48, DXGI_FORMAT_B8G8R8A8_UNORM, SourceOrder::kBGRA},
      {7, 3, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, SourceOrder::kBGRA},
      {13, 5, DXGI_FORMAT_R8G8B8A8_UNORM, SourceOrder::kRGBA},
      {61, 2, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, SourceOrder::kRGBA},
      {1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, SourceOrder::kBGRA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " format " << c.format);
    fake_winrt::Reset();
    StartWindowCapture({c.width, c.height});
    const std::vector<uint8_t> source = Pattern(c.width, c.height, c.width);
    ComPtr<ID3D11Texture2D> texture = MakeTexture(c.width, c.height, c.format, source);
    for (int layout : {scrivel::kLayoutBGRA, scrivel::kLayoutRGBA, scrivel::kLayoutBGR}) {
      SCOPED_TRACE(::testing::Message() << "layout " << layout);
      ASSERT_EQ(SetPixelFormatInt(layout), 1);
      fake_winrt::Deliver(*Current().pool, texture.get(), {c.width, c.height});
      EXPECT_EQ(CopyFrame(), Rule(source, c.width, c.height, c.order, c.width, c.height, layout));
    }
    texture.Reset();
    CleanupCapture();
    ExpectAllLetGo();
  }
}

TEST_F(WinrtCapture, AFrameInAFormatOfNoLayoutIsCountedAndDropped) {
  StartWindowCapture({6, 4});
  std::vector<uint8_t> halfFloats(6 * 4 * 8, 0x3C);
  ComPtr<ID3D11Texture2D> texture = MakeTexture(6, 4, DXGI_FORMAT_R16G16B16A16_FLOAT, halfFloats, 8);
  fake_winrt::Deliver(*Current().pool, texture.get(), {6, 4});
  int64_t frames = 0;
  GetLastFrameTiming(nullptr, &frames);
  EXPECT_EQ(frames, 1);
  int buffered = -1, hasNew = -1;
  GetBufferInfo(nullptr, &buffered, &hasNew, nullptr);
  EXPECT_EQ(hasNew, 0);
  EXPECT_EQ(buffered, 0);
  EXPECT_EQ(Current().framesClosed, 1);
  texture.Reset();
  CleanupCapture();
  ExpectAllLetGo();
}

TEST_F(WinrtCapture, AResizedWindowRecreatesThePoolAndItsFrameIsStillConverted) {
  StartWindowCapture({40, 30});
  ASSERT_EQ(SetPixelFormatInt(scrivel::kLayoutRGBA), 1);
  // The layout's pool format differs: re-created with 3 buffers at the item's size.
  ASSERT_EQ(Current().recreated.size(), 1u);
  EXPECT_EQ(Current().recreated[0].format, scrivel::abi::DirectXPixelFormat_R8G8B8A8UIntNormalized);
  EXPECT_EQ(Current().recreated[0].buffers, 3);
  EXPECT_EQ(Current().recreated[0].size.Width, 40);

  const std::vector<uint8_t> first = Pattern(40, 30, 1);
  ComPtr<ID3D11Texture2D> small = MakeTexture(40, 30, DXGI_FORMAT_R8G8B8A8_UNORM, first);
  fake_winrt::Deliver(*Current().pool, small.get(), {40, 30});
  const std::vector<uint8_t> before = CopyFrame();
  ASSERT_EQ(before, Rule(first, 40, 30, SourceOrder::kRGBA, 40, 30, scrivel::kLayoutRGBA));

  // The window grew: the first frame of the new size still comes in a texture
  // of the old pool's, and the part it does not cover keeps the last frame's bytes.
  fake_winrt::Deliver(*Current().pool, small.get(), {56, 20});
  ASSERT_EQ(Current().recreated.size(), 2u);
  EXPECT_EQ(Current().recreated[1].buffers, 3);
  EXPECT_EQ(Current().recreated[1].size.Width, 56);
  EXPECT_EQ(Current().recreated[1].size.Height, 20);
  int width = 0, height = 0;
  GetCurrentSize(&width, &height);
  EXPECT_EQ(width, 56);
  EXPECT_EQ(height, 20);
  const std::vector<uint8_t> grown = CopyFrame();
  EXPECT_EQ(grown, Rule(first, 40, 30, SourceOrder::kRGBA, 56, 20, scrivel::kLayoutRGBA, 0, 0, before));

  // Then the pool's new shape: a staging texture of that shape is made.
  const std::vector<uint8_t> second = Pattern(56, 20, 9);
  ComPtr<ID3D11Texture2D> large = MakeTexture(56, 20, DXGI_FORMAT_R8G8B8A8_UNORM, second);
  fake_winrt::Deliver(*Current().pool, large.get(), {56, 20});
  EXPECT_EQ(Current().recreated.size(), 2u);
  EXPECT_EQ(CopyFrame(), Rule(second, 56, 20, SourceOrder::kRGBA, 56, 20, scrivel::kLayoutRGBA));
  small.Reset();
  large.Reset();
  CleanupCapture();
  ExpectAllLetGo();
}

TEST_F(WinrtCapture, ARegionIsCutFromTheMonitorsFramesAndKeepsItsSize) {
  const MONITORINFO monitor = PrimaryMonitor();
  const int mw = monitor.rcMonitor.right - monitor.rcMonitor.left;
  const int mh = monitor.rcMonitor.bottom - monitor.rcMonitor.top;
  ASSERT_GE(mw, 400);
  ASSERT_GE(mh, 200);
  Current().itemSize = {mw, mh};
  int width = 0, height = 0;
  ASSERT_EQ(InitMonitorRegionCapture(0, 100, 50, 200, 100, &width, &height), 1);
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 100);
  int x = 0, y = 0, rw = 0, rh = 0, w = 0, h = 0;
  ASSERT_EQ(GetRegionInfo(&x, &y, &rw, &rh, &w, &h), 1);
  EXPECT_EQ(std::vector<int>({x, y, rw, rh, w, h}), std::vector<int>({100, 50, 200, 100, mw, mh}));
  ASSERT_EQ(SetPixelFormatInt(scrivel::kLayoutBGR), 1);

  const std::vector<uint8_t> whole = Pattern(mw, mh, 5);
  ComPtr<ID3D11Texture2D> texture = MakeTexture(mw, mh, DXGI_FORMAT_B8G8R8A8_UNORM, whole);
  fake_winrt::Deliver(*Current().pool, texture.get(), {mw, mh});
  const std::vector<uint8_t> first = CopyFrame();
  EXPECT_EQ(first, Rule(whole, mw, mh, SourceOrder::kBGRA, 200, 100, scrivel::kLayoutBGR, 100, 50));

  // The monitor's content shrank below the region's far edge: the pool follows
  // it, the output stays the region, and what the frame does not reach keeps
  // the last frame's bytes.
  const std::vector<uint8_t> smaller = Pattern(250, 120, 8);
  ComPtr<ID3D11Texture2D> shrunk = MakeTexture(250, 120, DXGI_FORMAT_B8G8R8A8_UNORM, smaller);
  fake_winrt::Deliver(*Current().pool, shrunk.get(), {250, 120});
  ASSERT_EQ(Current().recreated.size(), 1u);
  EXPECT_EQ(Current().recreated[0].size.Width, 250);
  GetCurrentSize(&width, &height);
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 100);
  EXPECT_EQ(CopyFrame(), Rule(smaller, 250, 120, SourceOrder::kBGRA, 200, 100, scrivel::kLayoutBGR, 100, 50, first));
  texture.Reset();
  shrunk.Reset();
  CleanupCapture();
  ExpectAllLetGo();
}

TEST_F(WinrtCapture, AFrameThatArrivesWhileOneIsBorrowedWaitsBesideIt) {
  StartWindowCapture({16, 8});
  const std::vector<uint8_t> a = Pattern(16, 8, 1), b = Pattern(16, 8, 2);
  ComPtr<ID3D11Texture2D> first = MakeTexture(16, 8, DXGI_FORMAT_B8G8R8A8_UNORM, a);
  ComPtr<ID3D11Texture2D> second = MakeTexture(16, 8, DXGI_FORMAT_B8G8R8A8_UNORM, b);
  fake_winrt::Deliver(*Current().pool, first.get(), {16, 8});
  int stride = 0, size = 0;
  const uint8_t* lent = GetCapturedFramePtr(&stride, &size);
  ASSERT_NE(lent, nullptr);
  EXPECT_EQ(stride, 64);
  ASSERT_EQ(size, 16 * 8 * 4);
  const std::vector<uint8_t> expectedA = Rule(a, 16, 8, SourceOrder::kBGRA, 16, 8, scrivel::kLayoutBGRA);
  ASSERT_EQ(std::vector<uint8_t>(lent, lent + size), expectedA);

  fake_winrt::Deliver(*Current().pool, second.get(), {16, 8});
  EXPECT_EQ(std::vector<uint8_t>(lent, lent + size), expectedA) << "the borrowed bytes changed";
  EXPECT_EQ(GetCapturedFramePtr(nullptr, nullptr), nullptr) << "lent twice";
  ReleaseCapturedFrame();
  EXPECT_EQ(CopyFrame(), Rule(b, 16, 8, SourceOrder::kBGRA, 16, 8, scrivel::kLayoutBGRA));
  first.Reset();
  second.Reset();
  CleanupCapture();
  ExpectAllLetGo();
}

TEST_F(WinrtCapture, AClosedItemEndsTheCaptureAndALateEventOfAReplacedOneReachesNobody) {
  StartWindowCapture({8, 8});
  ComPtr<ID3D11Texture2D> texture = MakeTexture(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, Pattern(8, 8, 4));
  fake_winrt::Deliver(*Current().pool, texture.get(), {8, 8});
  fake_winrt::RaiseClosed(*Current().item);
  // An unread frame is not handed out once the item closed.
  std::vector<uint8_t> frame(8 * 8 * 4);
  EXPECT_EQ(GetCapturedFrame(frame.data(), static_cast<int>(frame.size())), 0);
  EXPECT_EQ(GetCapturedFramePtr(nullptr, nullptr), nullptr);
  EXPECT_EQ(GetCaptureMode(), 0) << "the record stays until the next Init or CleanupCapture";

  // The next Init starts afresh; the closed capture's pool and item, released
  // without being closed, may still raise their events: nothing listens.
  ComPtr<IUnknown> oldPool = fake_winrt::Hold(*Current().pool);
  fake_winrt::FakePool* old = Current().pool;
  int width = 0, height = 0;
  Current().itemSize = {12, 10};
  ASSERT_EQ(InitCapture(kWindow, &width, &height), 1);
  EXPECT_EQ(width, 12);
  EXPECT_TRUE(Current().closeOrder.empty()) << "a replaced record is released, not closed";
  UndoReplacedRecordsApartment();
  EXPECT_NE(Current().pool, old);
  fake_winrt::Deliver(*old, texture.get(), {8, 8});
  int64_t frames = -1;
  GetLastFrameTiming(nullptr, &frames);
  EXPECT_EQ(frames, 0);
  oldPool.Reset();
  texture.Reset();
  CleanupCapture();
  ExpectAllLetGo();
}

TEST_F(WinrtCapture, SettingsReachASessionThatHasThemAndFailWhereItLacksThem) {
  for (bool hasThem : {true, false}) {
    SCOPED_TRACE(hasThem ? "session with both settings" : "session without them");
    fake_winrt::Reset();
    Current().sessionHasBorderSetting = hasThem;
    Current().sessionHasCursorSetting = hasThem;
    StartWindowCapture({4, 4});
    EXPECT_EQ(SetBorderRequired(0), hasThem ? 1 : 0);
    EXPECT_EQ(SetCursorCapture(7), hasThem ? 1 : 0);
    EXPECT_EQ(Current().borderSettings, hasThem ? (std::vector<bool>{true, false}) : std::vector<bool>{});
    EXPECT_EQ(Current().cursorSettings, hasThem ? (std::vector<bool>{false, true}) : std::vector<bool>{});
    CleanupCapture();
    ExpectAllLetGo();
  }
}

TEST_F(WinrtCapture, HandlersAreAgileComObjectsReleasedWithTheirRegistration) {
  StartWindowCapture({4, 4});
  ComPtr<scrivel::abi::IFrameArrivedHandler> handler = fake_winrt::FirstFrameArrivedHandler(*Current().pool);
  ASSERT_TRUE(handler);
  struct Asked {
    IID iid;
    HRESULT answer;
  };
  const Asked asked[] = {
      {__uuidof(IUnknown), S_OK},
      {__uuidof(IAgileObject), S_OK},
      {__uuidof(scrivel::abi::IFrameArrivedHandler), S_OK},
      {__uuidof(scrivel::abi::IItemClosedHandler), E_NOINTERFACE},
      {__uuidof(IInspectable), E_NOINTERFACE},  // delegates are no runtime objects
  };
  for (const Asked& a : asked) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(handler->QueryInterface(a.iid, &object), a.answer);
    if (SUCCEEDED(a.answer)) {
      ASSERT_NE(object, nullptr);
      static_cast<IUnknown*>(object)->Release();
    } else {
      EXPECT_EQ(object, nullptr);
    }
  }
  CleanupCapture();
  // The pool dropped it when the library removed it, and the library its own.
  EXPECT_EQ(handler.Detach()->Release(), 0u);
  ExpectAllLetGo();
}

// What keeps a late event of a Runtime object whose owner of ours is gone
// from reaching the logic with a sender at an address that may be another's.
TEST(WinrtEventHandler, CallsItsFunctionWithItsSenderUntilDetached) {
  static std::atomic<int> calls{0};
  static int* seen = nullptr;
  int sender = 0;
  using Handler = scrivel::winrt::EventHandler<scrivel::abi::IFrameArrivedHandler,
                                               scrivel::abi::IDirect3D11CaptureFramePool, int>;
  ComPtr<Handler> handler = ComPtr<Handler>::Attach(Handler::Make(
      [](int* from) {
        seen = from;
        ++calls;
      },
      &sender));
  ASSERT_TRUE(handler);
  EXPECT_EQ(handler->Invoke(nullptr, nullptr), S_OK);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, &sender);
  handler->Detach();
  EXPECT_EQ(handler->Invoke(nullptr, nullptr), S_OK);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(handler.Detach()->Release(), 0u);
}

TEST_F(WinrtCapture, CleanupWhileFramesAreBeingDeliveredWaitsForTheHandlers) {
  StartWindowCapture({32, 32});
  ComPtr<ID3D11Texture2D> texture = MakeTexture(32, 32, DXGI_FORMAT_B8G8R8A8_UNORM, Pattern(32, 32, 6));
  ComPtr<IUnknown> pool = fake_winrt::Hold(*Current().pool);
  fake_winrt::FakePool* fake = Current().pool;
  std::atomic<bool> stop{false};
  std::thread system([&] {
    while (!stop) fake_winrt::Deliver(*fake, texture.get(), {32, 32});
  });
  // A reader waits for a frame while the capture goes.
  std::thread reader([] {
    std::vector<uint8_t> frame(32 * 32 * 4);
    while (GetCapturedFrame(frame.data(), static_cast<int>(frame.size())) == 1) {
    }
  });
  int64_t frames = 0;
  while (frames < 5) {
    std::this_thread::yield();
    GetLastFrameTiming(nullptr, &frames);
  }
  CleanupCapture();
  reader.join();
  stop = true;
  system.join();
  EXPECT_EQ(GetCaptureMode(), -1);
  pool.Reset();
  texture.Reset();
  ExpectAllLetGo();
}

}  // namespace
