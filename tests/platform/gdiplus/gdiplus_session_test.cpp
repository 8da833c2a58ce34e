// Sessions: starts nest, objects live while any session runs, and no call
// crashes when none does.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "frame/gdiplus_session.h"
#include "gdiplus_test_util.h"
#include "test_support.h"
#include "webp_mux_builder.h"

using gdiplus_test::Session;

namespace {

using namespace kestrin;

GdiplusStartupInput VersionOne() {
  GdiplusStartupInput input{};
  input.GdiplusVersion = 1;
  return input;
}

TEST(GdiplusSessions, CallsWithoutSessionFailWithStatus) {
  GpBitmap* bitmap = nullptr;
  EXPECT_EQ(GdipCreateBitmapFromScan0(4, 4, 0, PixelFormat32bppARGB, nullptr, &bitmap), GdiplusNotInitialized);
  EXPECT_EQ(bitmap, nullptr);
  // A handle that is no object at all is never dereferenced.
  auto* bogus = reinterpret_cast<GpImage*>(static_cast<uintptr_t>(0x10));
  REAL w = 0, h = 0;
  EXPECT_EQ(GdipGetImageDimension(bogus, &w, &h), GdiplusNotInitialized);
  EXPECT_EQ(GdipDisposeImage(bogus), GdiplusNotInitialized);
  GpImage* image = nullptr;
  EXPECT_EQ(GdipLoadImageFromFile(u"/nonexistent.png", &image), GdiplusNotInitialized);
}

TEST(GdiplusSessions, StartupChecksItsArguments) {
  ULONG_PTR token = 0;
  GdiplusStartupInput input = VersionOne();
  EXPECT_EQ(GdiplusStartup(nullptr, &input, nullptr), InvalidParameter);
  EXPECT_EQ(GdiplusStartup(&token, nullptr, nullptr), InvalidParameter);
  input.GdiplusVersion = 0;
  EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), UnsupportedGdiplusVersion);
  input.GdiplusVersion = 1;
  input.SuppressBackgroundThread = TRUE;  // needs the notification hooks returned
  EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), InvalidParameter);
  GdiplusStartupOutput output{};
  ASSERT_EQ(GdiplusStartup(&token, &input, &output), Ok);
  EXPECT_NE(output.NotificationHook, nullptr);
  EXPECT_NE(output.NotificationUnhook, nullptr);
  GdiplusShutdown(token);
}

TEST(GdiplusSessions, ObjectsOutliveASessionOnlyWhileAnotherRuns) {
  GdiplusStartupInput input = VersionOne();
  ULONG_PTR outer = 0, inner = 0;
  ASSERT_EQ(GdiplusStartup(&outer, &input, nullptr), Ok);
  ASSERT_EQ(GdiplusStartup(&inner, &input, nullptr), Ok);
  EXPECT_NE(outer, inner);
  GpBitmap* bitmap = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(3, 2, 0, PixelFormat32bppARGB, nullptr, &bitmap), Ok);

  GdiplusShutdown(inner);  // the outer session still runs
  REAL w = 0, h = 0;
  EXPECT_EQ(GdipGetImageDimension(bitmap, &w, &h), Ok);
  EXPECT_EQ(w, 3.0f);
  EXPECT_EQ(h, 2.0f);
  GdiplusShutdown(inner);  // an ended token ends nothing more
  EXPECT_EQ(GdipGetImageDimension(bitmap, &w, &h), Ok);

  GdiplusShutdown(outer);  // the last session: the bitmap goes with it
  EXPECT_EQ(GdipGetImageDimension(bitmap, &w, &h), GdiplusNotInitialized);
  Session again;
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(GdipGetImageDimension(bitmap, &w, &h), InvalidParameter);
  EXPECT_EQ(GdipDisposeImage(bitmap), InvalidParameter);
}

TEST(GdiplusSessions, DiagnosticCountsFollowSessionsAndObjects) {
  UINT sessions = 99, objects = 99;
  GdiplusDiagnosticCounts(&sessions, &objects);
  const UINT sessionsBefore = sessions, objectsBefore = objects;
  GdiplusStartupInput input = VersionOne();
  ULONG_PTR token = 0;
  ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
  GpBitmap* first = nullptr;
  GpBitmap* second = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(3, 2, 0, PixelFormat32bppARGB, nullptr, &first), Ok);
  ASSERT_EQ(GdipCreateBitmapFromScan0(3, 2, 0, PixelFormat32bppARGB, nullptr, &second), Ok);
  GdiplusDiagnosticCounts(&sessions, &objects);
  EXPECT_EQ(sessions, sessionsBefore + 1);
  EXPECT_EQ(objects, objectsBefore + 2);
  EXPECT_EQ(GdipDisposeImage(first), Ok);
  GdiplusDiagnosticCounts(nullptr, &objects);
  EXPECT_EQ(objects, objectsBefore + 1);
  GdiplusShutdown(token);
  GdiplusDiagnosticCounts(&sessions, &objects);
  EXPECT_EQ(sessions, sessionsBefore);
  // When that was the last session, the second bitmap went with it.
  EXPECT_EQ(objects, sessionsBefore == 0 ? 0u : objectsBefore + 1);
}

TEST(GdiplusSessions, DisposedAndForeignHandlesAreRefused) {
  Session session;
  ASSERT_TRUE(session.ok());
  GpBitmap* bitmap = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(2, 2, 0, PixelFormat32bppARGB, nullptr, &bitmap), Ok);
  GpGraphics* graphics = nullptr;
  ASSERT_EQ(GdipGetImageGraphicsContext(bitmap, &graphics), Ok);
  // A graphics handle is not an image, and the other way round.
  EXPECT_EQ(GdipDisposeImage(reinterpret_cast<GpImage*>(graphics)), InvalidParameter);
  EXPECT_EQ(GdipDeleteGraphics(reinterpret_cast<GpGraphics*>(bitmap)), InvalidParameter);
  EXPECT_EQ(GdipDisposeImage(bitmap), Ok);
  EXPECT_EQ(GdipDisposeImage(bitmap), InvalidParameter);
  // The graphics outlives its bitmap without drawing into freed memory.
  EXPECT_EQ(GdipGraphicsClear(graphics, 0xFF00FF00), InvalidParameter);
  EXPECT_EQ(GdipDeleteGraphics(graphics), Ok);
}

TEST(GdiplusSessions, ModuleSessionUsesItsSlot) {
  Session caller;
  ASSERT_TRUE(caller.ok());
  ASSERT_EQ(GdiplusSessionStart(), -1);
  EXPECT_EQ(GdiplusStartupRecord.GdiplusVersion, 1u);
  EXPECT_EQ(GdiplusStartupRecord.DebugEventCallback, nullptr);
  GpBitmap* bitmap = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat32bppARGB, nullptr, &bitmap), Ok);
  ULONG_PTR kept = GdiplusSessionToken;
  GdiplusSessionEnd();
  EXPECT_EQ(GdiplusSessionToken, kept);  // the slot is not cleared
  // The caller's own session keeps the bitmap alive, also after a repeated end.
  GdiplusSessionEnd();
  UINT w = 0;
  EXPECT_EQ(GdipGetImageWidth(bitmap, &w), Ok);
  EXPECT_EQ(GdipDisposeImage(bitmap), Ok);
}

// The library's own bookkeeping goes with it when a program unloads the
// toolkit: nothing is left for a leak checker to find.
TEST(GdiplusSessions, UnloadingTheToolkitLeavesNoLeak) {
  const std::string command = std::string("ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 ") +
                              KESTRIN_UNLOAD_PROBE + " " + KESTRIN_TOOLKIT_PATH;
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << command;
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no leak checker in this build";
  EXPECT_EQ(WEXITSTATUS(status), 0) << command;
}

// The bitmaps frames extracted to memory hand out need GDI+ running after the
// call: the toolkit holds one session for them, however many extractions,
// and ends it when it is unloaded.
TEST(GdiplusSessions, FramesToMemoryShareOneModuleSessionEndedAtUnload) {
  kestrin_test::TempDir dir;
  std::vector<kestrin_test::mux::Frame> frames;
  for (int i = 0; i < 3; ++i)
    frames.push_back({4, 4, std::vector<uint8_t>(64, static_cast<uint8_t>(40 * i + 20)), 0, 0, 50});
  const std::vector<uint8_t> animation = kestrin_test::mux::Assemble(frames);
  ASSERT_FALSE(animation.empty());
  kestrin_test::WriteBytes(dir.File("clip.webp"), animation);
  const std::string command = std::string("ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0 ") +
                              KESTRIN_UNLOAD_PROBE + " " + KESTRIN_TOOLKIT_PATH + " " + dir.File("clip.webp");
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << command;
  EXPECT_EQ(WEXITSTATUS(status), 0) << command
                                    << "\n12-13: the frames; 14: not one session for them; 16: a session left at unload";
}

}  // namespace
