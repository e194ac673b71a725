/*
 * ck_spot.cpp: the spot checks of the topology: one loopuse's edge lists,
 * one faceuse's loops for worthless edges, one vertex against two faces,
 * and every vertex of a region against the planes of its faces.
 *
 * Invariant: the checks only read the model.  A broken link of the loopuse
 * lists and every finding of the region check are only logged; the others
 * are fatal through ku_bomb with the message naming the broken invariant.
 */
#include <stdio.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_pr.h"
#include "voziva/nmg_visit.h"

/* Signed distance of pt from the faceuse's outward plane: the stored plane
 * turned over when exactly one of "not OT_SAME" and the face's flip holds. */
static fastf_t ck_spot_dist(const struct faceuse *fu, const struct face_g_plane *fg,
                            const point_t pt)
{
    // Points of the plane satisfy N·pt = N[3], so N = (0, 0, 1) with N[3] = 5 and a point at z = 7
    // give d = 2. The result is a true distance, comparable with a tolerance, only while N has
    // unit length.
    fastf_t d = KN_VDOT(fg->N, pt) - fg->N[3];
    // An OT_SAME faceuse on an unflipped face keeps d = 2; set the flip and it becomes -2; a
    // faceuse of another orientation on a flipped face keeps 2 again. Only the sign changes, so
    // the tolerance tests come out alike either way.
    int turned = (fu->orientation != OT_SAME) != (fu->f_p->flip != 0);
    return turned ? -d : d;
}

static int ck_spot_within(fastf_t d, const struct kn_tol *tol)
{
    // Both bounds are strict: with dist = 0.005 a point exactly 0.005 away is outside, and a dist
    // of 0 rejects even d = 0. A NaN distance fails both comparisons and so counts as outside.
    return d > -tol->dist && d < tol->dist;
}

/* One direction of the loopuse check; mate selects the lumate wording. */
static void ck_spot_lueu_list(const struct loopuse *lu, const char *s, int mate)
{
    const struct ku_list *hd = &lu->down_hd;
    // Unlike the links tested during the walk, a bad back link from the first element is fatal.
    if (hd->forw->back != hd)
        ku_bomb(mate ? "nmg_ck_lueu first element in lumate list doesn't point back to head\n"
                     : "nmg_ck_lueu first element in list doesn't point back to head\n");
    const struct ku_list *p;
    // The walk follows forw only, so a damaged back link is logged and the remaining edges still
    // get checked.
    for (p = hd->forw; p != hd; p = p->forw) {
        // The cast holds only while the list link is the first member of edgeuse.
        const struct edgeuse *eu = (const struct edgeuse *)p;
        NMG_CK_EDGEUSE(eu);
        if (eu->up.lu_p != lu) {
            if (mate)
                ku_log("nmg_cl_lueu() edgeuse of %s (lumate going next) has lost proper parent\n",
                       s);
            else
                ku_log("nmg_cl_lueu() edgeuse of %s (going next) has lost proper parent\n", s);
            ku_bomb("nmg_ck_lueu\n");
        }
        // For the last edge p->forw is the head, so this also covers the head's own back link,
        // which the opening test does not.
        if (p->forw->back != p) {
            ku_log("nmg_cl_lueu() %s next edge (%8p) doesn't point back to me (%8p)!\n", s,
                   (const void *)p->forw, (const void *)eu);
            nmg_pr_lu(lu, NULL);
        }
        // One bad back link can be logged twice: if B follows A but B's back points to the head, A
        // reports it above and B reports it here.
        if (p->back->forw != p) {
            if (mate)
                ku_log("nmg_cl_lueu() %s (lumate) back edge (%8p) doesn't point forward to me "
                       "(%8p)!\n",
                       s, (const void *)p->back, (const void *)eu);
            else
                ku_log("nmg_cl_lueu() %s last edge (%p) doesn't point forward to me (%p)!\n", s,
                       (const void *)p->back, (const void *)eu);
            nmg_pr_lu(lu, NULL);
        }
    }
}

void nmg_ck_lueu(const struct loopuse *cklu, const char *s)
{
    NMG_CK_LOOPUSE(cklu);
    // The down list of a vertex loop starts with a vertexuse, which the walk below would misread
    // as an edgeuse.
    if (NMG_LIST_FIRST_MAGIC(&cklu->down_hd) == NMG_VERTEXUSE_MAGIC)
        ku_bomb("NMG nmg_ck_lueu.  I got a vertex loop!\n");
    ck_spot_lueu_list(cklu, s, 0);
    NMG_CK_LOOPUSE(cklu->lumate_p);
    ck_spot_lueu_list(cklu->lumate_p, s, 1);
}

/* The edgeuse after eu in its loop, the list head skipped. */
static const struct edgeuse *ck_spot_next(const struct edgeuse *eu, const struct ku_list *hd)
{
    // After the last edge n is the head, and its forw is the first edge. A loop of one edge
    // therefore yields eu itself, which the caller tests for.
    const struct ku_list *n = eu->l.forw;
    return (const struct edgeuse *)(n == hd ? n->forw : n);
}

int nmg_ck_face_worthless_edges(const struct faceuse *fu)
{
    NMG_CK_FACEUSE(fu);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        NMG_CK_LOOPUSE(lu);
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            NMG_CK_EDGEUSE(eu);
            const struct edgeuse *neu = ck_spot_next(eu, &lu->down_hd);
            NMG_CK_EDGEUSE(neu);
            // The order of the three tests matters: a lone edge also shares its vertexuse with
            // itself, and a shared vertexuse implies a shared vertex, so a later test placed first
            // would give the wrong message.
            if (eu == neu)
                ku_bomb("nmg_ck_face_worthless_edges() lu has only one edge?\n");
            if (eu->vu_p == neu->vu_p)
                ku_bomb("nmg_ck_face_worthless_edges() edge runs between two copies of vu??\n");
            // An edge runs from its own vertex to that of the next edgeuse; a loop A, B, C
            // compares A-B, B-C and C-A. Vertices are compared by pointer, so two distinct ones at
            // the same coordinates pass.
            if (eu->vu_p->v_p == neu->vu_p->v_p) {
                ku_log("eu=%p, neu=%p, v=%p\n", (const void *)eu, (const void *)neu,
                       (const void *)eu->vu_p->v_p);
                ku_log("eu=%p, neu=%p, v=%p\n", (const void *)eu->eumate_p,
                       (const void *)neu->eumate_p, (const void *)eu->eumate_p->vu_p->v_p);
                ku_bomb("nmg_ck_face_worthless_edges() edge runs from&to same vertex\n");
            }
        }
    }
    // The sole return value; every finding leaves through ku_bomb instead.
    return 0;
}

/* Appends to buf (of size n) without overrunning it. */
static void ck_spot_cat(char *buf, size_t n, const char *fmt, const void *p, double d, int with_d)
{
    size_t len = strlen(buf);
    // With n = 256 and 255 characters in place only the terminator fits, so the piece is dropped.
    // A longer piece than the room left is cut by snprintf, which still terminates it.
    if (len + 1 >= n)
        return;
    // fmt must take a pointer, followed by a double exactly when with_d is set.
    if (with_d)
        snprintf(buf + len, n - len, fmt, p, d);
    else
        snprintf(buf + len, n - len, fmt, p);
}

void nmg_ck_v_in_2fus(const struct vertex *vp, const struct faceuse *fu1, const struct faceuse *fu2,
                      const struct kn_tol *tol)
{
    NMG_CK_VERTEX(vp);
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    KN_CK_TOL(tol);
    int met1 = 0, met2 = 0;
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &vp->vu_hd)
    {
        const struct faceuse *fu = nmg_find_fu_of_vu(vu);
        // The flags accumulate over all uses of the vertex, since the two faceuses are normally
        // met through different vertexuses.
        met1 |= fu == fu1;
        met2 |= fu == fu2;
        if (met1 && met2)
            break;
    }
    char msg[256];
    if (!met1 || !met2) {
        snprintf(msg, sizeof msg, "nmg_ck_v_in_2fus: vertex %p not used in", (const void *)vp);
        if (!met1)
            ck_spot_cat(msg, sizeof msg, " faceuse %p", fu1, 0, 0);
        if (!met2)
            ck_spot_cat(msg, sizeof msg, " faceuse %p", fu2, 0, 0);
        ku_bomb(msg);
    }
    NMG_CK_FACE(fu1->f_p);
    NMG_CK_FACE(fu2->f_p);
    // Both faces must be planar here, whereas the region check passes over other geometry.
    NMG_CK_FACE_G_PLANE(fu1->f_p->g.plane_p);
    NMG_CK_FACE_G_PLANE(fu2->f_p->g.plane_p);
    NMG_CK_VERTEX_G(vp->vg_p);
    const fastf_t *pt = vp->vg_p->coord;
    fastf_t d1 = ck_spot_dist(fu1, fu1->f_p->g.plane_p, pt);
    fastf_t d2 = ck_spot_dist(fu2, fu2->f_p->g.plane_p, pt);
    if (ck_spot_within(d1, tol) && ck_spot_within(d2, tol))
        return;
    snprintf(msg, sizeof msg, "nmg_ck_v_in_2fus: vertex %p (%g %g %g) not in plane of",
             (const void *)vp, pt[0], pt[1], pt[2]);
    if (!ck_spot_within(d1, tol))
        ck_spot_cat(msg, sizeof msg, " faceuse %p (off by %g)", fu1, d1, 1);
    if (!ck_spot_within(d2, tol))
        ck_spot_cat(msg, sizeof msg, " faceuse %p (off by %g)", fu2, d2, 1);
    ku_bomb(msg);
}

/* State of the region check's walk: one flag per index. */
struct ck_spot_vs {
    // Indexed by the vertex's structure index; zero means not yet measured.
    unsigned char *visited;
    const struct kn_tol *tol;
};

/* The vertex against every OT_SAME planar face using it; logs only. */
static void ck_spot_vertex(uint32_t *rec, void *state, int after)
{
    (void)after;
    struct ck_spot_vs *st = (struct ck_spot_vs *)state;
    const struct vertex *v = (const struct vertex *)rec;
    NMG_CK_VERTEX(v);
    // A vertex can be reached through several uses; the flag keeps its findings from being logged
    // again each time.
    if (st->visited[v->index])
        return;
    st->visited[v->index] = 1;
    if (!v->vg_p)
        return; /* nothing to measure; this check never raises */
    NMG_CK_VERTEX_G(v->vg_p);
    const fastf_t *pt = v->vg_p->coord;
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &v->vu_hd)
    {
        const struct faceuse *fu = nmg_find_fu_of_vu(vu);
        // A use outside any face has no faceuse. Taking OT_SAME alone avoids measuring the same
        // plane again from the opposite side.
        if (!fu || fu->orientation != OT_SAME)
            continue;
        const struct face *f = fu->f_p;
        // The pointer must be known non-null before its magic is read, and the magic must say
        // plane before plane_p is used.
        if (!f->g.magic_p) {
            ku_log("ERROR - nmg_ck_vs_in_region: fu (%p) has no geometry\n", (const void *)fu);
            continue;
        }
        if (*f->g.magic_p != NMG_FACE_G_PLANE_MAGIC)
            continue;
        fastf_t d = ck_spot_dist(fu, f->g.plane_p, pt);
        if (!ck_spot_within(d, st->tol))
            ku_log("ERROR - nmg_ck_vs_in_region: vertex %p (%g %g %g) is %g from faceuse %p\n",
                   (const void *)v, pt[0], pt[1], pt[2], d, (const void *)fu);
    }
}

// Filled by position: the vertex handler sits in the last slot but one, so a change to the member
// order of nmg_visit_handlers must be mirrored here.
static const struct nmg_visit_handlers ck_spot_vs_handlers = {
    NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,           NULL, NULL,
    NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, ck_spot_vertex, NULL,
};

void nmg_ck_vs_in_region(const struct nmgregion *r, struct ku_list *vlfree,
                         const struct kn_tol *tol)
{
    NMG_CK_REGION(r);
    KN_CK_TOL(tol);
    const struct model *m = r->m_p;
    NMG_CK_MODEL(m);
    struct ck_spot_vs st;
    // The extra byte keeps an index equal to maxindex in range and the size above zero;
    // zero-filling marks every vertex as unseen.
    st.visited = (unsigned char *)nmg_calloc((size_t)m->maxindex + 1, 1, "visited[]");
    st.tol = tol;
    nmg_visit((uint32_t *)&r->l.magic, &ck_spot_vs_handlers, &st, vlfree);
    nmg_free(st.visited, "visited[]");
}
