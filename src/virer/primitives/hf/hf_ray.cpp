/*
 * hf_ray.cpp: the height field's ray slots: preparation and box, the shot
 * (the six bounding planes, then an exact walk over the cells under the
 * ray, each cell two triangles split from (i, j) to (i+1, j+1)), normals,
 * curvature, surface parameters, print and release.
 *
 * Invariant: the shot measures points in grid coordinates (along x_dir
 * and y_dir in cells, along normal in model units), so any orientation
 * and any cell shape is walked exactly; every cell index it reads is
 * within the grid.  Hits gather in a per-thread buffer that only grows,
 * so a ray allocates nothing once a thread has seen its largest count.
 */
#include "virer/primitives/hf.h"

#include <atomic>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/mapped_file.h"
#include "ku/sem.h"
#include "kn/mat.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

#define HF_TRACE        (rt_debug & RT_DEBUG_HF)
#define HF_PARALLEL     1e-39
#define HF_TINY         1e-77
#define HF_ODD_REPORTS  300
#define HF_HITS_INITIAL 128
#define HF_PERP         1e-6 /* perpendicularity without an instance */

static std::atomic<int> hf_odd_reports(0);

/* The calling thread's hit buffer.  Only the destructor of this
 * thread-local object runs, at thread end; no frame holds it. */
struct hf_hit_store {
    struct hit *hits;
    size_t cap;
    ~hf_hit_store()
    {
        if (hits)
            ku_free(hits, "hf hits");
        hits = NULL;
        cap = 0;
    }
};
static thread_local hf_hit_store hf_store;

/* Room for at least need hits in the thread's buffer. */
static struct hit *hf_hits_room(size_t need)
{
    if (need > hf_store.cap) {
        size_t cap = hf_store.cap ? hf_store.cap : HF_HITS_INITIAL;

        while (cap < need)
            cap *= 2;
        hf_store.hits = (struct hit *)ku_realloc(hf_store.hits, cap * sizeof(struct hit), "hf hits");
        hf_store.cap = cap;
    }
    return hf_store.hits;
}

/* The hits of one shot. */
struct hf_gather {
    size_t count;
};

static struct hit *hf_hit_new(struct hf_gather *g)
{
    struct hit *h = &hf_hits_room(g->count + 1)[g->count];

    g->count++;
    memset(h, 0, sizeof(*h));
    h->hit_magic = RT_HIT_MAGIC;
    return h;
}

static const char *hf_name(const struct soltab *stp)
{
    return stp->st_dp && stp->st_dp->d_namep ? stp->st_dp->d_namep : "?";
}

/* The highest and lowest held value of hip, without file2mm. */
static void hf_value_range(const struct rt_hf_internal *hip, double *lo, double *hi)
{
    const void *buf = hip->mapped->apbuf;
    uint32_t i, j;

    *lo = *hi = hf_value(buf, hip->shorts, hip->w, 0, 0);
    for (j = 0; j < hip->n; j++)
        for (i = 0; i < hip->w; i++) {
            double v = hf_value(buf, hip->shorts, hip->w, i, j);
            if (v < *lo)
                *lo = v;
            if (v > *hi)
                *hi = v;
        }
}

/* The box of the eight corners vertex + a xl x + b yl y + c top up. */
static void hf_box(point_t min, point_t max, const point_t v, const vect_t x, double xl,
                   const vect_t y, double yl, const vect_t up, double top)
{
    int a, b, c;

    KN_VSETALL(min, INFINITY);
    KN_VSETALL(max, -INFINITY);
    for (a = 0; a < 2; a++)
        for (b = 0; b < 2; b++)
            for (c = 0; c < 2; c++) {
                point_t p;
                KN_VJOIN2(p, v, a * xl, x, b * yl, y);
                KN_VJOIN1(p, p, c * top, up);
                KN_VMINMAX(min, max, p);
            }
}

int rt_hf_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    struct rt_hf_internal *hip;
    struct hf_specific *hf;
    double lo, hi;

    RT_CK_DB_INTERNAL(ip);
    hip = (struct rt_hf_internal *)ip->idb_ptr;
    RT_CK_HF(hip);
    if (!hf_data_ok(hip, "rt_hf_prep"))
        return RT_HF_UNUSABLE;
    hf = (struct hf_specific *)ku_calloc(1, sizeof(*hf), "struct hf_specific (KU_GET)");
    stp->st_specific = hf;
    KN_VMOVE(hf->vertex, hip->v);
    KN_VMOVE(hf->x_dir, hip->x);
    KN_VMOVE(hf->y_dir, hip->y);
    kn_vec_unitize(hf->x_dir);
    kn_vec_unitize(hf->y_dir);
    hf->xlen = hip->xlen;
    hf->ylen = hip->ylen;
    hf->file2mm = hip->file2mm;
    hf->w = (int)hip->w;
    hf->n = (int)hip->n;
    hf->shorts = hip->shorts;
    if (fabs(KN_VDOT(hf->x_dir, hf->y_dir)) > (rtip ? rtip->rti_tol.perp : HF_PERP)) {
        ku_log("Hf(%s): X not perpendicular to Y.\n", hf_name(stp));
        rt_prim_free_specific(stp, "struct hf_specific (KU_PUT)");
        return RT_HF_CROSSED;
    }
    hf_file_take(hip->mapped);
    hf->mapped = hip->mapped;
    hf->heights = hip->mapped->apbuf;
    KN_VCROSS(hf->normal, hf->x_dir, hf->y_dir);
    kn_vec_unitize(hf->normal);
    hf->xwidth = hf->xlen / (hf->w - 1);
    hf->ywidth = hf->ylen / (hf->n - 1);
    hf_value_range(hip, &lo, &hi);
    lo *= hf->file2mm;
    hi *= hf->file2mm;
    hf->min_height = lo < hi ? lo : hi;
    hf->max_height = lo < hi ? hi : lo;
    KN_VJOIN2(hf->far_corner, hf->vertex, hf->xlen, hf->x_dir, hf->ylen, hf->y_dir);
    KN_VJOIN1(hf->far_corner, hf->far_corner, hf->max_height, hf->normal);
    hf_box(stp->st_min, stp->st_max, hf->vertex, hf->x_dir, hf->xlen, hf->y_dir, hf->ylen,
           hf->normal, hf->max_height);
    rt_prim_bound_spheres(stp);
    return RT_PRIM_OK;
}

int rt_hf_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    struct rt_hf_internal *hip;
    vect_t x, y, up;
    double lo, hi;

    (void)tol;
    RT_CK_DB_INTERNAL(ip);
    hip = (struct rt_hf_internal *)ip->idb_ptr;
    RT_CK_HF(hip);
    if (!hf_data_ok(hip, "rt_hf_bbox"))
        return -1;
    KN_VMOVE(x, hip->x);
    KN_VMOVE(y, hip->y);
    kn_vec_unitize(x);
    kn_vec_unitize(y);
    KN_VCROSS(up, hip->x, hip->y);
    hf_value_range(hip, &lo, &hi);
    hf_box(*min, *max, hip->v, x, hip->xlen, y, hip->ylen, up, hi * hip->file2mm);
    return RT_PRIM_OK;
}

/* The ray in grid coordinates: u, v in cells along x_dir, y_dir; h in
 * model units along normal. */
struct hf_gray {
    double u0, v0, h0;
    double du, dv, dh;
};

static void hf_ray_to_grid(struct hf_gray *g, const struct hf_specific *hf, const struct xray *rp)
{
    vect_t d;

    KN_VSUB2(d, rp->r_pt, hf->vertex);
    g->u0 = KN_VDOT(d, hf->x_dir) / hf->xwidth;
    g->v0 = KN_VDOT(d, hf->y_dir) / hf->ywidth;
    g->h0 = KN_VDOT(d, hf->normal);
    g->du = KN_VDOT(rp->r_dir, hf->x_dir) / hf->xwidth;
    g->dv = KN_VDOT(rp->r_dir, hf->y_dir) / hf->ywidth;
    g->dh = KN_VDOT(rp->r_dir, hf->normal);
}

/* The six bounding planes' span of the ray. */
struct hf_clip {
    double in, out;
    int in_plane, out_plane;
};

/* One plane: outward model-space rate dn = -(N . dir) and distance d of the
 * ray start outside it; 0 when the ray misses. */
static int hf_clip_plane(struct hf_clip *c, int plane, double d, double dn)
{
    if (dn < -HF_PARALLEL) {
        double s = d / dn;
        if (s < c->out) {
            c->out = s;
            c->out_plane = plane;
        }
    } else if (dn > HF_PARALLEL) {
        double s = d / dn;
        if (s > c->in) {
            c->in = s;
            c->in_plane = plane;
        }
    } else if (d > HF_PARALLEL) {
        return 0;
    }
    return c->out >= c->in;
}

static int hf_clip_ray(struct hf_clip *c, const struct hf_specific *hf, const struct hf_gray *g)
{
    double xu = hf->xwidth, yv = hf->ywidth, top = hf->max_height > 0 ? hf->max_height : 0;

    c->in = -INFINITY;
    c->out = INFINITY;
    c->in_plane = c->out_plane = 0;
    return hf_clip_plane(c, HF_PLANE_XMIN, -g->u0 * xu, g->du * xu) &&
           hf_clip_plane(c, HF_PLANE_YMIN, -g->v0 * yv, g->dv * yv) &&
           hf_clip_plane(c, HF_PLANE_BOTTOM, -g->h0, g->dh) &&
           hf_clip_plane(c, HF_PLANE_XMAX, (g->u0 - (hf->w - 1)) * xu, -g->du * xu) &&
           hf_clip_plane(c, HF_PLANE_YMAX, (g->v0 - (hf->n - 1)) * yv, -g->dv * yv) &&
           hf_clip_plane(c, HF_PLANE_TOP, g->h0 - top, -g->dh);
}

/* Outward unit normal of bounding plane p. */
static void hf_plane_normal(vect_t out, const struct hf_specific *hf, int p)
{
    switch (p) {
    case HF_PLANE_XMIN: KN_VREVERSE(out, hf->x_dir); break;
    case HF_PLANE_YMIN: KN_VREVERSE(out, hf->y_dir); break;
    case HF_PLANE_BOTTOM: KN_VREVERSE(out, hf->normal); break;
    case HF_PLANE_XMAX: KN_VMOVE(out, hf->x_dir); break;
    case HF_PLANE_YMAX: KN_VMOVE(out, hf->y_dir); break;
    default: KN_VMOVE(out, hf->normal); break;
    }
}

/* Index of the cell holding coordinate c of a side of count samples. */
static int hf_cell_index(double c, int count)
{
    double f = floor(c);

    if (!(f >= 0))
        return 0;
    if (f > count - 2)
        return count - 2;
    return (int)f;
}

/* The ray's point on bounding plane p at distance t: a hit when it lies on
 * the bottom, or on a side below the grid's edge profile. */
static void hf_boundary_hit(struct hf_gather *gh, const struct hf_specific *hf,
                            const struct hf_gray *g, int p, double t)
{
    double u = g->u0 + t * g->du, v = g->v0 + t * g->dv, h = g->h0 + t * g->dh, c, h0, h1;
    int k, a0, b0, a1, b1;
    struct hit *hp;

    if (p == HF_PLANE_TOP)
        return;
    if (p != HF_PLANE_BOTTOM) {
        int along_u = p == HF_PLANE_YMIN || p == HF_PLANE_YMAX;
        int edge = p == HF_PLANE_XMAX ? hf->w - 1 : p == HF_PLANE_YMAX ? hf->n - 1 : 0;

        c = along_u ? u : v;
        k = hf_cell_index(c, along_u ? hf->w : hf->n);
        a0 = along_u ? k : edge;
        b0 = along_u ? edge : k;
        a1 = along_u ? k + 1 : edge;
        b1 = along_u ? edge : k + 1;
        h0 = hf_height(hf, a0, b0);
        h1 = hf_height(hf, a1, b1);
        if (h - (h0 + (h1 - h0) * (c - k)) >= HF_PARALLEL)
            return;
    }
    hp = hf_hit_new(gh);
    hp->hit_dist = t;
    hp->hit_surfno = p;
    hf_plane_normal(hp->hit_normal, hf, p);
}

/* Corner (a, b) of the surface in the model. */
static void hf_corner(point_t out, const struct hf_specific *hf, int a, int b)
{
    KN_VJOIN2(out, hf->vertex, a * hf->xwidth, hf->x_dir, b * hf->ywidth, hf->y_dir);
    KN_VJOIN1(out, out, hf_height(hf, a, b), hf->normal);
}

/* Triangle (A, B, C) against the ray: 1 with its distance and unit normal,
 * else 0; edges and corners count as inside. */
static int hf_triangle(double *dist, vect_t nrm, double *dn_out, const point_t A, const point_t B,
                       const point_t C, const struct xray *rp)
{
    vect_t e1, e2, nt, wxb, xp;
    double dn, alpha, beta, adn;

    KN_VSUB2(e1, B, A);
    KN_VSUB2(e2, C, A);
    KN_VCROSS(nt, e1, e2);
    dn = KN_VDOT(nt, rp->r_dir);
    if (fabs(dn) < HF_PARALLEL)
        return 0;
    KN_VSUB2(wxb, A, rp->r_pt);
    KN_VCROSS(xp, wxb, rp->r_dir);
    alpha = KN_VDOT(e2, xp);
    beta = KN_VDOT(e1, xp);
    if (dn < 0)
        alpha = -alpha;
    if (dn > 0)
        beta = -beta;
    adn = fabs(dn);
    if (alpha < 0 || alpha > adn || beta < 0 || beta > adn || alpha + beta > adn)
        return 0;
    *dist = KN_VDOT(nt, wxb) / dn;
    *dn_out = dn;
    KN_VMOVE(nrm, nt);
    kn_vec_unitize(nrm);
    return 1;
}

/* Cell (i, j), its two triangles sharing the diagonal (i, j)-(i+1, j+1):
 * their hits gathered (one when the ray crosses the diagonal itself). */
static void hf_cell_shot(struct hf_gather *gh, const struct hf_specific *hf, const struct xray *rp,
                         int i, int j)
{
    point_t a, b, c, d;
    double k1 = 0, k2 = 0, dn1 = 0, dn2 = 0;
    vect_t n1, n2;
    int h1, h2;
    struct hit *hp;

    hf_corner(a, hf, i, j);
    hf_corner(b, hf, i + 1, j);
    hf_corner(c, hf, i + 1, j + 1);
    hf_corner(d, hf, i, j + 1);
    h1 = hf_triangle(&k1, n1, &dn1, a, b, c, rp);
    h2 = hf_triangle(&k2, n2, &dn2, a, c, d, rp);
    if (h1 && h2 && fabs(k1 - k2) <= HF_TINY && (dn1 < 0) == (dn2 < 0))
        h2 = 0;
    if (h1) {
        hp = hf_hit_new(gh);
        hp->hit_dist = k1;
        KN_VMOVE(hp->hit_normal, n1);
        hp->hit_surfno = i + j * hf->w;
    }
    if (h2) {
        hp = hf_hit_new(gh);
        hp->hit_dist = k2;
        KN_VMOVE(hp->hit_normal, n2);
        hp->hit_surfno = i + j * hf->w;
    }
}

/* Cell (i, j) tested when the ray's heights over [ta, tb] reach its
 * height range. */
static void hf_cell_filtered(struct hf_gather *gh, const struct hf_specific *hf,
                             const struct xray *rp, const struct hf_gray *g, int i, int j,
                             double ta, double tb)
{
    double za = g->h0 + ta * g->dh, zb = g->h0 + tb * g->dh;
    double zlo = za < zb ? za : zb, zhi = za < zb ? zb : za;
    double c0 = hf_height(hf, i, j), c1 = hf_height(hf, i + 1, j);
    double c2 = hf_height(hf, i + 1, j + 1), c3 = hf_height(hf, i, j + 1);
    double lo = fmin(fmin(c0, c1), fmin(c2, c3)), hi = fmax(fmax(c0, c1), fmax(c2, c3));
    double margin = 1e-9 * (fabs(hi) + fabs(lo) + fabs(za) + fabs(zb)) + 1e-12;

    if (zhi + margin < lo || zlo - margin > hi)
        return;
    hf_cell_shot(gh, hf, rp, i, j);
}

/* The first boundary past coordinate c going along rate d, as a distance
 * from the ray start, and the distance between boundaries. */
static void hf_walk_axis(double *tnext, double *tstep, int *stepi, double c0, double d, int cell)
{
    if (d > HF_TINY) {
        *stepi = 1;
        *tnext = (cell + 1 - c0) / d;
        *tstep = 1 / d;
    } else if (d < -HF_TINY) {
        *stepi = -1;
        *tnext = (cell - c0) / d;
        *tstep = -1 / d;
    } else {
        *stepi = 0;
        *tnext = INFINITY;
        *tstep = INFINITY;
    }
}

/* The cells the ray crosses between distances tin and tout, in order of
 * distance; the walk ends on leaving the grid or passing tout. */
static void hf_walk(struct hf_gather *gh, const struct hf_specific *hf, const struct xray *rp,
                    const struct hf_gray *g, double tin, double tout)
{
    int i = hf_cell_index(g->u0 + tin * g->du, hf->w);
    int j = hf_cell_index(g->v0 + tin * g->dv, hf->n);
    double tu, tv, su, sv, t = tin;
    int si, sj;
    long guard = 2L * (hf->w + hf->n) + 8;

    hf_walk_axis(&tu, &su, &si, g->u0, g->du, i);
    hf_walk_axis(&tv, &sv, &sj, g->v0, g->dv, j);
    while (guard-- > 0) {
        double tend = fmin(fmin(tu, tv), tout);

        hf_cell_filtered(gh, hf, rp, g, i, j, t, tend);
        if (tend >= tout)
            return;
        t = tend;
        if (tu <= tv) {
            i += si;
            tu += su;
        } else {
            j += sj;
            tv += sv;
        }
        if (i < 0 || i > hf->w - 2 || j < 0 || j > hf->n - 2)
            return;
    }
}

/* Hits sorted by distance (insertion: the walk finds them nearly in
 * order), stable for equal distances. */
static void hf_sort(struct hit *h, size_t n)
{
    size_t a, b;

    for (a = 1; a < n; a++) {
        struct hit t = h[a];
        for (b = a; b > 0 && h[b - 1].hit_dist > t.hit_dist; b--)
            h[b] = h[b - 1];
        h[b] = t;
    }
}

/* Neighbouring hits at one distance that face the same way along the ray
 * (a cell's shared edge or corner met from two cells, or a side point on
 * the profile) made one; the new count. */
static size_t hf_dedup(struct hit *h, size_t n, const struct xray *rp)
{
    size_t a, kept = 0;

    for (a = 0; a < n; a++) {
        if (kept) {
            const struct hit *p = &h[kept - 1];
            double tol = 1e-9 * (1 + fabs(p->hit_dist));
            int same = (KN_VDOT(p->hit_normal, rp->r_dir) < 0) ==
                       (KN_VDOT(h[a].hit_normal, rp->r_dir) < 0);
            if (fabs(h[a].hit_dist - p->hit_dist) <= tol && same)
                continue;
        }
        h[kept++] = h[a];
    }
    return kept;
}

static void hf_report_odd(const struct soltab *stp, const struct application *ap,
                          const struct hit *h, size_t n)
{
    size_t a;

    if (hf_odd_reports.fetch_add(1) >= HF_ODD_REPORTS)
        return;
    ku_log("rt_hf_shot(%s): %d hit(s)@ %d %d: ", hf_name(stp), (int)n - 1, ap ? ap->a_x : 0,
           ap ? ap->a_y : 0);
    for (a = 0; a < n; a++)
        ku_log("%f(%d), ", h[a].hit_dist, h[a].hit_surfno);
    ku_log("\n");
}

static struct resource *hf_resource(const struct application *ap)
{
    return ap && ap->a_resource ? ap->a_resource : &rt_uniresource;
}

int rt_hf_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct hf_specific *hf = (const struct hf_specific *)stp->st_specific;
    struct hf_gather gh = { 0 };
    struct hf_clip c;
    struct hf_gray g;
    struct hit *h;
    size_t n, a;

    hf_ray_to_grid(&g, hf, rp);
    if (!hf_clip_ray(&c, hf, &g))
        return 0;
    if (!c.in_plane || !c.out_plane) {
        ku_log("rt_hf_shoot(%s): 1 hit => MISS\n", hf_name(stp));
        return 0;
    }
    if (fabs(c.in - c.out) <= HF_TINY || c.out >= INFINITY)
        return 0;
    hf_boundary_hit(&gh, hf, &g, c.in_plane, c.in);
    hf_boundary_hit(&gh, hf, &g, c.out_plane, c.out);
    if (fabs(KN_VDOT(rp->r_dir, hf->x_dir)) <= HF_TINY &&
        fabs(KN_VDOT(rp->r_dir, hf->y_dir)) <= HF_TINY) {
        if (HF_TRACE)
            ku_log("hf: Vertical shoot\n");
        hf_cell_shot(&gh, hf, rp, hf_cell_index(g.u0, hf->w), hf_cell_index(g.v0, hf->n));
    } else {
        hf_walk(&gh, hf, rp, &g, c.in, c.out);
    }
    h = hf_hits_room(gh.count + 1);
    hf_sort(h, gh.count);
    n = hf_dedup(h, gh.count, rp);
    if (n == 0)
        return 0;
    if (n & 1) {
        h[n] = h[n - 1];
        KN_VREVERSE(h[n].hit_normal, h[n - 1].hit_normal);
        n++;
        hf_report_odd(stp, ap, h, n);
    }
    for (a = 0; a < n; a += 2) {
        struct seg *segp = rt_seg_take(hf_resource(ap));

        segp->seg_in = h[a];
        segp->seg_out = h[a + 1];
        segp->seg_stp = stp;
        ku_list_insert(&seghead->l, &segp->l);
    }
    return (int)n;
}

void rt_hf_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct hf_specific *hf = (const struct hf_specific *)stp->st_specific;

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    if (hitp->hit_surfno < 0)
        hf_plane_normal(hitp->hit_normal, hf, hitp->hit_surfno);
}

void rt_hf_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    if (!stp || !stp->st_specific || !cvp || !hitp)
        return;
    cvp->c1 = cvp->c2 = 0;
    kn_vec_ortho(cvp->pdir, hitp->hit_normal);
}

static double hf_clamp01(double x)
{
    return x < 0 ? 0 : x > 1 ? 1 : x;
}

void rt_hf_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    const struct hf_specific *hf;
    vect_t d;

    if (ap)
        RT_CK_APPLICATION(ap);
    if (!hitp || !uvp || !stp || !stp->st_specific)
        return;
    RT_CK_HIT(hitp);
    hf = (const struct hf_specific *)stp->st_specific;
    KN_VSUB2(d, hitp->hit_point, hf->vertex);
    uvp->u = hf_clamp01(KN_VDOT(d, hf->x_dir) / hf->xlen);
    uvp->v = hf_clamp01(KN_VDOT(d, hf->y_dir) / hf->ylen);
    uvp->du = uvp->dv = 0;
}

static void hf_print_vec(const char *title, const double *v)
{
    ku_semaphore_acquire(KU_SEM_SYSCALL);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", title, v[0], v[1], v[2]);
    ku_semaphore_release(KU_SEM_SYSCALL);
}

void rt_hf_print(const struct soltab *stp)
{
    const struct hf_specific *hf = (const struct hf_specific *)stp->st_specific;

    hf_print_vec("V", hf->vertex);
    hf_print_vec("X", hf->x_dir);
    hf_print_vec("Y", hf->y_dir);
    hf_print_vec("N", hf->normal);
    ku_log("XL %g\n", hf->xlen);
    ku_log("YL %g\n", hf->ylen);
}

void rt_hf_free(struct soltab *stp)
{
    struct hf_specific *hf = (struct hf_specific *)stp->st_specific;

    if (hf) {
        hf_file_give(hf->mapped);
        hf->mapped = NULL;
    }
    rt_prim_free_specific(stp, "struct hf_specific (KU_PUT)");
}
