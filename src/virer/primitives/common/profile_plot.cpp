/*
 * primitives/common/profile_plot.cpp: chord tolerances, arc angle steps and
 * the bounded Bezier subdivision of 2-D profile curves, shared by the
 * sketch and the annotation drawings.
 *
 * Invariant: every piece the subdivision hands back is freed here; a
 * drawing never exceeds its work allowance.
 */
#include "virer/primitives/common/profile_plot.h"

#include <math.h>

#include "kg/tess_tol.h"
#include "ku/list.h"
#include "kn/vlist.h"
#include "voziva/nmg.h"
#include "voziva/nurb_bezier.h"

fastf_t rt_profile_chord_tol(const struct kg_tess_tol *ttol, fastf_t diag)
{
    fastf_t eps = (ttol->abs > 0.0 && ttol->abs < PROFILE_BIG_TOL) ? ttol->abs : PROFILE_BIG_TOL;
    if (ttol->rel > 0.0)
        eps = fmin(eps, ttol->rel * diag);
    return eps;
}

fastf_t rt_profile_angle_step(const struct kg_tess_tol *ttol, fastf_t r)
{
    fastf_t theta = M_PI / 4.0;
    if (ttol->abs > 0.0 && ttol->abs / r < 1.0)
        theta = fmin(theta, 2.0 * acos(1.0 - ttol->abs / r));
    if (ttol->rel > 0.0 && ttol->rel < 1.0)
        theta = fmin(theta, 2.0 * acos(1.0 - ttol->rel));
    if (ttol->norm > 0.0 && ttol->norm * M_PI / 180.0 < theta)
        theta = ttol->norm * M_PI / 180.0;
    return theta;
}

fastf_t rt_profile_diag(const point2d_t *verts, const int *ctl, int n)
{
    fastf_t b[4] = { INFINITY, -INFINITY, INFINITY, -INFINITY };
    for (int i = 0; i < n; i++) {
        const fastf_t *p = verts[ctl[i]];
        b[0] = fmin(b[0], p[0]);
        b[1] = fmax(b[1], p[0]);
        b[2] = fmin(b[2], p[1]);
        b[3] = fmax(b[3], p[1]);
    }
    return n > 0 ? hypot(b[1] - b[0], b[3] - b[2]) : 0.0;
}

void rt_profile_bezier(const struct profile_sink *sink, const point2d_t *verts, const int *ctl,
                       int deg, fastf_t eps)
{
    /* a polygon that never gets flat (a zero tolerance, coincident or
     * far-off points) would halve to 2^64 pieces: the subdivision starts
     * deep enough to stay within the allowance */
    long pieces = PROFILE_BEZ_WORK / ((long)(deg + 1) * (deg + 1));
    int levels = 0;
    while (levels < 12 && (2L << levels) <= pieces)
        levels++;
    struct bezier_2d_list *node = (struct bezier_2d_list *)nmg_calloc(
        1, sizeof(struct bezier_2d_list), "struct bezier_2d_list (NMG_ALLOC)");
    ku_list_init(&node->l);
    node->ctl = (point2d_t *)nmg_calloc((size_t)deg + 1, sizeof(point2d_t), "bezier ctl");
    for (int i = 0; i <= deg; i++)
        KN_V2MOVE(node->ctl[i], verts[ctl[i]]);
    struct bezier_2d_list *head = bezier_subdivide(node, deg, eps, PROFILE_BEZ_MAX_DEPTH - levels);
    int first = 1;
    while (!ku_list_is_empty(&head->l)) {
        struct bezier_2d_list *piece = (struct bezier_2d_list *)head->l.forw;
        if (first)
            sink->emit(sink->ctx, piece->ctl[0][0], piece->ctl[0][1], KN_VLIST_LINE_MOVE);
        first = 0;
        for (int i = 1; i <= deg; i++)
            sink->emit(sink->ctx, piece->ctl[i][0], piece->ctl[i][1], KN_VLIST_LINE_DRAW);
        ku_list_dequeue(&piece->l);
        nmg_free(piece->ctl, "bezier piece ctl");
        nmg_free(piece, "bezier piece");
    }
    nmg_free(head, "bezier_subdivide head");
}
