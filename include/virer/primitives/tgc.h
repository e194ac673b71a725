/*
 * virer/primitives/tgc.h: rt_tgc_internal, the record of the truncated
 * general cone, which the cone writers fill whole.
 *
 * Invariant: c is parallel to a and d to b; a and b are perpendicular to
 * each other (the writers make them perpendicular to h as well).
 */
#ifndef VIRER_PRIMITIVES_TGC_H
#define VIRER_PRIMITIVES_TGC_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct rt_tgc_internal {
    uint32_t magic;     /* RT_TGC_INTERNAL_MAGIC */
    vect_t v;           /* base point */
    vect_t h;           /* height vector, base to top */
    vect_t a;           /* semi-axes of the base ellipse */
    vect_t b;
    vect_t c;           /* semi-axes of the top ellipse, parallel to a, b */
    vect_t d;
};

#define RT_CK_TGC(_p) KU_CK_MAGIC(_p, RT_TGC_INTERNAL_MAGIC, "rt_tgc_internal")

KORVID_END_C

#endif /* VIRER_PRIMITIVES_TGC_H */
