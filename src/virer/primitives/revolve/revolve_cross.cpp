/*
 * revolve_cross.cpp: the crossings of one ray with a prepared revolution:
 * the ray in the revolution's frame, the end faces and the edge where they
 * meet on the axis, every swept line, level piece and arc found through
 * the profile's index, and the settling of vertex crossings.
 *
 * Invariant: every crossing is found in the ray parameter t, by one rule
 * for every direction: a line sweeps (dy * rho(t))^2 = (dy * x0 + dx *
 * (z(t) - y0))^2, a level piece the plane z(t) = y, an arc the torus
 * quartic (a sphere when its centre is on the axis).  A crossing at an
 * element's end is a vertex crossing: the crossings of one vertex at one
 * t count once when the outline passes through the ray's trace there and
 * not at all when it only touches it.  Only the ray's hit table is
 * written.
 */
#include "revolve_cross.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "ku/log.h"
#include "kn/poly.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/roots.h"
#include "virer/rt_htbl.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* A crossing this close to an element's end (in its parameter, or its
 * angle for arcs) is a crossing of the end's vertex. */
#define REVOLVE_CROSS_END_BAND 1e-9
/* Imaginary parts of quartic roots (scaled) below this are real. */
#define REVOLVE_CROSS_REAL 1e-5

static const char *revolve_cross_name(const struct soltab *stp)
{
    return stp->st_dp ? stp->st_dp->d_namep : "?";
}

static double revolve_cross_rho2(const struct revolve_ray *ry, double t)
{
    return fmax(0.0, ry->p2 + t * (2.0 * ry->pd + t * ry->dxy2));
}

/* The sweep angle of the hit at t with signed radius x, in [0, 2 pi). */
static double revolve_cross_phi(const struct revolve_ray *ry, double t, double x)
{
    double th = atan2(ry->P[1] + t * ry->D[1], ry->P[0] + t * ry->D[0]);
    double phi = x < 0.0 ? th + M_PI : (th < 0.0 ? th + 2.0 * M_PI : th);

    return phi >= 2.0 * M_PI ? phi - 2.0 * M_PI : phi;
}

/* 1 when the profile point (x, z) at sweep angle phi bounds the solid:
 * within the sweep, and not inside the sweep of the other half. */
static int revolve_cross_keep(const struct revolve_ray *ry, double x, double z, double phi)
{
    const struct revolve_frame *fr = &ry->rs->fr;

    if (!fr->full && !(phi < fr->ang))
        return 0;
    /* a point on the axis is its own mirror image; a profile that stays
     * on its own side has no mirror to fill */
    if (x != 0.0 && !(x > 0.0 && ry->rs->prof.min_x >= 0.0) &&
        (fr->ang > phi + M_PI || phi > M_PI) && revolve_prof_contains(&ry->rs->prof, -x, z))
        return 0;
    return 1;
}

/* A new hit in the table. */
static struct hit *revolve_cross_hit(struct revolve_ray *ry, double t, int surfno, double x,
                                     double z, double phi, long code)
{
    struct hit *h = rt_htbl_get(ry->tbl);

    memset(h, 0, sizeof(*h));
    h->hit_magic = RT_HIT_MAGIC;
    h->hit_dist = t;
    h->hit_surfno = surfno;
    KN_VSET(h->hit_vpriv, x, z, phi);
    h->hit_private = (void *)(intptr_t)(code * 2);
    return h;
}


/* The direction from end `end` of e into e. */
static void revolve_cross_into(const struct revolve_elem *e, int end, double w[2])
{
    if (e->kind == REVOLVE_EL_ARC) {
        double a = end == 0 ? e->a0 : e->a0 + e->span;
        w[0] = end == 0 ? -sin(a) : sin(a);
        w[1] = end == 0 ? cos(a) : -cos(a);
        return;
    }
    const fastf_t *from = end == 0 ? e->p0 : e->p1, *to = end == 0 ? e->p1 : e->p0;
    w[0] = to[0] - from[0];
    w[1] = to[1] - from[1];
}

/* How many of the element's sides at the vertex lie on the plus side of
 * the ray's trace in the profile plane: the element itself and, for a
 * vertex on the axis, its mirror image. */
static int revolve_cross_plus(const struct revolve_ray *ry, const struct revolve_elem *e, int end,
                              double t, double xv)
{
    int on_axis = fabs(xv) <= 1e-12 * ry->rs->prof.scale;
    double w[2], drho, rho, sigma = xv < 0.0 ? -1.0 : 1.0;

    revolve_cross_into(e, end, w);
    rho = sqrt(revolve_cross_rho2(ry, t));
    if (on_axis || !(rho > 0.0)) {
        drho = sqrt(ry->dxy2);
        sigma = 1.0;
    } else {
        drho = (ry->pd + ry->dxy2 * t) / rho;
    }
    /* the trace's normal (D.z, -sigma * drho) */
    int plus = ry->D[2] * w[0] - sigma * drho * w[1] >= 0.0;
    if (on_axis)
        plus += -ry->D[2] * w[0] - sigma * drho * w[1] >= 0.0;
    return plus;
}

/* A crossing of element ei at t, profile point (x, z), `end` -1 inside
 * the element or the end (0, 1) it lies at. */
static void revolve_cross_cross(struct revolve_ray *ry, long ei, double t, double x, double z,
                                int end)
{
    const struct revolve_elem *e = &ry->rs->prof.el[ei];
    int surf = e->seg >= 0 ? e->seg : REVOLVE_SURF_CLOSER;
    int key = end < 0 ? REVOLVE_NO_KEY : end == 0 ? e->key0 : e->key1;

    if (!isfinite(t))
        return;
    if (key == REVOLVE_NO_KEY) {
        double phi = revolve_cross_phi(ry, t, x);
        if (revolve_cross_keep(ry, x, z, phi))
            revolve_cross_hit(ry, t, surf, x, z, phi, ei + 1);
        return;
    }
    /* at the vertex itself, settled once all its crossings are known */
    const fastf_t *v = end == 0 ? e->p0 : e->p1;
    struct hit *h = revolve_cross_hit(ry, t, surf, v[0], v[1], 0.0, ei + 1);
    KN_VSET(h->hit_normal, (double)key, (double)revolve_cross_plus(ry, e, end, t, v[0]), 1.0);
}

/* Where parameter s lies on an element: -1 inside, 0 or 1 at that end,
 * -2 off it. */
static int revolve_cross_where(double s)
{
    if (s < -REVOLVE_CROSS_END_BAND || s > 1.0 + REVOLVE_CROSS_END_BAND)
        return -2;
    if (s < REVOLVE_CROSS_END_BAND)
        return 0;
    if (s > 1.0 - REVOLVE_CROSS_END_BAND)
        return 1;
    return -1;
}

/* A level piece: the plane z = y. */
static void revolve_cross_level(struct revolve_ray *ry, long ei, const struct revolve_elem *e)
{
    double y = e->p0[1], dx = e->p1[0] - e->p0[0];

    if (ry->D[2] == 0.0)
        return; /* the ray runs in the plane: it only grazes */
    double t = (y - ry->P[2]) / ry->D[2];
    double rho = sqrt(revolve_cross_rho2(ry, t));
    for (int k = 0; k < 2; k++) {
        double x = k == 0 ? rho : -rho;
        if (k == 1 && rho == 0.0)
            break;
        int w = revolve_cross_where((x - e->p0[0]) / dx);
        if (w != -2)
            revolve_cross_cross(ry, ei, t, x, y, w);
    }
}

/* A line not level: the quadratic in t. */
static void revolve_cross_line(struct revolve_ray *ry, long ei, const struct revolve_elem *e)
{
    double x0 = e->p0[0], y0 = e->p0[1];
    double dx = e->p1[0] - x0, dy = e->p1[1] - y0, len = hypot(dx, dy);
    double ux = dx / len, uy = dy / len;
    double c0 = uy * x0 + ux * (ry->P[2] - y0), c1 = ux * ry->D[2];
    double A = uy * uy * ry->dxy2 - c1 * c1;
    double B = 2.0 * (uy * uy * ry->pd - c0 * c1);
    double C = uy * uy * ry->p2 - c0 * c0;
    double t[2];
    int n = 0;

    /* a line along the axis sweeps no surface: a ray through the axis only
     * touches it there */
    if (x0 == 0.0 && dx == 0.0)
        return;
    if (A == 0.0) {
        if (B == 0.0)
            return;
        t[n++] = -C / B;
    } else {
        double disc = B * B - 4.0 * A * C;
        if (disc > 1e-12 * B * B) {
            double q = -0.5 * (B + copysign(sqrt(disc), B));
            t[n++] = q / A;
            if (q != 0.0)
                t[n++] = C / q;
        } else {
            /* a double root counts only where the trace meets the axis:
             * the ray passes through the point where the line does */
            double tt = -B / (2.0 * A), tiny = 1e-9 * ry->rs->prof.scale;
            if (revolve_cross_rho2(ry, tt) <= tiny * tiny)
                t[n++] = tt;
        }
    }
    for (int i = 0; i < n; i++) {
        double z = ry->P[2] + t[i] * ry->D[2], rho = sqrt(revolve_cross_rho2(ry, t[i])), s, x;
        if (fabs(dy) >= fabs(dx)) {
            s = (z - y0) / dy;
            x = x0 + s * dx;
        } else {
            double sp = (rho - x0) / dx, sm = (-rho - x0) / dx;
            int plus = fabs(y0 + sp * dy - z) <= fabs(y0 + sm * dy - z);
            s = plus ? sp : sm;
            x = plus ? rho : -rho;
        }
        int w = revolve_cross_where(s);
        if (w != -2)
            revolve_cross_cross(ry, ei, t[i], x, z, w);
    }
}

/* Where the profile point (x, z) lies on arc e: -1 inside, 0 or 1 at an
 * end, -2 off it. */
static int revolve_cross_arc_where(const struct revolve_elem *e, double x, double z)
{
    double rel = atan2(z - e->c[1], x - e->c[0]) - e->a0;

    if (e->kind == REVOLVE_EL_CIRCLE)
        return -1;
    while (rel < 0.0)
        rel += 2.0 * M_PI;
    while (rel >= 2.0 * M_PI)
        rel -= 2.0 * M_PI;
    if (rel < REVOLVE_CROSS_END_BAND || rel > 2.0 * M_PI - REVOLVE_CROSS_END_BAND)
        return 0;
    if (fabs(rel - e->span) < REVOLVE_CROSS_END_BAND)
        return 1;
    return rel < e->span ? -1 : -2;
}

/* The crossing of the arc's surface at t: both signs when the centre is
 * on the axis, else the one whose point lies on the circle. */
static void revolve_cross_arc_point(struct revolve_ray *ry, long ei, const struct revolve_elem *e,
                                    double t, int sphere)
{
    double z = ry->P[2] + t * ry->D[2], rho = sqrt(revolve_cross_rho2(ry, t));
    double ez = (z - e->c[1]) * (z - e->c[1]) - e->r * e->r;
    double ep = fabs((rho - e->c[0]) * (rho - e->c[0]) + ez);
    double em = fabs((rho + e->c[0]) * (rho + e->c[0]) + ez);

    for (int k = 0; k < 2; k++) {
        double x = k == 0 ? rho : -rho;
        if (k == 1 && rho == 0.0)
            break;
        if (!sphere && (k == 0 ? ep > em : em >= ep))
            continue;
        int w = revolve_cross_arc_where(e, x, z);
        if (w != -2)
            revolve_cross_cross(ry, ei, t, x, z, w);
    }
}

static std::atomic<int> revolve_cross_quiet(0);

/* The roots of the quartic were not all found: the messages of the torus. */
static void revolve_cross_root_trouble(const struct soltab *stp, const struct xray *rp,
                                       const kn_complex_t *roots, int n)
{
    const char *name = revolve_cross_name(stp);

    if (n > 0) {
        ku_log("tor:  rt_poly_roots() 4!=%d\n", n); /* fixed text */
        kn_print_roots(name, roots, n);
        return;
    }
    ku_log("The root solver failed to converge on a solution for %s\n", name); /* fixed text */
    int expected = 0;
    if (revolve_cross_quiet.compare_exchange_strong(expected, 1)) {
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "while shooting from:\t", rp->r_pt[0],
                rp->r_pt[1], rp->r_pt[2]);
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "while shooting at:\t", rp->r_dir[0],
                rp->r_dir[1], rp->r_dir[2]);
        ku_log("Additional torus convergence failure details will be suppressed.\n");
    }
}

/* Value of the quartic q (highest power first) and its slope at u. */
static double revolve_cross_quartic(const double q[5], double u, double *slope)
{
    double f = q[0], d = 0.0;

    for (int i = 1; i < 5; i++) {
        d = d * u + f;
        f = f * u + q[i];
    }
    *slope = d;
    return f;
}

/* An arc or circle: the torus quartic in t, shifted to the ray's point
 * nearest the torus centre and scaled by its size. */
static void revolve_cross_arc(struct revolve_ray *ry, long ei, const struct revolve_elem *e,
                              const struct soltab *stp, const struct xray *rp)
{
    double xc = e->c[0], r = e->r, S = fabs(xc) + r;
    vect_t Q;

    KN_VSET(Q, ry->P[0], ry->P[1], ry->P[2] - e->c[1]);
    double t0 = -KN_VDOT(Q, ry->D);
    if (fabs(xc) <= 1e-9 * S) {
        /* the centre on the axis: a sphere */
        double c = KN_VDOT(Q, Q) - t0 * t0 - r * r, disc = -c;
        if (!(disc > 0.0))
            return;
        double s = sqrt(disc);
        revolve_cross_arc_point(ry, ei, e, t0 - s, 1);
        revolve_cross_arc_point(ry, ei, e, t0 + s, 1);
        return;
    }
    vect_t q;
    KN_VJOIN1(q, Q, t0, ry->D);
    KN_VSCALE(q, q, 1.0 / S);
    double xs = xc / S, rs = r / S, k = 4.0 * xs * xs;
    double a2 = ry->dxy2, a1 = 2.0 * (q[0] * ry->D[0] + q[1] * ry->D[1]);
    double a0 = q[0] * q[0] + q[1] * q[1];
    double g1 = a1 + 2.0 * q[2] * ry->D[2];
    double g0 = a0 + q[2] * q[2] + xs * xs - rs * rs;
    double c[5] = { 1.0, 2.0 * g1, g1 * g1 + 2.0 * g0 - k * a2, 2.0 * g1 * g0 - k * a1,
                    g0 * g0 - k * a0 };
    kn_poly_t poly;
    kn_complex_t roots[4];

    memset(&poly, 0, sizeof(poly));
    poly.magic = KN_POLY_MAGIC;
    poly.degree = 4;
    memcpy(poly.coef, c, sizeof(c));
    int n = rt_poly_roots(&poly, roots, revolve_cross_name(stp));
    if (n != 4)
        revolve_cross_root_trouble(stp, rp, roots, n);
    for (int i = 0; i < n; i++) {
        if (!(fabs(roots[i].im) < REVOLVE_CROSS_REAL))
            continue;
        double u = roots[i].re, d, f = revolve_cross_quartic(c, u, &d);
        for (int it = 0; it < 4 && d != 0.0; it++) {
            double nu = u - f / d, nd, nf = revolve_cross_quartic(c, nu, &nd);
            if (!(fabs(nf) < fabs(f)))
                break;
            u = nu;
            f = nf;
            d = nd;
        }
        revolve_cross_arc_point(ry, ei, e, t0 + S * u, 0);
    }
}

/* The ray's crossing of the axis inside the profile, where both end
 * faces meet: t and height z; set is 0 when the faces met none. */
struct revolve_cross_edge {
    int set;
    double t, z;
};

/* One end face: the plane through the axis with normal n, profile radius
 * along s; start selects the surface numbers.  A crossing on the axis
 * itself is left to revolve_cross_edge_hit. */
static void revolve_cross_face(struct revolve_ray *ry, const vect_t n, const vect_t s, int start,
                               struct revolve_cross_edge *edge)
{
    const struct revolve_frame *fr = &ry->rs->fr;
    double nd = KN_VDOT(n, ry->D);

    if (nd == 0.0)
        return;
    double t = -KN_VDOT(n, ry->P) / nd;
    point_t L;
    KN_VJOIN1(L, ry->P, t, ry->D);
    double rho = KN_VDOT(L, s), z = L[2];
    if (!isfinite(t))
        return;
    if (fabs(rho) <= 1e-12 * ry->rs->prof.scale) {
        edge->set = 1;
        edge->t = t;
        edge->z = z;
        return;
    }
    if (!revolve_prof_contains(&ry->rs->prof, rho, z))
        return;
    if (fr->ang > M_PI && revolve_prof_contains(&ry->rs->prof, -rho, z))
        return;
    int surf = start ? (rho >= 0.0 ? REVOLVE_SURF_START : REVOLVE_SURF_START_FAR)
                     : (rho >= 0.0 ? REVOLVE_SURF_END : REVOLVE_SURF_END_FAR);
    revolve_cross_hit(ry, t, surf, rho, z, start ? 0.0 : fr->ang, 0);
}

/* 1 when the solid fills the side of the axis in direction th at height
 * z, next to the axis. */
static int revolve_cross_side_in(const struct revolve_ray *ry, double th, double z)
{
    const struct revolve_frame *fr = &ry->rs->fr;
    double a = fmod(th + 4.0 * M_PI, 2.0 * M_PI), b = fmod(a + M_PI, 2.0 * M_PI);
    int near = revolve_prof_contains(&ry->rs->prof, 0.0, z);
    int far = revolve_prof_contains(&ry->rs->prof, -1e-300, z);

    return (near && (fr->full || a < fr->ang)) || (far && (fr->full || b < fr->ang));
}

/* The ray crosses the axis where the end faces meet: one face hit when it
 * passes from outside the solid to inside there or back, none when both
 * sides are alike. */
static void revolve_cross_edge_hit(struct revolve_ray *ry, const struct revolve_cross_edge *edge)
{
    const struct revolve_frame *fr = &ry->rs->fr;
    double th = atan2(ry->D[1], ry->D[0]);
    int after = revolve_cross_side_in(ry, th, edge->z);
    int before = revolve_cross_side_in(ry, th + M_PI, edge->z);

    if (after == before)
        return;
    /* the face whose outward normal faces the ray as an in or out hit */
    double start_dn = -ry->D[1];
    int start = after ? start_dn < 0.0 : start_dn > 0.0;
    if (!start) {
        double end_dn = -sin(fr->ang) * ry->D[0] + cos(fr->ang) * ry->D[1];
        start = !(after ? end_dn < 0.0 : end_dn > 0.0);
    }
    revolve_cross_hit(ry, edge->t, start ? REVOLVE_SURF_START : REVOLVE_SURF_END, 0.0, edge->z,
                      start ? 0.0 : fr->ang, 0);
}

void revolve_cross_faces(struct revolve_ray *ry)
{
    const struct revolve_frame *fr = &ry->rs->fr;
    vect_t n0 = { 0.0, 1.0, 0.0 }, s0 = { 1.0, 0.0, 0.0 };
    vect_t n1 = { -sin(fr->ang), cos(fr->ang), 0.0 };
    vect_t s1 = { cos(fr->ang), sin(fr->ang), 0.0 };
    struct revolve_cross_edge edge = { 0, 0.0, 0.0 };

    revolve_cross_face(ry, n0, s0, 1, &edge);
    revolve_cross_face(ry, n1, s1, 0, &edge);
    if (edge.set)
        revolve_cross_edge_hit(ry, &edge);
}

/* 1 when the ray's trace in the profile plane may meet node nd's box. */
static int revolve_cross_box(const struct revolve_ray *ry, const struct revolve_node *nd)
{
    double r2lo, r2hi;

    if (ry->D[2] == 0.0) {
        if (ry->P[2] < nd->ylo || ry->P[2] > nd->yhi)
            return 0;
        r2lo = ry->dxy2 > 0.0 ? ry->p2 - ry->pd * ry->pd / ry->dxy2 : ry->p2;
        return !(nd->rhi < 0.0) && !(r2lo > nd->rhi * nd->rhi);
    }
    double ta = (nd->ylo - ry->P[2]) / ry->D[2], tb = (nd->yhi - ry->P[2]) / ry->D[2];
    if (ta > tb) {
        double x = ta;
        ta = tb;
        tb = x;
    }
    double ra = revolve_cross_rho2(ry, ta), rb = revolve_cross_rho2(ry, tb);
    if (!isfinite(ra) || !isfinite(rb))
        return 1;
    r2hi = fmax(ra, rb);
    r2lo = fmin(ra, rb);
    if (ry->dxy2 > 0.0) {
        double ts = -ry->pd / ry->dxy2;
        if (ts > ta && ts < tb)
            r2lo = revolve_cross_rho2(ry, ts);
    }
    if (nd->rhi < 0.0 || r2lo > nd->rhi * nd->rhi)
        return 0;
    return !(nd->rlo > 0.0 && r2hi < nd->rlo * nd->rlo);
}

/* Every element whose box the trace may meet, through the index. */
void revolve_cross_walk(struct revolve_ray *ry, const struct soltab *stp, const struct xray *rp)
{
    const struct revolve_prof *pr = &ry->rs->prof;
    int stack[128], top = 0;

    if (pr->n_node == 0)
        return;
    stack[top++] = 0;
    while (top > 0) {
        const struct revolve_node *nd = &pr->node[stack[--top]];
        if (!revolve_cross_box(ry, nd))
            continue;
        if (nd->count == 0) {
            stack[top++] = nd->first;
            stack[top++] = (int)(nd - pr->node) + 1;
            continue;
        }
        for (int k = 0; k < nd->count; k++) {
            long i = pr->order[nd->first + k];
            const struct revolve_elem *e = &pr->el[i];
            if (e->kind == REVOLVE_EL_LEVEL)
                revolve_cross_level(ry, i, e);
            else if (e->kind == REVOLVE_EL_LINE)
                revolve_cross_line(ry, i, e);
            else
                revolve_cross_arc(ry, i, e, stp, rp);
        }
    }
}

/* Vertex crossings settled: of the crossings of one vertex at one t the
 * first stays when an odd number of sides lie on the plus side of the
 * trace, none otherwise; the table is compacted. */
void revolve_cross_vertices(struct revolve_ray *ry)
{
    struct hit *h = ry->tbl->hits;
    size_t n = ry->tbl->end, kept = 0;

    for (size_t i = 0; i < n; i++) {
        if (h[i].hit_normal[2] == 1.0) {
            double key = h[i].hit_normal[0];
            int plus = (int)h[i].hit_normal[1];
            for (size_t j = i + 1; j < n; j++)
                if (h[j].hit_normal[2] == 1.0 && h[j].hit_normal[0] == key &&
                    fabs(h[j].hit_dist - h[i].hit_dist) <= ry->tol_t) {
                    plus += (int)h[j].hit_normal[1];
                    h[j].hit_normal[2] = 2.0; /* consumed */
                }
            KN_VSETALL(h[i].hit_normal, 0.0);
            if (!(plus & 1))
                continue;
            double x = h[i].hit_vpriv[0], z = h[i].hit_vpriv[1];
            double phi = revolve_cross_phi(ry, h[i].hit_dist, x);
            if (!revolve_cross_keep(ry, x, z, phi))
                continue;
            h[i].hit_vpriv[2] = phi;
        } else if (h[i].hit_normal[2] == 2.0) {
            continue;
        }
        if (kept != i)
            h[kept] = h[i];
        kept++;
    }
    ry->tbl->end = kept;
}

/* The ray rp in the frame of rs. */
void revolve_cross_local(struct revolve_ray *ry, const struct revolve_specific *rs,
                         const struct xray *rp)
{
    vect_t p;

    ry->rs = rs;
    KN_VSUB2(p, rp->r_pt, rs->fr.V);
    KN_VSET(ry->P, KN_VDOT(p, rs->fr.x_unit), KN_VDOT(p, rs->fr.y_unit), KN_VDOT(p, rs->fr.z_unit));
    KN_VSET(ry->D, KN_VDOT(rp->r_dir, rs->fr.x_unit), KN_VDOT(rp->r_dir, rs->fr.y_unit),
            KN_VDOT(rp->r_dir, rs->fr.z_unit));
    ry->dxy2 = ry->D[0] * ry->D[0] + ry->D[1] * ry->D[1];
    ry->pd = ry->P[0] * ry->D[0] + ry->P[1] * ry->D[1];
    ry->p2 = ry->P[0] * ry->P[0] + ry->P[1] * ry->P[1];
    ry->tol_t = 1e-8 * (rs->prof.scale + KN_MAGNITUDE(ry->P));
}
