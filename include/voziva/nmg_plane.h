/*
 * voziva/nmg_plane.h: plane equations of faces and loops, loop areas and
 * winding, and points and normals of faces on NURBS surfaces.
 *
 * A plane is a unit normal and the distance d along it (N.P = d on the
 * plane); an all-zero plane means none.  The loop routines only read the
 * model; nmg_calc_face_g stores the fitted plane on the face.  A model is
 * edited by one thread at a time.
 */
#ifndef VOZIVA_NMG_PLANE_H
#define VOZIVA_NMG_PLANE_H

#include "voziva/nmg.h"

KORVID_BEGIN_C

/* Fits a plane to fu's vertices and stores it with nmg_face_g (fu becomes
 * OT_SAME, its mate OT_OPPOSITE): 0, or 1 when no plane was found (the
 * face is left unchanged). */
int nmg_calc_face_g(struct faceuse *fu, struct ku_list *vlfree);

/* The plane of fu: with one loop in all, the Newell plane of its first
 * loop of edges; with more (a hole, or several faces on one plane record),
 * the centred least-squares plane of every distinct vertex, turned to the
 * first loop's winding and centred in the vertex slab.  0 with pl filled,
 * or 1 with pl all zero: no loop of edges with a winding, no OT_SAME use
 * (logged), or a vertex set that spans no plane and lies in no coordinate
 * plane (logged). */
int nmg_calc_face_plane(struct faceuse *fu, plane_t pl, struct ku_list *vlfree);

/* The Newell plane of lu, d centred between the extreme vertex distances,
 * negated for an OT_OPPOSITE loopuse; all zero for a vertex loop, a crack
 * or a loop without winding. */
void nmg_loop_plane_newell(const struct loopuse *lu, plane_t pl);

/* The area of lu and its plane (d the mean vertex distance, no flip for
 * orientation); -1 with pl untouched for a vertex loop, a crack, a loop of
 * fewer than three edgeuses or one without winding. */
double nmg_loop_plane_area(const struct loopuse *lu, plane_t pl);

/* The area of lu measured about its own winding normal, which goes into
 * pl's normal (coordinates scaled and snapped near integers first, so
 * tiny and integer loops keep their sign); 0 with pl all zero for a vertex
 * loop, fewer than three edgeuses or no winding.  Never negative for a
 * planar loop; pl[3] is not meaningful. */
double nmg_loop_plane_area2(const struct loopuse *lu, plane_t pl, const struct kn_tol *tol);

/* Winding of lu about norm: 0 when its area lies within tol->dist_sq of
 * zero, -1 when it runs clockwise about norm, 1 when counter-clockwise. */
int nmg_loop_is_ccw(const struct loopuse *lu, const vect_t norm, const struct kn_tol *tol);

/* The point of fu's surface at (u, v), divided by its weight when
 * rational.  A face without a surface, or a surface whose points are not
 * three coordinates (four, weight last, when rational), is fatal. */
void nmg_snurb_fu_eval(const struct faceuse *fu, fastf_t u, fastf_t v, point_t pt);
/* The unit normal of fu's surface at (u, v), pointing out of the solid on
 * fu's side. */
void nmg_snurb_fu_get_norm(const struct faceuse *fu, fastf_t u, fastf_t v, vect_t norm);
/* The same at the parameters of vu's vertexuse_a_cnurb (fatal without). */
void nmg_snurb_fu_get_norm_at_vu(const struct faceuse *fu, const struct vertexuse *vu, vect_t norm);

KORVID_END_C

#endif /* VOZIVA_NMG_PLANE_H */
