/*
 * kon_brep_build.h (internal): what the B-rep builders share: a mark of
 * the tables' sizes with the rollback to it, the loop along the four sides
 * of a face's domain, the trim types from the edges' uses, and moved
 * copies of curves and surfaces.
 *
 * Invariant: a builder that fails rolls back to the mark it took first, so
 * the B-rep holds exactly what it held before the call.
 */
#ifndef KON_BREP_BUILD_H
#define KON_BREP_BUILD_H

#include <vector>

#include "nurbs/kon_brep.h"
#include "nurbs/kon_plane_surface.h"
#include "nurbs/kon_xform.h"

namespace kon {

struct kon_brep_mark {
    int c2, c3, s, v, e, t, l, f;
};

/* The tables' counts now. */
kon_brep_mark kon_brep_mark_take(const ON_Brep &b);

/* Removes (and deletes) everything added after mark, with the references
   older elements got to it; a trim left alone on its edge is boundary
   again. */
void kon_brep_rollback(ON_Brep &b, const kon_brep_mark &mark);

/* How the loop along a face's sides is made.  Sides 0 south, 1 east, 2
   north, 3 west; corners 0 (u0, v0), 1 (u1, v0), 2 (u1, v1), 3 (u0, v1),
   side s running from corner s to corner s + 1. */
struct kon_brep_sides {
    int edge[4];      /* a given edge for the side, or -1 to make one */
    bool rev[4];      /* the side runs against its given edge */
    int vertex[4];    /* a given vertex at the corner, or -1 */
    bool singular[4]; /* the side collapses to its corner's vertex */
    bool closed[2];   /* u closed: east and west share one seam edge; v:
                         south and north */
};

/* A plan with nothing given, the sides' closedness and singularity from
   surface s's tests. */
void kon_brep_sides_from_surface(const ON_Surface &s, kon_brep_sides &plan);

/* Appends to face fi the outer loop the plan describes: given edges and
   vertices used, others made (vertices at the corners, edges on the
   sides' iso-curves).  The loop, or null with nothing added. */
ON_BrepLoop *kon_brep_sides_loop(ON_Brep &b, int fi, const kon_brep_sides &plan);

/* Sets the type of every trim of edge e that has one from the number of
   its trims: one boundary, two in one loop seam, two mated; singular and
   other types stay. */
void kon_brep_edge_trim_types(ON_Brep &b, int ei);

/* The 2-D line curve from a to b over domain d (a valid increasing
   interval, else [0, 1]); null when memory is short. */
ON_Curve *kon_brep_line_2d(const ON_2dPoint &a, const ON_2dPoint &b, const ON_Interval &d);

/* The planar loops' pieces (kon_brep_planar.cpp): the affine map from
   model space onto plane surface ps's parameters (z 0), false when its
   extents or domain have no length; the image of c under it (reversed
   when rev), null without a NURBS form; twice the signed area a closed
   chain of 2-D curves encloses, from 64 samples a curve. */
bool kon_brep_planar_map(const ON_PlaneSurface &ps, ON_Xform &x);
ON_Curve *kon_brep_planar_image(const ON_Curve &c, const ON_Xform &x, bool rev);
double kon_brep_planar_area(const std::vector<ON_Curve *> &img);

/* A loop of type (outer or inner) on face fi, a face on a plane surface x
   maps into parameters, along the existing edges ei in chain order, edge
   k run backwards when rv[k]; its trims' 2-D curves the edges' images
   under x, an outer loop counter-clockwise and a hole clockwise (the
   chain turned round when it winds the other way).  The loop's index, or
   -1 with nothing added: no images, or a loop enclosing no area
   (kon_brep_shared.cpp). */
int kon_brep_planar_edge_loop(ON_Brep &b, int fi, ON_BrepLoop::TYPE type, const ON_Xform &x,
                              std::vector<int> ei, std::vector<bool> rv);

/* Sets a trim's m_pbox from its 2-D curve and grows its loop's box. */
void kon_brep_trim_box(ON_Brep &b, ON_BrepTrim &t);

/* A transformed copy of c or s (its NURBS form when it cannot follow and
   the form keeps its parameters); null when there is none. */
ON_Curve *kon_brep_moved_curve(const ON_Curve &c, const ON_Xform &x);
ON_Surface *kon_brep_moved_surface(const ON_Surface &s, const ON_Xform &x);

} // namespace kon

#endif /* KON_BREP_BUILD_H */
