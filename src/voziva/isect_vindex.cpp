/*
 * isect_vindex.cpp: the model vertex search of the shell cracking and the
 * counters of the current crack.
 *
 * Invariant: isect_find_pnt answers exactly what nmg_find_pnt_in_model
 * answers for the same model, point and tolerance.
 */
#include "isect_internal.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_isect.h"

int nmg_isect_plain_loops = 0;

static thread_local struct nmg_crack_stats isect_vindex_stats;

struct vertex *isect_find_pnt(const struct model *m, const point_t pt, const struct kn_tol *tol)
{
    return nmg_find_pnt_in_model(m, pt, tol);
}

void isect_count_new_vertex(void)
{
    isect_vindex_stats.new_vertices++;
}

void nmg_crackshells_stats(struct nmg_crack_stats *out)
{
    *out = isect_vindex_stats;
}
