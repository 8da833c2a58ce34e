/* Exports of this subsystem are declared here as they are built. */
#ifndef KESTRIN_ANIM_WRITE_H
#define KESTRIN_ANIM_WRITE_H

#include <stdint.h>

#include "kestrin_api.h"

#endif
