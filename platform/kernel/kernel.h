// Everything the kernel layer offers, for code that wants it all.
#pragma once

#include "kernel/clock.h"
#include "kernel/console.h"
#include "kernel/files.h"
#include "kernel/memory.h"
#include "kernel/modules.h"
#include "kernel/os_version.h"
#include "kernel/threads.h"
#include "kernel/utf16.h"
#include "kernel/whole_file.h"
#include "kernel/win_types.h"
