/*
 * pipe_ray.cpp: the ray-tracing slots of the pipe row: preparation of the
 * element chain, the shot (caps, straight walls by a quadratic in each
 * run's frame, bend walls by a torus quartic, step faces where two bends
 * of different sizes meet), normals, curvature, free and box.
 *
 * Invariant: the shot gathers the hits of every element on the whole
 * line of the ray into a fixed table that keeps the nearest
 * PIPE_MAX_HITS, sorts them, drops doubles (a grazed surface, a junction
 * crossed by both of its elements, an entry inside another element) and
 * pairs what is left into segments.  Surface numbers are element index
 * (from 1) times 10 plus the surface code.  Nothing is allocated per ray
 * but segments from the caller's resource, and no lock is taken.
 */
#include "virer/primitives/pipe_ray.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/poly.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/primitive_util.h"
#include "virer/primitives/pipe.h"
#include "virer/roots.h"
#include "virer/rt_i.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

#define PIPE_MAX_HITS 128

/* Surface codes (surfno mod 10). */
#define PIPE_OUTER_WALL 1
#define PIPE_INNER_WALL 2
#define PIPE_END_CAP    3
#define PIPE_START_CAP  4
#define PIPE_BEND_OUTER 5
#define PIPE_BEND_INNER 6
#define PIPE_BEND_START 7
#define PIPE_BEND_END   8
#define PIPE_STEP_FACE  9

/* Relative slack of the length and angle tests of the walls at their
 * ends and of the radius tests of the caps, so that a ray through the
 * ring where two elements meet, or through a cap's rim, is hit by at least
 * one of the two surfaces there; the double it may leave is dropped with
 * the others. */
#define PIPE_EDGE_SLACK 1e-9

static const struct kn_tol pipe_ray_default_tol = KN_TOL_INIT_DEFAULT;

/* One convergence report with details per process for each wall. */
static std::atomic<int> pipe_ray_outer_reported(0);
static std::atomic<int> pipe_ray_inner_reported(0);

static const char *pipe_ray_name(const struct soltab *stp)
{
    return stp && stp->st_dp ? stp->st_dp->d_namep : "?";
}

/* ---- the hit table ---- */

struct pipe_hits {
    struct hit h[PIPE_MAX_HITS];
    int n;
    int full_reported; /* the overflow message was logged */
    int dropped;       /* hits refused or pushed out */
    const char *name;
};

/* Keep a hit at dist; when the table is full the farthest kept hit makes
 * way for a nearer one, so the table holds the nearest PIPE_MAX_HITS. */
static struct hit *pipe_hit_add(struct pipe_hits *t, double dist, int surfno)
{
    struct hit *h;

    if (t->n < PIPE_MAX_HITS) {
        h = &t->h[t->n++];
    } else {
        int far = 0, i;
        if (!t->full_reported) {
            ku_log("Too many hits (%d) on primitive (%s)\n", PIPE_MAX_HITS + 1, t->name);
            t->full_reported = 1;
        }
        t->dropped++;
        for (i = 1; i < PIPE_MAX_HITS; i++)
            if (t->h[i].hit_dist > t->h[far].hit_dist)
                far = i;
        if (!(dist < t->h[far].hit_dist))
            return NULL;
        h = &t->h[far];
    }
    memset(h, 0, sizeof(*h));
    h->hit_magic = RT_HIT_MAGIC;
    h->hit_dist = dist;
    h->hit_surfno = surfno;
    return h;
}

/* ---- preparation ---- */

static int pipe_ray_finite_box(const fastf_t *min, const fastf_t *max)
{
    int k;

    for (k = 0; k < 3; k++)
        if (!isfinite(min[k]) || !isfinite(max[k]) || min[k] > max[k])
            return 0;
    return 1;
}

/* Release the prepared record ps. */
static void pipe_ray_release(struct pipe_specific *ps)
{
    pipe_elements_free(&ps->head);
    ps->head.magic = 0;
    if (ps->index)
        ku_free(ps->index, "pipe element index");
    ku_free(ps, "pipe_specific");
}

int rt_pipe_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    struct pipe_specific *ps;
    struct ku_list *lp;
    size_t i = 0;
    vect_t half;

    RT_CK_SOLTAB(stp);
    RT_CK_DB_INTERNAL(ip);
    RT_CK_PIPE((const struct rt_pipe_internal *)ip->idb_ptr);
    if (rtip)
        RT_CK_RTI(rtip);
    ps = (struct pipe_specific *)ku_calloc(1, sizeof(*ps), "pipe_specific");
    ku_list_init(&ps->head);
    ps->count = pipe_elements_calculate(&ps->head, ip, stp->st_min, stp->st_max);
    if (ps->count == 0) {
        ku_log("rt_pipe_prep: pipe %s makes no element\n", pipe_ray_name(stp));
        pipe_ray_release(ps);
        return RT_PIPE_REFUSED;
    }
    if (!pipe_ray_finite_box(stp->st_min, stp->st_max)) {
        ku_log("rt_pipe_prep: pipe %s has no finite bounding box\n", pipe_ray_name(stp));
        pipe_ray_release(ps);
        return RT_PIPE_REFUSED;
    }
    ps->index = (struct pipe_elem **)ku_calloc(ps->count, sizeof(*ps->index), "pipe element index");
    for (lp = ps->head.forw; lp != &ps->head; lp = lp->forw)
        ps->index[i++] = (struct pipe_elem *)lp;
    stp->st_specific = ps;
    KN_VCOMB2(stp->st_center, 0.5, stp->st_min, 0.5, stp->st_max);
    KN_VSUB2(half, stp->st_max, stp->st_center);
    stp->st_aradius = fmax(half[0], fmax(half[1], half[2]));
    stp->st_bradius = KN_MAGNITUDE(half);
    return 0;
}

void rt_pipe_free(struct soltab *stp)
{
    struct pipe_specific *ps = (struct pipe_specific *)stp->st_specific;

    if (!ps)
        return;
    pipe_ray_release(ps);
    stp->st_specific = NULL;
}

int rt_pipe_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    point_t lo, hi;

    if (pipe_elements_calculate(NULL, ip, lo, hi) == 0)
        return RT_PIPE_NO_ELEMENT;
    KN_VMOVE(*min, lo);
    KN_VMOVE(*max, hi);
    return 0;
}

void rt_pipe_print(const struct soltab *stp)
{
    (void)stp;
}

void rt_pipe_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    (void)ap;
    (void)stp;
    (void)hitp;
    (void)uvp;
}

/* ---- caps and step faces ---- */

/* Where the ray meets the plane through P with normal n: 1 with the
 * distance in *dist and the squared distance of the point from P in *h2,
 * or 0 for a ray parallel to the plane. */
static int pipe_ray_plane(const struct xray *rp, const fastf_t *P, const fastf_t *n, double *dist,
                          double *h2)
{
    double dn = KN_VDOT(n, rp->r_dir);
    point_t x;
    vect_t r;

    if (fabs(dn) < KN_NEAR_ZERO)
        return 0;
    *dist = (KN_VDOT(n, P) - KN_VDOT(n, rp->r_pt)) / dn;
    KN_VJOIN1(x, rp->r_pt, *dist, rp->r_dir);
    KN_VSUB2(r, x, P);
    *h2 = KN_MAGSQ(r);
    return 1;
}

/* The disc inner^2 <= |x - P|^2 <= outer^2 of the plane through P with
 * normal n: a hit of surfno, or nothing. */
static void pipe_ray_disc(struct pipe_hits *t, const struct xray *rp, const fastf_t *P,
                          const fastf_t *n, double inner, double outer, int surfno)
{
    double dist, h2;

    if (!pipe_ray_plane(rp, P, n, &dist, &h2))
        return;
    if (inner * inner * (1.0 - 2.0 * PIPE_EDGE_SLACK) <= h2 &&
        h2 <= outer * outer * (1.0 + 2.0 * PIPE_EDGE_SLACK))
        pipe_hit_add(t, dist, surfno);
}

/* The cap before the first element (index 1). */
static void pipe_ray_start_cap(struct pipe_hits *t, const struct xray *rp,
                               const struct pipe_elem *e)
{
    if (e->is_bend) {
        const struct bend_pipe *bp = (const struct bend_pipe *)e;
        pipe_ray_disc(t, rp, bp->start, bp->rb, bp->inner_r, bp->outer_r, 10 + PIPE_BEND_START);
    } else {
        const struct lin_pipe *lp = (const struct lin_pipe *)e;
        pipe_ray_disc(t, rp, lp->start, lp->axis, lp->inner_base, lp->outer_base,
                      10 + PIPE_START_CAP);
    }
}

/* The cap after the last element, whose index is idx. */
static void pipe_ray_end_cap(struct pipe_hits *t, const struct xray *rp, const struct pipe_elem *e,
                             int idx)
{
    if (e->is_bend) {
        const struct bend_pipe *bp = (const struct bend_pipe *)e;
        vect_t r, n;
        KN_VSUB2(r, bp->end, bp->centre);
        KN_VCROSS(n, r, bp->normal);
        kn_vec_unitize(n);
        pipe_ray_disc(t, rp, bp->end, n, bp->inner_r, bp->outer_r, 10 * idx + PIPE_BEND_END);
    } else {
        const struct lin_pipe *lp = (const struct lin_pipe *)e;
        point_t P;
        KN_VJOIN1(P, lp->start, lp->length, lp->axis);
        pipe_ray_disc(t, rp, P, lp->axis, lp->inner_top, lp->outer_top, 10 * idx + PIPE_END_CAP);
    }
}

/* Squared radii of a ring. */
struct pipe_ring_sq {
    double o2, i2;
};

/* The step face at P (normal n) between this ring and the neighbour's:
 * a hit where the ray crosses exactly one of the two rings, its normal n
 * in this ring and -n in the other. */
static void pipe_ray_step_face(struct pipe_hits *t, const struct xray *rp, const fastf_t *P,
                               const fastf_t *n, struct pipe_ring_sq mine,
                               struct pipe_ring_sq other, int surfno)
{
    double dist, h;
    int in_mine, in_other;
    struct hit *hp;

    if (!pipe_ray_plane(rp, P, n, &dist, &h))
        return;
    in_mine = mine.i2 <= h && h <= mine.o2;
    in_other = other.i2 <= h && h <= other.o2;
    if (in_mine == in_other)
        return;
    hp = pipe_hit_add(t, dist, surfno);
    if (!hp)
        return;
    if (in_mine)
        KN_VMOVE(hp->hit_normal, n);
    else
        KN_VREVERSE(hp->hit_normal, n);
}

/* ---- straight runs ---- */

/* Slack of an element's two ends. */
struct pipe_ends {
    double lo, hi;
};

/* The walls of a cone r(z) = r0 + delta z, 0 <= z <= 1, of the run lp
 * along the ray p + t e in its frame: hits of surfno. */
static void pipe_ray_cone(struct pipe_hits *t, const fastf_t *p, const fastf_t *e, double r0,
                          double delta, struct pipe_ends ends, int surfno)
{
    double a = e[0] * e[0] + e[1] * e[1] - delta * delta * e[2] * e[2];
    double b = 2.0 * (p[0] * e[0] + p[1] * e[1] - delta * delta * p[2] * e[2] - r0 * delta * e[2]);
    double c =
        p[0] * p[0] + p[1] * p[1] - r0 * r0 - delta * delta * p[2] * p[2] - 2.0 * r0 * delta * p[2];
    double disc = b * b - 4.0 * a * c, q, roots[2];
    int nroots = 0, i;

    if (!(disc > 0.0))
        return;
    /* the stable pair: no cancellation, and the one root of a ray
     * parallel to the generatrix (a = 0) is kept */
    q = -0.5 * (b + copysign(sqrt(disc), b));
    if (a != 0.0)
        roots[nroots++] = q / a;
    if (q != 0.0)
        roots[nroots++] = c / q;
    for (i = 0; i < nroots; i++) {
        double dist = roots[i], z = p[2] + dist * e[2];
        struct hit *hp;
        if (!(z >= -ends.lo && z <= 1.0 + ends.hi))
            continue;
        hp = pipe_hit_add(t, dist, surfno);
        if (hp)
            KN_VSET(hp->hit_vpriv, p[0] + dist * e[0], p[1] + dist * e[1],
                    -(r0 + delta * z) * delta);
    }
}

static void pipe_ray_linear(struct pipe_hits *t, const struct xray *rp, const struct lin_pipe *lp,
                            int idx, struct pipe_ends ends)
{
    vect_t rel, p, e;

    KN_VSUB2(rel, rp->r_pt, lp->start);
    KN_MAT4X3VEC(p, lp->to_unit, rel);
    KN_MAT4X3VEC(e, lp->to_unit, rp->r_dir);
    pipe_ray_cone(t, p, e, lp->outer_base, lp->outer_diff, ends, 10 * idx + PIPE_OUTER_WALL);
    if (lp->inner_base > 0.0 || lp->inner_top > 0.0)
        pipe_ray_cone(t, p, e, lp->inner_base, lp->inner_diff, ends, 10 * idx + PIPE_INNER_WALL);
}

/* ---- bends ---- */

/* The ray in a bend's unit frame: start p, unit direction D, the distance
 * u from p to the point Q nearest the centre. */
struct pipe_bend_ray {
    vect_t p, D, Q;
    double u;
};

/* Report a failed root search on the ray; details once per process. */
static void pipe_ray_no_convergence(std::atomic<int> *reported, const struct xray *rp,
                                    const char *name)
{
    ku_log("The root solver failed to converge on a solution for %s\n", name);
    if (reported->exchange(1) == 0) {
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "while shooting from:\t", rp->r_pt[0],
                rp->r_pt[1], rp->r_pt[2]);
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "while shooting at:\t", rp->r_dir[0],
                rp->r_dir[1], rp->r_dir[2]);
        ku_log("Additional pipe convergence failure details will be suppressed.\n");
    }
}

/* The wall of minor radius alpha: hits of surfno inside the bend's
 * sector.  0 when the root finder gave all four roots, else -1. */
static int pipe_ray_torus(struct pipe_hits *t, const struct xray *rp, const struct bend_pipe *bp,
                          const struct pipe_bend_ray *br, double alpha, struct pipe_ends ends,
                          int surfno, const char *tag, std::atomic<int> *reported)
{
    const double *D = br->D, *Q = br->Q;
    double m = KN_VDOT(D, D), h = 2.0 * KN_VDOT(Q, D), w = KN_VDOT(Q, Q) + 1.0 - alpha * alpha;
    double o = D[0] * D[0] + D[1] * D[1], l = Q[0] * D[0] + Q[1] * D[1];
    double g = Q[0] * Q[0] + Q[1] * Q[1];
    kn_poly_t q;
    kn_complex_t roots[4];
    int n, i;

    q.magic = KN_POLY_MAGIC;
    q.degree = 4;
    q.coef[0] = m * m;
    q.coef[1] = 2.0 * h * m;
    q.coef[2] = 2.0 * w * m + h * h - 4.0 * o;
    q.coef[3] = 2.0 * w * h - 8.0 * l;
    q.coef[4] = w * w - 4.0 * g;
    q.coef[5] = q.coef[6] = 0.0;
    n = rt_poly_roots(&q, roots, t->name);
    if (n != 4) {
        if (n > 0) {
            ku_log("%s:  rt_poly_roots() 4!=%d\n", tag, n);
            kn_print_roots(t->name, roots, n);
        } else {
            pipe_ray_no_convergence(reported, rp, t->name);
        }
        return -1;
    }
    for (i = 0; i < 4; i++) {
        double tt, phi;
        vect_t v;
        struct hit *hp;
        if (!(roots[i].im > -1e-4 && roots[i].im < 1e-4))
            continue;
        tt = roots[i].re - br->u;
        KN_VJOIN1(v, br->p, tt, br->D);
        phi = atan2(v[1], v[0]);
        if (phi < 0.0)
            phi += 2.0 * M_PI;
        if (!(phi <= bp->angle + ends.hi || phi >= 2.0 * M_PI - ends.lo))
            continue;
        hp = pipe_hit_add(t, tt * bp->arc_radius, surfno);
        if (hp)
            KN_VMOVE(hp->hit_vpriv, v);
    }
    return 0;
}

/* The squared radii where element e meets a bend before it. */
static struct pipe_ring_sq pipe_ray_start_ring(const struct pipe_elem *e)
{
    struct pipe_ring_sq r;

    if (e->is_bend) {
        const struct bend_pipe *bp = (const struct bend_pipe *)e;
        r.o2 = bp->outer_r * bp->outer_r;
        r.i2 = bp->inner_r * bp->inner_r;
    } else {
        const struct lin_pipe *lp = (const struct lin_pipe *)e;
        r.o2 = lp->outer_base_sq;
        r.i2 = lp->inner_base_sq;
    }
    return r;
}

static int pipe_ray_rings_differ(struct pipe_ring_sq a, struct pipe_ring_sq b)
{
    return !(fabs(a.o2 - b.o2) < 1e-8) || !(fabs(a.i2 - b.i2) < 1e-8);
}

/* The step faces of bp against a straight element before it and against
 * whatever follows it. */
static void pipe_ray_bend_steps(struct pipe_hits *t, const struct xray *rp,
                                const struct bend_pipe *bp, const struct pipe_elem *prev,
                                const struct pipe_elem *next, int idx)
{
    struct pipe_ring_sq mine = { bp->outer_r * bp->outer_r, bp->inner_r * bp->inner_r };

    if (prev && !prev->is_bend) {
        const struct lin_pipe *lp = (const struct lin_pipe *)prev;
        struct pipe_ring_sq other = { lp->outer_top_sq, lp->inner_top_sq };
        if (pipe_ray_rings_differ(mine, other))
            pipe_ray_step_face(t, rp, bp->start, bp->start_normal, mine, other,
                               10 * idx + PIPE_STEP_FACE);
    }
    if (next) {
        struct pipe_ring_sq other = pipe_ray_start_ring(next);
        if (pipe_ray_rings_differ(mine, other))
            pipe_ray_step_face(t, rp, bp->end, bp->end_normal, mine, other,
                               10 * idx + PIPE_STEP_FACE);
    }
}

static void pipe_ray_bend(struct pipe_hits *t, const struct xray *rp, const struct bend_pipe *bp,
                          const struct pipe_elem *prev, const struct pipe_elem *next, int idx,
                          struct pipe_ends ends)
{
    struct pipe_bend_ray br;
    double delta = 0.0;
    int parallel = fabs(KN_VDOT(rp->r_dir, bp->normal)) < 5e-7;
    vect_t rel;

    if (parallel) {
        delta = fabs(KN_VDOT(bp->normal, rp->r_pt) - KN_VDOT(bp->normal, bp->centre));
        if (delta > bp->outer_r) {
            pipe_ray_bend_steps(t, rp, bp, prev, next, idx);
            return;
        }
    }
    KN_VSUB2(rel, rp->r_pt, bp->centre);
    KN_MAT4X3VEC(br.p, bp->to_unit, rel);
    KN_MAT4X3VEC(br.D, bp->to_unit, rp->r_dir);
    kn_vec_unitize(br.D);
    br.u = KN_VDOT(br.p, br.D);
    KN_VJOIN1(br.Q, br.p, -br.u, br.D);
    if (pipe_ray_torus(t, rp, bp, &br, bp->alpha_outer, ends, 10 * idx + PIPE_BEND_OUTER, "pipe",
                       &pipe_ray_outer_reported) == 0 &&
        bp->alpha_inner > 0.0 && (!parallel || delta <= bp->inner_r))
        (void)pipe_ray_torus(t, rp, bp, &br, bp->alpha_inner, ends, 10 * idx + PIPE_BEND_INNER,
                             "tor", &pipe_ray_inner_reported);
    pipe_ray_bend_steps(t, rp, bp, prev, next, idx);
}

/* ---- normals ---- */

void rt_pipe_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct pipe_specific *ps = (const struct pipe_specific *)stp->st_specific;
    int code = hitp->hit_surfno % 10;
    size_t idx = (size_t)(hitp->hit_surfno / 10);
    const struct pipe_elem *e;

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    if (code < 1 || hitp->hit_surfno < 0 || idx < 1 || idx > ps->count) {
        ku_log("rt_pipe_norm: Unrecognized surfno (%d)\n", hitp->hit_surfno);
        return;
    }
    e = ps->index[idx - 1];
    if (code == PIPE_STEP_FACE)
        return;
    if (!e->is_bend) {
        const struct lin_pipe *lp = (const struct lin_pipe *)e;
        switch (code) {
        case PIPE_OUTER_WALL:
        case PIPE_INNER_WALL:
            KN_MAT4X3VEC(hitp->hit_normal, lp->normal_to_world, hitp->hit_vpriv);
            kn_vec_unitize(hitp->hit_normal);
            if (code == PIPE_INNER_WALL)
                KN_VREVERSE(hitp->hit_normal, hitp->hit_normal);
            return;
        case PIPE_END_CAP: KN_VMOVE(hitp->hit_normal, lp->axis); return;
        case PIPE_START_CAP: KN_VREVERSE(hitp->hit_normal, lp->axis); return;
        default: break;
        }
    } else {
        const struct bend_pipe *bp = (const struct bend_pipe *)e;
        const fastf_t *v = hitp->hit_vpriv;
        double alpha, f;
        vect_t n;
        switch (code) {
        case PIPE_BEND_OUTER:
        case PIPE_BEND_INNER:
            alpha = code == PIPE_BEND_OUTER ? bp->alpha_outer : bp->alpha_inner;
            f = KN_VDOT(v, v) + 1.0 - alpha * alpha;
            KN_VSET(n, v[0] * (f - 2.0), v[1] * (f - 2.0), v[2] * f);
            kn_vec_unitize(n);
            KN_MAT3X3VEC(hitp->hit_normal, bp->from_unit, n);
            if (code == PIPE_BEND_INNER)
                KN_VREVERSE(hitp->hit_normal, hitp->hit_normal);
            return;
        case PIPE_BEND_START: KN_VMOVE(hitp->hit_normal, bp->start_normal); return;
        case PIPE_BEND_END: KN_VMOVE(hitp->hit_normal, bp->end_normal); return;
        default: break;
        }
    }
    ku_log("rt_pipe_norm: Unrecognized surfno (%d)\n", hitp->hit_surfno);
}

void rt_pipe_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    (void)stp;
    if (!cvp || !hitp)
        return;
    cvp->c1 = cvp->c2 = 0.0;
    kn_vec_ortho(cvp->pdir, hitp->hit_normal);
}

/* ---- cleaning and pairing ---- */

/* Remove the hits i and, when two, i + 1 from the table. */
static void pipe_ray_remove(struct pipe_hits *t, int i, int count)
{
    memmove(&t->h[i], &t->h[i + count], sizeof(t->h[0]) * (size_t)(t->n - i - count));
    t->n -= count;
}

/* Of two hits at one distance (where two surfaces meet on an edge), the
 * entry goes first, so that the pair they make is an empty segment
 * rather than an exit before an entry. */
static void pipe_ray_order_ties(struct pipe_hits *t, const struct xray *rp)
{
    int i;

    for (i = 0; i + 1 < t->n; i++) {
        double d0 = t->h[i].hit_dist, d1 = t->h[i + 1].hit_dist;
        if (d1 - d0 <= PIPE_EDGE_SLACK * fmax(1.0, fabs(d0)) &&
            KN_VDOT(t->h[i].hit_normal, rp->r_dir) > 0.0 &&
            KN_VDOT(t->h[i + 1].hit_normal, rp->r_dir) < 0.0) {
            struct hit tmp = t->h[i];
            t->h[i] = t->h[i + 1];
            t->h[i + 1] = tmp;
        }
    }
}

/* Drop doubles from the sorted table: pairs of one surface closer than
 * tol (a grazed wall), a lone hit, and then entries inside material and
 * all but the last of consecutive exits. */
static void pipe_ray_elim_dups(struct pipe_hits *t, const struct xray *rp, double tol)
{
    int i = 0;

    while (i < t->n - 1) {
        if (fabs(t->h[i].hit_dist - t->h[i + 1].hit_dist) < tol &&
            t->h[i].hit_surfno == t->h[i + 1].hit_surfno)
            pipe_ray_remove(t, i, 2);
        else
            i++;
    }
    if (t->n == 1)
        t->n = 0;
    if (t->n == 0 || t->n == 2)
        return;
    for (i = 0; i < t->n - 1; i += 2) {
        while (i + 1 < t->n && KN_VDOT(t->h[i + 1].hit_normal, rp->r_dir) < 0.0)
            pipe_ray_remove(t, i + 1, 1);
        while (i + 2 < t->n && KN_VDOT(t->h[i + 2].hit_normal, rp->r_dir) > 0.0)
            pipe_ray_remove(t, i + 1, 1);
    }
}

static void pipe_ray_report_odd(const struct pipe_hits *t, const struct xray *rp)
{
    int i;

    ku_log("rt_pipe_shot: bad number of hits on solid %s (%d)\n", t->name, t->n);
    ku_log("Ignoring this solid for this ray\n");
    ku_log("\tray start = (%e %e %e), ray dir = (%e %e %e)\n", rp->r_pt[0], rp->r_pt[1],
           rp->r_pt[2], rp->r_dir[0], rp->r_dir[1], rp->r_dir[2]);
    for (i = 0; i < t->n; i++) {
        point_t x;
        KN_VJOIN1(x, rp->r_pt, t->h[i].hit_dist, rp->r_dir);
        ku_log("#%d, dist = %g, surfno=%d\n", i, t->h[i].hit_dist, t->h[i].hit_surfno);
        ku_log("\t(%g %g %g)\n", x[0], x[1], x[2]);
    }
}

/* The hits of every element along the whole line of rp into t. */
static void pipe_ray_collect(struct pipe_hits *t, const struct pipe_specific *ps,
                             const struct xray *rp)
{
    fastf_t invdir[3];
    size_t i;
    int k;

    for (k = 0; k < 3; k++)
        invdir[k] = fabs(rp->r_dir[k]) > 1e-39 ? 1.0 / rp->r_dir[k] : INFINITY;
    pipe_ray_start_cap(t, rp, ps->index[0]);
    pipe_ray_end_cap(t, rp, ps->index[ps->count - 1], (int)ps->count);
    for (i = 0; i < ps->count; i++) {
        const struct pipe_elem *e = ps->index[i];
        const struct pipe_elem *prev = i > 0 ? ps->index[i - 1] : NULL;
        const struct pipe_elem *next = i + 1 < ps->count ? ps->index[i + 1] : NULL;
        struct pipe_ends ends = { PIPE_EDGE_SLACK, PIPE_EDGE_SLACK };
        if (!e->is_bend) {
            const struct lin_pipe *lp = (const struct lin_pipe *)e;
            struct xray box = *rp;
            if (rt_in_rpp(&box, invdir, lp->box_min, lp->box_max))
                pipe_ray_linear(t, rp, lp, (int)i + 1, ends);
        } else {
            const struct bend_pipe *bp = (const struct bend_pipe *)e;
            vect_t to, x;
            KN_VSUB2(to, bp->bound_centre, rp->r_pt);
            KN_VCROSS(x, to, rp->r_dir);
            if (KN_MAGSQ(x) <= bp->bound_radius_sq)
                pipe_ray_bend(t, rp, bp, prev, next, (int)i + 1, ends);
        }
    }
}

int rt_pipe_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct pipe_specific *ps = (const struct pipe_specific *)stp->st_specific;
    struct resource *resp = ap ? ap->a_resource : NULL;
    double tol = ap && ap->a_rt_i ? ap->a_rt_i->rti_tol.dist : pipe_ray_default_tol.dist;
    struct pipe_hits t;
    int i;

    t.n = 0;
    t.full_reported = 0;
    t.dropped = 0;
    t.name = pipe_ray_name(stp);
    pipe_ray_collect(&t, ps, rp);
    if (t.n == 0)
        return 0;
    for (i = 0; i < t.n; i++)
        rt_pipe_norm(&t.h[i], stp, rp);
    primitive_hit_sort(t.h, t.n);
    pipe_ray_order_ties(&t, rp);
    pipe_ray_elim_dups(&t, rp, tol);
    /* a full table lost hits beyond its farthest: an entry left without
     * its exit there goes too, so what is kept pairs up exactly */
    if (t.dropped && (t.n & 1))
        t.n--;
    if (t.n & 1) {
        pipe_ray_report_odd(&t, rp);
        return 0;
    }
    for (i = 0; i + 1 < t.n; i += 2) {
        struct seg *segp = rt_seg_take(resp);
        segp->seg_in = t.h[i];
        segp->seg_out = t.h[i + 1];
        segp->seg_stp = stp;
        ku_list_insert(&seghead->l, &segp->l);
    }
    return t.n > 0 ? 1 : 0;
}
