// Everything the kernel layer offers, for code that wants it all.
#pragma once

#include "clock.h"
#include "console.h"
#include "files.h"
#include "memory.h"
#include "modules.h"
#include "os_version.h"
#include "pixel_limits.h"
#include "threads.h"
#include "utf16.h"
#include "whole_file.h"
#include "win_types.h"
