/*
 * Calls the toolkit's frame functions through the pointers KESTRIN_EXPORT yields and checks who
 * owns the memory they pass across. Loaded bytes belong to the caller, who returns them with
 * LocalFree; WebP_FreeUp releases a result's data and clears its pointers; the version text is
 * never freed.
 */
#include <gtest/gtest.h>

#include <webp/decode.h>
#include <webp/types.h>

#include <cstring>

#include "kernel/memory.h"
#include "kestrin_frame.h"
#include "test_support.h"

namespace {

class FrameExports : public kestrin_test::ToolkitSuite {};

TEST_F(FrameExports, LoadWebPImageBinHandsOutALocalBlock) {
  auto* load = KESTRIN_EXPORT(LoadWebPImageBin);
  ASSERT_NE(load, nullptr);
  kestrin_test::TempDir dir;
  kestrin_test::WriteText(dir.File("x.bin"), "RIFF....WEBP");
  uint8_t* bytes = nullptr;
  ASSERT_EQ(load(dir.WideFile("x.bin").c_str(), &bytes), 12);
  EXPECT_EQ(std::memcmp(bytes, "RIFF....WEBP", 12), 0);
  EXPECT_EQ(LocalFree(bytes), nullptr);
  EXPECT_EQ(load(dir.WideFile("nope.bin").c_str(), &bytes), -1);
}

TEST_F(FrameExports, FreeUpReleasesTheBytesAndClearsTheRecord) {
  auto* freeUp = KESTRIN_EXPORT(WebP_FreeUp);
  ASSERT_NE(freeUp, nullptr);
  // These are stack variables, so the call may clear the pointers to them but must not free them.
  int pictureStandIn = 0, writerStandIn = 0;
  WebPMemoryResult result = {&pictureStandIn, &writerStandIn, static_cast<uint8_t*>(WebPMalloc(64)), 64};
  EXPECT_EQ(freeUp(&result), 1);
  EXPECT_EQ(result.picture, nullptr);
  EXPECT_EQ(result.writer, nullptr);
  EXPECT_EQ(result.data, nullptr);  // released (LeakSanitizer would report it otherwise)
  EXPECT_EQ(freeUp(&result), 1);    // a second call finds nothing to release
  EXPECT_EQ(freeUp(nullptr), 1);
  WebPMemoryResult noData = {&pictureStandIn, &writerStandIn, nullptr, 0};
  EXPECT_EQ(freeUp(&noData), 1);
  EXPECT_EQ(noData.picture, nullptr);
  EXPECT_EQ(noData.writer, nullptr);
}

TEST_F(FrameExports, VersionTextIsStatic) {
  auto* version = KESTRIN_EXPORT(Web_DLL_Version2);
  ASSERT_NE(version, nullptr);
  const char* first = version();
  EXPECT_STREQ(first, "0.5.1");
  // Compares addresses, not text: both calls must return the same storage.
  EXPECT_EQ(version(), first);
}

}  // namespace
