/*
 * voziva/nurb_util.h: the NURBS knot-vector and control-mesh helpers the
 * topology's NURBS geometry needs.
 *
 * Knot arrays come from nmg_malloc and belong to the vector filled; the
 * vector's magic is left for the record that embeds it.
 */
#ifndef VOZIVA_NURB_UTIL_H
#define VOZIVA_NURB_UTIL_H

#include "voziva/nmg.h"

KORVID_BEGIN_C

/* Fills kv with num_interior + 2 x order knots in a new array: order copies
 * of lower, num_interior evenly spaced interior knots, order copies of
 * upper.  kv's magic is not touched. */
void nmg_nurb_kvknot(struct knot_vector *kv, int order, fastf_t lower, fastf_t upper,
                     int num_interior);

/* Box of srf's control mesh (rational points divided by their weight) in
 * min_pt, max_pt; points of weight zero are skipped with a message.  0, or
 * -1 for a null surface (the box is then the empty one). */
int nmg_nurb_s_bound(const struct face_g_snurb *srf, point_t min_pt, point_t max_pt);

KORVID_END_C

#endif /* VOZIVA_NURB_UTIL_H */
