// The GDI+ session that exports open around their own work.
#pragma once

#include <cstdint>

#include "gdiplus/gdiplus_flat.h"

// The module's start-up input and its one token slot.
extern GdiplusStartupInput GdiplusStartupRecord;
extern ULONG_PTR GdiplusSessionToken;

// Starts a session and stores its token in the slot: -1 when GDI+ started, 0 when not.
int32_t GdiplusSessionStart();
// Ends the session whose token is in the slot; the slot keeps its value.
void GdiplusSessionEnd();
