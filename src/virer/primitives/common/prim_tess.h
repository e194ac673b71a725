/*
 * primitives/common/prim_tess.h: what the shapes' tessellation slots
 * share: the face limit of one tessellation, the refusal of records that
 * hold a number that is not finite, and the per-use normals of a vertex.
 *
 * Invariant: a tessellator asks prim_tess_fits with its face count and
 * prim_tess_finite with its record before it makes anything in the model,
 * so a refusal leaves the model as it was.  Private to the library.
 */
#ifndef VIRER_PRIMITIVES_COMMON_PRIM_TESS_H
#define VIRER_PRIMITIVES_COMMON_PRIM_TESS_H

#include <stddef.h>

#include "kn/vmath.h"

struct kn_tol;

struct faceuse;
struct vertex;

/* Faces one tessellation may make: beyond this the mesh would take
 * gigabytes of model records for no visible gain. */
#define PRIM_TESS_MAX_FACES 4000000

/* Result of a tessellation refused before anything was made. */
#define PRIM_TESS_REFUSED (-1)

/* 1 when faces (a count computed before anything is made; NaN and
 * infinities count as too many) is at most PRIM_TESS_MAX_FACES; otherwise
 * logs "<who>: <faces> faces exceed the limit of <limit>\n" and returns
 * 0. */
int prim_tess_fits(const char *who, double faces);

/* 1 when every one of the n numbers is finite; otherwise logs "<who>:
 * record holds a number that is not finite\n" and returns 0. */
int prim_tess_finite(const char *who, const double *v, size_t n);

/* 1 when every edge of fu's loops joins two points apart (some coordinate
 * differing by 1e-77 or more); otherwise logs "<who>: an edge has no
 * length: the solid is too small for where it lies\n" and returns 0.  A
 * solid far from the origin for its size rounds neighbouring vertices onto
 * one point, and an edge without length is fatal to the box computation,
 * so each face is checked once its vertices are placed. */
int prim_tess_face_has_length(const char *who, const struct faceuse *fu);

/* 1 when the n points at pts (three numbers each) lie close enough to
 * the origin that their rounding stays far below tol->dist (256 units in
 * the last place of the farthest coordinate); otherwise logs "<who>:
 * coordinates up to <far> cannot be resolved to the distance tolerance
 * <dist>\n" and returns 0.  Coarser coordinates make faces the model
 * cannot sort or triangulate (squared lengths overflow beyond 1e154). */
int prim_tess_resolvable(const char *who, const double *pts, size_t n, const struct kn_tol *tol);

/* 1 when the faces of s stay a shell once vertices within tol->dist are
 * fused: no edge shrinks to a point, no loop meets a vertex twice and no
 * two vertices end up joined by the edges of more than two faces.  Otherwise logs "<who>: faces meet
 * ..." and returns 0.  Outward normals copy and glue the shell, and the
 * gluing is fatal on such edges: shapes read from files are checked
 * first. */
int prim_tess_shell_fusable(const char *who, const struct shell *s, const struct kn_tol *tol);
/* Every use of v in an OT_SAME faceuse gets n, every use in an
 * OT_OPPOSITE one -n (nmg_vertexuse_nv); a use outside any face is fatal
 * through ku_badmagic, as the shells made here have none. */
void prim_tess_vertex_normal(struct vertex *v, const vect_t n);

#endif /* VIRER_PRIMITIVES_COMMON_PRIM_TESS_H */
