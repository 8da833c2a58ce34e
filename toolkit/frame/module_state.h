// State the module keeps for its whole life, set once by module start-up.
#pragma once

#include <webp/encode.h>

#include "kernel/os_version.h"

namespace kestrin {

// The file this build produces; shown wherever the library names itself.
extern const char* LibraryFileName;
extern RTL_OSVERSIONINFOW OsVersionRecord;
extern WebPConfig DefaultEncoderConfig;

// Idempotent; runs at load time (shared library and demo program alike).
void ModuleStartup();

}  // namespace kestrin
