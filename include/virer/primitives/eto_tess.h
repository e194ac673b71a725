/*
 * virer/primitives/eto_tess.h: the tessellation slot of the elliptical
 * torus row (primitives/eto/eto_tess.cpp).
 *
 * Invariant: a refused record or mesh size makes nothing in the model.
 */
#ifndef VIRER_PRIMITIVES_ETO_TESS_H
#define VIRER_PRIMITIVES_ETO_TESS_H

#include "korvid_export.h"

KORVID_BEGIN_C

struct kg_tess_tol;
struct kn_tol;
struct model;
struct nmgregion;
struct rt_db_internal;

/* Results of rt_eto_tess besides 0. */
#define RT_ETO_TESS_REFUSED (-1) /* not finite, too many faces, or no face plane */
#define RT_ETO_TESS_ZERO    (-2) /* r, r_d, |C| or |N| within 1e-4 of zero */
#define RT_ETO_TESS_OVERLAP (-3) /* the revolved ellipse crosses the axis */

/* A region of one closed shell of quadrilaterals, stored through r: the
 * cross-section ellipse of the wireframe (make_ellipse) in the
 * rt_circle_seg_count half-planes round the axis, wound outward, every
 * vertexuse carrying the ellipse's normal (reversed on the OT_OPPOSITE
 * side).  0; a negative result above, with a message and nothing made,
 * except that a face without a plane leaves the region made so far in m
 * and *r. */
int rt_eto_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_ETO_TESS_H */
