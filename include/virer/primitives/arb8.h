/*
 * virer/primitives/arb8.h: rt_arb_internal, the record of the
 * eight-vertex polyhedron, which mk_arb8 fills.
 *
 * Invariant: the points keep the caller's order: 0-3 one face, 4-7 the
 * opposite face, i and i + 4 joined by an edge.
 */
#ifndef VIRER_PRIMITIVES_ARB8_H
#define VIRER_PRIMITIVES_ARB8_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct rt_arb_internal {
    uint32_t magic;     /* RT_ARB_INTERNAL_MAGIC */
    point_t pt[8];
};

#define RT_CK_ARB(_p) KU_CK_MAGIC(_p, RT_ARB_INTERNAL_MAGIC, "rt_arb_internal")

KORVID_END_C

#endif /* VIRER_PRIMITIVES_ARB8_H */
