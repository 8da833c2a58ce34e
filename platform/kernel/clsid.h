// CLSID text parsing (ole32).
#pragma once

#include "win_types.h"

#define CO_E_CLASSSTRING ((HRESULT)0x800401F3u)

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits of either case) into a CLSID.
PLATFORM_API HRESULT WINAPI CLSIDFromString(LPCWSTR text, CLSID* clsid);
