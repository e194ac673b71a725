/*
 * isect_edge_shell.cpp: an edge of shell 1 that belongs to no face
 * against the whole of shell 2 (its faces, wire loops, wire edges and lone
 * vertex), two wire edges against each other, and the copy of an edge
 * lying inside shell 2 into it as a wire loop.
 *
 * Invariant: afterwards eu1's vertices and every crossing with shell 2
 * are shared topology; collinear overlaps are resolved in the frame of
 * eu1's line.
 */
#include <math.h>

#include "isect_internal.h"
#include "kn/line.h"
#include "kn/plane.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_class_shell.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_isect.h"
#include "voziva/nmg_mod.h"

/* Pieces two collinear edges can make: each end breaks each edge once. */
#define EDGE_SHELL_MAX_EU 20

/* eu broken at v when v lies inside it on eu1's line (frame of assoc);
 * an end within tolerance is joined to v instead.  The new edgeuse or
 * null. */
static struct edgeuse *edge_shell_break_on_v(struct edgeuse *eu, struct vertex *v,
                                             const struct edgeuse *assoc,
                                             struct nmg_inter_struct *is)
{
    struct vertex *va = eu->vu_p->v_p, *vb = isect_next_eu(eu)->vu_p->v_p;
    if (v == va || v == vb)
        return NULL;
    point_t a, b, p;
    nmg_get_2d_vertex(a, va, is, &assoc->l.magic);
    nmg_get_2d_vertex(b, vb, is, &assoc->l.magic);
    nmg_get_2d_vertex(p, v, is, &assoc->l.magic);
    fastf_t dist = 0.0;
    int status = kn_isect_pnt2_lseg2(&dist, a, b, p, &is->tol);
    if (status == KN_PNT_ISECT_AT_A || status == KN_PNT_ISECT_AT_B) {
        nmg_jv(v, status == KN_PNT_ISECT_AT_A ? va : vb);
        return NULL;
    }
    if (status != KN_PNT_ISECT_INSIDE)
        return NULL;
    return nmg_ebreaker(v, eu, &is->tol);
}

static int edge_shell_same_ends(const struct edgeuse *e1, const struct edgeuse *e2)
{
    const struct vertex *a1 = e1->vu_p->v_p, *b1 = isect_end_v(e1);
    const struct vertex *a2 = e2->vu_p->v_p, *b2 = isect_end_v(e2);
    return (a1 == a2 && b1 == b2) || (a1 == b2 && b1 == a2);
}

/* Two collinear overlapping wire edges: each broken at the other's ends,
 * coincident pieces joined, the end uses they share enlisted. */
static void edge_shell_colinear(struct nmg_inter_struct *is, struct edgeuse *eu1,
                                struct edgeuse *eu2)
{
    nmg_isect2d_prep(is, &eu1->l.magic);
    struct vertexuse *vu[4] = { eu1->vu_p, isect_next_eu(eu1)->vu_p, eu2->vu_p,
                                isect_next_eu(eu2)->vu_p };
    struct edgeuse *list[EDGE_SHELL_MAX_EU] = { eu1, eu2 };
    int n = 2;
    for (int i = 0; i < n; i++)
        for (int k = 0; k < 4; k++) {
            struct edgeuse *neu = edge_shell_break_on_v(list[i], vu[k]->v_p, eu1, is);
            if (!neu)
                continue;
            nmg_enlist_vu(is, neu->vu_p, vu[k], NMG_INTER_NO_DIST);
            if (n >= EDGE_SHELL_MAX_EU)
                ku_bomb("nmg_isect_edge3p_edge3p() too many edgeuses\n");
            list[n++] = neu;
        }
    for (int i = 0; i < n - 1; i++)
        for (int j = i + 1; j < n - 1; j++)
            if (list[i]->e_p != list[j]->e_p && edge_shell_same_ends(list[i], list[j]))
                nmg_radial_join_eu(list[i], list[j], &is->tol);
    /* Only ends the two edges now share are enlisted: with no face on
     * either side, an end without a partner would get a stray vertex loop
     * in the other shell, away from it. */
    for (int k = 0; k < 4; k++) {
        struct vertexuse *other = NULL;
        for (int j = 0; j < 4 && !other; j++)
            if (vu[j] != vu[k] && vu[j]->v_p == vu[k]->v_p &&
                nmg_find_s_of_vu(vu[j]) != nmg_find_s_of_vu(vu[k]))
                other = vu[j];
        if (other)
            nmg_enlist_vu(is, vu[k], other, NMG_INTER_NO_DIST);
    }
}

static int edge_shell_at(fastf_t x, fastf_t at)
{
    return fabs(x - at) < ISECT_ZERO;
}

/* Joins two vertices unless they are one already. */
static void edge_shell_jv(struct vertex *a, struct vertex *b)
{
    if (a != b)
        nmg_jv(a, b);
}

/* An end of eu1 (va) at fraction d2 along eu2: joined to eu2's end there,
 * else eu2 broken at it. */
static void edge_shell_end_on(struct vertex *va, fastf_t d2, struct edgeuse *eu2,
                              const struct kn_tol *tol)
{
    if (edge_shell_at(d2, 0.0))
        edge_shell_jv(va, eu2->vu_p->v_p);
    else if (edge_shell_at(d2, 1.0))
        edge_shell_jv(va, isect_end_v(eu2));
    else
        nmg_ebreaker(va, eu2, tol);
}

void nmg_isect_edge3p_edge3p(struct nmg_inter_struct *is, struct edgeuse *eu1,
                             struct edgeuse *eu2)
{
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu2);
    struct vertexuse *vu1a = eu1->vu_p, *vu1b = isect_next_eu(eu1)->vu_p;
    struct vertexuse *vu2a = eu2->vu_p, *vu2b = isect_next_eu(eu2)->vu_p;
    struct vertex *v1a = vu1a->v_p, *v1b = vu1b->v_p, *v2a = vu2a->v_p, *v2b = vu2b->v_p;
    int trace = (nmg_debug & ISECT_DEBUG_TRACE) != 0;
    if (trace)
        ku_log("nmg_isect_edge3p_edge3p(eu1=%p, eu2=%p)\n\tvu1a=%p vu1b=%p, vu2a=%p vu2b=%p\n\t"
               "v1a=%p v1b=%p,   v2a=%p v2b=%p\n",
               (void *)eu1, (void *)eu2, (void *)vu1a, (void *)vu1b, (void *)vu2a, (void *)vu2b,
               (void *)v1a, (void *)v1b, (void *)v2a, (void *)v2b);
    if ((v1a == v2a && v1b == v2b) || (v1a == v2b && v1b == v2a)) {
        if (trace)
            ku_log("nmg_isect_edge3p_edge3p: shared edge topology, both ends\n");
        if (eu1->e_p != eu2->e_p)
            nmg_radial_join_eu(eu1, eu2, &is->tol);
        return;
    }
    vect_t d1, d2;
    KN_VSUB2(d1, v1b->vg_p->coord, v1a->vg_p->coord);
    KN_VSUB2(d2, v2b->vg_p->coord, v2a->vg_p->coord);
    fastf_t dist[2] = { 0.0, 0.0 };
    int status = kn_isect_lseg3_lseg3(dist, v1a->vg_p->coord, d1, v2a->vg_p->coord, d2, &is->tol);
    if (trace)
        ku_log("\trt_isect_line3_lseg3()=%d, dist: %g, %g\n", status, dist[0], dist[1]);
    if (status < 0)
        return;
    if (status == KN_LSEGS_OVERLAP) {
        ku_log("nmg_isect_edge3p_edge3p() collinear case.  Untested waters.\n");
        edge_shell_colinear(is, eu1, eu2);
        return;
    }
    if (edge_shell_at(dist[0], 0.0)) {
        edge_shell_end_on(v1a, dist[1], eu2, &is->tol);
        return;
    }
    if (edge_shell_at(dist[0], 1.0)) {
        edge_shell_end_on(v1b, dist[1], eu2, &is->tol);
        return;
    }
    if (dist[1] < 0.0 || dist[1] > 1.0)
        return;
    if (edge_shell_at(dist[1], 0.0)) {
        nmg_ebreaker(v2a, eu1, &is->tol);
    } else if (edge_shell_at(dist[1], 1.0)) {
        nmg_ebreaker(v2b, eu1, &is->tol);
    } else {
        point_t p;
        KN_VJOIN1(p, v2a->vg_p->coord, dist[1], d2);
        struct vertex *v = nmg_e2break(eu1, eu2);
        nmg_vertex_gv(v, p);
        isect_new_vertex(v);
    }
}

/* An edgeuse of s2 between eu1's two vertices (either way), or null.
 * eu1's far end is its mate's vertex: for a wire edgeuse the next element
 * of the shell's list is no neighbour. */
static struct edgeuse *edge_shell_matching(const struct edgeuse *eu1, const struct shell *s2)
{
    const struct vertex *a = eu1->vu_p->v_p, *b = isect_end_v(eu1);
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &a->vu_hd)
    {
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC)
            continue;
        struct edgeuse *e = vu->up.eu_p;
        if (isect_end_v(e) == b && nmg_find_s_of_eu(e) == s2)
            return e;
    }
    return NULL;
}

/* eu1 copied into s2 as a two-edge wire loop on eu1's edge. */
static void edge_shell_copy(struct edgeuse *eu1, struct shell *s2, const struct kn_tol *tol)
{
    struct loopuse *lu = nmg_mlv(&s2->l.magic, eu1->vu_p->v_p, OT_UNSPEC);
    struct edgeuse *first = nmg_meonvu(NMG_LIST_FIRST(struct vertexuse, &lu->down_hd));
    struct edgeuse *second = nmg_eusplit(isect_end_v(eu1), first, 0);
    nmg_use_edge_g(first, eu1->g.magic_p);
    nmg_use_edge_g(second, eu1->g.magic_p);
    nmg_radial_join_eu(eu1, second, tol);
    nmg_radial_join_eu(eu1, first, tol);
    nmg_loop_g(lu->l_p, tol);
    if (nmg_debug & ISECT_DEBUG_TRACE)
        ku_log("nmg_isect_edge3p_shell(, eu1=%p, s2=%p) Added wire lu=%p\n", (void *)eu1,
               (void *)s2, (void *)lu);
}

/* eu1 against s2's wire loops, wire edges and lone vertex. */
static void edge_shell_wires(struct nmg_inter_struct *is, struct edgeuse *eu1, struct shell *s2)
{
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &s2->lu_hd)
    {
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC) {
            nmg_isect_vertex3_edge3p(is, NMG_LIST_FIRST(struct vertexuse, &lu->down_hd), eu1);
            continue;
        }
        struct edgeuse *eu2;
        KU_LIST_FOR(eu2, struct edgeuse, &lu->down_hd)
        nmg_isect_edge3p_edge3p(is, eu1, eu2);
    }
    struct edgeuse *eu2;
    KU_LIST_FOR(eu2, struct edgeuse, &s2->eu_hd)
    nmg_isect_edge3p_edge3p(is, eu1, eu2);
    if (s2->vu_p)
        nmg_isect_vertex3_edge3p(is, s2->vu_p, eu1);
}

void nmg_isect_edge3p_shell(struct nmg_inter_struct *is, struct edgeuse *eu1, struct shell *s2,
                            struct ku_list *vlfree)
{
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_SHELL(s2);
    int trace = (nmg_debug & ISECT_DEBUG_TRACE) != 0;
    if (trace)
        ku_log("nmg_isect_edge3p_shell(, eu1=%p, s2=%p) START\n", (void *)eu1, (void *)s2);
    struct edgeuse *eu2 = edge_shell_matching(eu1, s2);
    if (eu2) {
        if (eu2->e_p != eu1->e_p)
            nmg_radial_join_eu(eu1, eu2, &is->tol);
        return;
    }
    const fastf_t *a = eu1->vu_p->v_p->vg_p->coord;
    KN_VMOVE(is->pt, a);
    KN_VSUB2(is->dir, isect_end_v(eu1)->vg_p->coord, a);
    kn_vec_unitize(is->dir);
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s2->fu_hd)
    {
        if (fu->orientation != OT_SAME)
            continue;
        is->fu2 = fu;
        nmg_isect_wireedge3p_face3p(is, eu1, fu, vlfree);
    }
    is->fu2 = NULL;
    edge_shell_wires(is, eu1, s2);
    if (!edge_shell_matching(eu1, s2)) {
        point_t mid;
        KN_VADD2(mid, eu1->vu_p->v_p->vg_p->coord, isect_end_v(eu1)->vg_p->coord);
        KN_VSCALE(mid, mid, 0.5);
        if (nmg_class_pnt_s(mid, s2, 0, vlfree, &is->tol) != NMG_CLASS_AoutB)
            edge_shell_copy(eu1, s2, &is->tol);
    }
    if (trace)
        ku_log("nmg_isect_edge3p_shell(, eu1=%p, s2=%p) END\n", (void *)eu1, (void *)s2);
}
