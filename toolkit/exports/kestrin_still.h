/* Exports of this subsystem are declared here as they are built. */
#ifndef KESTRIN_STILL_H
#define KESTRIN_STILL_H

#include <stdint.h>

#include "kestrin_api.h"

#endif
