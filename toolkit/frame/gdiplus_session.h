// The GDI+ session that exports open around their own work.
#pragma once

#include <atomic>
#include <cstdint>

#include "gdiplus/gdiplus_flat.h"

namespace kestrin {

// The module's start-up input (GDI+ version 1, nothing else) and its token
// slot. The slot holds the token of the session started last, for callers
// that read it; sessions are ended by the token their starter kept, so
// exports on several threads never end one another's sessions.
extern const GdiplusStartupInput GdiplusStartupRecord;
extern std::atomic<ULONG_PTR> GdiplusSessionToken;

// Starts a session and stores its token in the slot: -1 when GDI+ started, 0 when not.
int32_t GdiplusSessionStart();
// Ends the session whose token is in the slot; the slot keeps its value.
void GdiplusSessionEnd();

// Starts a session, stores its token in the slot and gives it to `token`;
// false (token untouched) when GDI+ cannot start.
bool StartGdiplusSession(ULONG_PTR& token);

// Keeps GDI+ running for bitmaps the module hands out that are used after
// the call (frames extracted to memory): one session for the whole module,
// started by the first call that needs it and ended when the module unloads,
// so callers that hold no session of their own can use them and no call
// leaves a session behind that nobody can end. False when GDI+ cannot start.
bool HoldModuleGdiplusSession();

}  // namespace kestrin
