/*
 * fcut_touch.cpp: the face cutter's repair of a lone vertex that touches
 * a loop's edge.  A vertex placed in a face as a vertex loop was kept off
 * the face's edges by its distance in space; the loop classifier the
 * cutter's choices use judges its foot in the face's plane, and that foot
 * may lie on an edge the vertex itself is more than the tolerance from.
 * The join through such an edge has no sound side, so the edge is split at
 * the vertex and the step taken again with the vertex on the loop.
 *
 * Invariant: only an edge all of whose uses lie in the shell being cut is
 * split, so the other face's list and loops stay as they were; the table
 * keeps one entry per use of each vertex in the face.
 */
#include "kn/line.h"
#include "ku/log.h"
#include "kn/vmath.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_fcut.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"
#include "fcut_internal.h"

/* The vertex loop holding the group's one entry, or null. */
static struct loopuse *touch_lone_loop(const struct nmg_ray_state *rs, int s, int e)
{
    if (e - s != 1)
        return NULL;
    struct loopuse *lu = nmg_find_lu_of_vu(rs->vu[s]);
    return NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC ? lu : NULL;
}

/* 1 when every use of eu's edge lies in shell s. */
static int touch_edge_in_shell(const struct edgeuse *eu, const struct shell *s)
{
    const struct edgeuse *r = eu;
    do {
        if (nmg_find_s_of_eu(r) != s)
            return 0;
        r = r->radial_p->eumate_p;
    } while (r != eu);
    return 1;
}

/* The edgeuse of loop l whose open segment holds o's foot in the face's
 * plane, when the loop classifier puts o on l; else null. */
static struct edgeuse *touch_edge(const struct vertex *o, const struct loopuse *l,
                                  const struct nmg_ray_state *rs, struct ku_list *vlfree)
{
    if (NMG_LIST_FIRST_MAGIC(&l->down_hd) != NMG_EDGEUSE_MAGIC)
        return NULL;
    const fastf_t *p = o->vg_p->coord;
    if (nmg_class_pnt_lu_except(p, l, NULL, vlfree, &rs->tol) != NMG_CLASS_AonBshared)
        return NULL;
    const fastf_t *pl = rs->fu1->f_p->g.plane_p->N;
    point_t foot;
    KN_VJOIN1(foot, p, -(KN_VDOT(pl, p) - pl[3]), pl);
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &l->down_hd)
    {
        fastf_t d;
        point_t pca;
        if (kn_dist_pnt3_lseg3(&d, pca, eu->vu_p->v_p->vg_p->coord,
                               eu->eumate_p->vu_p->v_p->vg_p->coord, foot,
                               &rs->tol) == KN_PNT_LSEG_ON &&
            touch_edge_in_shell(eu, rs->sA))
            return eu;
    }
    return NULL;
}

/* The lone entry at position i (vertex loop lone) against the loops of
 * the other group [s, e). */
static int touch_settle(struct nmg_ray_state *rs, int i, struct loopuse *lone, int s, int e,
                        struct ku_list *vlfree)
{
    struct vertex *o = rs->vu[i]->v_p;
    for (int k = s; k < e; k++) {
        struct loopuse *l = nmg_find_lu_of_vu(rs->vu[k]);
        struct edgeuse *eu = touch_edge(o, l, rs, vlfree);
        if (!eu)
            continue;
        if (nmg_debug & FCUT_DEBUG_TRACE)
            ku_log("nmg_fcut_face: lone vertex %p settled on eu %p\n", (void *)o, (void *)eu);
        nmg_esplit(o, eu, 1);
        nmg_klu(lone);
        nmg_loop_g(l->l_p, &rs->tol);
        rs->vu[i] = nmg_find_v_in_face(o, rs->fu1);
        return 1;
    }
    return 0;
}

int fcut_settle_touching(struct nmg_ray_state *rs, int ps, int pe, int ns, int ne,
                         struct ku_list *vlfree)
{
    struct loopuse *lone = touch_lone_loop(rs, ns, ne);
    if (lone && touch_settle(rs, ns, lone, ps, pe, vlfree))
        return 1;
    lone = touch_lone_loop(rs, ps, pe);
    return lone && touch_settle(rs, ps, lone, ns, ne, vlfree);
}
