/*
 * virer/primitives/ell_tess.h: the tessellation and NURBS slots of the
 * ellipsoid and sphere rows (primitives/ell/ell_tess.cpp,
 * primitives/ell/ell_tnurb.cpp) and the semi-axis frame they share.
 *
 * Invariant: neither slot changes the caller's record (a left-handed
 * record is worked on as a copy with C reversed); a refused record or mesh
 * size makes nothing in the model.
 */
#ifndef VIRER_PRIMITIVES_ELL_TESS_H
#define VIRER_PRIMITIVES_ELL_TESS_H

#include "korvid_export.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct faceuse;
struct kg_tess_tol;
struct kn_tol;
struct model;
struct nmgregion;
struct rt_db_internal;
struct rt_ell_internal;

/* Results of the slots besides 0. */
#define RT_ELL_TESS_REFUSED  (-1) /* not finite, too many faces, a face or plane not made */
#define RT_ELL_TESS_ZERO     (-2) /* a semi-axis shorter than the distance tolerance */
#define RT_ELL_TESS_NOT_PERP (-3) /* semi-axes not perpendicular */

/* The semi-axes of a checked record: a, b, c (c reversed when a, b, c is
 * left-handed) and their unit vectors. */
struct ell_tess_axes {
    point_t v;
    vect_t a, b, c;
    vect_t ua, ub, uc;
};

/* Checks eip for slot who ("tess" or "tnurb") and fills ax: 0, or a
 * negative result above with its message ("rt_ell_<who>():  ..."). */
int ell_tess_axes(const char *who, const struct rt_ell_internal *eip, const struct kn_tol *tol,
                  struct ell_tess_axes *ax);

/* A region of one closed shell of 8 nsegs^2 triangles in latitude strips
 * from the pole V + B to the pole V - B, nsegs = pi/2 over the angle step
 * of the tolerance (at least 2), stored through r as soon as it is made;
 * every vertexuse carries the outward normal (reversed on the OT_OPPOSITE
 * side).  0, or a negative result above; a face or plane that cannot be
 * made leaves the region made so far in m and *r. */
int rt_ell_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol);

/* A region of one face whose surface is the exact rational NURBS
 * ellipsoid (nmg_sphere_face_snurb), bounded by four edges with linear
 * parameter curves between its two vertices V - C and V + C, stored
 * through r.  0, or a negative result above. */
int rt_ell_tnurb(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                 const struct kn_tol *tol);

/* Gives fu the unit sphere, mapped by mat (homogeneous), as a 9 x 5
 * rational quadratic surface (point type 133): u from the pole z = -1 to
 * z = +1, v round the axis. */
void nmg_sphere_face_snurb(struct faceuse *fu, const mat_t mat);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_ELL_TESS_H */
