/*
 * virer/roots.h: all complex roots of a real polynomial of degree up to 6,
 * as the ray intersection of curved surfaces needs them.  Closed forms are
 * used for cubics and quartics when their roots check out; otherwise an
 * iterative complex root finder and deflation.  No allocation.
 */
#ifndef VIRER_ROOTS_H
#define VIRER_ROOTS_H

#include "korvid_export.h"
#include "kn/poly.h"

KORVID_BEGIN_C

/*
 * Finds the roots of eqn, which is normalised and deflated in place; roots
 * must hold eqn->degree entries.  Returns the number of roots stored (fewer
 * than the degree when the iteration failed to converge).  name labels the
 * log messages.
 */
int rt_poly_roots(kn_poly_t *eqn, kn_complex_t roots[], const char *name);
/*
 * rt_poly_roots for callers that keep only roots near the real axis: a
 * root the closed forms give with an imaginary part of at least im_skip in
 * size is stored unpolished (polishing moves such a root by far less than
 * its distance from the axis, and finding it costs most of the solve).
 * INFINITY gives rt_poly_roots's answer.
 */
int rt_poly_roots_near_real(kn_poly_t *eqn, kn_complex_t roots[], const char *name,
                            double im_skip);
/*
 * Refines *nxZ to a root of eqn: the iteration at which it converged (0 for
 * the first), or -1 after 100 iterations.
 */
int rt_poly_findroot(kn_poly_t *eqn, kn_complex_t *nxZ, const char *name);
/* 0 when eqn's value at every root has both parts within 1e-5 of zero,
 * else 1. */
int rt_poly_checkroots(const kn_poly_t *eqn, const kn_complex_t *roots, int nroots);

KORVID_END_C

#endif /* VIRER_ROOTS_H */
