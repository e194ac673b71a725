/*
 * virer/primitives/tgc_tess.h: the tessellation slot of the cone and
 * cylinder rows and the cone's NURBS faces
 * (primitives/tgc/tgc_tess.cpp, primitives/tgc/tgc_tnurb.cpp).
 *
 * Invariant: a refused record or mesh size makes nothing in the model;
 * both slots orient their faces outward whatever the handedness of A, B
 * and H.
 */
#ifndef VIRER_PRIMITIVES_TGC_TESS_H
#define VIRER_PRIMITIVES_TGC_TESS_H

#include "korvid_export.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct faceuse;
struct kg_tess_tol;
struct kn_tol;
struct model;
struct nmgregion;
struct rt_db_internal;

/* Result of a refused or failed tessellation. */
#define RT_TGC_TESS_FAIL (-1)

/* A region of one closed shell, stored through r: an end polygon for each
 * end whose both lengths exceed half the distance tolerance, and side
 * triangles between 4n-point ellipses at levels along H (more levels where
 * the side's facets would be long and thin), an apex end being one shared
 * vertex; side vertexuses carry the side's normal (the ends' and the
 * apexes' none).  0; -1 (with a message, nothing made) for an end that is
 * a point with the other a point or a line, a record holding a number
 * that is not finite, or a mesh of more than PRIM_TESS_MAX_FACES faces;
 * -1 when a face has no plane (the region made so far stays in m and *r). */
int rt_tgc_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol);

/* A region of three faces with exact NURBS geometry, stored through r:
 * the two end disks (bilinear patches on the end planes, trimmed by a
 * rational quadratic circle in parameter space that maps onto the end
 * ellipse) and the rational ruled side between the end ellipses, on two
 * vertices at the ends of the first semi-axes, the side's circles shared
 * with the disks and its seam one edge.  0; -1 (with a message, nothing
 * made) for a record holding a number that is not finite. */
int rt_tgc_tnurb(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                 const struct kn_tol *tol);

/* Gives the one-edge face fu the bilinear square about the unit disk at
 * height z0, mapped by mat (u along -x when flag is set, +x otherwise),
 * places its vertex at the disk's point (1, 0, z0), and gives its edgeuse
 * the inscribed circle as a rational quadratic parameter curve starting
 * there. */
void nmg_tgc_disk_face(struct faceuse *fu, const mat_t mat, double z0, int flag);

/* Gives the four-edge face fu the ruled surface between the unit circle
 * mapped by top (v = 0) and by base (v = 1), places its vertices at
 * (u, v) = (0, 0) and (1, 1), and gives its edgeuses the boundary of the
 * unit parameter square as linear parameter curves. */
void nmg_tgc_nurb_side(struct faceuse *fu, const mat_t top, const mat_t base);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_TGC_TESS_H */
