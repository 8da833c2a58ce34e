// MessageBoxExW: the box shows up under its caption, above other windows, and
// each way of answering it ends the call; without a display it does not wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "test_screen.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "gdi/gdi.h"

namespace {

enum class Answer { kEnter, kEscape, kClickOk, kClose };
// One way of answering the box; the switch in the test turns it into input.
struct AnswerCase {
  const char* name;
  Answer answer;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class MessageBoxAnswers : public ::testing::TestWithParam<AnswerCase> {};

// The window's list of children runs from the bottom of the stack to its top.
bool IsAbove(const kestrin_test::XClient& client, Window upper, Window lower) {
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  // -1 means not found. Just the root's direct children are searched, so both windows must be
  // top-level with no frame window around them.
  int upperAt = -1, lowerAt = -1;
  if (XQueryTree(client.display(), client.root(), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      if (children[i] == upper) upperAt = static_cast<int>(i);
      if (children[i] == lower) lowerAt = static_cast<int>(i);
    }
    XFree(children);
  }
  // Both must be in the list: with lowerAt at least 0, a larger upperAt cannot be -1. A failed
  // query therefore counts as not above.
  return upperAt > lowerAt && lowerAt >= 0;
}

TEST_P(MessageBoxAnswers, EndTheBox) {
  KESTRIN_REQUIRE_SCREEN(screen);
  // -1 stands for no answer yet. The box's thread writes it while this one polls, hence the
  // atomic.
  std::atomic<int> result{-1};
  // MessageBoxExW returns once the box is answered, so it runs in a thread of its own while this
  // one plays the user.
  std::thread shown([&] {
    result = MessageBoxExW(nullptr, u"First line\r\nSecond line", u"Box Test", MB_OK | MB_ICONINFORMATION | MB_TOPMOST,
                           0x0409);
  });
  kestrin_test::XClient client(screen->name());
  const Window box = kestrin_test::WaitForWindowNamed(client, "Box Test", 10000);
  // EXPECT and not ASSERT while the thread runs: an early return would destroy a joinable
  // std::thread, which ends the whole process.
  EXPECT_NE(box, 0u);
  if (box) {
    EXPECT_TRUE(kestrin_test::WaitForFocus(client, box, 5000));
    // A window mapped over it: the box comes back on top.
    kestrin_test::TestWindow cover(client, 0, 0, 1920, 1080, 0x000000);
    // Coming back on top happens in the other thread, after the cover is mapped, so the stacking
    // is polled for up to five seconds instead of checked once.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!IsAbove(client, box, cover.id()) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(IsAbove(client, box, cover.id()));
    cover.Destroy();

    XWindowAttributes attributes;
    // A window's x and y are relative to its parent. The box was found among the root's children,
    // so they serve as screen coordinates for the click.
    XGetWindowAttributes(client.display(), box, &attributes);
    switch (GetParam().answer) {
      case Answer::kEnter:
        kestrin_test::PressKey(client, XK_Return);
        break;
      case Answer::kEscape:
        kestrin_test::PressKey(client, XK_Escape);
        break;
      case Answer::kClickOk:
        // The button sits in the middle of the bottom edge.
        kestrin_test::ClickAt(client, attributes.x + attributes.width / 2, attributes.y + attributes.height - 30);
        break;
      case Answer::kClose:
        kestrin_test::RequestClose(client, box);
        break;
    }
    auto answered = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (result == -1 && std::chrono::steady_clock::now() < answered)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // With OK as the sole button, Enter, Escape, the click and closing the window all give IDOK.
    EXPECT_EQ(result, IDOK);
    if (result == -1) kestrin_test::CloseWindow(client, box);  // so that the thread ends
  }
  // By now the box has been answered or closed, or was not found at all; if it were still open,
  // this would wait for it.
  shown.join();
  EXPECT_EQ(kestrin_test::WaitForWindowNamed(client, "Box Test", 0), 0u) << "the box is gone";
}

INSTANTIATE_TEST_SUITE_P(Ways, MessageBoxAnswers,
                         ::testing::Values(AnswerCase{"enter", Answer::kEnter}, AnswerCase{"escape", Answer::kEscape},
                                           AnswerCase{"click_ok", Answer::kClickOk},
                                           AnswerCase{"close", Answer::kClose}),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST(MessageBox, WithoutADisplayTheTextGoesToStandardErrorAtOnce) {
  kestrin_test::ScopedDisplay none(nullptr);
  ::testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  const int result = MessageBoxExW(nullptr, u"Line one\r\nLine two \u00e9", u"Caption", MB_OK, 0x0409);
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(written, "Caption\nLine one\nLine two \xC3\xA9\n");
  // Nobody answers here, so a box that waited for a user would miss this limit.
  EXPECT_LT(took, std::chrono::seconds(2));
}

TEST(MessageBox, OnlyTheOkBoxIsOffered) {
  kestrin_test::ScopedDisplay none(nullptr);
  // An unsupported button set returns 0, which is no button's result, so a caller cannot mistake
  // it for consent.
  EXPECT_EQ(MessageBoxExW(nullptr, u"text", u"caption", 0x00000001u /* OK and Cancel */, 0), 0);
}

}  // namespace
