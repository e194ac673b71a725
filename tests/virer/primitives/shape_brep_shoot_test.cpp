/*
 * shape_brep_shoot_test.cpp: converted B-reps traced against the shapes
 * they came from: the same random rays through both must give the same
 * solid intervals (the union of each side's segments), their ends within
 * 1e-6 of the shape's size, on rays whose hits all cross at |D.N| of 0.1
 * or more: every shape row that converts exactly, from quadrics and
 * polyhedra to swept solids, meshes and voxels, with a table of agreement
 * per shape (the terrain rows convert to smooth fits, not their traces).
 */
#include <math.h>

#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brep_conv_shapes.h"
#include "brep_ray_test_util.h"
#include "kt_fatal.h"
#include "kn/tol.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"

namespace {

using kon::ON_Brep;
using namespace conv_shapes;

typedef std::vector<std::pair<double, double>> Spans;

/* The union of the spans, less what is no longer than eps (a ray
 * touching an edge or a corner from outside). */
Spans merged(Spans s, double eps)
{
    std::sort(s.begin(), s.end());
    Spans out;
    for (const auto &p : s)
        if (!out.empty() && p.first <= out.back().second + eps)
            out.back().second = std::max(out.back().second, p.second);
        else
            out.push_back(p);
    out.erase(std::remove_if(out.begin(), out.end(),
                             [eps](const std::pair<double, double> &p) {
                                 return p.second - p.first <= eps;
                             }),
              out.end());
    return out;
}

/* What one batch of rays found. */
struct Agreement {
    int rays = 0;
    int compared = 0;    /* rays not grazing either side */
    int through = 0;     /* of those, rays with something to cross */
    int disagreed = 0;
    double worst = 0;    /* largest end difference of the agreeing rays */
    std::string first;   /* the first disagreement, "" for none */
};

std::string span_text(const Spans &s)
{
    std::string out;
    char buf[96];
    for (const auto &p : s) {
        snprintf(buf, sizeof buf, " [%.9g, %.9g]", p.first, p.second);
        out += buf;
    }
    return out.empty() ? " nothing" : out;
}

/* Random rays aimed from a sphere of radius twice the box's size through
 * random points of the box [lo, hi] shot at the prepared shape and the
 * prepared B-rep alike. */
Agreement agreement(PrimSolid &shape, BrepSolid &bs, const double lo[3], const double hi[3],
                    int rays, unsigned seed)
{
    Agreement ag;
    PrimShot ps;
    BrepShot bsh;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    double c[3], size = 0;
    for (int k = 0; k < 3; k++) {
        c[k] = 0.5 * (lo[k] + hi[k]);
        size = fmax(size, hi[k] - lo[k]);
    }
    const double eps = 1e-6 * size;
    ag.rays = rays;
    for (int r = 0; r < rays; r++) {
        double from[3], to[3], dir[3], len = 0;
        double ang = 2 * M_PI * u01(rng), z = 2 * u01(rng) - 1, s = sqrt(1 - z * z);
        double w[3] = { s * cos(ang), s * sin(ang), z };
        for (int k = 0; k < 3; k++) {
            from[k] = c[k] + 2 * size * w[k];
            to[k] = lo[k] + (hi[k] - lo[k]) * u01(rng);
            dir[k] = to[k] - from[k];
            len += dir[k] * dir[k];
        }
        len = sqrt(len);
        for (double &d : dir)
            d /= len;
        ps.aim(from, dir);
        Spans a, b;
        bool grazing = false;
        for (struct seg *sg : ps.shoot(shape)) {
            for (struct hit *h : { &sg->seg_in, &sg->seg_out }) {
                shape.norm(h, &ps.ap.a_ray);
                if (fabs(h->hit_normal[0] * dir[0] + h->hit_normal[1] * dir[1] +
                         h->hit_normal[2] * dir[2]) < 0.1)
                    grazing = true;
            }
            a.push_back({ sg->seg_in.hit_dist, sg->seg_out.hit_dist });
        }
        for (const BrepSeg &sg : bsh.shoot(bs, from, dir)) {
            for (const double *n : { sg.in_n, sg.out_n })
                if (fabs(n[0] * dir[0] + n[1] * dir[1] + n[2] * dir[2]) < 0.1)
                    grazing = true;
            b.push_back({ sg.in, sg.out });
        }
        if (grazing)
            continue;
        ag.compared++;
        Spans ma = merged(a, eps), mb = merged(b, eps);
        bool same = ma.size() == mb.size();
        double worst = 0;
        for (size_t i = 0; same && i < ma.size(); i++) {
            worst = fmax(worst, fmax(fabs(ma[i].first - mb[i].first),
                                     fabs(ma[i].second - mb[i].second)));
            same = worst <= eps;
        }
        if (!ma.empty())
            ag.through++;
        if (same) {
            ag.worst = fmax(ag.worst, worst);
            continue;
        }
        if (ag.disagreed++ == 0) {
            char buf[160];
            snprintf(buf, sizeof buf, "ray %d from (%.9g, %.9g, %.9g) along (%.9g, %.9g, %.9g):", r,
                     from[0], from[1], from[2], dir[0], dir[1], dir[2]);
            ag.first = std::string(buf) + " shape" + span_text(ma) + ", B-rep" + span_text(mb);
        }
    }
    return ag;
}

/* "" when rays random rays aimed through the box [lo, hi] cut shape and
 * brep alike; else the first disagreement.  *compared counts the rays
 * that crossed both without grazing. */
std::string shoot_fault(PrimSolid &shape, ON_Brep *brep, const double lo[3], const double hi[3],
                        int rays, unsigned seed, int *compared)
{
    BrepSolid bs;
    if (bs.prep(brep) != 0)
        return "the B-rep does not prepare";
    Agreement ag = agreement(shape, bs, lo, hi, rays, seed);
    *compared = ag.through;
    return ag.first;
}

ON_Brep *convert(int id, struct rt_db_internal *ip)
{
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    ON_Brep *b = ON_Brep::New();
    OBJ[id].ft_brep(&b, ip, &tol);
    return b;
}

TEST(ShapeBrepShoot, ExtrusionWithAHoleTracesLikeItsBrep)
{
    auto sketch = [] {
        rt_sketch_internal *sp = ex::rect(0, 0, 6, 4);
        ex::add_square(sp, 2, 1, 2, true);
        return sp;
    };
    const double V[3] = { 1, 1, 1 }, h[3] = { 0.5, 0.5, 3 }, u[3] = { 0, 1, 0 }, v[3] = { 1, 0, 0 };
    struct rt_db_internal ip;
    ex::hang(&ip, ex::make(sketch(), V, h, u, v));
    ON_Brep *b = convert(ID_EXTRUDE, &ip);
    ASSERT_EQ(b->m_F.Count(), 10);
    PrimSolid s(ID_EXTRUDE, ex::make(sketch(), V, h, u, v));
    ASSERT_EQ(s.prep(), 0);
    const double lo[3] = { 1, 1, 1 }, hi[3] = { 5.5, 7.5, 4 };
    int compared = 0;
    EXPECT_EQ(shoot_fault(s, b, lo, hi, 3000, 3, &compared), "");
    EXPECT_GT(compared, 1000);
    rt_db_free_internal(&ip);
}

TEST(ShapeBrepShoot, StraightPipeTracesLikeItsBrep)
{
    std::vector<PipePt> pts = { { 0, 0, 0, 0, 3, 4 }, { 10, 0, 0, 0, 3, 4 } };
    struct rt_db_internal ip;
    pipe_internal(&ip, pts);
    ON_Brep *b = convert(ID_PIPE, &ip);
    PrimSolid s(ID_PIPE, pipe_rec(pts));
    ASSERT_EQ(s.prep(), 0);
    const double lo[3] = { -1, -2, -2 }, hi[3] = { 11, 2, 2 };
    int compared = 0;
    EXPECT_EQ(shoot_fault(s, b, lo, hi, 2000, 2, &compared), "");
    EXPECT_GT(compared, 500);
    rt_db_free_internal(&ip);
}

/* Rays per shape: a sample in the instrumented builds. */
#if defined(__SANITIZE_ADDRESS__)
const int kRays = 1000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const int kRays = 1000;
#else
const int kRays = 10000;
#endif
#else
const int kRays = 10000;
#endif

/* Converts the shape, prepares the truth and the B-rep, shoots them
 * alike, prints a row of the agreement table and checks it. */
void expect_agreement(const ShapeCase &sc, unsigned seed)
{
    SCOPED_TRACE(sc.name);
    std::unique_ptr<PrimSolid> shape(sc.make());
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    ON_Brep *b = ON_Brep::New();
    ASSERT_NE(OBJ[shape->in.idb_type].ft_brep, nullptr);
    OBJ[shape->in.idb_type].ft_brep(&b, &shape->in, &tol);
    ASSERT_NE(b, nullptr);
    int faces = b->m_F.Count();
    ASSERT_GT(faces, 0);
    std::unique_ptr<PrimSolid> truth(sc.truth ? sc.truth() : nullptr);
    PrimSolid &against = truth ? *truth : *shape;
    ASSERT_EQ(against.prep(), 0);
    BrepSolid bs;
    ASSERT_EQ(bs.prep(b), 0);
    kt::LogCapture quiet; /* rows that log their first crossings */
    Agreement ag = agreement(against, bs, against.st.st_min, against.st.st_max, kRays, seed);
    printf("  %-31s faces %4d  rays %5d  compared %5d  through %5d  disagree %4d  worst %.2e%s\n",
           sc.name, faces, ag.rays, ag.compared, ag.through, ag.disagreed, ag.worst,
           truth ? "  (against an exact twin)" : "");
    EXPECT_EQ(ag.disagreed, 0) << ag.first;
    EXPECT_GT(ag.compared, ag.rays * 7 / 10);
    EXPECT_GT(ag.through, ag.compared / 10);
}

void agreement_table(const char *title, const std::vector<ShapeCase> &cases)
{
    printf("%s: the shape and its B-rep over the same rays\n", title);
    unsigned seed = 11;
    for (const ShapeCase &c : cases)
        expect_agreement(c, seed++);
}

TEST(ShapeBrepShoot, QuadricsAndTheirKinTraceLikeTheirBreps)
{
    agreement_table("quadrics", quadric_shapes());
}

TEST(ShapeBrepShoot, PolyhedraTraceLikeTheirBreps)
{
    agreement_table("polyhedra", polyhedron_shapes());
}

TEST(ShapeBrepShoot, SweptSolidsTraceLikeTheirBreps)
{
    agreement_table("swept solids", swept_shapes());
}

TEST(ShapeBrepShoot, VoxelSolidsTraceLikeTheirBreps)
{
    agreement_table("voxels", voxel_shapes());
}

} // namespace
