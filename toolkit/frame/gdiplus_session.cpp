#include "gdiplus_session.h"

GdiplusStartupInput GdiplusStartupRecord{};
ULONG_PTR GdiplusSessionToken = 0;

int32_t GdiplusSessionStart() {
  GdiplusStartupRecord.GdiplusVersion = 1;
  return GdiplusStartup(&GdiplusSessionToken, &GdiplusStartupRecord, nullptr) == Ok ? -1 : 0;
}

void GdiplusSessionEnd() { GdiplusShutdown(GdiplusSessionToken); }
