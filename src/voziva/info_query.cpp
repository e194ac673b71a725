/*
 * info_query.cpp: membership tests of vertices, edges and loops in lists,
 * point location within tolerance, the crack and self-touch tests of a
 * loop, the matching edges and faces of other uses, and extents.
 *
 * Invariant: read-only; nothing here allocates.  List arguments are list
 * heads; loop children are vertexuses or edgeuses, anything else is fatal.
 */
#include "kn/line.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_info.h"

/* ---- Membership ---- */

int nmg_is_vertex_in_edgelist(const struct vertex *v, const struct ku_list *hd)
{
    NMG_CK_VERTEX(v);
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, hd)
    {
        NMG_CK_EDGEUSE(eu);
        // Just the start of each edgeuse is compared. In a loop that covers all its vertices,
        // since each edgeuse ends where the next one begins.
        if (eu->vu_p->v_p == v)
            return 1;
    }
    return 0;
}

int nmg_is_vertex_in_looplist(const struct vertex *v, const struct ku_list *hd, int singletons)
{
    NMG_CK_VERTEX(v);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, hd)
    {
        NMG_CK_LOOPUSE(lu);
        // The first child tells the kind of the whole loop, a lone vertexuse or a ring of
        // edgeuses. With singletons 0 a one-vertex loop is passed over even when its vertex is v.
        uint32_t child = NMG_LIST_FIRST_MAGIC(&lu->down_hd);
        if (child == NMG_VERTEXUSE_MAGIC) {
            if (singletons && NMG_LIST_FIRST(struct vertexuse, &lu->down_hd)->v_p == v)
                return 1;
        } else if (child == NMG_EDGEUSE_MAGIC) {
            if (nmg_is_vertex_in_edgelist(v, &lu->down_hd))
                return 1;
        } else {
            ku_bomb("nmg_is_vertex_in_loopuse() bad magic\n");
        }
    }
    return 0;
}

int nmg_is_vertex_in_facelist(const struct vertex *v, const struct ku_list *hd)
{
    NMG_CK_VERTEX(v);
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, hd)
    {
        NMG_CK_FACEUSE(fu);
        if (nmg_is_vertex_in_looplist(v, &fu->lu_hd, 1))
            return 1;
    }
    return 0;
}

int nmg_is_edge_in_looplist(const struct edge *e, const struct ku_list *hd)
{
    NMG_CK_EDGE(e);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, hd)
    {
        NMG_CK_LOOPUSE(lu);
        uint32_t child = NMG_LIST_FIRST_MAGIC(&lu->down_hd);
        // A one-vertex loop has no edges to compare.
        if (child == NMG_VERTEXUSE_MAGIC)
            continue;
        if (child != NMG_EDGEUSE_MAGIC)
            ku_bomb("nmg_is_edge_in_loopuse() bad magic\n");
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        if (eu->e_p == e)
            return 1;
    }
    return 0;
}

int nmg_is_edge_in_facelist(const struct edge *e, const struct ku_list *hd)
{
    NMG_CK_EDGE(e);
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, hd)
    {
        NMG_CK_FACEUSE(fu);
        if (nmg_is_edge_in_looplist(e, &fu->lu_hd))
            return 1;
    }
    return 0;
}

int nmg_is_loop_in_facelist(const struct loop *l, const struct ku_list *hd)
{
    NMG_CK_LOOP(l);
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, hd)
    {
        NMG_CK_FACEUSE(fu);
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        if (lu->l_p == l)
            return 1;
    }
    return 0;
}

struct vertexuse *nmg_find_v_in_face(const struct vertex *v, const struct faceuse *fu)
{
    NMG_CK_VERTEX(v);
    NMG_CK_FACEUSE(fu);
    struct vertexuse *vu;
    KU_LIST_FOR(vu, struct vertexuse, &v->vu_hd)
    {
        const struct loopuse *lu = NULL;
        // The loopuse is reached directly for a one-vertex loop and through the edgeuse otherwise;
        // wire edges and vertices held by a shell leave lu null.
        if (*vu->up.magic_p == NMG_LOOPUSE_MAGIC)
            lu = vu->up.lu_p;
        else if (*vu->up.magic_p == NMG_EDGEUSE_MAGIC &&
                 *vu->up.eu_p->up.magic_p == NMG_LOOPUSE_MAGIC)
            lu = vu->up.eu_p->up.lu_p;
        // The parent of a wire loop is a shell, whose address cannot equal that of fu, so no magic
        // test is needed.
        if (lu && lu->up.fu_p == fu)
            return vu;
    }
    return NULL;
}

// With edges_only set, just vertexuses of edgeuses count, whether the edge is in a face, in a wire
// loop or a wire edge. The first match in v's list is returned.
struct vertexuse *nmg_find_v_in_shell(const struct vertex *v, const struct shell *s, int edges_only)
{
    NMG_CK_VERTEX(v);
    struct vertexuse *vu;
    KU_LIST_FOR(vu, struct vertexuse, &v->vu_hd)
    {
        uint32_t up = *vu->up.magic_p;
        if (up == NMG_LOOPUSE_MAGIC) {
            if (!edges_only && nmg_find_s_of_lu(vu->up.lu_p) == s)
                return vu;
        } else if (up == NMG_SHELL_MAGIC) {
            if (!edges_only && vu->up.s_p == s)
                return vu;
        } else if (up == NMG_EDGEUSE_MAGIC) {
            if (nmg_find_s_of_eu(vu->up.eu_p) == s)
                return vu;
        } else {
            ku_bomb("nmg_find_v_in_shell(): bad vu up ptr\n");
        }
    }
    return NULL;
}

/* ---- Matching uses ---- */

struct edgeuse *nmg_find_matching_eu_in_s(const struct edgeuse *eu1, const struct shell *s2)
{
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_SHELL(s2);
    // In a loop the next edgeuse starts where eu1 ends, which gives b. After the last edgeuse forw
    // is the list head, whose magic differs, and one more step reaches the first edgeuse.
    const struct ku_list *n = eu1->l.forw;
    if (n->magic != NMG_EDGEUSE_MAGIC)
        n = n->forw;
    const struct vertex *a = eu1->vu_p->v_p, *b = ((const struct edgeuse *)n)->vu_p->v_p;
    // If either vertex has no edge in s2, no edge can join them there. eu1 is then passed to the
    // search as the excluded edgeuse, so a match is a different use even when eu1 itself lies in
    // s2.
    if (!nmg_find_v_in_shell(a, s2, 1) || !nmg_find_v_in_shell(b, s2, 1))
        return NULL;
    return nmg_findeu(a, b, s2, eu1, 0);
}

/* 1 when eu lies in a loop of a faceuse of shell s. */
static int query_in_face_of(const struct edgeuse *eu, const struct shell *s)
{
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC)
        return 0;
    const struct loopuse *lu = eu->up.lu_p;
    return *lu->up.magic_p == NMG_FACEUSE_MAGIC && lu->up.fu_p->s_p == s;
}

// Turns around the edge from eu's radial, going from each use to its mate's radial, until it meets
// one in a face of eu's shell. If the next face belongs to another shell and the one after it to
// this shell, the first is stepped over and the second returned. Arriving at eu's own mate means
// the circle is complete, and the mate is the answer.
struct edgeuse *nmg_radial_face_edge_in_shell(const struct edgeuse *eu)
{
    NMG_CK_EDGEUSE(eu);
    const struct shell *s = nmg_find_s_of_eu(eu);
    const struct edgeuse *x = eu->radial_p;
    for (;;) {
        NMG_CK_EDGEUSE(x);
        if (x == eu->eumate_p || query_in_face_of(x, s))
            return (struct edgeuse *)x;
        x = x->eumate_p->radial_p;
    }
}

/* flip XOR "not OT_SAME": which way a faceuse's use of its plane faces. */
static int query_sense(const struct faceuse *fu)
{
    // Example: a flipped face seen through its OT_SAME faceuse gives 1, and so does an unflipped
    // one through a faceuse that is not OT_SAME; flipped and not OT_SAME cancel to 0. On a shared
    // plane, equal values mean that both uses face the same way.
    return (fu->f_p->flip != 0) != (fu->orientation != OT_SAME);
}

/* The first faceuse of s1 in list order on fg other than fu1 and its
 * mate, turned to fu1's sense: the plain walk. */
static struct faceuse *query_fg_walk(const struct shell *s1, const struct faceuse *fu1,
                                     const uint32_t *fg)
{
    struct faceuse *fu2;
    KU_LIST_FOR(fu2, struct faceuse, &s1->fu_hd)
    {
        if (fu2 == fu1 || fu2 == fu1->fumate_p || fu2->f_p->g.magic_p != fg)
            continue;
        // The mate uses the same face with the opposite orientation, so its sense is the other one
        // and one of the two matches fu1.
        return query_sense(fu2) == query_sense(fu1) ? fu2 : fu2->fumate_p;
    }
    return NULL;
}

struct faceuse *nmg_find_fu_with_fg_in_s(const struct shell *s1, const struct faceuse *fu1)
{
    NMG_CK_SHELL(s1);
    NMG_CK_FACEUSE(fu1);
    // Faces match by sharing the plane record itself; an equal plane stored in another record does
    // not count.
    const uint32_t *fg = fu1->f_p->g.magic_p;
    NMG_CK_FACE_G_PLANE(fg);
    /* The plane's own list names every face on it.  Both uses of a face
     * give the same answer, so with one such face in s1 list order cannot
     * matter; with more the walk picks the first. */
    const struct face_g_plane *pl = (const struct face_g_plane *)fg;
    const struct face *only = NULL;
    const struct face *f;
    KU_LIST_FOR(f, const struct face, &pl->f_hd)
    {
        if (f == fu1->f_p || f->g.magic_p != fg || f->fu_p->s_p != s1)
            continue;
        // A second candidate ends the short cut, since the plane's list need not be in the same
        // order as the shell's.
        if (only)
            return query_fg_walk(s1, fu1, fg);
        only = f;
    }
    if (!only)
        return NULL;
    struct faceuse *fu2 = only->fu_p;
    return query_sense(fu2) == query_sense(fu1) ? fu2 : fu2->fumate_p;
}

/* ---- Point location ---- */

static int query_match(const struct vertex *v, const point_t pt, const struct kn_tol *tol)
{
    // A vertex without coordinates does not match, whatever the point.
    return v->vg_p && kn_pnt3_pnt3_equal(v->vg_p->coord, pt, tol);
}

struct vertexuse *nmg_find_pnt_in_lu(const struct loopuse *lu, const point_t pt,
                                     const struct kn_tol *tol)
{
    uint32_t child = NMG_LIST_FIRST_MAGIC(&lu->down_hd);
    if (child == NMG_VERTEXUSE_MAGIC) {
        struct vertexuse *vu = NMG_LIST_FIRST(struct vertexuse, &lu->down_hd);
        return query_match(vu->v_p, pt, tol) ? vu : NULL;
    }
    if (child != NMG_EDGEUSE_MAGIC)
        ku_bomb("nmg_find_pnt_in_lu() Bogus child of loop\n");
    const struct edgeuse *eu;
    // The first vertex within tolerance wins, even if a later one is nearer.
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    if (query_match(eu->vu_p->v_p, pt, tol))
        return eu->vu_p;
    return NULL;
}

struct vertexuse *nmg_find_pnt_in_face(const struct faceuse *fu, const point_t pt,
                                       const struct kn_tol *tol)
{
    NMG_CK_FACEUSE(fu);
    KN_CK_TOL(tol);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        struct vertexuse *vu = nmg_find_pnt_in_lu(lu, pt, tol);
        if (vu)
            return vu;
    }
    return NULL;
}

/* The first matching vertex of a list of faceuses or loopuses; a member
 * followed by its own mate makes the walk skip that mate. */
static struct vertex *query_pnt_in_uses(const struct ku_list *hd, int faces, const point_t pt,
                                        const struct kn_tol *tol)
{
    const struct ku_list *p;
    for (p = hd->forw; p != hd; p = p->forw) {
        struct vertexuse *vu;
        const struct ku_list *mate;
        if (faces) {
            const struct faceuse *fu = (const struct faceuse *)p;
            vu = nmg_find_pnt_in_face(fu, pt, tol);
            mate = &fu->fumate_p->l;
        } else {
            const struct loopuse *lu = (const struct loopuse *)p;
            NMG_CK_LOOPUSE(lu);
            vu = nmg_find_pnt_in_lu(lu, pt, tol);
            mate = &lu->lumate_p->l;
        }
        if (vu)
            return vu->v_p;
        // Mates run over the same vertices, so searching the second could not add a match. It is
        // skipped only when it comes directly after; elsewhere in the list it is simply searched
        // again.
        if (p->forw == mate)
            p = p->forw;
    }
    return NULL;
}

struct vertex *nmg_find_pnt_in_shell(const struct shell *s, const point_t pt,
                                     const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    // The order decides when several vertices lie within tolerance: faces first, then wire loops,
    // wire edges and last the shell's single vertexuse.
    struct vertex *v = query_pnt_in_uses(&s->fu_hd, 1, pt, tol);
    if (!v)
        v = query_pnt_in_uses(&s->lu_hd, 0, pt, tol);
    if (v)
        return v;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &s->eu_hd)
    if (query_match(eu->vu_p->v_p, pt, tol))
        return eu->vu_p->v_p;
    if (s->vu_p && query_match(s->vu_p->v_p, pt, tol))
        return s->vu_p->v_p;
    return NULL;
}

struct vertex *nmg_find_pnt_in_model(const struct model *m, const point_t pt,
                                     const struct kn_tol *tol)
{
    NMG_CK_MODEL(m);
    const struct nmgregion *r;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    {
        const struct shell *s;
        KU_LIST_FOR(s, const struct shell, &r->s_hd)
        {
            struct vertex *v = nmg_find_pnt_in_shell(s, pt, tol);
            if (v)
                return v;
        }
    }
    return NULL;
}

/* ---- Loop queries ---- */

int nmg_loop_is_a_crack(const struct loopuse *lu)
{
    // The answer is 1 when each edgeuse of a face loop has a partner in that loop running back
    // between the same vertices. A to B, B to A gives 1; the triangle A to B, B to C, C to A fails
    // at its first edge, because nothing in the loop runs from B to A. Wire loops and one-vertex
    // loops give 0.
    NMG_CK_LOOPUSE(lu);
    int ret = 0;
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC) {
        if (nmg_debug & NMG_DEBUG_BASIC)
            ku_log("lu up is not faceuse\n");
    } else if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC) {
        if (nmg_debug & NMG_DEBUG_BASIC)
            ku_log("lu down is not edgeuse\n");
    } else {
        ret = 1;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            const struct vertex *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
            int partner = 0;
            const struct vertexuse *vu;
            // A partner must start at b, so the uses of b are searched rather than the whole loop
            // again.
            KU_LIST_FOR(vu, const struct vertexuse, &b->vu_hd)
            {
                if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC)
                    continue;
                const struct edgeuse *o = vu->up.eu_p;
                // The mate runs from b to a for any edge and so proves nothing; a partner must be
                // a further edgeuse with this very loopuse as its parent.
                if (o != eu && o != eu->eumate_p && o->up.lu_p == lu &&
                    o->eumate_p->vu_p->v_p == a) {
                    partner = 1;
                    break;
                }
            }
            if (!partner) {
                ret = 0;
                break;
            }
        }
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_loop_is_a_crack(lu=%p) ret=%d\n", (const void *)lu, ret);
    return ret;
}

struct vertexuse *nmg_loop_touches_self(const struct loopuse *lu)
{
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
        return NULL;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        const struct vertexuse *tvu;
        // Looks for a second edgeuse of this loop starting at the same vertex. A loop through A,
        // B, C, B returns the vertexuse of the first B, while A, B, C gives null. Uses in the mate
        // loop have another parent and are not counted.
        KU_LIST_FOR(tvu, const struct vertexuse, &eu->vu_p->v_p->vu_hd)
        {
            if (tvu == eu->vu_p || *tvu->up.magic_p != NMG_EDGEUSE_MAGIC)
                continue;
            if (tvu->up.eu_p->up.lu_p == lu)
                return eu->vu_p;
        }
    }
    return NULL;
}

/* ---- Geometry ---- */

int nmg_2eu_g_coincident(const struct edgeuse *eu1, const struct edgeuse *eu2,
                         const struct kn_tol *tol)
{
    // A shared geometry record settles the question without arithmetic.
    if (eu1->g.magic_p == eu2->g.magic_p)
        return 1;
    const struct edge_g_lseg *eg = eu1->g.lseg_p;
    NMG_CK_EDGE_G_LSEG(eg);
    // Both ends of eu2 must lie within tolerance of eu1's line, compared as squares. With dist_sq
    // 0.0001, an end 0.005 off the line passes (0.000025) and one 0.02 off fails (0.0004). The
    // line has no ends, so the two edges need not overlap. The vertices of eu2 must have
    // coordinates.
    if (kn_distsq_line3_pnt3(eg->e_pt, eg->e_dir, eu2->vu_p->v_p->vg_p->coord) > tol->dist_sq)
        return 0;
    if (kn_distsq_line3_pnt3(eg->e_pt, eg->e_dir, eu2->eumate_p->vu_p->v_p->vg_p->coord) >
        tol->dist_sq)
        return 0;
    return 1;
}

void nmg_model_bb(point_t min_pt, point_t max_pt, const struct model *m)
{
    NMG_CK_MODEL(m);
    // The box starts inside out so that the first region replaces both corners. A model without
    // regions keeps it that way, with min_pt above max_pt.
    KN_VSETALL(min_pt, 1e73);
    KN_VSETALL(max_pt, -1e73);
    const struct nmgregion *r;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    {
        NMG_CK_REGION(r);
        // The extents are read as stored with each region, not worked out from its vertices, so
        // they must be up to date before the call.
        NMG_CK_REGION_A(r->ra_p);
        KN_VMIN(min_pt, r->ra_p->min_pt);
        KN_VMAX(max_pt, r->ra_p->max_pt);
    }
}
