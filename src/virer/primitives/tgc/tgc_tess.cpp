/*
 * tgc_tess.cpp: the truncated general cone (and the right elliptical
 * cylinder) as one closed shell: end polygons, and side triangles between
 * ellipses at levels along H, refined where the side's facets would be
 * long and thin.
 *
 * Invariant: level k's ellipse is centred at V + f_k H with semi-axes
 * (P_k, Q_k) interpolated between the ends, (P, Q) being (A, B) and (C, D),
 * or (B, A) and (D, C) when that turns the points positively about H; its
 * 4n points lie half a step off the semi-axes, so the side and the end
 * polygons wind outward.  The angle step, the level count and the face
 * count are bounded before the region is made.  Scratch arrays are freed
 * on every return (a fatal error inside the non-manifold calls leaves
 * them, with the model, to the caller's recovery).
 */
#include "virer/primitives/tgc_tess.h"

#include <math.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/line.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim_tess.h"
#include "virer/primitives/tgc.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_pr.h"

#define TGC_TESS_LABEL "rt_tgc_tess"
#define TGC_TESS_PTS   "rt_tgc_tess: pts"
/* The aspect ratio a side facet may reach before its band is split. */
#define TGC_TESS_MAX_ASPECT 10.0
/* Points of a quarter ellipse: beyond this the face limit is passed
 * anyway, and the count stays an int. */
#define TGC_TESS_MAX_QUARTER 1000000.0
/* The skip flag of a point too near its predecessor. */
#define TGC_TESS_SKIPPED 'n'

/* The ends of the record in the tessellation's roles. */
struct tgc_tess_ends {
    point_t v;
    vect_t h;
    vect_t p0, q0, p1, q1; /* first and second semi-axes, base and top */
    double a, b, c, d;     /* |P0|, |Q0|, |P1|, |Q1|, 0 when at most dist/2 */
    int base_apex, top_apex;
};

/* The levels: factor along H and semi-axes of each. */
struct tgc_tess_levels {
    int count, room;
    fastf_t *f, *pv, *qv;
};

/* One point of a level's ellipse. */
struct tgc_tess_pt {
    point_t pos;
    vect_t tan;
    struct vertex *v;
    int skip;
};

/* A length, 0 when twice it does not pass the distance tolerance. */
static double tgc_tess_len(const vect_t v, const struct kn_tol *tol)
{
    double l = KN_MAGNITUDE(v);
    return 2.0 * l <= tol->dist ? 0.0 : l;
}

/* 1 when the record can be tessellated (its ends in e); else 0, logged. */
static int tgc_tess_ends_of(struct tgc_tess_ends *e, const struct rt_tgc_internal *tip,
                            const struct kn_tol *tol)
{
    const fastf_t *vs[6] = { tip->v, tip->h, tip->a, tip->b, tip->c, tip->d };
    for (int i = 0; i < 6; i++)
        if (!prim_tess_finite(TGC_TESS_LABEL, vs[i], 3))
            return 0;
    double a = tgc_tess_len(tip->a, tol), b = tgc_tess_len(tip->b, tol);
    double c = tgc_tess_len(tip->c, tol), d = tgc_tess_len(tip->d, tol);
    if (KN_ZERO(a) && KN_ZERO(b) && (KN_ZERO(c) || KN_ZERO(d))) {
        ku_log("Illegal TGC a, b, and c or d less than tolerance\n");
        return 0;
    }
    if (KN_ZERO(c) && KN_ZERO(d) && (KN_ZERO(a) || KN_ZERO(b))) {
        ku_log("Illegal TGC c, d, and a or b less than tolerance\n");
        return 0;
    }
    KN_VMOVE(e->v, tip->v);
    KN_VMOVE(e->h, tip->h);
    /* the handedness from whichever end has each semi-axis */
    vect_t w;
    KN_VCROSS(w, a > 0.0 ? tip->a : tip->c, b > 0.0 ? tip->b : tip->d);
    int swap = KN_VDOT(w, tip->h) < 0.0;
    KN_VMOVE(e->p0, swap ? tip->b : tip->a);
    KN_VMOVE(e->q0, swap ? tip->a : tip->b);
    KN_VMOVE(e->p1, swap ? tip->d : tip->c);
    KN_VMOVE(e->q1, swap ? tip->c : tip->d);
    e->a = swap ? b : a;
    e->b = swap ? a : b;
    e->c = swap ? d : c;
    e->d = swap ? c : d;
    e->base_apex = KN_ZERO(a) && KN_ZERO(b);
    e->top_apex = KN_ZERO(c) && KN_ZERO(d);
    return 1;
}

/* atan(tan(norm) min / max) of one end, or pi/2 for an end that is a
 * point or a line (no normal angle bounds its count). */
static double tgc_tess_norm_term(double norm, double x, double y)
{
    double lo = x < y ? x : y, hi = x < y ? y : x;
    if (KN_ZERO(lo))
        return M_PI / 2.0;
    return atan(tan(norm) * lo / hi);
}

/* Points per quarter ellipse for the tolerances (abs already raised to
 * the distance tolerance); 0 (logged) beyond TGC_TESS_MAX_QUARTER. */
static int tgc_tess_quarter(const struct tgc_tess_ends *e, double abs_tol, double rel, double norm)
{
    double R = e->a, h = KN_MAGNITUDE(e->h);
    if (e->b > R)
        R = e->b;
    if (e->c > R)
        R = e->c;
    if (e->d > R)
        R = e->d;
    double S = R > h / 2.0 ? R : h / 2.0, alpha = M_PI / 2.0;
    if (!(abs_tol > 0.0) && !(rel > 0.0) && !(norm > 0.0)) {
        if (R > 0.2 * S)
            alpha = 2.0 * acos(1.0 - 0.2 * S / R);
    } else {
        if (abs_tol > 0.0 && 1.0 - abs_tol / R >= -1.0) {
            double t = 2.0 * acos(1.0 - abs_tol / R);
            alpha = t < alpha ? t : alpha;
        }
        if (rel > 0.0 && 2.0 * rel * S < R) {
            double t = 2.0 * acos(1.0 - 2.0 * rel * S / R);
            alpha = t < alpha ? t : alpha;
        }
        if (norm > 0.0) {
            double t0 = tgc_tess_norm_term(norm, e->a, e->b),
                   t1 = tgc_tess_norm_term(norm, e->c, e->d);
            double t = 2.0 * (t0 < t1 ? t0 : t1);
            alpha = t < alpha ? t : alpha;
        }
    }
    double n = floor(M_PI / 2.0 / alpha + 0.9999);
    if (!(n <= TGC_TESS_MAX_QUARTER)) {
        ku_log("%s: %g points a quarter ellipse exceed the limit of %g\n", TGC_TESS_LABEL, n,
               TGC_TESS_MAX_QUARTER);
        return 0;
    }
    return n < 2.0 ? 2 : (int)n;
}

/* ---- levels ---- */

static void tgc_tess_levels_init(struct tgc_tess_levels *l, const struct tgc_tess_ends *e)
{
    l->count = 2;
    l->room = 16;
    l->f = (fastf_t *)ku_malloc(l->room * sizeof(fastf_t), "factors");
    l->pv = (fastf_t *)ku_malloc(l->room * 3 * sizeof(fastf_t), "A vectors");
    l->qv = (fastf_t *)ku_malloc(l->room * 3 * sizeof(fastf_t), "B vectors");
    l->f[0] = 0.0;
    l->f[1] = 1.0;
    KN_VMOVE(&l->pv[0], e->p0);
    KN_VMOVE(&l->qv[0], e->q0);
    KN_VMOVE(&l->pv[3], e->p1);
    KN_VMOVE(&l->qv[3], e->q1);
}

static void tgc_tess_levels_free(struct tgc_tess_levels *l)
{
    ku_free(l->f, "factors");
    ku_free(l->pv, "A vectors");
    ku_free(l->qv, "B vectors");
}

/* A level at factor f interpolated between the ends, inserted at index
 * at. */
static void tgc_tess_level_insert(struct tgc_tess_levels *l, const struct tgc_tess_ends *e, int at,
                                  double f)
{
    if (l->count == l->room) {
        l->room *= 2;
        l->f = (fastf_t *)ku_realloc(l->f, l->room * sizeof(fastf_t), "factors");
        l->pv = (fastf_t *)ku_realloc(l->pv, l->room * 3 * sizeof(fastf_t), "A vectors");
        l->qv = (fastf_t *)ku_realloc(l->qv, l->room * 3 * sizeof(fastf_t), "B vectors");
    }
    memmove(&l->f[at + 1], &l->f[at], (l->count - at) * sizeof(fastf_t));
    memmove(&l->pv[3 * (at + 1)], &l->pv[3 * at], (l->count - at) * 3 * sizeof(fastf_t));
    memmove(&l->qv[3 * (at + 1)], &l->qv[3 * at], (l->count - at) * 3 * sizeof(fastf_t));
    l->f[at] = f;
    KN_VCOMB2(&l->pv[3 * at], 1.0 - f, e->p0, f, e->p1);
    KN_VCOMB2(&l->qv[3 * at], 1.0 - f, e->q0, f, e->q1);
    l->count++;
}

/* Level at removed (a degenerate pair's merge). */
static void tgc_tess_level_remove(struct tgc_tess_levels *l, int at)
{
    memmove(&l->f[at], &l->f[at + 1], (l->count - at - 1) * sizeof(fastf_t));
    memmove(&l->pv[3 * at], &l->pv[3 * (at + 1)], (l->count - at - 1) * 3 * sizeof(fastf_t));
    memmove(&l->qv[3 * at], &l->qv[3 * (at + 1)], (l->count - at - 1) * 3 * sizeof(fastf_t));
    l->count--;
}

/* The four aspect ratios of the facets between levels i and i + 1; the
 * index of the largest (first on ties) through *at.  -1 when the pair's
 * four lengths are all zero. */
static double tgc_tess_aspect(const struct tgc_tess_levels *l, int i, double theta, double ga,
                              double gb, const struct kn_tol *tol, int *at)
{
    double a = tgc_tess_len(&l->pv[3 * i], tol), b = tgc_tess_len(&l->qv[3 * i], tol);
    double c = tgc_tess_len(&l->pv[3 * (i + 1)], tol), d = tgc_tess_len(&l->qv[3 * (i + 1)], tol);
    if (KN_ZERO(a) && KN_ZERO(b) && KN_ZERO(c) && KN_ZERO(d))
        return -1.0;
    double dl = l->f[i + 1] - l->f[i], cm = cos(theta) - 1.0, s = sin(theta);
    double r[4] = { 0, 0, 0, 0 };
    if (!KN_ZERO(b) && !(KN_ZERO(d) && !KN_ZERO(c)))
        r[0] = dl * ga / sqrt(a * a * cm * cm + b * b * s * s);
    if (!KN_ZERO(a) && !(KN_ZERO(c) && !KN_ZERO(d)))
        r[1] = dl * gb / sqrt(a * a * s * s + b * b * cm * cm);
    if (!KN_ZERO(d) && !(KN_ZERO(b) && !KN_ZERO(a)))
        r[2] = dl * ga / sqrt(c * c * cm * cm + d * d * s * s);
    if (!KN_ZERO(c) && !(KN_ZERO(a) && !KN_ZERO(b)))
        r[3] = dl * gb / sqrt(c * c * s * s + d * d * cm * cm);
    *at = 0;
    for (int k = 1; k < 4; k++)
        if (r[k] > r[*at])
            *at = k;
    return r[*at];
}

/* Splits pairs of levels until the pair examined has no facet of aspect
 * above TGC_TESS_MAX_ASPECT.  0, or -1 (logged) when the side would pass
 * the face limit. */
static int tgc_tess_refine(struct tgc_tess_levels *l, const struct tgc_tess_ends *e, int n,
                           const struct kn_tol *tol)
{
    double theta = 2.0 * M_PI / (4.0 * n);
    vect_t g;
    KN_VADD2(g, e->h, e->p1);
    KN_VSUB2(g, g, e->p0);
    double ga = KN_MAGNITUDE(g);
    KN_VADD2(g, e->h, e->q1);
    KN_VSUB2(g, g, e->q0);
    double gb = KN_MAGNITUDE(g);
    int i = 0;
    for (;;) {
        /* a band fanned to an apex keeps its facets' shape at every split:
         * refining towards the apex would only stack rings that shrink
         * below the tolerance */
        if ((i == 0 && e->base_apex) || (i + 1 == l->count - 1 && e->top_apex))
            return 0;
        int at;
        double m = tgc_tess_aspect(l, i, theta, ga, gb, tol, &at);
        if (m < 0.0) {
            /* a pair of two points: keep one of them */
            tgc_tess_level_remove(l, i + 1 < l->count - 1 ? i + 1 : i);
            return 0;
        }
        if (!(m > TGC_TESS_MAX_ASPECT))
            return 0;
        if (!prim_tess_fits(TGC_TESS_LABEL, 8.0 * n * l->count + 2.0))
            return -1;
        double dl = l->f[i + 1] - l->f[i], t;
        if (at < 2) {
            t = TGC_TESS_MAX_ASPECT / m;
            if (i == 0 && t > 0.5)
                t = 0.5;
        } else {
            t = 1.0 - TGC_TESS_MAX_ASPECT / m;
            if (i + 1 == l->count - 1 && t < 0.5)
                t = 0.5;
        }
        tgc_tess_level_insert(l, e, i + 1, l->f[i] + t * dl);
        if (at < 2)
            i++;
    }
}

/* ---- points and faces ---- */

/* The mesh: 4n points per level, the faces made and the two end faces. */
struct tgc_tess_mesh {
    int n4, nlev;
    struct tgc_tess_pt *pts;
    struct faceuse **faces;
    int nfaces;
    struct faceuse *base, *top;
    int base_apex, top_apex;
};

static struct tgc_tess_pt *tgc_tess_at(struct tgc_tess_mesh *m, int k, int j)
{
    return &m->pts[(size_t)k * m->n4 + j];
}

static void tgc_tess_points(struct tgc_tess_mesh *m, const struct tgc_tess_levels *l,
                            const struct tgc_tess_ends *e, const struct kn_tol *tol)
{
    for (int k = 0; k < m->nlev; k++) {
        const fastf_t *p = &l->pv[3 * k], *q = &l->qv[3 * k];
        int apex = (k == 0 && m->base_apex) || (k == m->nlev - 1 && m->top_apex);
        for (int j = 0; j < m->n4; j++) {
            struct tgc_tess_pt *pt = tgc_tess_at(m, k, j);
            double phi = (2.0 * j + 1.0) * M_PI / m->n4, cp = cos(phi), sp = sin(phi);
            KN_VJOIN1(pt->pos, e->v, apex ? (k ? 1.0 : 0.0) : l->f[k], e->h);
            if (!apex)
                KN_VJOIN2(pt->pos, pt->pos, cp, p, sp, q);
            KN_VCOMB2(pt->tan, cp, q, -sp, p);
            pt->v = NULL;
            pt->skip = 0;
        }
        if (apex)
            continue;
        /* points nearer than the tolerance to the last one kept */
        const struct tgc_tess_pt *last = tgc_tess_at(m, k, 0);
        for (int j = 1; j < m->n4; j++) {
            struct tgc_tess_pt *pt = tgc_tess_at(m, k, j);
            if (kn_pnt3_pnt3_equal(pt->pos, last->pos, tol))
                pt->skip = TGC_TESS_SKIPPED;
            else
                last = pt;
        }
    }
}

static void tgc_tess_add(struct tgc_tess_mesh *m, struct faceuse *fu)
{
    m->faces[m->nfaces++] = fu;
}

/* An end polygon of the usable points of level k, descending when down. */
static struct faceuse *tgc_tess_end(struct tgc_tess_mesh *m, struct shell *s, int k, int down)
{
    struct vertex ***loop =
        (struct vertex ***)ku_calloc((size_t)m->n4, sizeof(struct vertex **), " &verts ");
    int nv = 0;
    for (int i = 0; i < m->n4; i++) {
        struct tgc_tess_pt *pt = tgc_tess_at(m, k, down ? m->n4 - 1 - i : i);
        if (!pt->skip)
            loop[nv++] = &pt->v;
    }
    struct faceuse *fu = nv >= 3 ? nmg_cmface(s, loop, nv) : NULL;
    ku_free(loop, " &verts ");
    if (fu)
        tgc_tess_add(m, fu);
    return fu;
}

static void tgc_tess_tri(struct tgc_tess_mesh *m, struct shell *s, struct vertex **a,
                         struct vertex **b, struct vertex **c)
{
    struct vertex **tri[3] = { a, b, c };
    tgc_tess_add(m, nmg_cmface(s, tri, 3));
}

/* The side triangles between levels k and k + 1. */
static void tgc_tess_band(struct tgc_tess_mesh *m, struct shell *s, int k)
{
    int bot_apex = k == 0 && m->base_apex, top_apex = k + 1 == m->nlev - 1 && m->top_apex;
    struct vertex **lower = &tgc_tess_at(m, k, 0)->v, **upper = &tgc_tess_at(m, k + 1, 0)->v;
    for (int j = 0; j < m->n4; j++) {
        int j1 = (j + 1) % m->n4;
        struct tgc_tess_pt *lo = tgc_tess_at(m, k, j1), *up = tgc_tess_at(m, k + 1, j1);
        if (!bot_apex && !lo->skip) {
            tgc_tess_tri(m, s, lower, &lo->v, upper);
            lower = &lo->v;
        }
        if (!top_apex && !up->skip) {
            tgc_tess_tri(m, s, &up->v, upper, lower);
            upper = &up->v;
        }
    }
}

/* The side normal of a point: its tangent across the generator through
 * it (level k to k + 1, or k - 1 to k at the top). */
static void tgc_tess_normal(struct tgc_tess_mesh *m, int k, int j, vect_t n)
{
    int lo = k < m->nlev - 1 ? k : k - 1;
    vect_t g;
    KN_VSUB2(g, tgc_tess_at(m, lo + 1, j)->pos, tgc_tess_at(m, lo, j)->pos);
    KN_VCROSS(n, tgc_tess_at(m, k, j)->tan, g);
    kn_vec_unitize(n);
}

/* The side's uses of v get n (OT_SAME) or -n (OT_OPPOSITE). */
static void tgc_tess_side_normal(struct tgc_tess_mesh *m, struct vertex *v, const vect_t n)
{
    vect_t rev;
    KN_VREVERSE(rev, n);
    struct vertexuse *vu;
    KU_LIST_FOR(vu, struct vertexuse, &v->vu_hd)
    {
        NMG_CK_VERTEXUSE(vu);
        struct faceuse *fu = nmg_find_fu_of_vu(vu);
        NMG_CK_FACEUSE(fu);
        if ((m->base && (fu == m->base || fu == m->base->fumate_p)) ||
            (m->top && (fu == m->top || fu == m->top->fumate_p)))
            continue;
        if (fu->orientation == OT_SAME)
            nmg_vertexuse_nv(vu, n);
        else if (fu->orientation == OT_OPPOSITE)
            nmg_vertexuse_nv(vu, rev);
    }
}

/* Every edge of an end face is a real edge of the solid. */
static void tgc_tess_real_edges(struct faceuse *fu)
{
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        NMG_CK_LOOPUSE(lu);
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
        {
            NMG_CK_EDGEUSE(eu);
            NMG_CK_EDGE(eu->e_p);
            eu->e_p->is_real = 1;
        }
    }
}

/* Coordinates, planes, normals and edge marks of the faces made: 0, or -1
 * when a face has no plane. */
static int tgc_tess_finish(struct tgc_tess_mesh *m, const struct tgc_tess_ends *e)
{
    for (int k = 0; k < m->nlev; k++)
        for (int j = 0; j < m->n4; j++) {
            struct tgc_tess_pt *pt = tgc_tess_at(m, k, j);
            if (pt->v)
                nmg_vertex_gv(pt->v, pt->pos);
        }
    struct ku_list *vlfree = rt_vlfree();
    for (int i = 0; i < m->nfaces; i++) {
        if (!prim_tess_face_has_length(TGC_TESS_LABEL, m->faces[i]))
            return -1;
        if (nmg_calc_face_g(m->faces[i], vlfree)) {
            ku_log("rt_tess_tgc: failed to calculate plane equation\n");
            nmg_pr_fu_brief(m->faces[i], "");
            return -1;
        }
    }
    for (int k = 0; k < m->nlev; k++) {
        if ((k == 0 && e->base_apex) || (k == m->nlev - 1 && e->top_apex))
            continue;
        for (int j = 0; j < m->n4; j++) {
            struct tgc_tess_pt *pt = tgc_tess_at(m, k, j);
            if (!pt->v)
                continue;
            vect_t n;
            tgc_tess_normal(m, k, j, n);
            tgc_tess_side_normal(m, pt->v, n);
        }
    }
    if (m->base)
        tgc_tess_real_edges(m->base);
    if (m->top)
        tgc_tess_real_edges(m->top);
    return 0;
}

static void tgc_tess_release(struct tgc_tess_mesh *m, struct tgc_tess_levels *l)
{
    ku_free(m->pts, TGC_TESS_PTS);
    ku_free(m->faces, " &faces ");
    tgc_tess_levels_free(l);
}

int rt_tgc_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    NMG_CK_MODEL(m);
    RT_CK_DB_INTERNAL(ip);
    KN_CK_TOL(tol);
    const struct rt_tgc_internal *tip = (const struct rt_tgc_internal *)ip->idb_ptr;
    RT_CK_TGC(tip);
    double abs_tol = ttol ? ttol->abs : 0.0, rel = ttol ? ttol->rel : 0.0;
    double norm = ttol ? ttol->norm : 0.0;
    if (abs_tol > 0.0 && abs_tol < tol->dist) {
        ku_log("WARNING: tessellation tolerance is %fmm while calculational tolerance is %fmm\n",
               abs_tol, tol->dist);
        ku_log("Cannot tessellate a TGC to finer tolerance than the calculational tolerance\n");
        abs_tol = tol->dist;
    }
    struct tgc_tess_ends e;
    if (!tgc_tess_ends_of(&e, tip, tol))
        return RT_TGC_TESS_FAIL;
    int n = tgc_tess_quarter(&e, abs_tol, rel, norm);
    if (!n || !prim_tess_fits(TGC_TESS_LABEL, 8.0 * n + 2.0))
        return RT_TGC_TESS_FAIL;
    struct tgc_tess_levels lev;
    tgc_tess_levels_init(&lev, &e);
    if (tgc_tess_refine(&lev, &e, n, tol) < 0 ||
        !prim_tess_fits(TGC_TESS_LABEL, 8.0 * n * (lev.count - 1) + 2.0)) {
        tgc_tess_levels_free(&lev);
        return RT_TGC_TESS_FAIL;
    }

    struct tgc_tess_mesh mesh;
    memset(&mesh, 0, sizeof(mesh));
    mesh.n4 = 4 * n;
    mesh.nlev = lev.count;
    mesh.base_apex = e.base_apex;
    mesh.top_apex = e.top_apex;
    mesh.pts = (struct tgc_tess_pt *)ku_calloc((size_t)mesh.nlev * mesh.n4,
                                               sizeof(struct tgc_tess_pt), TGC_TESS_PTS);
    mesh.faces = (struct faceuse **)ku_calloc((size_t)8 * n * (mesh.nlev - 1) + 2,
                                              sizeof(struct faceuse *), " &faces ");
    tgc_tess_points(&mesh, &lev, &e, tol);

    *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &(*r)->s_hd);
    if (e.a > 0.0 && e.b > 0.0)
        mesh.base = tgc_tess_end(&mesh, s, 0, 1);
    if (e.c > 0.0 && e.d > 0.0)
        mesh.top = tgc_tess_end(&mesh, s, mesh.nlev - 1, 0);
    for (int k = 0; k + 1 < mesh.nlev; k++)
        tgc_tess_band(&mesh, s, k);
    /* points rounded together leave too few faces to close anything */
    if (mesh.nfaces < 4) {
        ku_log("rt_tgc_tess: the solid is too small for where it lies\n");
        tgc_tess_release(&mesh, &lev);
        return RT_TGC_TESS_FAIL;
    }
    if (tgc_tess_finish(&mesh, &e) < 0) {
        tgc_tess_release(&mesh, &lev);
        return RT_TGC_TESS_FAIL;
    }
    nmg_region_a(*r, tol);
    nmg_gluefaces(mesh.faces, mesh.nfaces, rt_vlfree(), tol);
    tgc_tess_release(&mesh, &lev);
    return 0;
}
