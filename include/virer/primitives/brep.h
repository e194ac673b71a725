/*
 * virer/primitives/brep.h: rt_brep_internal, the record of the B-rep row
 * (ID_BREP), and the row's storage, describe, text and box slots
 * (primitives/brep/brep_store.cpp, brep_text.cpp).
 *
 * Invariant: `brep` is owned by the record and deleted with it, until the
 * preparation takes it over, after which it is null; every slot that needs
 * the B-rep answers -1 (with a message) for a record that no longer holds
 * one.  The stored body is one 3dm model stream (archive version 4)
 * holding exactly one B-rep object.
 */
#ifndef VIRER_PRIMITIVES_BREP_H
#define VIRER_PRIMITIVES_BREP_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/magic.h"
#include "kn/vmath.h"

namespace kon {
class ON_Brep;
}

struct db_i;
struct kn_tol;
struct ku_external;
struct ku_vls;
struct resource;
struct rt_db_internal;

struct rt_brep_internal {
    uint32_t magic;     /* RT_BREP_INTERNAL_MAGIC */
    kon::ON_Brep *brep; /* owned; null once the preparation has taken it */
};

/* Named results of the row's slots. */
#define RT_BREP_OK   0
#define RT_BREP_FAIL (-1)

#endif /* VIRER_PRIMITIVES_BREP_H */
