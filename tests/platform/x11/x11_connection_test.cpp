// Display connections of the platform layer: no display, refused requests and
// a server that goes away all end in failed calls, never in an exit, and other
// Xlib clients of the process keep their own error handling.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "test_screen.h"

#include <X11/Xlib.h>

#include "x11/x11_connection.h"
#include "x11/x11_image_transfer.h"
#include "x11/x11_monitors.h"

namespace {

using platform_x11::Connection;
using platform_x11::Request;

// No window in these tests has this id, so mapping it makes the server answer BadWindow.
constexpr Window kNoSuchWindow = 0x3FFFFF0;

TEST(X11Connection, NoDisplayGivesNoConnectionAtOnce) {
  // The clock spans all three attempts, so even together they may not sit out a long connection
  // timeout.
  const auto start = std::chrono::steady_clock::now();
  {
    kestrin_test::ScopedDisplay unset(nullptr);
    EXPECT_EQ(Connection::Open(nullptr), nullptr);
    EXPECT_EQ(platform_x11::SharedConnection(), nullptr);
  }
  EXPECT_EQ(Connection::Open(":4093"), nullptr) << "no server listens there";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

int foreignErrors = 0;
// Xlib ignores the return value. What counts is that the handler returns, since Xlib's default one
// ends the process.
int CountForeignError(Display*, XErrorEvent*) {
  ++foreignErrors;
  return 0;
}

TEST(X11Connection, ARefusedRequestFailsItsSequenceOnly) {
  KESTRIN_REQUIRE_SCREEN(screen);
  std::unique_ptr<Connection> connection = Connection::Open(screen->name().c_str());
  ASSERT_NE(connection, nullptr);
  // The process-wide handler stays the test's own: it sees the errors of
  // the test's client, and none of ours.
  foreignErrors = 0;
  // Up to the line that restores the handler only EXPECT checks are used: an ASSERT would return
  // early and leave this handler installed for later tests.
  auto previous = XSetErrorHandler(&CountForeignError);
  {
    Request request(*connection);
    // Mapping has no reply, so the call itself can't report the refusal. The error only arrives
    // once the server has been waited for, which Succeeded has to do.
    XMapWindow(request.display(), kNoSuchWindow);
    EXPECT_FALSE(request.Succeeded());
    EXPECT_EQ(request.lastErrorCode(), BadWindow);
    request.Reset();
    XWindowAttributes attributes;
    EXPECT_TRUE(XGetWindowAttributes(request.display(), connection->root(), &attributes));
    EXPECT_TRUE(request.Succeeded()) << "a reset forgives what came before";
  }
  {
    Request request(*connection);
    XMapWindow(request.display(), kNoSuchWindow);  // left without a look: the sequence's end waits for it
  }
  {
    Request request(*connection);
    XWindowAttributes attributes;
    EXPECT_TRUE(XGetWindowAttributes(request.display(), connection->root(), &attributes));
    EXPECT_TRUE(request.Succeeded()) << "an earlier sequence's error is not this one's";
    XMapWindow(request.display(), kNoSuchWindow);
    EXPECT_FALSE(request.Check());
    // The failed Check has already used up the BadWindow. The round trip brings in anything still
    // under way, so the next Check would see a late error.
    XSync(request.display(), False);
    EXPECT_TRUE(request.Check()) << "Check looks at the requests since the last Check";
  }
  EXPECT_EQ(foreignErrors, 0);
  kestrin_test::XClient client(screen->name());
  // The same refused request from a client outside the platform layer must reach the handler. This
  // shows that the zero above came from keeping errors apart and not from a handler that never
  // ran.
  XMapWindow(client.display(), kNoSuchWindow);
  client.Sync();
  EXPECT_EQ(foreignErrors, 1);
  XSetErrorHandler(previous);
  EXPECT_TRUE(connection->alive());
}

TEST(X11Connection, AServerThatGoesAwayGivesFailedCalls) {
  // Held by pointer so that the server can be stopped in mid-test while the connection to it lives
  // on.
  auto server = std::make_unique<kestrin_test::XvfbServer>(320, 240);
  ASSERT_TRUE(server->running()) << server->error();
  std::unique_ptr<Connection> connection = Connection::Open(server->name().c_str());
  ASSERT_NE(connection, nullptr);
  platform_x11::DrawableArea area;
  {
    Request request(*connection);
    ASSERT_TRUE(platform_x11::DescribeDrawable(request, connection->root(), area));
    EXPECT_EQ(area.width, 320);
  }
  server.reset();  // stopped and gone
  // The first round may be the one that discovers the loss; the second starts on a connection
  // already known to be broken. Both must return failure.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Request request(*connection);
    EXPECT_FALSE(platform_x11::DescribeDrawable(request, connection->root(), area));
    EXPECT_FALSE(request.Succeeded());
  }
  EXPECT_FALSE(connection->alive());
}

TEST(X11Connection, TheSharedConnectionFollowsDisplay) {
  KESTRIN_REQUIRE_SCREEN(screen);
  Connection* shared = platform_x11::SharedConnection();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->name(), screen->name());
  EXPECT_EQ(platform_x11::SharedConnection(), shared) << "opened once";
  kestrin_test::ScopedDisplay unset(nullptr);
  // The connection opened above must not be handed out once DISPLAY no longer names its server.
  EXPECT_EQ(platform_x11::SharedConnection(), nullptr);
}

TEST(X11Monitors, WithoutRandrTheScreenIsOnePrimaryMonitor) {
  kestrin_test::XvfbServer server(640, 360, {"-extension", "RANDR"});
  ASSERT_TRUE(server.running()) << server.error();
  std::unique_ptr<Connection> connection = Connection::Open(server.name().c_str());
  ASSERT_NE(connection, nullptr);
  Request request(*connection);
  // With no RANDR to ask, the size can only come from the screen itself, hence the unusual 640 x
  // 360.
  const std::vector<platform_x11::MonitorArea> monitors = platform_x11::ReadMonitors(request);
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0].width, 640);
  EXPECT_EQ(monitors[0].height, 360);
  EXPECT_TRUE(monitors[0].primary);
  EXPECT_TRUE(request.Succeeded()) << "a missing extension is no error";
}

}  // namespace
