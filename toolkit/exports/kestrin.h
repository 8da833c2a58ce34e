/* The toolkit library's exported interface, for C and C++ callers. */
#ifndef KESTRIN_H
#define KESTRIN_H

#include "kestrin_frame.h"
#include "kestrin_still.h"
#include "kestrin_anim_read.h"
#include "kestrin_anim_write.h"
#include "kestrin_recording.h"

#endif
