/* The toolkit library's exported interface, for C and C++ callers. */
#ifndef KESTRIN_H
#define KESTRIN_H

#include "kestrin_frame.h"

#endif
