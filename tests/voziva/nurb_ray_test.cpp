/*
 * nurb_ray_test.cpp: rays against NURBS surfaces.  The reference is brute
 * force: the line crossed with every triangle of a fine grid of surface
 * points (long double basis sums), each crossing refined by Newton's
 * method to the exact root; the intersector must find every reference hit
 * once within the uv tolerance and nothing else.  Rays nearly tangent to
 * the surface are left out, where the two may differ.
 */
#include <math.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "nurb_make.h"

namespace {

typedef long double ld;

struct Ray {
    ld o[3], d[3];
};

struct UV {
    double u, v;
};

ld dot3(const ld *a, const ld *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void cross3(ld *out, const ld *a, const ld *b)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

struct Range {
    double u0, u1, v0, v1;
};

Range range_of(const struct face_g_snurb *s)
{
    return { s->u.knots[0], s->u.knots[s->u.k_size - 1], s->v.knots[0],
             s->v.knots[s->v.k_size - 1] };
}

void point_at(const struct face_g_snurb *s, ld u, ld v, ld *p)
{
    std::vector<ld> x = nm::srf_xyz(s, (double)u, (double)v);
    /* the truth takes doubles; a long double offset from there is linear */
    for (int k = 0; k < 3; k++)
        p[k] = x[k];
}

/* Partial derivatives of the truth by central differences. */
void partials(const struct face_g_snurb *s, const Range &r, ld u, ld v, ld *su, ld *sv)
{
    ld h = 1e-7L * (r.u1 - r.u0), g = 1e-7L * (r.v1 - r.v0);
    ld a[3], b[3];
    ld ua = fmaxl(u - h, r.u0), ub = fminl(u + h, r.u1);
    ld va = fmaxl(v - g, r.v0), vb = fminl(v + g, r.v1);
    point_at(s, ub, v, a);
    point_at(s, ua, v, b);
    for (int k = 0; k < 3; k++)
        su[k] = (a[k] - b[k]) / (ub - ua);
    point_at(s, u, vb, a);
    point_at(s, u, va, b);
    for (int k = 0; k < 3; k++)
        sv[k] = (a[k] - b[k]) / (vb - va);
}

/* Newton on S(u, v) - o - t d = 0 from (u, v, t); true when it settles
 * inside the range.  cos_out: |cosine| of the ray with the normal. */
bool newton(const struct face_g_snurb *s, const Range &r, const Ray &ray, ld &u, ld &v, ld &t,
            ld *cos_out)
{
    for (int it = 0; it < 40; it++) {
        ld p[3], su[3], sv[3], f[3];
        point_at(s, u, v, p);
        partials(s, r, u, v, su, sv);
        for (int k = 0; k < 3; k++)
            f[k] = p[k] - ray.o[k] - t * ray.d[k];
        /* J = [su sv -d]; solve J x = -f by Cramer */
        ld nd[3] = { -ray.d[0], -ray.d[1], -ray.d[2] }, c[3];
        cross3(c, sv, nd);
        ld det = dot3(su, c);
        if (fabsl(det) < 1e-30L)
            return false;
        ld x[3], t1[3], t2[3];
        cross3(t1, sv, nd);
        x[0] = -dot3(f, t1) / det;
        cross3(t2, nd, su);
        x[1] = -dot3(f, t2) / det;
        ld t3[3];
        cross3(t3, su, sv);
        x[2] = -dot3(f, t3) / det;
        u += x[0];
        v += x[1];
        t += x[2];
        if (u < r.u0 - 1e-3 || u > r.u1 + 1e-3 || v < r.v0 - 1e-3 || v > r.v1 + 1e-3)
            return false;
        u = fminl(fmaxl(u, r.u0), r.u1);
        v = fminl(fmaxl(v, r.v0), r.v1);
        if (sqrtl(dot3(f, f)) < 1e-14L && fabsl(x[0]) + fabsl(x[1]) < 1e-13L) {
            ld n[3];
            cross3(n, su, sv);
            *cos_out = fabsl(dot3(n, ray.d)) / sqrtl(dot3(n, n) * dot3(ray.d, ray.d));
            return true;
        }
    }
    return false;
}

/* The surface sampled on an n x n grid, once per surface. */
struct Grid {
    int n;
    std::vector<ld> pts; /* (n + 1)^2 points */
    Range r;
};

Grid sample(const struct face_g_snurb *s, int n)
{
    Grid g;
    g.n = n;
    g.r = range_of(s);
    for (int i = 0; i <= n; i++)
        for (int j = 0; j <= n; j++) {
            ld p[3];
            point_at(s, g.r.u0 + (g.r.u1 - g.r.u0) * j / n, g.r.v0 + (g.r.v1 - g.r.v0) * i / n, p);
            g.pts.insert(g.pts.end(), p, p + 3);
        }
    return g;
}

/* The line crossed with triangle a, b, c: barycentric (s, t) or false. */
bool line_tri(const Ray &ray, const ld *a, const ld *b, const ld *c, ld &bs, ld &bt, ld &tt)
{
    ld e1[3], e2[3], pv[3], tv[3], qv[3];
    for (int k = 0; k < 3; k++) {
        e1[k] = b[k] - a[k];
        e2[k] = c[k] - a[k];
        tv[k] = ray.o[k] - a[k];
    }
    cross3(pv, ray.d, e2);
    ld det = dot3(e1, pv);
    if (fabsl(det) < 1e-24L)
        return false;
    bs = dot3(tv, pv) / det;
    cross3(qv, tv, e1);
    bt = dot3(ray.d, qv) / det;
    tt = dot3(e2, qv) / det;
    const ld eps = 1e-9L;
    return bs >= -eps && bt >= -eps && bs + bt <= 1 + eps;
}

/* Every root of the line on the surface, refined and without repeats;
 * false when one is nearly tangent. */
bool reference_hits(const struct face_g_snurb *s, const Grid &g, const Ray &ray,
                    std::vector<UV> *out)
{
    bool clean = true;
    int n = g.n;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            const ld *p00 = &g.pts[3 * (i * (n + 1) + j)], *p01 = p00 + 3;
            const ld *p10 = &g.pts[3 * ((i + 1) * (n + 1) + j)], *p11 = p10 + 3;
            ld uu[2] = { g.r.u0 + (g.r.u1 - g.r.u0) * j / n,
                         g.r.u0 + (g.r.u1 - g.r.u0) * (j + 1) / n };
            ld vv[2] = { g.r.v0 + (g.r.v1 - g.r.v0) * i / n,
                         g.r.v0 + (g.r.v1 - g.r.v0) * (i + 1) / n };
            for (int tri = 0; tri < 2; tri++) {
                ld bs, bt, t;
                bool hit = tri == 0 ? line_tri(ray, p00, p01, p11, bs, bt, t)
                                    : line_tri(ray, p00, p11, p10, bs, bt, t);
                if (!hit)
                    continue;
                ld u, v;
                if (tri == 0) {
                    u = uu[0] + (uu[1] - uu[0]) * (bs + bt);
                    v = vv[0] + (vv[1] - vv[0]) * bt;
                } else {
                    u = uu[0] + (uu[1] - uu[0]) * bs;
                    v = vv[0] + (vv[1] - vv[0]) * (bs + bt);
                }
                ld c = 1;
                if (!newton(s, g.r, ray, u, v, t, &c))
                    continue;
                if (c < 0.05L)
                    clean = false;
                bool seen = false;
                for (const UV &h : *out)
                    seen |= fabs(h.u - (double)u) < 1e-7 && fabs(h.v - (double)v) < 1e-7;
                if (!seen)
                    out->push_back({ (double)u, (double)v });
            }
        }
    return clean;
}

/* The two planes meeting in the ray's line. */
void planes_of(const Ray &ray, plane_t p1, plane_t p2)
{
    ld d[3] = { ray.d[0], ray.d[1], ray.d[2] }, a[3] = { 1, 0, 0 };
    if (fabsl(d[0]) > 0.6L * sqrtl(dot3(d, d)))
        a[0] = 0, a[1] = 1;
    ld n1[3], n2[3];
    cross3(n1, d, a);
    ld l1 = sqrtl(dot3(n1, n1));
    for (int k = 0; k < 3; k++)
        n1[k] /= l1;
    cross3(n2, d, n1);
    ld l2 = sqrtl(dot3(n2, n2));
    for (int k = 0; k < 3; k++)
        n2[k] /= l2;
    for (int k = 0; k < 3; k++) {
        p1[k] = (double)n1[k];
        p2[k] = (double)n2[k];
    }
    p1[3] = (double)dot3(n1, ray.o);
    p2[3] = (double)dot3(n2, ray.o);
}

std::vector<UV> library_hits(const struct face_g_snurb *s, const Ray &ray, double tol)
{
    plane_t p1, p2;
    planes_of(ray, p1, p2);
    std::vector<UV> got;
    struct nmg_nurb_uv_hit *h = nmg_nurb_intersect(s, p1, p2, tol, nullptr);
    while (h) {
        got.push_back({ h->u, h->v });
        struct nmg_nurb_uv_hit *next = h->next;
        nmg_free(h, "test hit");
        h = next;
    }
    return got;
}

/* True when the ray meets the surface nearly tangentially at one of hits. */
bool grazes(const struct face_g_snurb *s, const Range &r, const Ray &ray,
            const std::vector<UV> &hits)
{
    for (const UV &h : hits) {
        ld su[3], sv[3], n[3];
        partials(s, r, h.u, h.v, su, sv);
        cross3(n, su, sv);
        if (fabsl(dot3(n, ray.d)) < 0.05L * sqrtl(dot3(n, n) * dot3(ray.d, ray.d)))
            return true;
    }
    return false;
}

/* Each reference hit found exactly once within tol, nothing else;
 * returns the count of rays compared. */
int compare_rays(const struct face_g_snurb *s, const std::vector<Ray> &rays, int grid_n,
                 const char *what)
{
    Grid g = sample(s, grid_n);
    int compared = 0, total_hits = 0;
    for (size_t r = 0; r < rays.size(); r++) {
        std::vector<UV> want;
        if (!reference_hits(s, g, rays[r], &want))
            continue;
        compared++;
        total_hits += (int)want.size();
        std::vector<UV> got = library_hits(s, rays[r], 1e-6);
        /* a hit the grid's chords missed may still mark a grazing ray */
        if (grazes(s, g.r, rays[r], got)) {
            compared--;
            continue;
        }
        for (const UV &w : want) {
            int found = 0;
            for (const UV &h : got)
                found += fabs(h.u - w.u) <= 1e-6 && fabs(h.v - w.v) <= 1e-6;
            EXPECT_EQ(found, 1) << what << " ray " << r << " at " << w.u << " " << w.v;
        }
        for (const UV &h : got) {
            int found = 0;
            for (const UV &w : want)
                found += fabs(h.u - w.u) <= 1e-6 && fabs(h.v - w.v) <= 1e-6;
            EXPECT_EQ(found, 1) << what << " ray " << r << " extra " << h.u << " " << h.v;
        }
    }
    EXPECT_GT(total_hits, 0) << what;
    return compared;
}

/* Rays aimed at surface points, some at knot lines, in random directions. */
std::vector<Ray> rays_at(const struct face_g_snurb *s, int n, unsigned seed, bool at_knots)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> f(0.02, 0.98), dd(-1, 1);
    Range r = range_of(s);
    std::vector<Ray> rays;
    for (int i = 0; i < n; i++) {
        double u = r.u0 + (r.u1 - r.u0) * f(rng), v = r.v0 + (r.v1 - r.v0) * f(rng);
        if (at_knots && i % 2 == 0)
            u = s->u.knots[4 + (int)(f(rng) * (s->u.k_size - 8))];
        ld p[3];
        point_at(s, u, v, p);
        Ray ray;
        for (int k = 0; k < 3; k++) {
            ray.d[k] = dd(rng);
            ray.o[k] = p[k] - 3 * ray.d[k];
        }
        ray.d[2] += i % 3 == 0 ? 2.0 : 0.0; /* many steep, some shallow */
        rays.push_back(ray);
    }
    /* and a few that miss */
    for (int i = 0; i < 3; i++) {
        Ray ray = { { 0, 0, 50.0 + i }, { 1, 0.3, 0 } };
        rays.push_back(ray);
    }
    return rays;
}

/* An octant of the sphere of radius R about the origin. */
struct face_g_snurb *sphere_octant(double R)
{
    const double w = sqrt(0.5);
    const double prof[3][3] = { { 0, 1, 1 }, { 1, 1, w }, { 1, 0, 1 } };
    const double arc[3][3] = { { 1, 0, 1 }, { 1, 1, w }, { 0, 1, 1 } };
    std::vector<double> pts;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            double wt = prof[r][2] * arc[c][2];
            pts.insert(pts.end(), { wt * R * prof[r][0] * arc[c][0],
                                    wt * R * prof[r][0] * arc[c][1], wt * R * prof[r][1], wt });
        }
    std::vector<double> k = { 0, 0, 0, 1, 1, 1 };
    return nm::srf(3, 3, k, k, 3, 3, nm::PT_XYZW, pts);
}

} // namespace

TEST(NurbRay, FlatPatchHitAtItsCentreAndMissedOutsideItsBox)
{
    long base = nmg_live_blocks();
    struct face_g_snurb *s = nm::srf(2, 2, { 0, 0, 1, 1 }, { 0, 0, 1, 1 }, 2, 2, nm::PT_XYZ,
                                     { 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0 });
    plane_t px = { 1, 0, 0, 0.5 }, py = { 0, 1, 0, 0.5 };
    struct nmg_nurb_uv_hit *h = nmg_nurb_intersect(s, px, py, 1e-6, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->next, nullptr);
    EXPECT_NEAR(h->u, 0.5, 1e-6);
    EXPECT_NEAR(h->v, 0.5, 1e-6);
    EXPECT_GE(h->sub, 1);
    nmg_free(h, "test hit");
    plane_t far = { 1, 0, 0, 3 };
    struct ku_list work;
    ku_list_init(&work);
    EXPECT_EQ(nmg_nurb_intersect(s, far, py, 1e-6, &work), nullptr);
    EXPECT_TRUE(ku_list_is_empty(&work));
    nmg_nurb_free_snurb(s);
    EXPECT_EQ(nmg_live_blocks(), base);
}

TEST(NurbRay, ProjectionIsTheTwoPlaneDistances)
{
    struct face_g_snurb *s = sphere_octant(2);
    plane_t a = { 0, 0, 1, 0.5 }, b = { 1, 0, 0, -1 };
    struct face_g_snurb *p = nmg_nurb_project_srf(s, a, b);
    EXPECT_EQ(p->pt_type, 74);
    EXPECT_EQ(p->dir, 1);
    for (int i = 0; i < 9; i++) {
        const double *q = s->ctl_points + 4 * i;
        EXPECT_DOUBLE_EQ(p->ctl_points[2 * i], q[2] - 0.5 * q[3]) << i;
        EXPECT_DOUBLE_EQ(p->ctl_points[2 * i + 1], q[0] + q[3]) << i;
    }
    point_t lo, hi;
    nmg_nurb_srf_2d_bound(p, lo, hi);
    EXPECT_DOUBLE_EQ(lo[0], -0.5);
    EXPECT_DOUBLE_EQ(hi[1], 3);
    EXPECT_TRUE(isinf(lo[2]) && lo[2] > 0);
    nmg_nurb_free_snurb(p);
    nmg_nurb_free_snurb(s);
}

TEST(NurbRay, SaddleSeenAlongItsRulingIsHit)
{
    /* z = xy over [-1, 1]^2: seen along y the u clip's edge differences
     * cancel and no clip line exists */
    struct face_g_snurb *s = nm::srf(2, 2, { 0, 0, 1, 1 }, { 0, 0, 1, 1 }, 2, 2, nm::PT_XYZ,
                                     { -1, -1, 1, 1, -1, -1, -1, 1, -1, 1, 1, 1 });
    plane_t px = { 1, 0, 0, 0.3 }, pz = { 0, 0, 1, 0.15 };
    struct nmg_nurb_uv_hit *h = nmg_nurb_intersect(s, px, pz, 1e-6, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->next, nullptr);
    EXPECT_NEAR(h->u, 0.65, 1e-6);
    EXPECT_NEAR(h->v, 0.75, 1e-6);
    nmg_free(h, "test hit");
    nmg_nurb_free_snurb(s);
}

TEST(NurbRay, BicubicBumpMatchesTheBruteForceHits)
{
    struct face_g_snurb *s = nm::bump(4, 4, 21);
    for (int i = 0; i < 16; i++)
        s->ctl_points[3 * i + 2] *= 4; /* a real bump, several hits per ray */
    EXPECT_GT(compare_rays(s, rays_at(s, 40, 1, false), 120, "bump"), 30);
    nmg_nurb_free_snurb(s);
}

TEST(NurbRay, SpherePatchHitsLieOnTheSphere)
{
    const double R = 3;
    struct face_g_snurb *s = sphere_octant(R);
    std::vector<Ray> rays = rays_at(s, 30, 2, false);
    /* rays passing near the silhouette seen from +x+y+z */
    for (int i = 0; i < 6; i++) {
        double off = R * (0.9 + 0.015 * i);
        Ray ray = { { off / sqrt(2.0), -off / sqrt(2.0), 10 }, { 0.05, 0.05, -1 } };
        rays.push_back(ray);
    }
    EXPECT_GT(compare_rays(s, rays, 150, "sphere"), 25);
    for (const Ray &ray : rays) {
        std::vector<UV> got = library_hits(s, ray, 1e-6);
        for (const UV &h : got) {
            ld p[3];
            point_at(s, h.u, h.v, p);
            /* on the sphere, and on the line at the closed-form distance */
            EXPECT_NEAR((double)sqrtl(dot3(p, p)), R, 1e-5 * R);
            ld dd = dot3(ray.d, ray.d), b = dot3(ray.o, ray.d) / dd;
            ld c = (dot3(ray.o, ray.o) - R * R) / dd, disc = sqrtl(fmaxl(b * b - c, 0));
            ld tp = dot3(p, ray.d) / dd - dot3(ray.o, ray.d) / dd;
            ld best = fminl(fabsl(tp - (-b - disc)), fabsl(tp - (-b + disc)));
            EXPECT_LT((double)(best * sqrtl(dd)), 1e-5 * R);
        }
    }
    nmg_nurb_free_snurb(s);
}

TEST(NurbRay, TwistedAndCollapsedPatchesMatchTheBruteForceHits)
{
    /* a bicubic twisted a quarter turn from bottom row to top */
    std::vector<double> k = { 0, 0, 0, 0, 1, 1, 1, 1 }, tw, col;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            double a = M_PI / 2 * r / 3, x = c - 1.5;
            tw.insert(tw.end(), { x * cos(a), x * sin(a), r * 1.0 });
        }
    /* a patch whose top row collapses to one point */
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            double shrink = (3 - r) / 3.0;
            col.insert(col.end(), { (c - 1.5) * shrink, r * 1.0, 0.4 * sin(c + r) });
        }
    struct face_g_snurb *t = nm::srf(4, 4, k, k, 4, 4, nm::PT_XYZ, tw);
    struct face_g_snurb *c = nm::srf(4, 4, k, k, 4, 4, nm::PT_XYZ, col);
    EXPECT_GT(compare_rays(t, rays_at(t, 30, 3, false), 120, "twisted"), 20);
    EXPECT_GT(compare_rays(c, rays_at(c, 30, 4, false), 120, "collapsed"), 20);
    nmg_nurb_free_snurb(t);
    nmg_nurb_free_snurb(c);
}

TEST(NurbRay, LargeMeshMatchesTheBruteForceHitsAlsoAtItsKnots)
{
    /* 30 x 30 points: more columns than any fixed clip table of 20 */
    struct face_g_snurb *s = nm::bump(30, 30, 9);
    EXPECT_GT(compare_rays(s, rays_at(s, 16, 5, true), 270, "30 x 30"), 12);
    nmg_nurb_free_snurb(s);
}
