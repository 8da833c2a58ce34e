/*
 * Counts apartment initialisations per thread, so each must be undone on the thread that made it.
 */
#include "graphics_capture/com_object.h"

namespace {
thread_local int gApartmentInitialisations = 0;
}

HRESULT CoInitializeEx(void*, DWORD) { return gApartmentInitialisations++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (gApartmentInitialisations > 0) --gApartmentInitialisations;
}

int CoInitializeCount() { return gApartmentInitialisations; }
