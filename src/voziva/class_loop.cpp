/*
 * class_loop.cpp: one loop of a face against another loop of the same
 * face.
 *
 * Loops on the same edges are on each other; otherwise the first vertex of
 * lu1 that lu2 does not use decides, then the sides of a shared edge, then
 * edge midpoints.  Invariant: read-only; nothing allocates.
 */
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_info.h"

// Relates two loops of one face topologically first and geometrically only where that leaves the
// answer open. nmg_classify_lu_lu settles identical or mated loops, rejects loops it cannot
// compare, and sends the pair to class_edge_loops, or to class_vertex_loops when either is a lone
// vertex. The edge-loop path tries cheap pointer comparisons before point tests, and each later
// step relies on the earlier ones having failed to decide.
#define CLASS_DEBUG 0x100

struct vertexuse *nmg_find_v_in_lu(const struct vertex *v, const struct loopuse *lu)
{
    NMG_CK_VERTEX(v);
    NMG_CK_LOOPUSE(lu);
    struct vertexuse *vu;
    KU_LIST_FOR(vu, struct vertexuse, &v->vu_hd)
    {
        // A vertexuse hangs either directly on a loopuse (a lone-vertex loop) or on an edgeuse.
        // The magic must be checked before eu_p is followed.
        if (vu->up.magic_p == (const uint32_t *)lu)
            return vu;
        if (*vu->up.magic_p == NMG_EDGEUSE_MAGIC && vu->up.eu_p->up.lu_p == lu)
            return vu;
    }
    return NULL;
}

static size_t class_count_eu(const struct loopuse *lu)
{
    size_t n = 0;
    const struct ku_list *p;
    for (p = lu->down_hd.forw; p != &lu->down_hd; p = p->forw)
        n++;
    return n;
}

/* The edgeuse after (dir > 0) or before eu in its loop, skipping the head. */
static const struct edgeuse *class_step(const struct edgeuse *eu, int dir)
{
    const struct ku_list *hd = &eu->up.lu_p->down_hd;
    const struct ku_list *p = dir > 0 ? eu->l.forw : eu->l.back;
    // The list is circular through its head, which is not an edgeuse. In a one-edge loop the step
    // comes back to eu itself.
    if (p == hd)
        p = dir > 0 ? p->forw : p->back;
    return (const struct edgeuse *)p;
}

/* Both loops run over the same edges, from eu1 and eu2 stepping lu2 in
 * direction dir. */
static int class_same_edges(const struct edgeuse *eu1, const struct edgeuse *eu2, int dir)
{
    const struct edgeuse *a = eu1, *b = eu2;
    // Stops after one turn of eu1's loop and does not notice a length difference, so the caller
    // compares the edge counts first.
    do {
        if (a->e_p != b->e_p)
            return 0;
        a = class_step(a, 1);
        b = class_step(b, dir);
    } while (a != eu1);
    return 1;
}

/* lu2's answer for pt, turned to "inside the hole" for a hole; -2 when
 * it does not decide. */
static int class_by_point(const point_t pt, const struct loopuse *lu2, struct ku_list *vlfree,
                          const struct kn_tol *tol)
{
    int c = nmg_class_pnt_lu_except(pt, lu2, NULL, vlfree, tol);
    // On-boundary answers say nothing about the rest of the loop, so the caller moves on to
    // another point.
    if (c == NMG_CLASS_AonBshared || c == NMG_CLASS_AonBanti)
        return -2;
    if (lu2->orientation == OT_SAME)
        return c;
    if (c == NMG_CLASS_AinB)
        return NMG_CLASS_AoutB;
    if (c == NMG_CLASS_AoutB)
        return NMG_CLASS_AinB;
    return -2;
}

/* Two edge loops of one face. */
static int class_edge_loops(const struct loopuse *lu1, const struct loopuse *lu2,
                            struct ku_list *vlfree, const struct kn_tol *tol)
{
    const struct edgeuse *eu1 = NMG_LIST_FIRST(const struct edgeuse, &lu1->down_hd);
    const struct edgeuse *eu2 = NULL, *e;
    KU_LIST_FOR(e, const struct edgeuse, &lu2->down_hd)
    {
        if (e->e_p == eu1->e_p) {
            eu2 = e;
            break;
        }
    }
    // Both directions are tried because lu2 may run round the same edges in the opposite sense.
    if (eu2 && class_count_eu(lu1) == class_count_eu(lu2) &&
        (class_same_edges(eu1, eu2, 1) || class_same_edges(eu1, eu2, -1)))
        return NMG_CLASS_AonBshared;
    KU_LIST_FOR(e, const struct edgeuse, &lu1->down_hd)
    {
        // Shared vertices are skipped since they lie on lu2 and could only give an undecided
        // answer.
        if (nmg_find_v_in_lu(e->vu_p->v_p, lu2))
            continue;
        int c = class_by_point(e->vu_p->v_p->vg_p->coord, lu2, vlfree, tol);
        if (c != -2)
            return c;
    }
    // Only lu1's first edge was looked up in lu2, so eu2 is null even if a later edge is shared;
    // such loops go on to the midpoints.
    if (eu2) {
        vect_t l1, l2;
        if (nmg_find_eu_leftvec(l1, eu1) < 0 || nmg_find_eu_leftvec(l2, eu2) < 0)
            ku_bomb("nmg_classify_lu_lu: nmg_find_eu_leftvec() failed\n");
        if (lu1->orientation == OT_OPPOSITE)
            KN_VREVERSE(l1, l1);
        if (lu2->orientation == OT_OPPOSITE)
            KN_VREVERSE(l2, l2);
        // With both loops OT_SAME, left vectors (1,0,0) and (-1,0,0) give -1, hence out. If lu2 is
        // OT_OPPOSITE its vector is reversed, the product is 1 and the answer is in. A zero
        // product also counts as in.
        return KN_VDOT(l1, l2) < -1e-77 ? NMG_CLASS_AoutB : NMG_CLASS_AinB;
    }
    // Vertices alone did not decide, but an edge between two of them can still leave lu2's
    // boundary: ends (0,0,0) and (4,2,0) test (2,1,0).
    KU_LIST_FOR(e, const struct edgeuse, &lu1->down_hd)
    {
        point_t mid;
        KN_VADD2(mid, e->vu_p->v_p->vg_p->coord, e->eumate_p->vu_p->v_p->vg_p->coord);
        KN_VSCALE(mid, mid, 0.5);
        int c = class_by_point(mid, lu2, vlfree, tol);
        if (c != -2)
            return c;
    }
    ku_log("nmg_classify_lu_lu: Cannot classify lu %p w.r.t. lu %p\n", (const void *)lu1,
           (const void *)lu2);
    return -1;
}

/* Either loop a single vertex. */
static int class_vertex_loops(const struct loopuse *lu1, const struct loopuse *lu2,
                              struct ku_list *vlfree, const struct kn_tol *tol)
{
    uint32_t c1 = NMG_LIST_FIRST_MAGIC(&lu1->down_hd);
    uint32_t c2 = NMG_LIST_FIRST_MAGIC(&lu2->down_hd);
    // Two edge loops never get here, so lu2 is a lone vertex and cannot contain lu1.
    if (c1 == NMG_EDGEUSE_MAGIC)
        return NMG_CLASS_AoutB;
    const struct vertex *v1 = NMG_LIST_FIRST(const struct vertexuse, &lu1->down_hd)->v_p;
    // Compares vertex pointers, not coordinates: distinct vertices at the same place count as out.
    if (c2 == NMG_VERTEXUSE_MAGIC)
        return NMG_LIST_FIRST(const struct vertexuse, &lu2->down_hd)->v_p == v1
                   ? NMG_CLASS_AonBshared
                   : NMG_CLASS_AoutB;
    // Unlike class_by_point, an on-boundary answer is returned as it is, because lu1 has no other
    // point to try.
    int c = nmg_class_pnt_lu_except(v1->vg_p->coord, lu2, NULL, vlfree, tol);
    if (lu2->orientation == OT_OPPOSITE) {
        if (c == NMG_CLASS_AinB)
            c = NMG_CLASS_AoutB;
        else if (c == NMG_CLASS_AoutB)
            c = NMG_CLASS_AinB;
    }
    return c;
}

static int class_is_loop_child(uint32_t m)
{
    return m == NMG_EDGEUSE_MAGIC || m == NMG_VERTEXUSE_MAGIC;
}

int nmg_classify_lu_lu(const struct loopuse *lu1, const struct loopuse *lu2, struct ku_list *vlfree,
                       const struct kn_tol *tol)
{
    NMG_CK_LOOPUSE(lu1);
    NMG_CK_LOOPUSE(lu2);
    KN_CK_TOL(tol);
    if (nmg_debug & CLASS_DEBUG)
        ku_log("nmg_classify_lu_lu(lu1=%p, lu2=%p)\n", (const void *)lu1, (const void *)lu2);
    // Precedes the parent checks, so a loop against itself or its mate is answered even outside a
    // face.
    if (lu1 == lu2 || lu1 == lu2->lumate_p)
        return NMG_CLASS_AonBshared;
    if (*lu1->up.magic_p != NMG_FACEUSE_MAGIC) {
        ku_log("nmg_classify_lu_lu: lu1 not part of a faceuse\n");
        return -1;
    }
    if (*lu2->up.magic_p != NMG_FACEUSE_MAGIC) {
        ku_log("nmg_classify_lu_lu: lu2 not part of a faceuse\n");
        return -1;
    }
    // Compares faces rather than faceuses, so loops from the two opposite uses of one face are
    // accepted.
    if (lu1->up.fu_p->f_p != lu2->up.fu_p->f_p) {
        ku_log("nmg_classify_lu_lu: loops are not in same face\n");
        return -1;
    }
    uint32_t c1 = NMG_LIST_FIRST_MAGIC(&lu1->down_hd);
    uint32_t c2 = NMG_LIST_FIRST_MAGIC(&lu2->down_hd);
    if (!class_is_loop_child(c1) || !class_is_loop_child(c2)) {
        ku_log("nmg_classify_lu_lu: ERROR, Should not get here!!!\n");
        ku_bomb("nmg_classify_lu_lu: ERROR, Should not get here!!!\n");
    }
    int ret;
    if (c1 == NMG_EDGEUSE_MAGIC && c2 == NMG_EDGEUSE_MAGIC)
        ret = class_edge_loops(lu1, lu2, vlfree, tol);
    else
        ret = class_vertex_loops(lu1, lu2, vlfree, tol);
    if (nmg_debug & CLASS_DEBUG)
        ku_log("nmg_classify_lu_lu returning %d\n", ret);
    return ret;
}
