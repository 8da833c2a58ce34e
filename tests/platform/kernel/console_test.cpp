// The console size: the terminal's columns and rows, or a failure for a
// handle that is no terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "kernel/console.h"
#include "kernel/files.h"
#include "kernel/utf16.h"
#include "test_support.h"

namespace {

TEST(KernelConsole, SizeIsTheTerminalsAndNoTerminalFails) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_col = 123;
  size.ws_row = 45;
  // The pair is created with 123 columns and 45 rows already set, so the expected numbers don't
  // depend on the terminal the tests run in.
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  // The slave is opened again by its path, so that the handle under test comes from CreateFileW
  // like the plain file's below.
  const std::string slaveName = ttyname(slave);
  HANDLE terminal = CreateFileW(platform::Utf8ToUtf16(slaveName).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(terminal, INVALID_HANDLE_VALUE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(terminal, &info));
  EXPECT_EQ(info.dwSize.X, 123);
  EXPECT_EQ(info.dwSize.Y, 45);
  // The window's edges are inclusive and count from zero: 123 columns end at 122, 45 rows at 44.
  EXPECT_EQ(info.srWindow.Right, 122);
  EXPECT_EQ(info.srWindow.Bottom, 44);
  // A resize shows at the next call.
  size.ws_col = 61;
  // Both ends of the pair share one window size, so setting it on the master changes what the
  // slave's handle reports.
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  ASSERT_TRUE(GetConsoleScreenBufferInfo(terminal, &info));
  EXPECT_EQ(info.dwSize.X, 61);
  CloseHandle(terminal);
  close(slave);
  close(master);

  kestrin_test::TempDir dir;
  HANDLE file = CreateFileW(dir.WideFile("out.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Cleared so that the code checked below can only come from the refused call.
  SetLastError(0);
  EXPECT_FALSE(GetConsoleScreenBufferInfo(file, &info));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(file);
  EXPECT_FALSE(GetConsoleScreenBufferInfo(nullptr, &info));
}

}  // namespace
