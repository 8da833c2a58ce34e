// The console: the size of the terminal standard output is shown on.
#pragma once

#include "win_types.h"

typedef struct _COORD {
  int16_t X;
  int16_t Y;
} COORD;

typedef struct _SMALL_RECT {
  int16_t Left;
  int16_t Top;
  int16_t Right;
  int16_t Bottom;
} SMALL_RECT;

typedef struct _CONSOLE_SCREEN_BUFFER_INFO {
  COORD dwSize;
  COORD dwCursorPosition;
  WORD wAttributes;
  SMALL_RECT srWindow;
  COORD dwMaximumWindowSize;
} CONSOLE_SCREEN_BUFFER_INFO;
PLATFORM_STATIC_ASSERT(sizeof(CONSOLE_SCREEN_BUFFER_INFO) == 22, "CONSOLE_SCREEN_BUFFER_INFO layout");

// The terminal's columns and rows as the buffer's and the window's size; the
// cursor at 0, 0. FALSE (ERROR_INVALID_HANDLE) when the handle is no
// terminal, as for a redirected handle on the platform.
PLATFORM_API BOOL WINAPI GetConsoleScreenBufferInfo(HANDLE console, CONSOLE_SCREEN_BUFFER_INFO* info);
