/*
 * kn/tol.h: the distance and angle tolerance record of the geometry routines.
 *
 * dist and dist_sq decide coincidence and distance tests; perp is the bound
 * on |cos| below which two unit vectors count as perpendicular; para the
 * |cos| at or above which they count as parallel.  dist_sq is expected to
 * be dist squared; the routines read whichever field they document.
 */
#ifndef KN_TOL_H
#define KN_TOL_H

#include "korvid_export.h"

#include "ku/magic.h"

#include <stdint.h>

KORVID_BEGIN_C

struct kn_tol {
    uint32_t magic; /* KN_TOL_MAGIC */
    double dist;    /* distance tolerance */
    double dist_sq; /* its square */
    double perp;    /* |cos| below this: perpendicular */
    double para;    /* |cos| at or above this: parallel */
};
typedef struct kn_tol kn_tol;

/* The library's default tolerance, as an initializer. */
#define KN_TOL_INIT_DEFAULT                                                                        \
    {                                                                                              \
        KN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999                                               \
    }

/* Record check of a tolerance argument: fatal unless tol is a stamped
 * kn_tol (needs "ku/bomb.h"). */
#define KN_CK_TOL(_tol) KU_CK_MAGIC(_tol, KN_TOL_MAGIC, "kn_tol")

KORVID_END_C

#endif /* KN_TOL_H */
