// The triangle engine's tree and walk, read directly: a build on worker
// threads gives the very tree a build on one thread gives; every
// triangle sits in one leaf whose box, and every ancestor's, holds it;
// the walk of every hit finds exactly the hits of the whole face list,
// and the front-to-back walk stops only when its caller says so and
// otherwise hands back every hit.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "bot_ray_test_util.h"
#include "prim_ray_test_util.h"
#include "virer/primitives/bot/bot_engine.h"
#include "virer/primitives/bot/bot_tri.h"
#include "virer/primitives/bot_ray.h"
#include "virer/rt_htbl.h"

namespace {

struct rt_bot_internal *make_bot(const BotMesh &m, unsigned char flags)
{
    struct rt_bot_internal *b = (struct rt_bot_internal *)ku_calloc(1, sizeof(*b), "test bot");
    b->magic = RT_BOT_INTERNAL_MAGIC;
    b->mode = RT_BOT_SURFACE;
    b->orientation = RT_BOT_UNORIENTED;
    b->bot_flags = flags;
    b->num_vertices = m.v.size() / 3;
    b->vertices = (fastf_t *)ku_malloc(m.v.size() * sizeof(fastf_t), "test verts");
    memcpy(b->vertices, m.v.data(), m.v.size() * sizeof(double));
    b->num_faces = m.faces();
    b->faces = (int *)ku_malloc(m.f.size() * sizeof(int), "test faces");
    memcpy(b->faces, m.f.data(), m.f.size() * sizeof(int));
    return b;
}

const struct bot_specific *state(PrimSolid &s)
{
    return (const struct bot_specific *)s.st.st_specific;
}

/* Corner i (0..2) of kept triangle k, widened to double. */
double corner(const struct bot_specific *bs, size_t k, int i, int axis)
{
    if (bs->bot_flags & RT_BOT_USE_FLOATS) {
        const struct tri_specific_float *t = (const struct tri_specific_float *)bs->bot_tris + k;
        return ((const float *)bs->bot_vertices)[3 * (size_t)t->tri_v[i] + axis];
    }
    const struct tri_specific_double *t = (const struct tri_specific_double *)bs->bot_tris + k;
    return ((const double *)bs->bot_vertices)[3 * (size_t)t->tri_v[i] + axis];
}

/* Checks the subtree of node ni against box (lo, hi) of its parent's
 * slot, counting every leaf slot's visits in seen. */
void check_node(const struct bot_engine *e, const struct bot_specific *bs, uint32_t ni,
                const float lo[3], const float hi[3], std::vector<int> &seen, int depth)
{
    ASSERT_LT(ni, e->nnodes);
    ASSERT_LT(depth, 2 * BOT_ENGINE_MAX_DEPTH);
    const struct bot_engine_node *nd = &e->nodes[ni];
    for (int k = 0; k < BOT_ENGINE_WIDTH; k++) {
        if (nd->child[k] == BOT_ENGINE_NONE) {
            EXPECT_EQ(nd->count[k], 0u);
            continue;
        }
        float clo[3], chi[3];
        for (int i = 0; i < 3; i++) {
            clo[i] = nd->lo[i][k];
            chi[i] = nd->hi[i][k];
            EXPECT_GE(clo[i], lo[i]);
            EXPECT_LE(chi[i], hi[i]);
        }
        if (nd->count[k] == 0) {
            check_node(e, bs, nd->child[k], clo, chi, seen, depth + 1);
            continue;
        }
        for (uint32_t s = nd->child[k]; s < nd->child[k] + nd->count[k]; s++) {
            ASSERT_LT(s, e->ntri);
            seen[s]++;
            for (int c = 0; c < 3; c++)
                for (int i = 0; i < 3; i++) {
                    double x = corner(bs, e->tri[s], c, i);
                    EXPECT_LE((double)clo[i], x);
                    EXPECT_GE((double)chi[i], x);
                }
        }
    }
}

/* Hits as comparable numbers: distance and face, sorted. */
std::vector<std::pair<double, int>> sorted_hits(const struct rt_htbl *t)
{
    std::vector<std::pair<double, int>> v;
    for (size_t k = 0; k < t->end; k++)
        v.push_back({ t->hits[k].hit_dist, t->hits[k].hit_surfno });
    std::sort(v.begin(), v.end());
    return v;
}

/* Every hit of the face list: the reference walk. */
template <class TRI, class V>
void list_hits(const struct bot_specific *bs, const struct bot_tri_ray *r, struct rt_htbl *t)
{
    const TRI *tris = (const TRI *)bs->bot_tris;
    const V *verts = (const V *)bs->bot_vertices;
    for (size_t k = 0; k < bs->bot_ntri; k++) {
        struct hit h;
        if (bot_tri_shoot(r, &tris[k], verts, bs->bot_toler, bs->bot_los, 0.0, nullptr, &h))
            *rt_htbl_get(t) = h;
    }
}

/* Initialises r as the ray from o along d and gives its hits twice: the
 * face list's (at the precision flags stores) in want, the engine e's in
 * got, both emptied first. */
void shoot_both(const struct bot_specific *bs, const struct bot_engine *e, unsigned char flags,
                const double o[3], const double d[3], struct bot_tri_ray *r, struct rt_htbl *want,
                struct rt_htbl *got)
{
    bot_tri_ray_init(r, o, d);
    want->end = got->end = 0;
    if (flags)
        list_hits<struct tri_specific_float, float>(bs, r, want);
    else
        list_hits<struct tri_specific_double, double>(bs, r, want);
    bot_engine_shoot(e, bs, r, nullptr, got);
}

/* The decision of a front-to-back walk for the test: decided once n hits
 * nearer than complete are known; records the completeness bounds. */
struct Decide {
    size_t n;
    std::vector<double> complete;
    static int call(void *ctx, struct rt_htbl *tbl, double complete, double *need)
    {
        Decide *d = (Decide *)ctx;
        d->complete.push_back(complete);
        size_t near = 0;
        std::vector<double> dist;
        for (size_t k = 0; k < tbl->end; k++) {
            near += tbl->hits[k].hit_dist < complete;
            dist.push_back(tbl->hits[k].hit_dist);
        }
        std::sort(dist.begin(), dist.end());
        // decided once the hits known are complete past the n-th nearest
        *need = dist.size() >= d->n ? nextafter(dist[d->n - 1], INFINITY) : INFINITY;
        return near >= d->n;
    }
};

/* A soup with two stacks of 6000 copies of one small triangle each: the
 * split levels shared by the workers meet subsets whose centres all
 * coincide, which are halved in place. */
BotMesh soup_with_stacks()
{
    BotMesh m = bot_soup(50000, 0.05, 5);
    for (int s = 0; s < 2; s++) {
        int a = m.vert(0.3 * s, 0.1, 0.2), b = m.vert(0.3 * s + 0.01, 0.1, 0.2),
            c = m.vert(0.3 * s, 0.11, 0.21);
        for (int k = 0; k < 6000; k++)
            m.tri(a, b, c);
    }
    return m;
}

class BotEngineTree : public ::testing::TestWithParam<int> {};

TEST_P(BotEngineTree, ThreadsBuildOneTreeThatHoldsEveryTriangleAndFindsEveryHit)
{
    const unsigned char flags = (unsigned char)GetParam();
    BotMintie env("1");
    // above the size the build shares among workers; a soup crosses and
    // overlaps every split, the sphere's triangles touch in every way
    for (const BotMesh &m : { bot_soup(60000, 0.05, 9), bot_cube_sphere(1.0, 72), soup_with_stacks() }) {
        PrimSolid s(ID_BOT, make_bot(m, flags));
        ASSERT_EQ(s.prep(), 0);
        const struct bot_specific *bs = state(s);
        const struct bot_engine *e = (const struct bot_engine *)bs->tie;
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->ntri, bs->bot_ntri);
        struct bot_engine *one = bot_engine_build(bs, 1);
        ASSERT_EQ(one->nnodes, e->nnodes);
        EXPECT_EQ(memcmp(one->nodes, e->nodes, e->nnodes * sizeof(struct bot_engine_node)), 0);
        EXPECT_EQ(memcmp(one->tri, e->tri, e->ntri * sizeof(uint32_t)), 0);
        EXPECT_EQ(memcmp(one->verts, e->verts, bot_engine_vert_bytes(e)), 0);
        bot_engine_free(one);

        std::vector<int> seen(e->ntri, 0);
        const float inf[3] = { INFINITY, INFINITY, INFINITY };
        const float ninf[3] = { -INFINITY, -INFINITY, -INFINITY };
        check_node(e, bs, 0, ninf, inf, seen, 0);
        std::vector<int> tri_seen(e->ntri, 0);
        for (size_t k = 0; k < e->ntri; k++) {
            ASSERT_EQ(seen[k], 1) << "slot " << k;
            ASSERT_LT(e->tri[k], e->ntri);
            tri_seen[e->tri[k]]++;
        }
        EXPECT_EQ(std::count(tri_seen.begin(), tri_seen.end(), 1), (long)e->ntri);

        struct rt_htbl want, got;
        rt_htbl_init(&want, 16, "test want");
        rt_htbl_init(&got, 16, "test got");
        uint64_t seed = 31;
        int hit_rays = 0;
        for (int i = 0; i < 300; i++) {
            double o[3], d[3];
            for (int a = 0; a < 3; a++) {
                o[a] = prim_rand(&seed, -1.2, 1.2);
                d[a] = prim_rand(&seed, -1, 1);
            }
            if (i % 7 == 0) // axis-parallel: two zero components
                KN_VSET(d, 0, (i % 14) ? 1.0 : -1.0, 0);
            kn_vec_unitize(d);
            struct bot_tri_ray r;
            shoot_both(bs, e, flags, o, d, &r, &want, &got);
            auto a = sorted_hits(&want), b = sorted_hits(&got);
            ASSERT_EQ(a, b) << "ray " << i;
            hit_rays += !a.empty();

            // front to back: a caller content with the first hit gets it
            // with a completeness bound past it; one never content gets
            // every hit
            Decide first = { 1, {} };
            got.end = 0;
            int stopped = bot_engine_shoot_first(e, bs, &r, nullptr, &got, Decide::call, &first);
            if (!a.empty()) {
                ASSERT_EQ(stopped, 1) << "ray " << i;
                ASSERT_FALSE(first.complete.empty());
                double bound = first.complete.back();
                auto c = sorted_hits(&got);
                ASSERT_FALSE(c.empty());
                EXPECT_EQ(c[0], a[0]) << "ray " << i;
                // every true hit nearer than the bound was found
                for (const auto &h : a)
                    if (h.first < bound)
                        EXPECT_TRUE(std::find(c.begin(), c.end(), h) != c.end()) << "ray " << i;
            }
            Decide never = { (size_t)-1, {} };
            got.end = 0;
            EXPECT_EQ(bot_engine_shoot_first(e, bs, &r, nullptr, &got, Decide::call, &never), 0);
            EXPECT_EQ(sorted_hits(&got), a) << "ray " << i;
        }
        EXPECT_GT(hit_rays, 100);
        rt_htbl_free(&want);
        rt_htbl_free(&got);
    }
}

// A ray through a stack of 5000 coincident triangles in a soup opens
// every node above them: the walk's stack meets its depth-first limit,
// and every copy is still hit, as the face list hits it.
TEST_P(BotEngineTree, RayThroughThousandsOfCoincidentTrianglesHitsThemAll)
{
    const unsigned char flags = (unsigned char)GetParam();
    BotMintie env("1");
    BotMesh m = bot_soup(20000, 0.05, 6);
    int a = m.vert(0.1, 0.1, 0.2), b = m.vert(0.3, 0.1, 0.2), c = m.vert(0.1, 0.3, 0.25);
    for (int k = 0; k < 5000; k++)
        m.tri(a, b, c);
    PrimSolid s(ID_BOT, make_bot(m, flags));
    ASSERT_EQ(s.prep(), 0);
    const struct bot_specific *bs = state(s);
    const struct bot_engine *e = (const struct bot_engine *)bs->tie;
    ASSERT_NE(e, nullptr);
    ASSERT_GT(bs->bot_ntri, 24900u); // a few of the soup are too thin to keep
    struct rt_htbl want, got;
    rt_htbl_init(&want, 16, "test want");
    rt_htbl_init(&got, 16, "test got");
    uint64_t seed = 5;
    for (int i = 0; i < 8; i++) {
        double q[3] = { 0.15, 0.15, 0.2125 }, o[3], d[3];
        for (int k = 0; k < 3; k++)
            d[k] = prim_rand(&seed, -1, 1) + (k == 2 ? 3 : 0);
        for (int k = 0; k < 3; k++)
            o[k] = q[k] - 2 * d[k];
        struct bot_tri_ray r;
        shoot_both(bs, e, flags, o, d, &r, &want, &got);
        auto h = sorted_hits(&want);
        EXPECT_GE(h.size(), 5000u) << "ray " << i;
        ASSERT_EQ(h, sorted_hits(&got)) << "ray " << i;
    }
    rt_htbl_free(&want);
    rt_htbl_free(&got);
}

/* Every hit's numbers, sorted: distance, face, N . d and weights. */
std::vector<std::vector<double>> full_hits(const struct rt_htbl *t)
{
    std::vector<std::vector<double>> v;
    for (size_t k = 0; k < t->end; k++) {
        const struct hit *h = &t->hits[k];
        v.push_back({ h->hit_dist, (double)h->hit_surfno, h->hit_vpriv[0], h->hit_vpriv[1],
                      h->hit_vpriv[2] });
    }
    std::sort(v.begin(), v.end());
    return v;
}

// Rays aimed exactly at vertices, at edge points and a hair to either
// side of an edge, where the leaves' four-at-a-time edge test meets its
// borders (an edge function exactly 0, or a rounding off it): the
// engine's hits are the face list's, every number bit for bit.  The
// sphere's triangles share every edge; the soup's lie anywhere in a
// group of four slots.
TEST_P(BotEngineTree, RaysThroughEdgesAndVerticesGetTheFaceListsHitsExactly)
{
    const unsigned char flags = (unsigned char)GetParam();
    BotMintie env("1");
    for (const BotMesh &m : { bot_cube_sphere(1.0, 24), bot_soup(4000, 0.1, 3) }) {
        PrimSolid s(ID_BOT, make_bot(m, flags));
        ASSERT_EQ(s.prep(), 0);
        const struct bot_specific *bs = state(s);
        const struct bot_engine *e = (const struct bot_engine *)bs->tie;
        ASSERT_NE(e, nullptr);
        struct rt_htbl want, got;
        rt_htbl_init(&want, 16, "test want");
        rt_htbl_init(&got, 16, "test got");
        uint64_t seed = 77;
        const double side[] = { 0, 1e-15, -1e-15, 1e-9, -1e-9 };
        int hit_rays = 0;
        for (size_t k = 0; k < bs->bot_ntri; k += 7) {
            double p[3][3];
            for (int c = 0; c < 3; c++)
                for (int a = 0; a < 3; a++)
                    p[c][a] = corner(bs, k, c, a);
            // a vertex, an edge's midpoint, a point a third along another,
            // each pushed across its edge by side[j] of the edge's length
            double w[3][3] = { { 1, 0, 0 }, { 0.5, 0.5, 0 }, { 0, 1.0 / 3, 2.0 / 3 } };
            for (int t = 0; t < 3; t++)
                for (double off : side) {
                    double q[3], o[3], d[3];
                    for (int a = 0; a < 3; a++) {
                        double cen = (p[0][a] + p[1][a] + p[2][a]) / 3;
                        q[a] = w[t][0] * p[0][a] + w[t][1] * p[1][a] + w[t][2] * p[2][a];
                        q[a] += off * (q[a] - cen);
                        o[a] = prim_rand(&seed, -3, 3);
                        d[a] = q[a] - o[a];
                    }
                    struct bot_tri_ray r;
                    shoot_both(bs, e, flags, o, d, &r, &want, &got);
                    auto a = full_hits(&want);
                    ASSERT_EQ(a, full_hits(&got)) << "triangle " << k << " target " << t;
                    hit_rays += !a.empty();
                }
        }
        EXPECT_GT(hit_rays, 1000);
        rt_htbl_free(&want);
        rt_htbl_free(&got);
    }
}

INSTANTIATE_TEST_SUITE_P(Precisions, BotEngineTree, ::testing::Values(0, RT_BOT_USE_FLOATS));

} // namespace
