// Version reporting: the information box's text, the box itself under its
// caption, and no waiting without a display.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <webp/decode.h>

#include "frame/version.h"
#include "kestrin_frame.h"
#include "test_screen.h"
#include "test_support.h"

#include <X11/keysym.h>

namespace {

const char* const kCredits =
    "Kestrin, a WebP toolkit for scripts and programs.\r\n"
    "WebP coding by libwebp; images read and written with libpng, libjpeg-turbo, giflib and libtiff.";

TEST(VersionMessage, HasItsLinesByteForByte) {
  // The packed number holds one version part per byte: 0x010302 reads as 1, 3, 2.
  EXPECT_EQ(kestrin::VersionMessage("_Kestrin_x64.so", 0x010302),
            std::string("_Kestrin_x64.so\r\n"
                        "\r\n"
                        "v0.5.1 build 2025-08-28 beta\r\n"
                        "Libwebp v1.3.2\r\n"
                        "\r\n") +
                kCredits);
  struct Case {
    int packed;
    const char* text;
  };
  // Each byte is printed in decimal without padding, so 0x0A0B0C becomes "10.11.12".
  for (const Case& c : {Case{0x010204, "1.2.4"}, Case{0x000000, "0.0.0"}, Case{0x0A0B0C, "10.11.12"},
                        Case{0xFFFFFF, "255.255.255"}})
    EXPECT_EQ(kestrin::PackedVersionText(c.packed), c.text);
}

class VersionBox : public kestrin_test::ToolkitSuite {};

TEST_F(VersionBox, ShowsUntilAKeyClosesIt) {
  KESTRIN_REQUIRE_SCREEN(screen);
  auto* version = KESTRIN_EXPORT(WebP_DLL_Version);
  ASSERT_NE(version, nullptr);
  std::atomic<bool> returned{false};
  // The call blocks until the box is closed, so it runs on its own thread while this one acts as
  // the user.
  std::thread shown([&] {
    version();
    returned = true;
  });
  kestrin_test::XClient client(screen->name());
  const unsigned long box = kestrin_test::WaitForWindowNamed(client, "DLL Information", 10000);
  // An ASSERT here would return with the thread still unjoined, which terminates the process;
  // hence EXPECT and the if below.
  EXPECT_NE(box, 0u);
  if (box) {
    // The key press only reaches the box once it has the focus.
    EXPECT_TRUE(kestrin_test::WaitForFocus(client, box, 5000));
    EXPECT_FALSE(returned) << "the call waits for the box";
    kestrin_test::PressKey(client, XK_Return);
    // Polls with a limit, so a box that ignores the key fails the test instead of hanging it in
    // join.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!returned && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(returned);
  }
  if (!returned) kestrin_test::CloseWindow(client, box);  // so that the thread ends
  shown.join();
}

TEST_F(VersionBox, WithoutADisplayPrintsAndReturnsAtOnce) {
  auto* version = KESTRIN_EXPORT(WebP_DLL_Version);
  ASSERT_NE(version, nullptr);
  // Takes the display away for the rest of this test, before the call is made.
  kestrin_test::ScopedDisplay none(nullptr);
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  version();
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_LT(took, std::chrono::seconds(2));
  // Asks the linked libwebp for its version, so the expected text follows the library in use.
  const std::string libwebp = kestrin::PackedVersionText(WebPGetDecoderVersion());
  // On stderr the caption comes first and lines end in "\n", unlike the "\r\n" of the box's
  // message.
  EXPECT_EQ(written, "DLL Information\n_Kestrin_x64.so\n\nv0.5.1 build 2025-08-28 beta\nLibwebp v" + libwebp +
                         "\n\nKestrin, a WebP toolkit for scripts and programs.\nWebP coding by libwebp; images read "
                         "and written with libpng, libjpeg-turbo, giflib and libtiff.\n");
}

}  // namespace
