/*
 * info_find.cpp: the searches for an edgeuse between two vertices, the
 * OT_SAME use of an edge, and the vectors and angles around an edge: the
 * inward vector of an edgeuse in its face, a frame along an edge and the
 * angle of a face around it.
 *
 * Invariant: read-only; nothing here allocates.  Outward normals are the
 * face's plane turned over when exactly one of "faceuse not OT_SAME" and
 * the face's flip holds.
 */
#include <math.h>

#include "kn/line.h"
#include "kn/mat.h"
#include "kn/plane.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_pr.h"

#define FIND_DEBUG 0x20000
#define LEFT_DEBUG 0x1000

/* The three searches share one walk; their names and tests differ. */
enum find_kind { FIND_E, FIND_EU, FIND_EU_IN_FACE };

// Indexed by enum find_kind, so the order here must follow the enum.
static const char *const find_names[] = { "nmg_find_e", "nmg_findeu", "nmg_find_eu_in_face" };

// One search request. Fields that do not belong to the kind stay null or 0, and a null s, fu or
// eup lifts that restriction.
struct find_query {
    enum find_kind kind;
    const struct vertex *v1, *v2;
    const struct shell *s;     /* FIND_E, FIND_EU */
    const struct faceuse *fu;  /* FIND_EU_IN_FACE */
    const struct edge *ep;     /* FIND_E */
    const struct edgeuse *eup; /* FIND_EU, FIND_EU_IN_FACE */
    int dangles_only;
};

/* The faceuse of an edgeuse of a face loop, else null. */
static const struct faceuse *find_fu_of(const struct edgeuse *eu)
{
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC)
        return NULL;
    const struct loopuse *lu = eu->up.lu_p;
    return *lu->up.magic_p == NMG_FACEUSE_MAGIC ? lu->up.fu_p : NULL;
}

/* 1 when the candidate is passed over (logged under the search bit). */
static int find_skip(const struct find_query *q, const struct edgeuse *eu)
{
    int dbg = nmg_debug & FIND_DEBUG;
    // An excluded edge rules out all of its uses, while the excluded edgeuse tested next rules out
    // just itself and its mate, so other uses of the same edge can still be found.
    if (q->kind == FIND_E && eu->e_p == q->ep) {
        if (dbg)
            ku_log("\tIgnoring -- excluded edge\n");
        return 1;
    }
    if (q->kind != FIND_E && q->eup && (eu == q->eup || eu->eumate_p == q->eup)) {
        if (dbg)
            ku_log("\tIgnoring -- excluded edgeuse\n");
        return 1;
    }
    if (q->kind != FIND_EU_IN_FACE && q->s && nmg_find_s_of_eu(eu) != q->s) {
        if (dbg)
            ku_log("\tIgnoring %p -- eu in wrong shell s=%p\n", (const void *)eu,
                   (const void *)nmg_find_s_of_eu(eu));
        return 1;
    }
    if (q->kind == FIND_EU_IN_FACE && q->fu && find_fu_of(eu) != q->fu) {
        if (dbg)
            ku_log("\tIgnoring %p -- eu not in faceuse\n", (const void *)eu);
        return 1;
    }
    // When an edge has a single pair of uses, each is radial to its own mate; a different radial
    // means that something else shares the edge.
    if (q->dangles_only && eu->radial_p != eu->eumate_p) {
        if (dbg)
            ku_log("\tIgnoring %8p/%8p (radial=%p)\n", (const void *)eu, (const void *)eu->eumate_p,
                   (const void *)eu->radial_p);
        return 1;
    }
    return 0;
}

static void find_log_start(const struct find_query *q)
{
    if (!(nmg_debug & FIND_DEBUG))
        return;
    if (q->kind == FIND_E) {
        ku_log("nmg_find_e() seeking e!=%8p between (%8p, %8p)\n", (const void *)q->ep,
               (const void *)q->v1, (const void *)q->v2);
        return;
    }
    ku_log("%s() seeking eu!=%8p/%8p between (%8p, %8p) %s\n", find_names[q->kind],
           (const void *)q->eup, q->eup ? (const void *)q->eup->eumate_p : NULL,
           (const void *)q->v1, (const void *)q->v2, q->dangles_only ? "[dangling]" : "[any]");
}

// Walks the uses of v1 in list order and takes the first edgeuse that starts at v1, ends at v2 and
// passes find_skip; null when there is none. The result may run from v2 to v1, since it can be the
// mate of the edgeuse that matched.
static struct edgeuse *find_run(const struct find_query *q)
{
    NMG_CK_VERTEX(q->v1);
    NMG_CK_VERTEX(q->v2);
    // ref is the faceuse orientation wanted for the answer: that of eup's faceuse when it has one,
    // else OT_SAME.
    int ref = OT_SAME;
    if (q->kind != FIND_E && q->eup) {
        NMG_CK_EDGEUSE(q->eup);
        const struct faceuse *rfu = find_fu_of(q->eup);
        if (rfu)
            ref = rfu->orientation;
    }
    find_log_start(q);
    struct edgeuse *found = NULL;
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &q->v1->vu_hd)
    {
        NMG_CK_VERTEXUSE(vu);
        if (!vu->up.magic_p) {
            ku_log("%s() vertexuse in vu_hd list has null parent\n", find_names[q->kind]);
            ku_bomb(q->kind == FIND_E    ? "nmg_find_e() vertexuse in vu_hd list has null parent\n"
                    : q->kind == FIND_EU ? "nmg_findeu() vertexuse in vu_hd list has null parent\n"
                                         : "nmg_find_eu_in_face() vertexuse in vu_hd list has "
                                           "null parent\n");
        }
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC)
            continue;
        struct edgeuse *eu = vu->up.eu_p;
        // The vertexuse marks where eu starts. The mate runs the other way, so its vertex is where
        // eu ends.
        if (eu->eumate_p->vu_p->v_p != q->v2)
            continue;
        if (nmg_debug & FIND_DEBUG)
            ku_log("%s: check eu=%8p vertex=(%8p, %8p)\n", find_names[q->kind], (const void *)eu,
                   (const void *)eu->vu_p->v_p, (const void *)eu->eumate_p->vu_p->v_p);
        if (find_skip(q, eu))
            continue;
        const struct faceuse *fu = find_fu_of(eu);
        // With ref OT_SAME, a candidate in an OT_SAME faceuse is returned itself, one in a faceuse
        // of another orientation gives way to its mate, and an edgeuse in no face is returned as
        // it is. The filters of find_skip were applied to eu, not to the mate.
        found = fu && fu->orientation != ref ? eu->eumate_p : eu;
        if (nmg_debug & FIND_DEBUG)
            ku_log("\tFound %8p/%8p\n", (const void *)eu, (const void *)eu->eumate_p);
        break;
    }
    if (nmg_debug & (FIND_DEBUG | NMG_DEBUG_BASIC))
        ku_log("%s() returns %p\n", find_names[q->kind], (const void *)found);
    return found;
}

struct edgeuse *nmg_find_e(const struct vertex *v1, const struct vertex *v2, const struct shell *s,
                           const struct edge *ep)
{
    struct find_query q = { FIND_E, v1, v2, s, NULL, ep, NULL, 0 };
    return find_run(&q);
}

struct edgeuse *nmg_findeu(const struct vertex *v1, const struct vertex *v2, const struct shell *s,
                           const struct edgeuse *eup, int dangles_only)
{
    struct find_query q = { FIND_EU, v1, v2, s, NULL, NULL, eup, dangles_only };
    return find_run(&q);
}

struct edgeuse *nmg_find_eu_in_face(const struct vertex *v1, const struct vertex *v2,
                                    const struct faceuse *fu, const struct edgeuse *eup,
                                    int dangles_only)
{
    if (fu)
        NMG_CK_FACEUSE(fu);
    struct find_query q = { FIND_EU_IN_FACE, v1, v2, NULL, fu, NULL, eup, dangles_only };
    return find_run(&q);
}

/* 1 when eu lies in a loop of an OT_SAME faceuse. */
static int find_in_same_face(const struct edgeuse *eu)
{
    const struct faceuse *fu = find_fu_of(eu);
    return fu && fu->orientation == OT_SAME;
}

// Goes round the edge pair by pair: eu and its mate are tested, then the mate's radial leads to
// the next pair, until the first use comes back. With no OT_SAME faceuse on the edge the result is
// the edge's own eu_p, so a caller that depends on such a faceuse must check the answer.
struct edgeuse *nmg_find_ot_same_eu_of_e(const struct edge *e)
{
    NMG_CK_EDGE(e);
    struct edgeuse *eu = e->eu_p;
    do {
        NMG_CK_EDGEUSE(eu);
        NMG_CK_EDGEUSE(eu->eumate_p);
        if (find_in_same_face(eu))
            return eu;
        if (find_in_same_face(eu->eumate_p))
            return eu->eumate_p;
        eu = eu->eumate_p->radial_p;
    } while (eu != e->eu_p);
    return e->eu_p;
}

/* The outward normal of a faceuse of a planar face. */
static void find_outward_normal(vect_t n, const struct faceuse *fu)
{
    NMG_CK_FACEUSE(fu);
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    NMG_CK_FACE_G_PLANE(f->g.plane_p);
    KN_VMOVE(n, f->g.plane_p->N);
    // Example with N = (0,0,1): an OT_SAME faceuse keeps it on an unflipped face and gets (0,0,-1)
    // on a flipped one. For a faceuse that is not OT_SAME on a flipped face the two reversals
    // cancel, and N stays (0,0,1).
    if ((fu->orientation != OT_SAME) != (f->flip != 0))
        KN_VREVERSE(n, n);
}

/* End minus start of an edgeuse, both vertices with coordinates. */
static void find_edge_vec(vect_t e, const struct edgeuse *eu)
{
    NMG_CK_EDGEUSE(eu);
    const struct vertex *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
    NMG_CK_VERTEX(a);
    NMG_CK_VERTEX(b);
    NMG_CK_VERTEX_G(a->vg_p);
    NMG_CK_VERTEX_G(b->vg_p);
    KN_VSUB2(e, b->vg_p->coord, a->vg_p->coord);
}

/* The faceuse of eu, with its outward normal in n and eu's edge vector in
 * e; NULL for an edgeuse in no face. */
static const struct faceuse *find_face_edge(vect_t n, vect_t e, const struct edgeuse *eu)
{
    NMG_CK_EDGEUSE(eu);
    const struct faceuse *fu = find_fu_of(eu);
    if (!fu)
        return NULL;
    find_outward_normal(n, fu);
    find_edge_vec(e, eu);
    return fu;
}

// Normal (0,0,1) and edge (2,0,0) give (0,2,0): the result keeps the scale of the edge and is not
// made unit length. An edge parallel to the normal gives a zero vector with return value 0;
// nmg_find_eu_leftvec handles that case. On -1, left is not written.
int nmg_find_eu_left_raw(vect_t left, const struct edgeuse *eu)
{
    vect_t n, e;
    if (!find_face_edge(n, e, eu))
        return -1;
    KN_VCROSS(left, n, e);
    return 0;
}

/* The edgeuse after (fwd) or before eu in its loop, the head skipped. */
static const struct edgeuse *find_step(const struct edgeuse *eu, int fwd)
{
    const struct ku_list *hd = &eu->up.lu_p->down_hd;
    const struct ku_list *p = fwd ? eu->l.forw : eu->l.back;
    // The list is circular through its head, which is not an edgeuse, so a step that lands there
    // goes one further. In a loop of one edgeuse the step therefore returns eu itself.
    if (p == hd)
        p = fwd ? p->forw : p->back;
    return (const struct edgeuse *)p;
}

static int find_same_ends(const struct edgeuse *a, const struct edgeuse *b)
{
    const struct vertex *a0 = a->vu_p->v_p, *a1 = a->eumate_p->vu_p->v_p;
    const struct vertex *b0 = b->vu_p->v_p, *b1 = b->eumate_p->vu_p->v_p;
    return (a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0);
}

/* The unit N x D of the nearest edgeuse (forward or back) at least 60
 * degrees off the normal; fatal when the loop has none. */
static void find_side_left(vect_t out, const struct edgeuse *eu, const vect_t n,
                           const struct faceuse *fu, int fwd)
{
    const struct edgeuse *o = find_step(eu, fwd);
    // The walk stops when it is back at eu. Edges over the same two vertices, in either direction,
    // are passed over because they are just as parallel to the normal.
    for (; o != eu; o = find_step(o, fwd)) {
        if (find_same_ends(o, eu))
            continue;
        vect_t d;
        find_edge_vec(d, o);
        kn_vec_unitize(d);
        // With a unit normal the dot product is the cosine of the angle, and 0.5 is 60 degrees.
        // For n = (0,0,1), d = (0.8,0,0.6) gives 0.6 and is passed over, while (0.96,0,0.28) gives
        // 0.28 and is taken.
        if (fabs(KN_VDOT(n, d)) <= 0.5) {
            KN_VCROSS(out, n, d);
            kn_vec_unitize(out);
            return;
        }
    }
    ku_log("Cannot find edge (starting eu =%p) that is not parallel to face normal!!!\n",
           (const void *)eu);
    nmg_pr_fu_brief(fu, NULL);
    ku_bomb("Cannot find edge that is not parallel to face normal!!!\n");
}

static void find_log_left(const struct edgeuse *eu, const struct faceuse *fu, const vect_t n,
                          const vect_t e, double dot, const vect_t left)
{
    const fastf_t *a = eu->vu_p->v_p->vg_p->coord, *b = eu->eumate_p->vu_p->v_p->vg_p->coord;
    ku_log("for eu %p from fu %p v1=%p, v2=%p:\n", (const void *)eu, (const void *)fu,
           (const void *)eu->vu_p->v_p, (const void *)eu->eumate_p->vu_p->v_p);
    ku_log("\t(%.10f %.10f %.10f) <-> (%.10f %.10f %.10f)\n", a[0], a[1], a[2], b[0], b[1], b[2]);
    ku_log("\tedge dot norm = %.10f\n", dot);
    ku_log("\tnorm X edge = (%.10f %.10f %.10f)\n", left[0], left[1], left[2]);
    ku_log("\tnorm=(%.10f %.10f %.10f), edgevect=(%.10f %.10f %.10f), left=(%.10f %.10f %.10f)\n",
           n[0], n[1], n[2], e[0], e[1], e[2], left[0], left[1], left[2]);
}

// Returns 0 with left set, or -1 with left not written for an edgeuse in no face. Normally left is
// N x E scaled by kn_vec_unitize; when the edge runs along the normal that product vanishes, and
// the direction is taken from other edges of the loop instead.
int nmg_find_eu_leftvec(vect_t left, const struct edgeuse *eu)
{
    vect_t n, e;
    const struct faceuse *fu = find_face_edge(n, e, eu);
    if (!fu)
        return -1;
    double esq = KN_MAGSQ(e);
    double dot = KN_VDOT(n, e);
    /* squared sine between edge and normal; a zero-length edge has none */
    double s = esq > 0 ? 1.0 - dot * dot / esq : 1.0;
    // For a unit normal n = (0,0,1) and e = (3,0,4), s is 1 - 16/25 = 0.36. A value within 1e-6 of
    // zero means a sine of at most about 0.001, too close to parallel for the cross product to
    // give a dependable direction.
    if (s < -1e-6 || s > 1e-6) {
        KN_VCROSS(left, n, e);
        if (nmg_debug & LEFT_DEBUG)
            find_log_left(eu, fu, n, e, dot, left);
        kn_vec_unitize(left);
        if (nmg_debug & LEFT_DEBUG)
            ku_log("\tUnitized left=(%f %f %f)\n", left[0], left[1], left[2]);
        return 0;
    }
    ku_log("WARNING: eu %p (%f %f %f) parallel to normal (%f %f %f)\n", (const void *)eu, e[0],
           e[1], e[2], n[0], n[1], n[2]);
    vect_t l1, l2;
    // Both vectors are perpendicular to n, one from the nearest usable edge after eu and one from
    // the nearest before it. The sum of their halves is scaled again, because the mean of two
    // different unit vectors is shorter than one.
    find_side_left(l1, eu, n, fu, 1);
    find_side_left(l2, eu, n, fu, 0);
    KN_VCOMB2(left, 0.5, l1, 0.5, l2);
    kn_vec_unitize(left);
    return 0;
}

void nmg_eu_2vecs_perp(vect_t xvec, vect_t yvec, vect_t zvec, const struct edgeuse *eu,
                       const struct kn_tol *tol)
{
    NMG_CK_EDGEUSE(eu);
    KN_CK_TOL(tol);
    // This catches an edge with one vertex record at both ends; the length test below catches
    // distinct vertices closer than tol->dist, and with a positive tolerance keeps the division by
    // mag away from zero.
    if (eu->vu_p->v_p == eu->eumate_p->vu_p->v_p)
        ku_bomb("nmg_eu_2vecs_perp() start&end vertex of edge are the same!\n");
    find_edge_vec(zvec, eu);
    double mag = KN_MAGNITUDE(zvec);
    if (mag < tol->dist)
        ku_bomb("nmg_eu_2vecs_perp(): 0-length edge (geometry)\n");
    KN_VSCALE(zvec, zvec, 1.0 / mag);
    kn_vec_perp(xvec, zvec);
    // Taking z cross x in this order makes the frame right-handed: z = (0,0,1) and x = (1,0,0)
    // give y = (0,1,0).
    KN_VCROSS(yvec, zvec, xvec);
}

double nmg_measure_fu_angle(const struct edgeuse *eu, const vect_t xvec, const vect_t yvec,
                            const vect_t zvec)
{
    (void)zvec;
    NMG_CK_EDGEUSE(eu);
    vect_t left;
    // -M_PI marks an edgeuse without a face, which has no angle to measure; test for it before
    // using the result.
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC || nmg_find_eu_leftvec(left, eu) < 0)
        return -M_PI;
    // To compare the faces around one edge, pass the same xvec and yvec for each of them, since
    // the angle is relative to that frame.
    return kn_angle_measure(left, xvec, yvec);
}
