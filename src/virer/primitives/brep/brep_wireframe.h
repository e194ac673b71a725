/*
 * brep_wireframe.h: the pieces of the B-rep wireframe: the edges of a
 * B-rep as polylines (plain, or adaptive to a point spacing), and the
 * iso-parameter lines of faces on surfaces that close on themselves,
 * drawn from the leaves of a surface tree built for the occasion (plain
 * lines over untrimmed leaves, the parts inside the face over leaves that
 * need trim checks).  The B-rep and B-spline rows draw through them.
 *
 * Invariant: everything here only reads the B-rep and appends line moves
 * and draws to the caller's list (chunks from rt_vlfree()); every piece is
 * bounded by a count (points per edge, pieces per iso-line), so no
 * tolerance, spacing or parameter range can make a drawing loop run on.
 * Faces without a surface, edges without a curve draw nothing.
 */
#ifndef BREP_WIREFRAME_H
#define BREP_WIREFRAME_H

#include "brep_surface_tree.h"
#include "ku/list.h"
#include "nurbs/kon_brep.h"

/* Pieces of an untrimmed iso-line of a leaf. */
#define BREP_PLOT_ISO_RESOLUTION 100
/* A trimmed iso-line piece is drawn in steps of its length / this. */
#define BREP_PLOT_TRIM_DIVISOR 50
/* A trimmed piece whose step is not above this is not drawn. */
#define BREP_PLOT_TRIM_MIN_STEP 0.001
/* Tolerance of the curve-tree queries and of the crossing estimate. */
#define BREP_PLOT_TRIM_TOL 0.001
/* Crossings closer than this to the one kept before are dropped. */
#define BREP_PLOT_CROSS_MERGE 1e-6
/* Depth limits of the plot's surface trees, and their distance tolerance. */
#define BREP_PLOT_SUM_DEPTH 2
#define BREP_PLOT_REV_DEPTH 0
#define BREP_PLOT_TREE_TOL  0.005
/* Points of one adaptively drawn edge (its start and end included). */
#define BREP_PLOT_ADAPTIVE_MAX_POINTS 3600

/* The iso-lines of every face on a closed ON_RevSurface or ON_SumSurface,
   in face order; a face without a surface is logged with "Surface index %d
   not defined.\n" and skipped. */
void rt_brep_plot_faces(struct ku_list *vhead, const kon::ON_Brep &brep);

/* Each edge's curve as the polyline of brep_plot_curve at tolerance dist:
   a move to its first point and a draw to each following one. */
void rt_brep_plot_edges(struct ku_list *vhead, const kon::ON_Brep &brep, double dist);

/* Each edge drawn for point spacing s (> 0): a linear edge from its first
   vertex to its second, a curved one in at least degree + 1 pieces none
   longer than s (up to BREP_PLOT_ADAPTIVE_MAX_POINTS points), ending on
   the curve's end. */
void rt_brep_adaptive_plot_edges(struct ku_list *vhead, const kon::ON_Brep &brep, double s);

/* The iso-lines of every leaf under node: nothing for a leaf outside the
   face, the four trimmed sides of a leaf that needs trim checks, the
   untrimmed lines at its first v and its first u otherwise (neighbours
   draw the other sides). */
void rt_brep_plot_leaves(struct ku_list *vhead, const face_bv_tree *tree, const bv_node *node,
                         int resolution);

/* The untrimmed line at constant v from u0 to u1 (constant u from v0 to
   v1) in resolution equal pieces, each its own move and draw; nothing
   unless u0 < u1 (v0 < v1). */
void rt_brep_plot_iso_v(struct ku_list *vhead, const face_bv_tree *tree, double u0, double u1,
                        double v, int resolution);
void rt_brep_plot_iso_u(struct ku_list *vhead, const face_bv_tree *tree, double v0, double v1,
                        double u, int resolution);

/* The parts of the line at constant v over [u0, u1] (constant u over
   [v0, v1]) between consecutive pairs of the line's crossings with the
   face's trims; nothing for an odd number of crossings. */
void rt_brep_plot_trimmed_iso_v(struct ku_list *vhead, const face_bv_tree *tree, double u0,
                                double u1, double v);
void rt_brep_plot_trimmed_iso_u(struct ku_list *vhead, const face_bv_tree *tree, double v0,
                                double v1, double u);

#endif /* BREP_WIREFRAME_H */
