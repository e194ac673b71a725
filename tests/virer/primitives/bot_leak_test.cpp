// Watertightness of the triangle-mesh shot on generated closed meshes:
// random rays, rays aimed exactly at vertices and at points of shared
// edges, and axis-parallel rays through the vertices and edges of a grid
// box; and, through rt_shootray on the default path and the engine, rays
// from inside that must leave through the surface, also exactly through
// every vertex and edge midpoint.  Counting coincident hits once, every ray crosses an even number
// of times, the solid's segments pair those crossings, and the in-length
// matches a long-double brute force over every triangle.  Coincident
// hits count once, as an entry, an exit or a touch by their directions.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bot_ray_test_util.h"
#include "bot_test_util.h"
#include "prim_ray_test_util.h"
#include "ku/log.h"
#include "virer/db_i.h"
#include "virer/primitives/bot_ray.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "virer/wdb.h"
#include "zovavo/mk_bot.h"
#include "zovavo/wdb.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
const int kRandomRays = 20000; // the instrumented build: a sample
#else
const int kRandomRays = 1000000;
#endif
const int kBruteEvery = 100;
const double kDist = 0.0005; // the default distance tolerance // rays checked against the brute force

struct rt_bot_internal *leak_bot(const BotMesh &m, unsigned char mode, unsigned char orient,
                                 unsigned char flags)
{
    struct rt_bot_internal *b = (struct rt_bot_internal *)ku_calloc(1, sizeof(*b), "test bot");
    b->magic = RT_BOT_INTERNAL_MAGIC;
    b->mode = mode;
    b->orientation = orient;
    b->bot_flags = flags;
    b->num_vertices = m.v.size() / 3;
    b->vertices = bt_table(m.v, "test verts");
    b->num_faces = m.faces();
    b->faces = bt_table(m.f, "test faces");
    return b;
}

/* One closed mesh prepared as a solid and as a surface (whose zero-length
 * segments list every raw hit), with the checks of one ray. */
struct LeakCase {
    const BotMesh &m;
    PrimSolid solid, surface;
    PrimShot shot;
    long rays = 0, hit_rays = 0, nbrute = 0, skipped = 0;
    bool unoriented;
    LeakCase(const BotMesh &mesh, unsigned char orient, unsigned char flags)
        : m(mesh), solid(ID_BOT, leak_bot(mesh, RT_BOT_SOLID, orient, flags)),
          surface(ID_BOT, leak_bot(mesh, RT_BOT_SURFACE, RT_BOT_UNORIENTED, flags)),
          unoriented(orient == RT_BOT_UNORIENTED)
    {
        EXPECT_EQ(solid.prep(), 0);
        EXPECT_EQ(surface.prep(), 0);
    }
    /* Check the ray p + t d; a failure names the ray.  Away from
     * vertices the raw hits alone must alternate and the solid's segments
     * must span them; aimed at a vertex, whose fan may be met in any
     * mixture of directions, only the in-length against the brute force
     * (at vertices always) tells. */
    void ray(const double p[3], const double d[3], bool brute, bool at_vertex = false)
    {
        rays++;
        shot.aim(p, d);
        std::vector<BotCross> raw;
        double xmin = 1, gap = INFINITY;
        for (struct seg *s : shot.shoot(surface)) {
            if (!raw.empty() && s->seg_in.hit_dist - (double)raw.back().t > 1e-9)
                gap = fmin(gap, s->seg_in.hit_dist - (double)raw.back().t);
            raw.push_back({ s->seg_in.hit_dist, s->seg_in.hit_vpriv[0] < 0 ? -1 : 1 });
            xmin = fmin(xmin, fabs(s->seg_in.hit_vpriv[0]));
        }
        if (unoriented && gap < 2 * kDist) {
            skipped++; // hits this close are merged by the unoriented rules
            return;
        }
        /* the slack moves an end by about toler / x^2 on a grazing ray */
        double tol_ray = unoriented ? 1e-9 : 1e-5 + 1e-7 / (xmin * xmin);
        std::vector<struct seg *> segs;
        double len = 0;
        for (struct seg *s : shot.shoot(solid)) {
            EXPECT_LE(s->seg_in.hit_dist, s->seg_out.hit_dist) << ray_text(p, d);
            if (!segs.empty())
                EXPECT_LE(segs.back()->seg_out.hit_dist, s->seg_in.hit_dist) << ray_text(p, d);
            len += s->seg_out.hit_dist - s->seg_in.hit_dist;
            if (s->seg_out.hit_dist - s->seg_in.hit_dist > tol_ray) // touches may stay
                segs.push_back(s);
        }
        hit_rays += !segs.empty();
        if (!at_vertex) {
            std::vector<std::pair<long double, long double>> want;
            ASSERT_TRUE(bot_inside_intervals(raw, 1e-9L, &want)) << ray_text(p, d);
            size_t nwant = 0;
            for (auto &iv : want)
                nwant += iv.second - iv.first > tol_ray;
            ASSERT_EQ(segs.size(), nwant) << ray_text(p, d);
            for (size_t k = 0, w = 0; k < segs.size(); k++, w++) {
                while (want[w].second - want[w].first <= tol_ray)
                    w++;
                EXPECT_NEAR(segs[k]->seg_in.hit_dist, (double)want[w].first, tol_ray)
                    << ray_text(p, d);
                EXPECT_NEAR(segs[k]->seg_out.hit_dist, (double)want[w].second, tol_ray)
                    << ray_text(p, d);
            }
        }
        if (!brute && !at_vertex)
            return;
        nbrute++;
        long double blen = bot_brute_inside_length(m, p, shot.ap.a_ray.r_dir);
        EXPECT_NEAR(len, (double)blen, 2 * tol_ray) << ray_text(p, d);
    }
    static std::string ray_text(const double p[3], const double d[3])
    {
        char buf[200];
        snprintf(buf, sizeof(buf), "-p %.17g %.17g %.17g -d %.17g %.17g %.17g", p[0], p[1], p[2],
                 d[0], d[1], d[2]);
        return buf;
    }
};

/* From a random point of the sphere of radius rad towards target. */
void aim_from_outside(uint64_t *seed, double rad, const double target[3], double p[3], double d[3])
{
    double u[3] = { prim_rand(seed, -1, 1), prim_rand(seed, -1, 1), prim_rand(seed, -1, 1) };
    kn_vec_unitize(u);
    KN_VSCALE(p, u, rad);
    KN_VSUB2(d, target, p);
    kn_vec_unitize(d);
}

struct LeakMesh {
    const char *name;
    BotMesh m;
    double half[3]; /* random targets in this box about the origin */
};

} // namespace

TEST(BotLeak, ClosedMeshesRandomVertexAndEdgeRays)
{
    LeakMesh meshes[] = { { "sphere", bot_sphere(2, 64, 32), { 2, 2, 2 } },
                          { "torus", bot_torus(3, 1, 64, 24), { 4, 4, 1 } } };
    BotMintie env("1"); // the engine: the face list would be too slow for this many rays
    const int variants = 2 * 2;
    for (LeakMesh &lm : meshes)
        for (unsigned char orient : { RT_BOT_CCW, RT_BOT_UNORIENTED }) {
            SCOPED_TRACE(std::string(lm.name) + (orient == RT_BOT_CCW ? " ccw" : " unoriented"));
            LeakCase c(lm.m, orient, 0);
            ASSERT_NE(((const struct bot_specific *)c.solid.st.st_specific)->tie, nullptr);
            uint64_t seed = 1234 + orient;
            for (int i = 0; i < kRandomRays / variants && !::testing::Test::HasFailure(); i++) {
                double tgt[3] = { prim_rand(&seed, -lm.half[0], lm.half[0]),
                                  prim_rand(&seed, -lm.half[1], lm.half[1]),
                                  prim_rand(&seed, -lm.half[2], lm.half[2]) };
                double p[3], d[3];
                aim_from_outside(&seed, 10, tgt, p, d);
                c.ray(p, d, i % kBruteEvery == 0);
            }
            // exactly at every vertex, and at points of shared edges
            size_t nv = lm.m.v.size() / 3;
            for (size_t k = 0; k < nv && !::testing::Test::HasFailure(); k++) {
                double p[3], d[3];
                aim_from_outside(&seed, 10, &lm.m.v[3 * k], p, d);
                c.ray(p, d, true, true);
            }
            for (size_t f = 0; f < lm.m.faces() && !::testing::Test::HasFailure(); f++) {
                const double *a = &lm.m.v[3 * lm.m.f[3 * f]], *b = &lm.m.v[3 * lm.m.f[3 * f + 1]];
                double w = prim_rand(&seed, 0, 1), tgt[3], p[3], d[3];
                KN_VCOMB2(tgt, w, a, 1 - w, b);
                aim_from_outside(&seed, 10, tgt, p, d);
                c.ray(p, d, f % 10 == 0);
            }
            EXPECT_GT(c.hit_rays, c.rays / 4);
            EXPECT_GT(c.nbrute, 1000);
            EXPECT_LT(c.skipped, c.rays / 100);
        }
}

TEST(BotLeak, SinglePrecisionAndFaceListPaths)
{
    // fewer rays: the same checks on the single-precision twin (engine)
    // and on the face list of a small sphere
    BotMesh sphere = bot_sphere(2, 32, 16);
    for (const char *mt : { "1", "0" })
        for (unsigned char fl : { 0, RT_BOT_USE_FLOATS }) {
            BotMintie env(mt);
            LeakCase c(sphere, RT_BOT_CCW, fl);
            uint64_t seed = 99;
            for (int i = 0; i < 5000 && !::testing::Test::HasFailure(); i++) {
                double tgt[3] = { prim_rand(&seed, -2, 2), prim_rand(&seed, -2, 2),
                                  prim_rand(&seed, -2, 2) };
                double p[3], d[3];
                aim_from_outside(&seed, 10, tgt, p, d);
                c.ray(p, d, i % 5 == 0);
            }
            for (size_t k = 0; k < sphere.v.size() / 3 && !::testing::Test::HasFailure(); k++) {
                double p[3], d[3];
                aim_from_outside(&seed, 10, &sphere.v[3 * k], p, d);
                c.ray(p, d, true, true);
            }
        }
}

TEST(BotLeak, AxisRaysThroughGridVerticesAndEdges)
{
    const int n = 6;
    BotMesh box = bot_grid_box(n);
    for (const char *mt : { "1", "0" })
        for (unsigned char orient : { RT_BOT_CCW, RT_BOT_UNORIENTED }) {
            BotMintie env(mt);
            LeakCase c(box, orient, 0);
            // every point of a half-unit lattice over a face: vertices, edge
            // midpoints (both axis edges and diagonals) and square centres
            for (int axis = 0; axis < 3; axis++)
                for (int i = -1; i <= 2 * n + 1; i++)
                    for (int j = -1; j <= 2 * n + 1; j++) {
                        if (i == 0 || j == 0 || i == 2 * n || j == 2 * n)
                            continue; // lines in a face's plane
                        double p[3], d[3] = { 0, 0, 0 };
                        int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
                        p[axis] = -2;
                        p[a1] = 0.5 * i;
                        p[a2] = 0.5 * j;
                        d[axis] = 1;
                        c.ray(p, d, true, i % 2 == 0 && j % 2 == 0);
                        bool inside = i > 0 && i < 2 * n && j > 0 && j < 2 * n;
                        if (inside) // every such ray passes through the box
                            EXPECT_EQ(c.shot.shoot(c.solid).size(), 1u) << i << " " << j;
                    }
        }
}

// ---- rays from inside, through rt_shootray ----

namespace {

/* Random rays from inside each mesh on each path: enough to see an
 * escape rate of 1e-5 (5 x 10^5: 5 expected, 1.5 x 10^6 over the three
 * meshes; the 3 x 10^5 of the instrumented and unoptimised builds still
 * show it with 95% odds).  KORVID_ESCAPE_RAYS overrides. */
long escape_rays()
{
    const char *e = getenv("KORVID_ESCAPE_RAYS");
    if (e && atol(e) > 0)
        return atol(e);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(NDEBUG)
    return 300000;
#else
    return 500000;
#endif
}

int inside_hit(struct application *ap, struct partition *head, struct seg *)
{
    std::vector<std::pair<double, double>> *out =
        (std::vector<std::pair<double, double>> *)ap->a_user_ptr;
    for (struct partition *pp = head->pt_forw; pp != head; pp = pp->pt_forw)
        out->push_back({ pp->pt_inhit->hit_dist, pp->pt_outhit->hit_dist });
    return 1;
}

int inside_miss(struct application *)
{
    return 0;
}

int inside_quiet(void *, const char *)
{
    return 0;
}

/* One closed mesh stored as a solid in an in-memory database under one
 * region, prepared on the path VIRER_BOT_MINTIE selects and shot from
 * inside.  A ray escapes when no partition holds its start. */
struct InsideShot {
    const BotMesh &m;
    struct db_i *dbip;
    struct rt_i *rtip = nullptr;
    struct resource res;
    struct application ap;
    std::vector<std::pair<double, double>> parts;
    long rays = 0, escapes = 0;
    std::string first_escape; /* the first ray that escaped */
    InsideShot(const BotMesh &mesh, const char *mintie) : m(mesh), dbip(db_open_inmem())
    {
        memset(&res, 0, sizeof(res));
        ku_log_add_hook(inside_quiet, nullptr);
        EXPECT_EQ(mk_bot(dbip->dbi_wdb, "m.bot", RT_BOT_SOLID, RT_BOT_CCW, 0, m.v.size() / 3,
                         m.faces(), m.v.data(), m.f.data(), nullptr, nullptr),
                  0);
        EXPECT_EQ(mk_region1(dbip->dbi_wdb, "r", "m.bot", nullptr, nullptr, nullptr), 0);
        BotMintie env(mintie);
        if (!mintie[0])
            unsetenv("VIRER_BOT_MINTIE"); // the default path
        rtip = rt_new_rti(dbip);
        EXPECT_EQ(rt_gettree(rtip, "r"), 0);
        rt_prep(rtip);
        rt_init_resource(&res, 0, rtip);
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_AP_MAGIC;
        ap.a_rt_i = rtip;
        ap.a_resource = &res;
        ap.a_hit = inside_hit;
        ap.a_miss = inside_miss;
        ap.a_user_ptr = &parts;
    }
    ~InsideShot()
    {
        rt_free_rti(rtip);
        rt_clean_resource_complete(nullptr, &res);
        wdb_close(dbip->dbi_wdb);
        ku_log_delete_hook(inside_quiet, nullptr);
    }
    bool engine() const
    {
        return ((const struct bot_specific *)rtip->rti_Solids[0]->st_specific)->tie != nullptr;
    }
    /* Shoot p + t d (d unit), p inside; false, counted, when it escapes. */
    bool shoot(const double p[3], const double d[3])
    {
        rays++;
        parts.clear();
        KN_VMOVE(ap.a_ray.r_pt, p);
        KN_VMOVE(ap.a_ray.r_dir, d);
        rt_shootray(&ap);
        bool held = !parts.empty() && parts[0].first <= 0 && parts[0].second > 0;
        if (!held && escapes++ == 0)
            first_escape = LeakCase::ray_text(p, d);
        return held;
    }
    /* The distance to the first crossing ahead by the brute force. */
    double brute_exit(const double p[3], const double d[3]) const
    {
        for (const BotCross &c : bot_brute_hits(m, p, d))
            if (c.t > 1e-12L)
                return (double)c.t;
        return NAN;
    }
};

/* The least distance from the origin to the plane of any triangle. */
double inner_radius(const BotMesh &m)
{
    double best = INFINITY;
    for (size_t k = 0; k < m.faces(); k++) {
        const double *a = &m.v[3 * m.f[3 * k]], *b = &m.v[3 * m.f[3 * k + 1]],
                     *c = &m.v[3 * m.f[3 * k + 2]];
        double e1[3], e2[3], n[3];
        KN_VSUB2(e1, b, a);
        KN_VSUB2(e2, c, a);
        KN_VCROSS(n, e1, e2);
        best = fmin(best, fabs(KN_VDOT(n, a)) / KN_MAGNITUDE(n));
    }
    return best;
}

/* The distance along unit d from p (|p| < r) to the sphere of radius r. */
double to_sphere(const double p[3], const double d[3], double r)
{
    double b = KN_VDOT(p, d), c = KN_VDOT(p, p) - r * r;
    return -b + sqrt(b * b - c);
}

struct InsideMesh {
    const char *name;
    BotMesh m;
    double r; /* radius of the sphere the vertices lie on */
};

} // namespace

class BotInside : public ::testing::TestWithParam<const char *> {};

// From random points inside a sphere mesh the ray must leave through the
// surface once: one partition that holds the start and ends between the
// sphere through the vertices and the innermost face plane (the brute
// force checks the exact end on a sample).  Then rays from near the
// centre exactly through every vertex and every edge midpoint.
TEST_P(BotInside, NoEscapeThroughFacesEdgesAndVertices)
{
    InsideMesh meshes[] = { { "cube sphere", bot_cube_sphere(2, 12), 2 },
                            { "uv sphere", bot_sphere(2, 48, 24), 2 } };
    const long nrays = escape_rays();
    for (InsideMesh &im : meshes) {
        SCOPED_TRACE(std::string(im.name) + " mintie '" + GetParam() + "'");
        InsideShot s(im.m, GetParam());
        if (GetParam()[0]) // the default path is whichever the library takes
            EXPECT_TRUE(s.engine());
        const double rin = inner_radius(im.m), slack = 1e-9;
        uint64_t seed = 4242;
        for (long i = 0; i < nrays && !::testing::Test::HasFailure(); i++) {
            double p[3], d[3];
            do
                KN_VSET(p, prim_rand(&seed, -rin, rin), prim_rand(&seed, -rin, rin),
                        prim_rand(&seed, -rin, rin));
            while (KN_MAGNITUDE(p) > 0.95 * rin);
            KN_VSET(d, prim_rand(&seed, -1, 1), prim_rand(&seed, -1, 1), prim_rand(&seed, -1, 1));
            if (KN_MAGNITUDE(d) < 1e-3)
                continue;
            kn_vec_unitize(d);
            if (!s.shoot(p, d))
                continue; // counted
            ASSERT_EQ(s.parts.size(), 1u) << LeakCase::ray_text(p, d);
            double out = s.parts[0].second;
            EXPECT_GE(out, to_sphere(p, d, rin) - slack) << LeakCase::ray_text(p, d);
            EXPECT_LE(out, to_sphere(p, d, im.r) + slack) << LeakCase::ray_text(p, d);
            if (i % 5000 == 0)
                EXPECT_NEAR(out, s.brute_exit(p, d), 1e-9) << LeakCase::ray_text(p, d);
        }
        // exactly through each vertex and each edge's midpoint, from a
        // point off the centre (no ray along a symmetry plane)
        const double from[3] = { 0.0123, -0.0271, 0.0417 };
        std::vector<std::array<double, 3>> targets;
        for (size_t k = 0; k < im.m.v.size(); k += 3)
            targets.push_back({ im.m.v[k], im.m.v[k + 1], im.m.v[k + 2] });
        for (size_t f = 0; f < im.m.faces(); f++)
            for (int e = 0; e < 3; e++) {
                int a = im.m.f[3 * f + e], b = im.m.f[3 * f + (e + 1) % 3];
                if (a < b) // each shared edge once
                    targets.push_back({ 0.5 * (im.m.v[3 * a] + im.m.v[3 * b]),
                                        0.5 * (im.m.v[3 * a + 1] + im.m.v[3 * b + 1]),
                                        0.5 * (im.m.v[3 * a + 2] + im.m.v[3 * b + 2]) });
            }
        for (size_t k = 0; k < targets.size() && !::testing::Test::HasFailure(); k++) {
            double d[3];
            KN_VSUB2(d, targets[k].data(), from);
            double want = KN_MAGNITUDE(d);
            kn_vec_unitize(d);
            if (!s.shoot(from, d))
                continue;
            ASSERT_EQ(s.parts.size(), 1u) << k << " " << LeakCase::ray_text(from, d);
            EXPECT_NEAR(s.parts[0].second, want, 1e-9) << k << " " << LeakCase::ray_text(from, d);
        }
        EXPECT_EQ(s.escapes, 0) << "of " << s.rays << " rays, the first " << s.first_escape;
    }
}

// A torus is not convex: from inside its tube a ray leaves, may enter
// again and leave again.  The first partition must hold the start and end
// at the first crossing ahead (the brute force, on a sample), and the
// partitions must not overlap.
TEST_P(BotInside, NoEscapeFromInsideATorus)
{
    const double R = 3, r = 1;
    BotMesh m = bot_torus(R, r, 64, 24);
    InsideShot s(m, GetParam());
    const double rin = r * cos(M_PI / 24) * 0.95; // inside every face of the tube
    uint64_t seed = 777;
    for (long i = 0; i < escape_rays() && !::testing::Test::HasFailure(); i++) {
        double u = prim_rand(&seed, 0, 2 * M_PI), w = prim_rand(&seed, 0, 2 * M_PI);
        double rho = rin * sqrt(prim_rand(&seed, 0, 1));
        double p[3] = { (R * cos(M_PI / 64) + rho * cos(w)) * cos(u),
                        (R * cos(M_PI / 64) + rho * cos(w)) * sin(u), rho * sin(w) };
        double d[3] = { prim_rand(&seed, -1, 1), prim_rand(&seed, -1, 1),
                        prim_rand(&seed, -1, 1) };
        if (KN_MAGNITUDE(d) < 1e-3)
            continue;
        kn_vec_unitize(d);
        if (!s.shoot(p, d))
            continue;
        for (size_t k = 1; k < s.parts.size(); k++)
            ASSERT_LE(s.parts[k - 1].second, s.parts[k].first) << LeakCase::ray_text(p, d);
        if (i % 5000 == 0)
            EXPECT_NEAR(s.parts[0].second, s.brute_exit(p, d), 1e-9) << LeakCase::ray_text(p, d);
    }
    EXPECT_EQ(s.escapes, 0) << "of " << s.rays << " rays, the first " << s.first_escape;
}

INSTANTIATE_TEST_SUITE_P(Paths, BotInside, ::testing::Values("", "1"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param[0] ? "Engine" : "Default");
                         });
