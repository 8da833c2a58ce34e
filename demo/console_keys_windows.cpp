// Key presses on the demo's Windows console: the console's own input records,
// with line input and echo off while a ConsoleKeys lives (its mode comes back
// when the object goes, at exit, and when Ctrl-C or the console's close end
// the program). Input that is no console (a file, a pipe, none) counts a
// pending byte, or its end, as a key press.
#include "console_keys.h"

#include <chrono>
#include <cstdlib>

#include "kernel/clock.h"
#include "kernel/files.h"
#include "kernel/threads.h"

// kernel32's console input, declared as the platform headers declare the rest.
#define ENABLE_LINE_INPUT 0x0002u
#define ENABLE_ECHO_INPUT 0x0004u
#define FILE_TYPE_PIPE 0x0003u
#define KEY_EVENT 0x0001u

typedef struct _KEY_EVENT_RECORD_PART {
  BOOL bKeyDown;
  WORD wRepeatCount;
  WORD wVirtualKeyCode;
  WORD wVirtualScanCode;
  WCHAR unicodeChar;
  DWORD dwControlKeyState;
} KEY_EVENT_RECORD_PART;

// INPUT_RECORD: an event type and the largest of its event records (16 bytes).
typedef struct _INPUT_RECORD_PART {
  WORD EventType;
  union {
    KEY_EVENT_RECORD_PART KeyEvent;
    BYTE bytes[16];
  } Event;
} INPUT_RECORD_PART;
static_assert(sizeof(INPUT_RECORD_PART) == 20, "INPUT_RECORD layout");

typedef BOOL(WINAPI* PHANDLER_ROUTINE)(DWORD controlType);

PLATFORM_API BOOL WINAPI GetConsoleMode(HANDLE console, LPDWORD mode);
PLATFORM_API BOOL WINAPI SetConsoleMode(HANDLE console, DWORD mode);
PLATFORM_API BOOL WINAPI ReadConsoleInputW(HANDLE console, INPUT_RECORD_PART* buffer, DWORD length, LPDWORD read);
PLATFORM_API BOOL WINAPI SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);
PLATFORM_API DWORD WINAPI GetFileType(HANDLE file);
PLATFORM_API BOOL WINAPI PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD size, LPDWORD read, LPDWORD available,
                                       LPDWORD left);

namespace demo {
namespace {

HANDLE input = nullptr;
DWORD savedMode = 0;
volatile LONG modeChanged = 0;

void RestoreConsole() {
  if (InterlockedCompareExchange(&modeChanged, 0, 1) == 1) SetConsoleMode(input, savedMode);
}

// Runs on a thread of its own; the default handler then ends the program.
BOOL WINAPI RestoreOnControl(DWORD) {
  RestoreConsole();
  return FALSE;
}

// A key that went down; other records (releases, the mouse, resizes) are taken and passed over.
bool TakeKeyPress() {
  INPUT_RECORD_PART records[16];
  DWORD read = 0;
  if (!ReadConsoleInputW(input, records, 16, &read)) return true;
  for (DWORD i = 0; i < read; ++i)
    if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown) return true;
  return false;
}

// Input that is no console: bytes waiting or the end count as a key. A pipe
// is asked whether bytes wait; a file or device is read at once.
bool TakePendingBytes() {
  if (GetFileType(input) == FILE_TYPE_PIPE) {
    DWORD available = 0;
    // A pipe whose writer has gone fails: its end.
    if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) return true;
    if (available == 0) return false;
  }
  char bytes[64];
  DWORD got = 0;
  ReadFile(input, bytes, sizeof bytes, &got, nullptr);
  return true;
}

}  // namespace

// Handles are not numbers that a later open takes again: nothing to do.
void OpenMissingStandardStreams() {}

ConsoleKeys::ConsoleKeys() {
  input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!input || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return;
  savedMode = mode;
  SetConsoleCtrlHandler(&RestoreOnControl, TRUE);
  std::atexit(&RestoreConsole);
  if (SetConsoleMode(input, mode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT))) modeChanged = 1;
}

ConsoleKeys::~ConsoleKeys() { RestoreConsole(); }

bool ConsoleKeys::WaitForKey(int timeoutMs) {
  input = GetStdHandle(STD_INPUT_HANDLE);
  if (!input || input == INVALID_HANDLE_VALUE) return true;
  DWORD mode = 0;
  const bool console = GetConsoleMode(input, &mode);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  while (true) {
    DWORD wait = INFINITE;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      wait = left > 0 ? static_cast<DWORD>(left) : 0;
    }
    if (console) {
      const DWORD signalled = WaitForSingleObject(input, wait);
      if (signalled == WAIT_FAILED) return true;
      if (signalled == WAIT_TIMEOUT) return false;
      if (TakeKeyPress()) return true;
      continue;
    }
    if (TakePendingBytes()) return true;
    if (wait == 0) return false;
    Sleep(wait < 20 ? wait : 20);  // a pipe cannot be waited on for bytes
  }
}

}  // namespace demo
