/*
 * vmath.cpp: the unitizing rule shared by every vector routine.
 * Invariant: a vector already close enough to unit length is left bit for
 * bit unchanged, so repeated unitizing never drifts.
 */
#include "kn/vmath.h"

void kn_vec_unitize(vect_t v)
{
    fastf_t s = KN_MAGSQ(v);
    fastf_t d = s - 1.0;

    if (d > -KN_UNIT_SQ_TOL && d < KN_UNIT_SQ_TOL)
        return;
    fastf_t len = sqrt(s);
    if (len < KN_UNIT_LEN_MIN) {
        KN_VZERO(v);
        return;
    }
    fastf_t inv = 1.0 / len;
    KN_VSCALE(v, v, inv);
}
