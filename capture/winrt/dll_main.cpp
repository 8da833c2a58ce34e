// The library's entry point for the system's notifications. At the end of the
// process the system has stopped every other thread before it tells the DLLs,
// some perhaps inside a call of ours or in the Runtime's: a capture still
// there is left to the system then, since destroying it would wait for those
// calls for ever. An unload by FreeLibrary destroys it as on Linux.
#include <windows.h>

#include "current_record.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved) scrivel::LeaveCurrentRecordAtProcessEnd();
  return TRUE;
}
