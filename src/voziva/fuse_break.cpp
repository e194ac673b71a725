/*
 * fuse_break.cpp: breaking edges at the vertices that lie strictly inside
 * them.
 *
 * Invariant: every edge is tested against the vertices in the box of its
 * segment grown by dist, in descending table order, as the plain walk of
 * every vertex would; a break shortens the piece being tested, and the new
 * pieces are tested in the next pass, until a pass breaks nothing.  A piece
 * breaks only at a vertex that lies strictly between its ends along the
 * edge it was cut from: the tolerance test alone lets two vertices just
 * over dist apart, one nearly dist off the segment, each fall inside the
 * piece the other ends, and the passes would break them in turn forever.
 */
#include <stdint.h>
#include <string.h>

#include "kn/line.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"
#include "fuse_internal.h"

#define BREAK_LABEL " &new_edgeuses"
#define BREAK_DEBUG_BOOL 0x80

static int break_is_cnurb(const struct edgeuse *eu)
{
    return eu->g.magic_p && *eu->g.magic_p == NMG_EDGE_G_CNURB_MAGIC;
}

/* The box of segment a-b grown by d. */
static void break_seg_box(double q[6], const fastf_t *a, const fastf_t *b, double d)
{
    for (int k = 0; k < 3; k++) {
        q[k] = (a[k] < b[k] ? a[k] : b[k]) - d;
        q[k + 3] = (a[k] < b[k] ? b[k] : a[k]) + d;
    }
}

static int break_in_box(const double q[6], const fastf_t *p)
{
    for (int k = 0; k < 3; k++)
        if (p[k] < q[k] || p[k] > q[k + 3])
            return 0;
    return 1;
}

/* The grid of the vertex table, cells about one edge box wide. */
static void break_grid(struct fuse_bgrid *g, const struct ku_ptbl *eus, const struct ku_ptbl *vs,
                       const struct kn_tol *tol)
{
    double sum = 0;
    int64_t n = 0;
    for (int64_t i = 0; i < eus->end; i++) {
        const struct edgeuse *eu = (const struct edgeuse *)eus->buffer[i];
        const struct vertex_g *a = eu->vu_p->v_p->vg_p, *b = eu->eumate_p->vu_p->v_p->vg_p;
        if (!a || !b)
            continue;
        double m = 0;
        for (int k = 0; k < 3; k++) {
            double d = a->coord[k] - b->coord[k];
            d = d < 0 ? -d : d;
            m = d > m ? d : m;
        }
        sum += m;
        n++;
    }
    double h = (n ? sum / (double)n : 0) + 2 * tol->dist;
    double(*box)[6] = (double(*)[6])nmg_malloc(sizeof(double[6]) * (size_t)(vs->end + 1), "break box");
    for (int64_t i = 0; i < vs->end; i++) {
        const struct vertex *v = (const struct vertex *)vs->buffer[i];
        for (int k = 0; k < 3; k++)
            box[i][k] = box[i][k + 3] = v->vg_p ? v->vg_p->coord[k] : 0;
    }
    fuse_bgrid_build(g, box, vs->end, h);
    nmg_free(box, "break box");
}

/* Position of p along the segment r0-r1, in units of its squared length. */
static double break_along(const fastf_t *r0, const fastf_t *r1, const fastf_t *p)
{
    double t = 0;
    for (int k = 0; k < 3; k++)
        t += (p[k] - r0[k]) * (r1[k] - r0[k]);
    return t;
}

/* Whether v lies strictly between a and b along the root segment r0-r1. */
static int break_between(const struct vertex *r0, const struct vertex *r1, const struct vertex *a,
                         const struct vertex *b, const struct vertex *v)
{
    const fastf_t *p0 = r0->vg_p->coord, *p1 = r1->vg_p->coord;
    double ta = break_along(p0, p1, a->vg_p->coord), tb = break_along(p0, p1, b->vg_p->coord);
    double tv = break_along(p0, p1, v->vg_p->coord);
    return ta < tb ? ta < tv && tv < tb : tb < tv && tv < ta;
}

/* Tests eu, cut from the edge r0-r1 (its own ends when null), against the
 * candidate vertices, last first; breaks it at each one strictly inside
 * the piece left, recording each new piece's root in roots. */
static int break_one(struct edgeuse *eu, struct vertex *r0, struct vertex *r1,
                     const struct ku_ptbl *vs, const struct fuse_bgrid *g, struct fuse_ibuf *cand,
                     struct ku_ptbl *fresh, struct ku_ptbl *roots, const struct kn_tol *tol)
{
    struct vertex *A = eu->vu_p->v_p, *B = eu->eumate_p->vu_p->v_p;
    if (!A->vg_p || !B->vg_p)
        return 0;
    if (!r0 || !r1 || !r0->vg_p || !r1->vg_p) {
        r0 = A;
        r1 = B;
    }
    double q[6];
    break_seg_box(q, A->vg_p->coord, B->vg_p->coord, tol->dist);
    fuse_bgrid_query(g, q, cand);
    int count = 0;
    for (int64_t c = cand->n - 1; c >= 0; c--) {
        struct vertex *v = (struct vertex *)vs->buffer[cand->v[c]];
        if (v == A || v == B || !v->vg_p || !break_in_box(q, v->vg_p->coord))
            continue;
        fastf_t d;
        int code = kn_isect_pnt3_lseg3(&d, A->vg_p->coord, B->vg_p->coord, v->vg_p->coord, tol);
        if (code <= 0)
            continue;
        if (code == KN_PNT_ISECT_AT_A || code == KN_PNT_ISECT_AT_B) {
            ku_log("nmg_break_e_on_v() code=%d, why wasn't this vertex fused?\n", code);
            continue;
        }
        if (!break_between(r0, r1, A, B, v))
            continue;
        if (nmg_debug & (BREAK_DEBUG_BOOL | NMG_DEBUG_BASIC))
            ku_log("nmg_break_e_on_v(): breaking eu %p (e=%p) at vertex %p\n", (void *)eu,
                   (void *)eu->e_p, (void *)v);
        ku_ptbl_ins(fresh, nmg_ebreak(v, eu));
        ku_ptbl_ins(roots, r0);
        ku_ptbl_ins(roots, r1);
        count++;
        B = eu->eumate_p->vu_p->v_p;
    }
    return count;
}

int fuse_break_tables(struct ku_ptbl *eus, const struct ku_ptbl *vs, const struct kn_tol *tol)
{
    struct fuse_bgrid g;
    break_grid(&g, eus, vs, tol);
    struct fuse_ibuf cand = { NULL, 0, 0 };
    int count = 0;
    /* roots holds two vertices per entry of eus, the ends of the edge the
     * piece was cut from; empty in the first pass (each edge its own). */
    struct ku_ptbl roots;
    ku_ptbl_init(&roots, 128, "break roots");
    while (eus->end > 0) {
        struct ku_ptbl fresh, fresh_roots;
        ku_ptbl_init(&fresh, 64, BREAK_LABEL);
        ku_ptbl_init(&fresh_roots, 128, "break roots");
        for (int64_t i = eus->end - 1; i >= 0; i--) {
            struct edgeuse *eu = (struct edgeuse *)eus->buffer[i];
            NMG_CK_EDGEUSE(eu);
            struct vertex *r0 = NULL, *r1 = NULL;
            if (roots.end == 2 * eus->end) {
                r0 = (struct vertex *)roots.buffer[2 * i];
                r1 = (struct vertex *)roots.buffer[2 * i + 1];
            }
            if (!break_is_cnurb(eu))
                count += break_one(eu, r0, r1, vs, &g, &cand, &fresh, &fresh_roots, tol);
        }
        ku_ptbl_free(eus);
        ku_ptbl_free(&roots);
        *eus = fresh;
        roots = fresh_roots;
    }
    ku_ptbl_free(eus);
    ku_ptbl_free(&roots);
    fuse_ibuf_free(&cand);
    fuse_bgrid_free(&g);
    if (nmg_debug & (BREAK_DEBUG_BOOL | NMG_DEBUG_BASIC))
        ku_log("nmg_break_e_on_v() broke %d edges\n", count);
    return count;
}

int nmg_break_e_on_v(const uint32_t *magic_p, struct ku_list *vlfree, const struct kn_tol *tol)
{
    KN_CK_TOL(tol);
    struct ku_ptbl eus, vs;
    nmg_e_and_v_tabulate(&eus, &vs, magic_p, vlfree);
    int count = fuse_break_tables(&eus, &vs, tol);
    ku_ptbl_free(&vs);
    return count;
}

int nmg_break_all_es_on_v(const uint32_t *magic_p, struct vertex *v, struct ku_list *vlfree,
                          const struct kn_tol *tol)
{
    NMG_CK_VERTEX(v);
    KN_CK_TOL(tol);
    const char *name = ku_identify_magic(*magic_p);
    if (!strcmp(name, "NULL") || !strcmp(name, "Unknown_Magic")) {
        ku_log("Bad magic pointer passed to nmg_break_all_es_on_v (%s)\n", name);
        ku_bomb("Bad magic pointer passed to nmg_break_all_es_on_v()\n");
    }
    if (nmg_debug & BREAK_DEBUG_BOOL)
        ku_log("nmg_break_all_es_on_v(magic=%p, v=%p)\n", (const void *)magic_p, (void *)v);
    struct ku_ptbl eus;
    nmg_edgeuse_tabulate(&eus, magic_p, vlfree);
    int count = 0;
    for (int64_t i = 0; i < eus.end; i++) {
        struct edgeuse *eu = (struct edgeuse *)eus.buffer[i];
        NMG_CK_EDGEUSE(eu);
        if (break_is_cnurb(eu))
            continue;
        struct vertex *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
        if (v == a || v == b)
            continue;
        const fastf_t *pa = a->vg_p->coord, *pb = b->vg_p->coord, *pv = v->vg_p->coord;
        if (kn_pnt3_pnt3_equal(pa, pv, tol) || kn_pnt3_pnt3_equal(pb, pv, tol))
            continue;
        if (kn_pnt3_pnt3_equal(pa, pb, tol))
            ku_bomb("nmg_break_all_es_on_v(): found zero length edgeuse");
        fastf_t d;
        int code = kn_isect_pnt3_lseg3(&d, pa, pb, pv, tol);
        if (code <= 0)
            continue;
        if (code == KN_PNT_ISECT_AT_A || code == KN_PNT_ISECT_AT_B)
            ku_bomb("nmg_break_all_es_on_v(): internal error");
        if (nmg_debug & BREAK_DEBUG_BOOL)
            ku_log("\tnmg_break_all_es_on_v: breaking eu %p on v %p\n", (void *)eu, (void *)v);
        nmg_ebreak(v, eu);
        count++;
    }
    ku_ptbl_free(&eus);
    return count;
}
