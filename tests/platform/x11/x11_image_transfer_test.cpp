// Copies between the screen and memory: equal to XGetImage's pixels in every
// layout, with MIT-SHM and without, black where nothing is shown, and pixels
// put into a window read back unchanged.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "test_screen.h"

#include <X11/Xlib.h>

#include "x11/x11_connection.h"
#include "x11/x11_image_transfer.h"

namespace {

using kestrin_test::ReadPixels;
using platform_x11::Connection;
using platform_x11::PixelLayout;
using platform_x11::PixelRows;
using platform_x11::Request;

// A pixel of `layout` as 0xRRGGBB, and whether its fourth byte is what the layout promises.
uint32_t RgbAt(const std::vector<uint8_t>& bytes, PixelLayout layout, size_t index, bool& fourthByteRight) {
  // The index counts pixels, not bytes, and assumes rows without padding. In kBgrx the bytes 56 34
  // 12 00 give 0x123456 with the flag true.
  const uint8_t* p = bytes.data() + index * platform_x11::BytesPerPixel(layout);
  fourthByteRight = true;
  switch (layout) {
    case PixelLayout::kBgrx:
      fourthByteRight = p[3] == 0;
      return p[2] << 16 | p[1] << 8 | p[0];
    case PixelLayout::kBgra:
      fourthByteRight = p[3] == 255;
      return p[2] << 16 | p[1] << 8 | p[0];
    case PixelLayout::kRgba:
      fourthByteRight = p[3] == 255;
      return p[0] << 16 | p[1] << 8 | p[2];
    // Three-byte pixels have no fourth byte, so the flag keeps its true. Reading p[3] here would
    // look at the next pixel, or past the end for the last one.
    case PixelLayout::kBgr:
      return p[2] << 16 | p[1] << 8 | p[0];
  }
  return 0;
}

// When the drawable can't be described, rgb stays empty. When only the copy fails, rgb still holds
// whatever is in the buffer, so check ok before the pixels.
struct Copied {
  bool ok = false;
  std::vector<uint32_t> rgb;
  bool fourthBytesRight = true;
};

// Makes one copy in a Request of its own and unpacks it to 0xRRGGBB, so that results in different
// layouts can be compared with the same reference pixels.
Copied Copy(Connection& connection, Window drawable, int x, int y, int width, int height, PixelLayout layout) {
  Copied result;
  const int step = platform_x11::BytesPerPixel(layout);
  // The filler exposes pixels the copy never wrote: they would read as 0xA5A5A5, and 0xA5 is
  // neither of the fourth bytes a layout promises. Rows are packed tightly, so 50 pixels of kBgr
  // take 150 bytes, which is no multiple of four.
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * step, 0xA5);
  Request request(connection);
  platform_x11::DrawableArea area;
  if (!platform_x11::DescribeDrawable(request, drawable, area)) return result;
  result.ok = platform_x11::CopyFromDrawable(request, area, x, y, width, height,
                                             PixelRows{bytes.data(), static_cast<ptrdiff_t>(width) * step, layout});
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    bool right;
    result.rgb.push_back(RgbAt(bytes, layout, i, right));
    result.fourthBytesRight = result.fourthBytesRight && right;
  }
  return result;
}

struct CopyCase {
  const char* name;
  PixelLayout layout;
  bool sharedMemory;
  bool fromRoot;
};
// GoogleTest finds this overload by argument type and prints the name in failures instead of the
// struct's raw bytes.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class ScreenCopies : public ::testing::TestWithParam<CopyCase> {};

// Paints noise through one client and copies it through a separate connection, then compares with
// what the first client reads back. Noise makes a shifted row, swapped channel or wrong stride
// visible, which a plain colour would hide.
TEST_P(ScreenCopies, EqualXGetImage) {
  const CopyCase& c = GetParam();
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  kestrin_test::TestWindow window(client, 300, 200, 64, 48, 0x000000);
  window.Paint(0, 0, 64, 48, kestrin_test::NoisePixels(64 * 48, 7));
  std::unique_ptr<Connection> connection = Connection::Open(screen->name().c_str());
  ASSERT_NE(connection, nullptr);
  connection->AllowSharedMemory(c.sharedMemory);
  // Without this check a server lacking the extension would turn the shared-memory cases into
  // repeats of the plain ones.
  if (c.sharedMemory) {
    ASSERT_TRUE(connection->sharedMemoryOffered());
  }

  const Window source = c.fromRoot ? connection->root() : window.id();
  // The root rectangle starts ten pixels left of and above the window at 300,200, so it holds both
  // background and noise. The window rectangle ends at 55,43, inside the 64 x 48 window.
  const int x = c.fromRoot ? 290 : 5, y = c.fromRoot ? 190 : 3;
  Copied copied = Copy(*connection, source, x, y, 50, 40, c.layout);
  ASSERT_TRUE(copied.ok);
  EXPECT_EQ(copied.rgb, ReadPixels(client, source, x, y, 50, 40));
  EXPECT_TRUE(copied.fourthBytesRight);
  {
    // Equal pixels don't tell which path produced them, so this confirms that a request on the
    // connection has shared memory exactly when it was allowed.
    Request request(*connection);
    EXPECT_EQ(request.sharedMemory() != nullptr, c.sharedMemory);
  }
}

// kBgrx runs in all four combinations of path and source, the other layouts in one or two. The
// names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ScreenCopies,
    ::testing::Values(CopyCase{"bgrx_shm_root", PixelLayout::kBgrx, true, true},
                      CopyCase{"bgrx_plain_root", PixelLayout::kBgrx, false, true},
                      CopyCase{"bgrx_shm_window", PixelLayout::kBgrx, true, false},
                      CopyCase{"bgrx_plain_window", PixelLayout::kBgrx, false, false},
                      CopyCase{"bgr_shm_window", PixelLayout::kBgr, true, false},
                      CopyCase{"bgr_plain_root", PixelLayout::kBgr, false, true},
                      CopyCase{"bgra_shm_root", PixelLayout::kBgra, true, true},
                      CopyCase{"rgba_plain_window", PixelLayout::kRgba, false, false}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

// A copy where part of the rectangle is not on the screen: that part is black.
TEST(ScreenCopy, WhatIsNotShownIsBlack) {
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  const std::vector<uint32_t> noise = kestrin_test::NoisePixels(40 * 40, 3);
  kestrin_test::TestWindow corner(client, 1900, 1060, 40, 40, 0x000000);  // 20 x 20 of it on the screen
  corner.Paint(0, 0, 40, 40, noise);
  std::unique_ptr<Connection> connection = Connection::Open(screen->name().c_str());
  ASSERT_NE(connection, nullptr);

  for (bool sharedMemory : {true, false}) {
    connection->AllowSharedMemory(sharedMemory);
    // The same pixels are fetched twice, in the window's coordinates and in the root's, so one
    // index i serves both comparisons.
    Copied fromWindow = Copy(*connection, corner.id(), 0, 0, 40, 40, PixelLayout::kBgrx);
    ASSERT_TRUE(fromWindow.ok);
    Copied fromRoot = Copy(*connection, connection->root(), 1900, 1060, 40, 40, PixelLayout::kBgr);
    ASSERT_TRUE(fromRoot.ok);
    for (int row = 0; row < 40; ++row)
      for (int column = 0; column < 40; ++column) {
        const size_t i = static_cast<size_t>(row) * 40 + column;
        // Column 19 of row 0 is the last pixel on the screen and equals noise[19]; column 20 is
        // already black.
        const uint32_t expected = (row < 20 && column < 20) ? noise[i] : 0;
        ASSERT_EQ(fromWindow.rgb[i], expected) << "window " << column << "," << row << " shm " << sharedMemory;
        ASSERT_EQ(fromRoot.rgb[i], expected) << "root " << column << "," << row << " shm " << sharedMemory;
      }
    Copied beforeScreen = Copy(*connection, connection->root(), -10, -5, 20, 10, PixelLayout::kBgra);
    ASSERT_TRUE(beforeScreen.ok);
    // The reference covers only the visible 10 x 5 pixels, because XGetImage refuses a rectangle
    // that reaches outside the root window.
    std::vector<uint32_t> onScreen = ReadPixels(client, client.root(), 0, 0, 10, 5);
    for (int row = 0; row < 10; ++row)
      for (int column = 0; column < 20; ++column) {
        // The copy starts at -10,-5, so screen pixel 0,0 lands at column 10, row 5 and maps to
        // onScreen[0]. The last one, column 19 of row 9, maps to index 4 * 10 + 9 = 49.
        const uint32_t expected = (row >= 5 && column >= 10) ? onScreen[(row - 5) * 10 + column - 10] : 0;
        ASSERT_EQ(beforeScreen.rgb[row * 20 + column], expected) << column << "," << row;
      }
    EXPECT_TRUE(beforeScreen.fourthBytesRight) << "black in a layout with alpha is opaque";
  }

  XUnmapWindow(client.display(), corner.id());
  // The copy goes over another connection, and the server keeps no order between clients. The
  // unmapping must be finished before the copy is asked for.
  client.Sync();
  Copied hidden = Copy(*connection, corner.id(), 0, 0, 8, 8, PixelLayout::kBgrx);
  ASSERT_TRUE(hidden.ok);
  EXPECT_EQ(hidden.rgb, std::vector<uint32_t>(64, 0)) << "an unmapped window shows nothing";
}

TEST(ScreenCopy, AWindowThatIsGoneFailsTheCopy) {
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  kestrin_test::TestWindow window(client, 10, 10, 20, 20, 0x336699);
  const Window id = window.id();
  window.Destroy();
  std::unique_ptr<Connection> connection = Connection::Open(screen->name().c_str());
  ASSERT_NE(connection, nullptr);
  EXPECT_FALSE(Copy(*connection, id, 0, 0, 10, 10, PixelLayout::kBgrx).ok);
  // The root copy on the same connection shows that the refused id spoiled only its own request.
  EXPECT_TRUE(Copy(*connection, connection->root(), 0, 0, 10, 10, PixelLayout::kBgrx).ok);
  EXPECT_TRUE(connection->alive());
}

// A pixmap's image carries no visual of its own: its colours come from the
// visual it is described with, with MIT-SHM and without.
TEST(ScreenCopy, APixmapIsReadInItsVisualsColours) {
  KESTRIN_REQUIRE_SCREEN(screen);
  std::unique_ptr<Connection> connection = Connection::Open(screen->name().c_str());
  ASSERT_NE(connection, nullptr);
  Display* display = connection->display();
  // The depth is the default visual's own, since that is the visual the pixmap is described with
  // below.
  const Pixmap pixmap = XCreatePixmap(display, connection->root(), 16, 8, DefaultDepth(display, connection->screen()));
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XSetForeground(display, gc, 0x123456);
  XFillRectangle(display, pixmap, gc, 0, 0, 16, 8);
  XSetForeground(display, gc, 0xA0B0C0);
  // Covers columns 4 to 6 and rows 2 to 4, which leaves pixel 0 in the first colour.
  XFillRectangle(display, pixmap, gc, 4, 2, 3, 3);
  for (bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "MIT-SHM" : "XGetImage");
    connection->AllowSharedMemory(shared);
    std::vector<uint8_t> bytes(16 * 8 * 4, 0xA5);
    Request request(*connection);
    platform_x11::DrawableArea area;
    ASSERT_TRUE(platform_x11::DescribePixmap(request, pixmap, DefaultVisual(display, connection->screen()), area));
    // The stride of 64 is 16 pixels of 4 bytes.
    ASSERT_TRUE(platform_x11::CopyFromDrawable(request, area, 0, 0, 16, 8, PixelRows{bytes.data(), 64, PixelLayout::kRgba}));
    bool fourthByteRight;
    EXPECT_EQ(RgbAt(bytes, PixelLayout::kRgba, 0, fourthByteRight), 0x123456u);
    EXPECT_TRUE(fourthByteRight);
    // Index 53 is column 5 of row 3, the middle of the small rectangle, so swapped coordinates or
    // a wrong row length would miss it.
    EXPECT_EQ(RgbAt(bytes, PixelLayout::kRgba, 3 * 16 + 5, fourthByteRight), 0xA0B0C0u);
  }
  XFreeGC(display, gc);
  // Sent on the same connection as the description that follows, so the server frees the pixmap
  // first without a sync, and the id is then refused.
  XFreePixmap(display, pixmap);
  Request request(*connection);
  platform_x11::DrawableArea area;
  EXPECT_FALSE(platform_x11::DescribePixmap(request, pixmap, DefaultVisual(display, connection->screen()), area));
}

TEST(ScreenCopy, AServerWithoutMitShmIsReadPlainly) {
  kestrin_test::XvfbServer server(200, 100, {"-extension", "MIT-SHM"});
  ASSERT_TRUE(server.running()) << server.error();
  kestrin_test::XClient client(server.name());
  kestrin_test::TestWindow window(client, 20, 10, 30, 30, 0x000000);
  window.Paint(0, 0, 30, 30, kestrin_test::NoisePixels(900, 11));
  std::unique_ptr<Connection> connection = Connection::Open(server.name().c_str());
  ASSERT_NE(connection, nullptr);
  EXPECT_FALSE(connection->sharedMemoryOffered());
  // Shared memory is never switched off here: the copy has to fall back by itself. The rectangle
  // reaches five pixels past the window on each side, so background is compared too.
  Copied copied = Copy(*connection, connection->root(), 15, 5, 40, 40, PixelLayout::kBgrx);
  ASSERT_TRUE(copied.ok);
  EXPECT_EQ(copied.rgb, ReadPixels(client, client.root(), 15, 5, 40, 40));
}

// Memory rows into a window, in each source layout and row order.
TEST(ScreenPut, PixelsPutIntoAWindowReadBackUnchanged) {
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  kestrin_test::TestWindow window(client, 500, 300, 60, 40, 0x000000);
  std::unique_ptr<Connection> connection = Connection::Open(screen->name().c_str());
  ASSERT_NE(connection, nullptr);
  const std::vector<uint32_t> noise = kestrin_test::NoisePixels(30 * 20, 5);
  for (PixelLayout layout : {PixelLayout::kBgrx, PixelLayout::kBgr, PixelLayout::kRgba}) {
    for (bool sharedMemory : {true, false}) {
      for (bool bottomUp : {false, true}) {
        connection->AllowSharedMemory(sharedMemory);
        const int step = platform_x11::BytesPerPixel(layout);
        // Rows are rounded up to four bytes: 30 pixels of kBgr take 90 bytes and get a stride of
        // 92, while the four-byte layouts stay at 120.
        const ptrdiff_t stride = (30 * step + 3) / 4 * 4;
        std::vector<uint8_t> bytes(static_cast<size_t>(stride) * 20, 0);
        // For bottom-up rows the pointer names the last row in memory and the stride is negative,
        // so row 0 lies at 19 * stride and row 19 at the start of the buffer. The loops below fill
        // both orders through At with the same code.
        PixelRows rows{bottomUp ? bytes.data() + 19 * stride : bytes.data(), bottomUp ? -stride : stride, layout};
        for (int row = 0; row < 20; ++row)
          for (int column = 0; column < 30; ++column) {
            const uint32_t rgb = noise[row * 30 + column];
            uint8_t* p = rows.At(column, row);
            const uint8_t r = rgb >> 16, g = rgb >> 8, b = rgb;
            if (layout == PixelLayout::kRgba) {
              // The fourth byte is neither 0 nor 255, so a put that let it affect the colours
              // would fail the comparison.
              p[0] = r, p[1] = g, p[2] = b, p[3] = 0x11;
            } else {
              // Serves kBgrx and kBgr alike. It leaves p[3] alone, which in kBgr belongs to the
              // next pixel; in kBgrx it keeps its 0.
              p[0] = b, p[1] = g, p[2] = r;
            }
          }
        // Each round puts the same noise, so without clearing the window a put that did nothing
        // would pass on the previous round's pixels.
        window.Fill(0x000000);
        {
          Request request(*connection);
          platform_x11::DrawableArea area;
          ASSERT_TRUE(platform_x11::DescribeDrawable(request, window.id(), area));
          GC gc = XCreateGC(request.display(), window.id(), 0, nullptr);
          // Placed so that a quarter of it falls outside the window.
          EXPECT_TRUE(platform_x11::PutToDrawable(request, area, gc, 45, 30, 30, 20, rows));
          XFreeGC(request.display(), gc);
        }
        // The put starts at 45,30 in a 60 x 40 window, so columns 0 to 14 and rows 0 to 9 of the
        // source land inside it. The two arrays differ in row length: 15 for what is read back, 30
        // for the noise.
        std::vector<uint32_t> shown = ReadPixels(client, window.id(), 45, 30, 15, 10);
        for (int row = 0; row < 10; ++row)
          for (int column = 0; column < 15; ++column)
            ASSERT_EQ(shown[row * 15 + column], noise[row * 30 + column])
                << column << "," << row << " layout " << static_cast<int>(layout) << " shm " << sharedMemory
                << " bottom-up " << bottomUp;
      }
    }
  }
}

}  // namespace
