#include "frame/version.h"

#include "kestrin_frame.h"

// The literal lives in read-only storage for the life of the process, so every
// call returns the same address.
KESTRIN_API const char* Web_DLL_Version2(void) { return kestrin::kToolkitVersion; }
