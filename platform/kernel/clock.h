// Clocks and sleeping.
#pragma once

#include "win_types.h"

// Milliseconds since system start (CLOCK_MONOTONIC, which counts from boot).
PLATFORM_API DWORD WINAPI GetTickCount(void);
PLATFORM_API ULONGLONG WINAPI GetTickCount64(void);
// Nanosecond ticks of the monotonic clock; frequency 10^9.
PLATFORM_API BOOL WINAPI QueryPerformanceCounter(PLARGE_INTEGER count);
PLATFORM_API BOOL WINAPI QueryPerformanceFrequency(PLARGE_INTEGER frequency);
PLATFORM_API void WINAPI Sleep(DWORD milliseconds);
// Relative intervals (negative) in 100 ns units, as the platform takes them.
PLATFORM_API NTSTATUS WINAPI NtDelayExecution(BOOL alertable, PLARGE_INTEGER interval);
// Timer resolution: the monotonic clock already has it; counted for pairing only.
PLATFORM_API UINT WINAPI timeBeginPeriod(UINT period);
PLATFORM_API UINT WINAPI timeEndPeriod(UINT period);
