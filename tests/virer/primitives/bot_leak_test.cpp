// Watertightness of the triangle-mesh shot on generated closed meshes:
// random rays, rays aimed exactly at vertices and at points of shared
// edges, and axis-parallel rays through the vertices and edges of a grid
// box.  Counting coincident hits once, every ray crosses an even number
// of times, the solid's segments pair those crossings, and the in-length
// matches a long-double brute force over every triangle.  Coincident
// hits count once, as an entry, an exit or a touch by their directions.
#include <math.h>
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "bot_ray_test_util.h"
#include "bot_test_util.h"
#include "prim_ray_test_util.h"
#include "virer/primitives/bot_ray.h"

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
