/*
 * virer/primitives/part_plot.h: the fixed wireframe of the particle row
 * (primitives/part/part_plot.cpp).
 *
 * Invariant: a refused call (-1, with a message) appends nothing.
 */
#ifndef VIRER_PRIMITIVES_PART_PLOT_H
#define VIRER_PRIMITIVES_PART_PLOT_H

#include "korvid_export.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct kg_tess_tol;
struct kn_tol;
struct ku_list;
struct rt_db_internal;
struct view_info;

/* The 13 points of one end of a particle: 0..7 the equator c + A .. at
 * 45-degree steps towards B, 8..11 at 45 degrees of latitude above points
 * 0, 2, 4, 6, and 12 the pole c + C. */
struct part_hemi {
    point_t pt[13];
};

/* Fills hemi from the centre and three perpendicular vectors: A and B
 * span the equator, C points to the pole. */
void rt_part_hemisphere(struct part_hemi *hemi, const point_t c, const vect_t A, const vect_t B,
                        const vect_t C);

/* A particle whose hull is one ball (a sphere, or one end enclosing the
 * other) as three 16-point circles about the model axes (51 commands);
 * any other as both ends' equators and meridians and four body lines (44
 * commands).  0, or -1 for a record holding a non-finite number. */
int rt_part_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                 const struct kn_tol *tol, const struct view_info *info);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_PART_PLOT_H */
