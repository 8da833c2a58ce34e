// Strings of the platform's UTF-16 code units (WCHAR), for C++ code that
// builds paths and texts it passes to the wide-character calls.
#pragma once

// C++ only: a C caller that includes it (through kernel.h) gets nothing.
#ifdef __cplusplus
#include <string>
#include <string_view>

#include "win_types.h"

using WideString = std::basic_string<WCHAR>;
using WideStringView = std::basic_string_view<WCHAR>;
#endif
