/*
 * unit_internal.h: the unit rule the plane fit and the surface normal
 * share, with division by the length (not multiplication by its
 * reciprocal, as kn_vec_unitize does) so their results stay bit-exact.
 *
 * Invariant: v is changed in place and nothing else is touched.
 */
#ifndef VOZIVA_UNIT_INTERNAL_H
#define VOZIVA_UNIT_INTERNAL_H

#include <math.h>

#include "kn/vmath.h"

/* Makes v unit length: a squared length within 2^-23 of one leaves v
 * unchanged, a length below 2^-52 yields zero, else v is divided by its
 * length. */
inline void voziva_unitize(vect_t v)
{
    fastf_t sq = KN_MAGSQ(v);
    if (fabs(sq - 1.0) < KN_UNIT_SQ_TOL)
        return;
    fastf_t len = sqrt(sq);
    if (len < KN_UNIT_LEN_MIN) {
        KN_VZERO(v);
        return;
    }
    for (int k = 0; k < 3; k++)
        v[k] /= len;
}

#endif /* VOZIVA_UNIT_INTERNAL_H */
