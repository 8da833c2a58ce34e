// `kestrin record` on a Wayland desktop of the test's own: the capture
// backend records a native Wayland window through the portal; the GDI
// backends, which would copy Xwayland's black root window, fail and say why
// and what works there.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "anim_timeline.h"
#include "test_support.h"
#include "tool_runner.h"
#include "wayland/wayland_session.h"

namespace kestrin_test {
namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kAmber = 0xf0a000, kTeal = 0x00a0a0;

// 0xRRGGBB of the pixel at (x, y) of a frame.
uint32_t PixelAt(const Frame& frame, int width, int x, int y) {
  const uint8_t* p = frame.rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 12) return false;
  return true;
}

TEST(CliOnWayland, CaptureRecordsTheWaylandWindowAndGdiSaysWhy) {
  KESTRIN_REQUIRE_WAYLAND_SESSION(session, kWidth, kHeight);
  session.Enter();
  WaylandWindow window(session);
  ASSERT_TRUE(window.shown()) << window.error();
  TempDir dir;

  for (const char* backend : {"gdi", "gdi24"}) {
    SCOPED_TRACE(backend);
    const ToolRun gdi = RunTool({"record", "--backend", backend, "--seconds", "1", "-o", dir.File("gdi.webp")});
    EXPECT_EQ(gdi.exitCode, 2);
    EXPECT_NE(gdi.err.find("this is a Wayland session"), std::string::npos) << gdi.err;
    EXPECT_NE(gdi.err.find("--backend capture"), std::string::npos) << gdi.err;
    EXPECT_FALSE(PathExists(dir.File("gdi.webp")));
  }

  ASSERT_TRUE(window.Fill(kAmber));
  ToolProcess tool({"record", "--backend", "capture", "--seconds", "3", "-o", dir.File("capture.webp")});
  ASSERT_TRUE(tool.started());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(window.Fill(kTeal));
  ASSERT_TRUE(tool.Wait(60000));
  ASSERT_EQ(tool.run().exitCode, 0) << tool.run().err;
  const Animation animation = DecodeWebP(dir.File("capture.webp"));
  ASSERT_TRUE(animation.ok);
  ASSERT_EQ(animation.width, kWidth);
  ASSERT_EQ(animation.height, kHeight);
  ASSERT_FALSE(animation.frames.empty());
  // Every frame shows the window (never a black screen); the last one its last colour.
  for (const Frame& frame : animation.frames) {
    const uint32_t centre = PixelAt(frame, kWidth, kWidth / 2, kHeight / 2);
    EXPECT_TRUE(Near(centre, kAmber) || Near(centre, kTeal)) << std::hex << centre;
  }
  EXPECT_TRUE(Near(PixelAt(animation.frames.back(), kWidth, 5, 5), kTeal));
}

}  // namespace
}  // namespace kestrin_test
