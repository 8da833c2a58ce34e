// A test of the capture library's exports on the test screen, with a client
// of the test's own to draw with; the capture is cleaned up after each test.
#pragma once

#include <memory>

#include "capture_api.h"
#include "test_screen.h"

namespace kestrin_test {

class CaptureOnTestScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    screen_ = TestScreen(&why);
    if (!screen_) GTEST_SKIP() << "no test screen: " << why;
    ASSERT_TRUE(api.complete) << api.library.error();
    client_ = std::make_unique<XClient>(screen_->name());
    ASSERT_TRUE(client_->connected());
  }
  void TearDown() override {
    if (api.complete) api.CleanupCapture();
  }

  CaptureApi& api = Capture();
  const XvfbServer* screen_ = nullptr;
  std::unique_ptr<XClient> client_;
};

}  // namespace kestrin_test
