/*
 * dsp_ray_test.cpp: the displacement map's shot against the brute-force
 * triangle set of dsp_tri_set.h (grids of random and planar samples, the
 * three cuts, placements scaled, rotated and sheared, rays of every kind
 * that matters), closed forms on a plane, normals against the gradient,
 * curvature, surface parameters and the walk's early stop.
 */
#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp_test_util.h"
#include "virer/debug.h"

using dspt::DiskDb;
using dsptri::Grid;
using dsptri::Intervals;

namespace {

struct Placement {
    const char *name;
    double m[16];
};

/* Rotation by a about z then b about x, scaled by s, moved by t. */
static Placement rotated()
{
    double a = 0.5, b = 0.35, s = 1.7;
    Placement p = { "rotated", {} };
    double rz[9] = { cos(a), -sin(a), 0, sin(a), cos(a), 0, 0, 0, 1 };
    double rx[9] = { 1, 0, 0, 0, cos(b), -sin(b), 0, sin(b), cos(b) };
    double r[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            r[3 * i + j] = 0;
            for (int k = 0; k < 3; k++)
                r[3 * i + j] += rx[3 * i + k] * rz[3 * k + j];
        }
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            p.m[4 * i + j] = s * r[3 * i + j];
    }
    p.m[3] = 12;
    p.m[7] = -30;
    p.m[11] = 4;
    p.m[15] = 1;
    return p;
}

static const std::vector<Placement> &placements()
{
    static const std::vector<Placement> all = {
        { "identity", { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 } },
        { "scaled", { 2, 0, 0, 5, 0, 0.5, 0, 0, 0, 0, 0.1, -2, 0, 0, 0, 1 } },
        rotated(),
        { "sheared", { 2, 0.5, 0.3, 10, 0, 3, -0.2, -4, 0.1, 0, 0.25, 1, 0, 0, 0, 2 } },
    };
    return all;
}

/* A prepared map of g, the placement and a ray request. */
struct Shot {
    DiskDb db;
    struct rt_db_internal in;
    std::unique_ptr<dspt::Solid> solid;
    PrimShot shot;
    const double *stom;
    Shot(const Grid &g, char cut, const double *m, uint16_t sm = 0) : stom(m)
    {
        EXPECT_EQ(db.load(&in, g, cut, sm, m), 0);
        solid.reset(new dspt::Solid(&in));
        EXPECT_EQ(solid->s.prep(), 0);
    }
    /* The solid-space ray p + t d shot in the model: its segments as
     * solid-space distances. */
    Intervals fire(const double p[3], const double d[3], std::vector<struct seg *> *segs = nullptr)
    {
        point_t mp;
        vect_t md;
        KN_MAT4X3PNT(mp, stom, p);
        KN_MAT4X3VEC(md, stom, d);
        double scale = KN_MAGNITUDE(md);
        shot.aim(mp, md);
        std::vector<struct seg *> got = shot.shoot(solid->s);
        Intervals out;
        for (struct seg *sp : got)
            out.push_back({ sp->seg_in.hit_dist / scale, sp->seg_out.hit_dist / scale });
        if (segs)
            *segs = got;
        return out;
    }
};

static std::string show(const Intervals &v)
{
    std::string s;
    char buf[80];
    for (auto &i : v) {
        snprintf(buf, sizeof(buf), "[%.9g, %.9g] ", i.first, i.second);
        s += buf;
    }
    return s;
}

static void unit(double *d)
{
    double l = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; k++)
        d[k] /= l;
}

/* Rays of every kind over g: vertical through vertices, cell centres and
 * diagonals; along grid lines; level below the lowest sample and at peak
 * heights; random ones from above and from inside. */
static std::vector<std::pair<std::array<double, 3>, std::array<double, 3>>>
ray_set(const Grid &g, uint64_t *seed, int nrandom)
{
    std::vector<std::pair<std::array<double, 3>, std::array<double, 3>>> rays;
    double X = g.w - 1, Y = g.n - 1;
    long lo = *std::min_element(g.e.begin(), g.e.end());
    long hi = *std::max_element(g.e.begin(), g.e.end());
    double top = hi + 10;
    for (int i = 0; i < 6; i++) {
        /* interior grid lines: a ray in an outer wall's plane has no
         * inside of any volume to compare */
        double x = fmin(floor(prim_rand(seed, 1, X)), X - 1);
        double y = fmin(floor(prim_rand(seed, 1, Y)), Y - 1);
        rays.push_back({ { x, y, top }, { 0, 0, -1 } });
        rays.push_back({ { fmin(x + 0.5, X), fmin(y + 0.5, Y), top }, { 0, 0, -1 } });
        rays.push_back({ { fmin(x + 0.3, X), fmin(y + 0.3, Y), top }, { 0, 0, -1 } });
        rays.push_back({ { fmin(x + 0.3, X), fmin(y + 0.7, Y), -5 }, { 0, 0, 1 } });
        /* along grid lines and diagonals, at a height inside the range */
        double z = prim_rand(seed, 0, hi + 1);
        /* just above a sample: grazing the peaks without lying in the
         * surface (a ray in it bounds no volume to compare) */
        double ze = (double)g.at((long)x, (long)y) + 1e-3;
        rays.push_back({ { -3, y, z }, { 1, 0, 0 } });
        rays.push_back({ { x, Y + 3, z }, { 0, -1, 0 } });
        rays.push_back({ { -3, -3, z }, { 1 / sqrt(2.0), 1 / sqrt(2.0), 0 } });
        rays.push_back({ { -3, y + 0.25 > Y ? Y : y + 0.25, ze }, { 1, 0, 0 } });
        rays.push_back({ { x, -2, ze }, { 0, 1, 0 } });
    }
    if (lo > 0) {
        rays.push_back({ { -2, Y / 3, lo * 0.5 }, { 1, 0, 0 } });
        rays.push_back({ { X + 2, Y + 2, lo * 0.25 }, { -0.6, -0.8, 0 } });
    }
    for (int i = 0; i < nrandom; i++) {
        std::array<double, 3> p = { prim_rand(seed, -2, X + 2), prim_rand(seed, -2, Y + 2),
                                    prim_rand(seed, 0, top) };
        std::array<double, 3> d = { prim_rand(seed, -1, 1), prim_rand(seed, -1, 1),
                                    prim_rand(seed, -1, 0.3) };
        unit(d.data());
        rays.push_back({ p, d });
        /* from inside the solid */
        std::array<double, 3> q = { prim_rand(seed, 0.01, X - 0.01),
                                    prim_rand(seed, 0.01, Y - 0.01), 0 };
        q[2] = (double)dsptri::height(g, 'l', q[0], q[1]) * prim_rand(seed, 0.05, 0.5);
        rays.push_back({ q, d });
    }
    return rays;
}

static void compare_all(const Grid &g, char cut, uint64_t seed, int nrandom)
{
    std::vector<dsptri::Tri> tris = dsptri::triangles(g, cut);
    for (const Placement &pl : placements()) {
        Shot s(g, cut, pl.m);
        uint64_t rs = seed;
        auto rays = ray_set(g, &rs, nrandom);
        int i = 0;
        for (auto &r : rays) {
            Intervals want = dsptri::shoot(g, cut, tris, r.first.data(), r.second.data());
            Intervals got = s.fire(r.first.data(), r.second.data());
            double err = dsptri::sym_diff(want, got);
            /* the triangle test's barycentric tolerance moves a grazing
             * ray's ends by up to about the distance tolerance each */
            double allowed = 1e-6 * (g.w + g.n) + 4e-4 * (double)(want.size() + got.size());
            ASSERT_LT(err, allowed)
                << pl.name << " cut " << cut << " ray " << i << " from (" << r.first[0] << ", "
                << r.first[1] << ", " << r.first[2] << ") dir (" << r.second[0] << ", "
                << r.second[1] << ", " << r.second[2] << ")\n want " << show(want) << "\n got  "
                << show(got);
            i++;
        }
    }
}

TEST(DspShot, AgreesWithTheTriangleSetOnRandomGrids)
{
    uint64_t seed = 11;
    Grid small = dsptri::random_grid(&seed, 8, 6, 0, 20);
    Grid big = dsptri::random_grid(&seed, 64, 64, 1, 400);
    for (char cut : { 'l', 'L', 'a' }) {
        compare_all(small, cut, 5, 40);
        compare_all(big, cut, 6, 40);
    }
}

TEST(DspShot, AgreesWithTheTriangleSetOnPlanesAndGround)
{
    Grid plane = dsptri::plane_grid(17, 9, 2, 3, 5);
    uint64_t seed = 12;
    /* a terrain that touches the ground in patches */
    Grid patchy = dsptri::random_grid(&seed, 20, 20, 0, 3);
    for (auto &v : patchy.e)
        v = v == 1 ? 0 : v;
    for (char cut : { 'l', 'L', 'a' }) {
        compare_all(plane, cut, 8, 20);
        compare_all(patchy, cut, 9, 20);
    }
}

TEST(DspShot, RaysInTheGroundPlaneGiveNothing)
{
    Grid g = dsptri::plane_grid(6, 5, 1, 1, 3);
    for (const Placement &pl : placements()) {
        Shot s(g, 'a', pl.m);
        const double rays[][6] = { { -2, 2, 0, 1, 0, 0 },
                                   { 1, -3, 0, 0, 1, 0 },
                                   { -1, -1, 0, 0.6, 0.8, 0 } };
        for (auto &r : rays)
            EXPECT_TRUE(s.fire(r, r + 3).empty()) << pl.name;
    }
}

TEST(DspShot, PlaneGivesClosedFormHitsAndNormals)
{
    Grid g = dsptri::plane_grid(10, 10, 2, 3, 5);
    for (const Placement &pl : placements()) {
        for (char cut : { 'l', 'L', 'a' }) {
            for (uint16_t sm : { 0, 1, 2 }) {
                Shot s(g, cut, pl.m, sm);
                /* model normal of the plane: the cross product of its
                 * model-space tangents */
                vect_t t1, t2, n;
                const vect_t u = { 1, 0, 2 }, v = { 0, 1, 3 };
                KN_MAT4X3VEC(t1, pl.m, u);
                KN_MAT4X3VEC(t2, pl.m, v);
                KN_VCROSS(n, t1, t2);
                vect_t up = { 0, 0, 1 }, mup;
                KN_MAT4X3VEC(mup, pl.m, up);
                if (KN_VDOT(n, mup) < 0) /* the side away from the solid */
                    KN_VREVERSE(n, n);
                kn_vec_unitize(n);
                const double pts[][2] = { { 3.25, 4.5 }, { 0.5, 0.5 }, { 8.9, 1.1 }, { 4, 7 } };
                for (auto &p : pts) {
                    double start[3] = { p[0], p[1], 200 }, dir[3] = { 0, 0, -1 };
                    std::vector<struct seg *> segs;
                    Intervals got = s.fire(start, dir, &segs);
                    ASSERT_EQ(got.size(), 1u) << pl.name << cut << sm;
                    double E = 2 * p[0] + 3 * p[1] + 5;
                    EXPECT_NEAR(got[0].first, 200 - E, 1e-9) << pl.name << cut << sm;
                    EXPECT_NEAR(got[0].second, 200, 1e-9);
                    struct hit *h = &segs[0]->seg_in;
                    s.solid->s.norm(h, &s.shot.ap.a_ray);
                    for (int k = 0; k < 3; k++)
                        EXPECT_NEAR(h->hit_normal[k], n[k], 1e-9)
                            << pl.name << cut << sm << " " << k << " at " << p[0] << "," << p[1];
                    /* the bottom's normal is the model image of -z */
                    struct hit *o = &segs[0]->seg_out;
                    s.solid->s.norm(o, &s.shot.ap.a_ray);
                    EXPECT_LT(KN_VDOT(o->hit_normal, mup), 0);
                    vect_t ex, ey;
                    const vect_t X1 = { 1, 0, 0 }, Y1 = { 0, 1, 0 };
                    KN_MAT4X3VEC(ex, pl.m, X1);
                    KN_MAT4X3VEC(ey, pl.m, Y1);
                    EXPECT_NEAR(KN_VDOT(o->hit_normal, ex), 0, 1e-12) << pl.name;
                    EXPECT_NEAR(KN_VDOT(o->hit_normal, ey), 0, 1e-12) << pl.name;
                }
            }
        }
    }
}

TEST(DspShot, WallNormalsAreSurfaceNormalsUnderEveryPlacement)
{
    Grid g = dsptri::plane_grid(5, 4, 0, 0, 7);
    for (const Placement &pl : placements()) {
        Shot s(g, 'a', pl.m);
        double start[3] = { -3, 1.5, 3 }, dir[3] = { 1, 0, 0 };
        std::vector<struct seg *> segs;
        Intervals got = s.fire(start, dir, &segs);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NEAR(got[0].first, 3, 1e-9);
        EXPECT_NEAR(got[0].second, 7, 1e-9);
        /* the wall x = 0 holds the model images of y and z: its normal is
         * perpendicular to both and points away from +x */
        struct hit *h = &segs[0]->seg_in;
        s.solid->s.norm(h, &s.shot.ap.a_ray);
        vect_t ey, ez, ex;
        const vect_t Y1 = { 0, 1, 0 }, Z1 = { 0, 0, 1 }, X1 = { 1, 0, 0 };
        KN_MAT4X3VEC(ey, pl.m, Y1);
        KN_MAT4X3VEC(ez, pl.m, Z1);
        KN_MAT4X3VEC(ex, pl.m, X1);
        EXPECT_NEAR(KN_VDOT(h->hit_normal, ey), 0, 1e-12) << pl.name;
        EXPECT_NEAR(KN_VDOT(h->hit_normal, ez), 0, 1e-12) << pl.name;
        EXPECT_LT(KN_VDOT(h->hit_normal, ex), 0) << pl.name;
        EXPECT_NEAR(KN_MAGNITUDE(h->hit_normal), 1, 1e-12);
    }
}

TEST(DspShot, SolidGroundBelowTheLowestSampleIsOneBox)
{
    uint64_t seed = 4;
    Grid g = dsptri::random_grid(&seed, 100, 80, 50, 90);
    Shot s(g, 'a', placements()[0].m);
    double start[3] = { -5, 33.3, 20 }, dir[3] = { 1, 0, 0 };
    point_t mp;
    KN_VMOVE(mp, start);
    s.shot.aim(mp, dir);
    long visited = 0;
    int n =
        dsp_shot_counted(&s.solid->s.st, &s.shot.ap.a_ray, &s.shot.ap, &s.shot.seghead, &visited);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(visited, 1); /* the top box alone */
    struct seg *sp = (struct seg *)s.shot.seghead.l.forw;
    EXPECT_NEAR(sp->seg_in.hit_dist, 5, 1e-12);
    EXPECT_NEAR(sp->seg_out.hit_dist, 104, 1e-12);
    s.shot.recycle();
}

TEST(DspShot, VerticalRayThroughFlatGround)
{
    Grid g = dsptri::plane_grid(4, 4, 0, 0, 9);
    Shot s(g, 'a', placements()[0].m);
    double start[3] = { 1.5, 2.5, 20 }, dir[3] = { 0, 0, -1 };
    std::vector<struct seg *> segs;
    Intervals got = s.fire(start, dir, &segs);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].first, 11, 1e-12);
    EXPECT_NEAR(got[0].second, 20, 1e-12);
    s.solid->s.norm(&segs[0]->seg_in, &s.shot.ap.a_ray);
    s.solid->s.norm(&segs[0]->seg_out, &s.shot.ap.a_ray);
    EXPECT_NEAR(segs[0]->seg_in.hit_normal[2], 1, 1e-12);
    EXPECT_NEAR(segs[0]->seg_out.hit_normal[2], -1, 1e-12);
    /* curvature: none, its direction in the tangent plane */
    struct hit_curvature cv;
    s.solid->s.curve(&cv, &segs[0]->seg_in);
    EXPECT_EQ(cv.c1, 0);
    EXPECT_EQ(cv.c2, 0);
    EXPECT_NEAR(KN_VDOT(cv.pdir, segs[0]->seg_in.hit_normal), 0, 1e-12);
    EXPECT_NEAR(KN_MAGNITUDE(cv.pdir), 1, 1e-12);
    /* surface parameters: the hit's place over the grid */
    struct hit_uv uv;
    s.solid->s.uv(&s.shot.ap, &segs[0]->seg_in, &uv);
    EXPECT_NEAR(uv.u, 0.5, 1e-12);
    EXPECT_NEAR(uv.v, 2.5 / 3, 1e-12);
}

TEST(DspShot, SmoothedNormalsAtACellCentreAgree)
{
    uint64_t seed = 21;
    Grid g = dsptri::random_grid(&seed, 9, 9, 0, 30);
    vect_t n1 = { 0, 0, 0 };
    for (uint16_t sm : { 1, 2 }) {
        Shot s(g, 'a', placements()[3].m, sm);
        double start[3] = { 4.5, 3.5, 100 }, dir[3] = { 0, 0, -1 };
        std::vector<struct seg *> segs;
        ASSERT_FALSE(s.fire(start, dir, &segs).empty());
        s.solid->s.norm(&segs[0]->seg_in, &s.shot.ap.a_ray);
        if (sm == 1) {
            KN_VMOVE(n1, segs[0]->seg_in.hit_normal);
        } else {
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(segs[0]->seg_in.hit_normal[k], n1[k], 1e-12);
        }
        /* an entry normal faces the ray */
        EXPECT_LT(KN_VDOT(segs[0]->seg_in.hit_normal, s.shot.ap.a_ray.r_dir), 0);
    }
}

TEST(DspShot, UnknownCutIsTheAdaptiveOne)
{
    uint64_t seed = 31;
    Grid g = dsptri::random_grid(&seed, 12, 12, 0, 50);
    Shot a(g, 'a', placements()[0].m), q(g, 'q', placements()[0].m);
    uint64_t rs = 2;
    for (auto &r : ray_set(g, &rs, 30)) {
        Intervals x = a.fire(r.first.data(), r.second.data());
        Intervals y = q.fire(r.first.data(), r.second.data());
        EXPECT_EQ(show(x), show(y));
    }
}

TEST(DspShot, OneHitKeepsEverySegmentBeforeItStops)
{
    uint64_t seed = 41;
    Grid g = dsptri::random_grid(&seed, 30, 30, 0, 12);
    Shot s(g, 'a', placements()[0].m);
    uint64_t rs = 3;
    for (auto &r : ray_set(g, &rs, 20)) {
        s.shot.ap.a_onehit = 0;
        Intervals all = s.fire(r.first.data(), r.second.data());
        s.shot.ap.a_onehit = 1;
        Intervals some = s.fire(r.first.data(), r.second.data());
        ASSERT_LE(some.size(), all.size());
        EXPECT_GE(some.size(), std::min<size_t>(all.size(), 2));
        for (size_t i = 0; i < some.size(); i++) {
            EXPECT_EQ(some[i].first, all[i].first);
            if (i + 1 < some.size())
                EXPECT_EQ(some[i].second, all[i].second);
        }
    }
}

TEST(DspShot, RayAlongARidgeEnteringAtAVertex)
{
    /* along x = 1 the surface is the edge line through E(1, y) whatever
     * the cut; the ray at z = 5 meets it at the vertex (1, 1) and stays
     * inside up to the far wall */
    Grid g;
    g.w = 3;
    g.n = 4;
    g.e = { 0, 0, 0, 0, 5, 0, 0, 9, 0, 0, 9, 0 };
    for (char cut : { 'l', 'L', 'a' }) {
        Shot s(g, cut, placements()[0].m);
        double start[3] = { 1, -1, 5 }, dir[3] = { 0, 1, 0 };
        Intervals got = s.fire(start, dir);
        ASSERT_EQ(got.size(), 1u) << cut << " " << show(got);
        EXPECT_NEAR(got[0].first, 2, 1e-9) << cut;
        EXPECT_NEAR(got[0].second, 4, 1e-9) << cut;
    }
}

/* Steep noise puts rays a fraction of a unit under valley creases and
 * over ridges, where the planes of both top triangles, extended past the
 * diagonal, are met within the barycentric tolerance. */
TEST(DspShot, AgreesWithTheTriangleSetOnSteepWhiteNoise)
{
    uint64_t seed = 21;
    Grid steep = dsptri::random_grid(&seed, 40, 40, 0, 1000);
    for (char cut : { 'l', 'L', 'a' })
        compare_all(steep, cut, 22, 400);
}

} // namespace
