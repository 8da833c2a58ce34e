/*
 * Answers the console size query by asking the terminal driver for its window size through the
 * descriptor behind the handle, then fitting the result into 16-bit fields.
 */
#include "kernel/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "kernel/files.h"
#include "kernel/handles.h"

PLATFORM_API BOOL WINAPI GetConsoleScreenBufferInfo(HANDLE console, CONSOLE_SCREEN_BUFFER_INFO* info) {
  const int fd = platform::HandleToFd(console);
  winsize size{};
  if (fd < 0 || !info || !isatty(fd) || ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    platform::detail::lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  std::memset(info, 0, sizeof *info);
  const auto columns = static_cast<int16_t>(std::min<int>(size.ws_col, INT16_MAX));
  // A terminal may report 0 rows; at least 1 keeps srWindow.Bottom from becoming -1.
  const auto rows = static_cast<int16_t>(std::min<int>(std::max<int>(size.ws_row, 1), INT16_MAX));
  info->dwSize = {columns, rows};
  // Right and Bottom are inclusive: 80 by 24 gives 79 and 23.
  info->srWindow = {0, 0, static_cast<int16_t>(columns - 1), static_cast<int16_t>(rows - 1)};
  info->dwMaximumWindowSize = info->dwSize;
  return TRUE;
}
