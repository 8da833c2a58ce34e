/* Exports of this subsystem are declared here as they are built. */
#ifndef KESTRIN_ANIM_READ_H
#define KESTRIN_ANIM_READ_H

#include <stdint.h>

#include "kestrin_api.h"

#endif
