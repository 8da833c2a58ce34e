/*
 * Both starters go through StartGdiplusSession, which writes the shared slot and the caller's
 * token only after GDI+ has accepted the start, so a failure changes neither.
 */
#include "frame/gdiplus_session.h"

namespace kestrin {

const GdiplusStartupInput GdiplusStartupRecord = {1, nullptr, FALSE, FALSE};
std::atomic<ULONG_PTR> GdiplusSessionToken{0};

bool StartGdiplusSession(ULONG_PTR& token) {
  ULONG_PTR issued = 0;
  if (GdiplusStartup(&issued, &GdiplusStartupRecord, nullptr) != Ok) return false;
  GdiplusSessionToken.store(issued);
  token = issued;
  return true;
}

int32_t GdiplusSessionStart() {
  ULONG_PTR token = 0;
  return StartGdiplusSession(token) ? -1 : 0;
}

void GdiplusSessionEnd() { GdiplusShutdown(GdiplusSessionToken.load()); }

}  // namespace kestrin
