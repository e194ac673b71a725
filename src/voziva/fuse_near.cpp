/*
 * fuse_near.cpp: a boolean's fuse steps (vertices, edge breaking, faces,
 * edges) limited to the records near the other shell, for a shell that comes
 * from an earlier boolean unchanged.
 *
 * Invariant: a kept record is one of a shell not marked fused, or one
 * whose box, grown by the tolerance, meets the other shell's box grown by
 * a margin (for a record of a third region, which the caller vouches for
 * as a boolean left it, the grown boxes of both marked shells' partners); the tables keep the whole-model tables' order, so each step
 * makes the joins the whole-model step makes among the kept records in
 * the same order.  A pair these steps join is within the tolerance, so a
 * pair with a dropped record holds two records of one marked shell away
 * from the other shell, which nothing has changed since that shell's own
 * boolean fused it: the whole-model step finds nothing there either.
 * The vertex fuse sorts stably, so its kept table is fused in the whole
 * table's order too.  The line-geometry fuse stays whole-model: collinear
 * lines are joined at any distance, and a boolean's cut lines are joined
 * only by the next one's.
 */
#include "ku/log.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_shell.h"
#include "fuse_internal.h"

/* Grown by this many tolerances: covers vertices moved by the vertex fuse
 * and the twins' join, each under two tolerances. */
#define NEAR_MARGIN 16.0

static int near_meets(const double a[6], const double b[6])
{
    for (int k = 0; k < 3; k++)
        if (a[k] > b[k + 3] || b[k] > a[k + 3])
            return 0;
    return 1;
}

void fuse_near_init(struct fuse_near *z, const struct shell *sA, const struct shell *sB,
                    int fused_a, int fused_b, int others, const struct kn_tol *tol)
{
    z->others = others;
    z->s[0] = sA;
    z->s[1] = sB;
    z->fused[0] = fused_a;
    z->fused[1] = fused_b;
    double d = NEAR_MARGIN * tol->dist;
    for (int i = 0; i < 2; i++) {
        const struct shell_a *o = z->s[1 - i]->sa_p;
        for (int k = 0; k < 3; k++) {
            z->reach[i][k] = o->min_pt[k] - d;
            z->reach[i][k + 3] = o->max_pt[k] + d;
        }
    }
}

/* Whether box b meets the grown box of each marked shell's partner. */
static int near_zone(const struct fuse_near *z, const double b[6])
{
    for (int k = 0; k < 2; k++)
        if (z->fused[k] && !near_meets(b, z->reach[k]))
            return 0;
    return 1;
}

/* Whether a record of shell s with box b is kept: all of an unmarked
 * shell; of a marked one, or of another region when the caller vouches
 * for the others, what lies near the other shell. */
static int near_keep(const struct fuse_near *z, const struct shell *s, const double b[6])
{
    for (int i = 0; i < 2; i++)
        if (s == z->s[i])
            return !z->fused[i] || near_meets(b, z->reach[i]);
    return !z->others || near_zone(z, b);
}

int fuse_near_vertices(struct model *m, const struct fuse_near *z, int *clean,
                       struct ku_list *vlfree, const struct kn_tol *tol)
{
    struct ku_ptbl t;
    nmg_vertex_tabulate(&t, &m->magic, vlfree);
    int64_t n = 0;
    for (int64_t i = 0; i < t.end; i++) {
        const struct vertex *v = (const struct vertex *)t.buffer[i];
        int keep = 1;
        if (v->vg_p) {
            const fastf_t *p = v->vg_p->coord;
            double b[6] = { p[0], p[1], p[2], p[0], p[1], p[2] };
            /* a vertex of either shell lies in that shell's box, so the
             * partner's grown box of each marked shell keeps it near */
            keep = near_zone(z, b);
        }
        if (keep)
            t.buffer[n++] = t.buffer[i];
    }
    t.end = n;
    int count = fuse_table_vertices(&t, clean, tol);
    ku_ptbl_free(&t);
    return count;
}

/* The box of eu's segment grown by dist; 0 when an end has no point. */
static int near_eu_box(const struct edgeuse *eu, double b[6], double dist)
{
    const struct vertex_g *p = eu->vu_p->v_p->vg_p, *q = eu->eumate_p->vu_p->v_p->vg_p;
    if (!p || !q)
        return 0;
    for (int k = 0; k < 3; k++) {
        double lo = p->coord[k] < q->coord[k] ? p->coord[k] : q->coord[k];
        double hi = p->coord[k] < q->coord[k] ? q->coord[k] : p->coord[k];
        b[k] = lo - dist;
        b[k + 3] = hi + dist;
    }
    return 1;
}

/* Keeps the edgeuses of t the rule keeps, in order; *span (when given)
 * grown over their boxes. */
static void near_filter_eus(const struct fuse_near *z, struct ku_ptbl *t, double span[6],
                            const struct kn_tol *tol)
{
    int64_t n = 0;
    for (int64_t i = 0; i < t->end; i++) {
        const struct edgeuse *eu = (const struct edgeuse *)t->buffer[i];
        double b[6];
        int boxed = near_eu_box(eu, b, tol->dist);
        if (boxed && !near_keep(z, nmg_find_s_of_eu(eu), b))
            continue;
        if (span && boxed)
            for (int k = 0; k < 3; k++) {
                span[k] = b[k] < span[k] ? b[k] : span[k];
                span[k + 3] = b[k + 3] > span[k + 3] ? b[k + 3] : span[k + 3];
            }
        t->buffer[n++] = t->buffer[i];
    }
    t->end = n;
}

int fuse_near_break(struct model *m, const struct fuse_near *z, struct ku_list *vlfree,
                    const struct kn_tol *tol)
{
    struct ku_ptbl eus, vs;
    nmg_e_and_v_tabulate(&eus, &vs, &m->magic, vlfree);
    double span[6] = { 1e300, 1e300, 1e300, -1e300, -1e300, -1e300 };
    near_filter_eus(z, &eus, span, tol);
    /* every vertex a kept edgeuse could break at lies in its grown box */
    int64_t n = 0;
    for (int64_t i = 0; i < vs.end; i++) {
        const struct vertex *v = (const struct vertex *)vs.buffer[i];
        const fastf_t *p = v->vg_p ? v->vg_p->coord : NULL;
        if (p && (p[0] < span[0] || p[1] < span[1] || p[2] < span[2] || p[0] > span[3] ||
                  p[1] > span[4] || p[2] > span[5]))
            continue;
        vs.buffer[n++] = vs.buffer[i];
    }
    vs.end = n;
    int count = fuse_break_tables(&eus, &vs, tol);
    ku_ptbl_free(&vs);
    return count;
}

int fuse_near_edges(struct model *m, const struct fuse_near *z, int vertices_done,
                    struct ku_list *vlfree, const struct kn_tol *tol)
{
    int clean;
    if (!vertices_done)
        fuse_near_vertices(m, z, &clean, vlfree, tol);
    struct ku_ptbl eus;
    nmg_edgeuse_tabulate(&eus, &m->magic, vlfree);
    near_filter_eus(z, &eus, NULL, tol);
    int count = fuse_table_edges(&eus, tol);
    ku_ptbl_free(&eus);
    return count;
}

static int near_faces(struct model *m, const struct fuse_near *z, struct ku_list *vlfree,
                      const struct kn_tol *tol)
{
    struct ku_ptbl fs;
    nmg_face_tabulate(&fs, &m->magic, vlfree);
    int64_t n = 0;
    for (int64_t i = 0; i < fs.end; i++) {
        const struct face *f = (const struct face *)fs.buffer[i];
        double b[6];
        for (int k = 0; k < 3; k++) {
            b[k] = f->min_pt[k] - tol->dist;
            b[k + 3] = f->max_pt[k] + tol->dist;
        }
        if (near_keep(z, f->fu_p->s_p, b))
            fs.buffer[n++] = fs.buffer[i];
    }
    fs.end = n;
    int count = fuse_face_table(&fs, tol);
    ku_ptbl_free(&fs);
    return count;
}

static void near_step(const char *what)
{
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_model_fuse: %s\n", what);
}

int fuse_near_model(struct model *m, const struct fuse_near *z, struct ku_list *vlfree,
                    const struct kn_tol *tol)
{
    NMG_CK_MODEL(m);
    KN_CK_TOL(tol);
    near_step("vertices");
    int clean = 0;
    int total = fuse_near_vertices(m, z, &clean, vlfree, tol);
    near_step("break edges");
    total += fuse_near_break(m, z, vlfree, tol);
    /* as in nmg_model_fuse: only a repair that found a face unclean */
    if (total > 0) {
        struct nmgregion *r;
        KU_LIST_FOR(r, struct nmgregion, &m->r_hd)
        {
            struct shell *s;
            KU_LIST_FOR(s, struct shell, &r->s_hd) if (fuse_repair_faces(s, vlfree, tol)) clean = 0;
        }
    }
    near_step("faces");
    total += near_faces(m, z, vlfree, tol);
    near_step("edges");
    total += fuse_near_edges(m, z, clean, vlfree, tol);
    near_step("edge geometries");
    total += nmg_edge_g_fuse(&m->magic, vlfree, tol);
    if (total > 0 && (nmg_debug & NMG_DEBUG_BASIC))
        ku_log("nmg_model_fuse(): %d entities fused\n", total);
    return total;
}
