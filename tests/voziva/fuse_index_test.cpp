/* The indexed searches of the whole-model fuse (vertex grid, edge breaking
 * and face grids, the edge fuse's grouping by vertex, the line-geometry
 * index) against the plain pair loops: seeded soups of separately made
 * faces, built twice the same way, fused once each way, must end with the
 * same counts and the same sharing of every vertex, edge, line and plane,
 * and the same order of the uses on each line. */
#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/fuse_internal.h"

namespace {

using nf::P3;

/* One soup: polygons given by their corners. */
using Soup = std::vector<std::vector<P3>>;

/* Triangle p, q, r moved by (dx, dy, dz). */
std::vector<P3> moved(const std::vector<P3> &t, double dx, double dy, double dz)
{
    std::vector<P3> o = t;
    for (P3 &p : o) {
        p.x += dx;
        p.y += dy;
        p.z += dz;
    }
    return o;
}

/* A soup that gives every fuser work: a jittered grid of quads (vertices
 * within dist, shared edges and planes), rows of copies of triangles
 * along x with edges parallel to the axes and to the axis planes (lines
 * of one slope in every plane, some within dist of each other), long
 * edges running past grid vertices, and random triangles. */
Soup make_soup(uint64_t seed, double dist)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    Soup s;
    const int k = 4;
    for (int i = 0; i < k; i++)
        for (int j = 0; j < k; j++) {
            auto J = [&] { return 0.3 * dist * u(rng); };
            s.push_back({ { i + J(), j + J(), J() },
                          { i + 1 + J(), j + J(), J() },
                          { i + 1 + J(), j + 1 + J(), J() },
                          { i + J(), j + 1 + J(), J() } });
        }
    s.push_back({ { 0, 0, 0 }, { 0, 0, -1 }, { k, 0, -1 }, { k, 0, 0 } });
    s.push_back({ { 0, 2, 0 }, { k, 2 + 0.4 * dist, 0 }, { k, 2, 1 } });
    const std::vector<std::vector<P3>> shapes = {
        { { 0, 0, 5 }, { 1, 0, 5 }, { 0, 1, 5 } },         /* axis edges, one slope */
        { { 0, 0, 5 }, { 0, 0, 6 }, { 0, 1, 6 } },         /* parallel to z and y */
        { { 0, 0, 5 }, { 0.5, 0.5, 5.5 }, { 0.2, 0, 6 } }, /* general */
        { { 0, 0, 5 }, { 1, 0, 5 }, { 1, 0, 6 } },         /* in the xz plane */
    };
    for (size_t t = 0; t < shapes.size(); t++) {
        double y = 3 * (double)t;
        for (int c = 0; c < 8; c++) {
            /* every third copy a hair off (within dist: same line), others
             * well apart along x; some rows repeat at the same place */
            double off = c % 3 == 0 ? 0.2 * dist * u(rng) : 0;
            double x = c % 4 == 3 ? 2.0 * (c - 1) : 2.0 * c;
            s.push_back(moved(shapes[t], x + off, y + off, off));
            if (c % 2)
                s.push_back(moved(shapes[t], x + 1.0, y + 3 * dist, 0));
        }
    }
    for (int i = 0; i < 12; i++) {
        P3 a = { 3 * u(rng), 3 * u(rng), 3 * u(rng) };
        s.push_back(
            { a, { a.x + u(rng), a.y + u(rng), a.z }, { a.x, a.y + u(rng), a.z + u(rng) } });
    }
    return s;
}

/* Calls f(fu, eu) for every edgeuse of every edge loop of m's faceuses,
 * in list order. */
template <class F> void each_face_edgeuse(const struct model *m, F f)
{
    const struct nmgregion *r;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    {
        const struct shell *s;
        KU_LIST_FOR(s, const struct shell, &r->s_hd)
        {
            const struct faceuse *fu;
            KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
            {
                const struct loopuse *lu;
                KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
                {
                    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
                        continue;
                    const struct edgeuse *eu;
                    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd) f(fu, eu);
                }
            }
        }
    }
}

/* The sharing after the fuse: for each edgeuse of each face in list order,
 * numbers (by first sight) of its vertex, edge, line and plane; and the
 * order of the uses on each line, as edgeuse numbers. */
struct Sharing {
    std::vector<int> ids;
    std::vector<std::vector<int>> lines;
    bool operator==(const Sharing &o) const
    {
        return ids == o.ids && lines == o.lines;
    }
};

Sharing sharing(const struct model *m)
{
    std::map<const void *, int> num;
    auto id = [&](const void *p) {
        auto it = num.find(p);
        if (it != num.end())
            return it->second;
        int n = (int)num.size();
        num[p] = n;
        return n;
    };
    Sharing sh;
    std::map<const void *, int> eunum;
    std::vector<const void *> lines;
    each_face_edgeuse(m, [&](const struct faceuse *fu, const struct edgeuse *eu) {
        int n = (int)eunum.size();
        eunum[eu] = n;
        sh.ids.push_back(id(eu->vu_p->v_p));
        sh.ids.push_back(id(eu->e_p));
        sh.ids.push_back(id(eu->g.magic_p));
        sh.ids.push_back(id(fu->f_p->g.magic_p));
        sh.ids.push_back(fu->f_p->flip);
        if (eu->g.magic_p && std::find(lines.begin(), lines.end(), eu->g.magic_p) == lines.end())
            lines.push_back(eu->g.magic_p);
    });
    for (const void *g : lines) {
        std::vector<int> order;
        const struct ku_list *hd = &((const struct edge_g_lseg *)g)->eu_hd2;
        for (const struct ku_list *p = hd->forw; p != hd; p = p->forw) {
            const struct edgeuse *eu =
                (const struct edgeuse *)((const char *)p - offsetof(struct edgeuse, l2));
            auto it = eunum.find(eu);
            order.push_back(it == eunum.end() ? -1 : it->second);
        }
        sh.lines.push_back(order);
    }
    return sh;
}

struct Outcome {
    int total = 0;
    int64_t verts = 0, edges = 0, faces = 0, lines = 0;
    Sharing sh;
    std::vector<int> radial; /* each edgeuse's radial neighbour, by walk order */
    std::vector<double> coords; /* each edgeuse's start vertex, by walk order */
};

/* The coordinates of every edgeuse's start vertex in the walk's order:
 * which of two fused vertices survived. */
std::vector<double> start_coords(const struct model *m)
{
    std::vector<double> out;
    each_face_edgeuse(m, [&](const struct faceuse *, const struct edgeuse *eu) {
        for (int k = 0; k < 3; k++)
            out.push_back(eu->vu_p->v_p->vg_p->coord[k]);
    });
    return out;
}

/* The radial neighbour of every edgeuse of m's faces, both numbered in
 * the order of the walk over faceuses, loops and edgeuses: which edge
 * survived a join and where its uses went in the fan. */
std::vector<int> radial_order(const struct model *m)
{
    std::map<const void *, int> num;
    std::vector<const struct edgeuse *> all;
    each_face_edgeuse(m, [&](const struct faceuse *, const struct edgeuse *eu) {
        int n = (int)num.size();
        num[eu] = n;
        all.push_back(eu);
    });
    std::vector<int> out;
    for (const struct edgeuse *eu : all) {
        auto it = num.find(eu->radial_p);
        out.push_back(it == num.end() ? -1 : it->second);
    }
    return out;
}

int64_t count_of(void (*tab)(struct ku_ptbl *, const uint32_t *, struct ku_list *),
                 const struct model *m)
{
    struct ku_ptbl t;
    tab(&t, &m->magic, nullptr);
    int64_t n = t.end;
    ku_ptbl_free(&t);
    return n;
}

/* The soup built as separate faces in a fresh model, every edge given a
 * line, then fused with or without the indices. */
Outcome fuse_soup(const Soup &soup, int plain, const struct kn_tol *tol)
{
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    for (const auto &poly : soup) {
        std::vector<struct vertex *> v(poly.size(), nullptr);
        struct faceuse *fu = nf::face(s, v, poly, tol);
        struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd) if (!eu->g.magic_p) nmg_edge_g(eu);
    }
    nmg_fuse_plain_loops = plain;
    Outcome o;
    o.total = nmg_model_fuse(m, nullptr, tol);
    nmg_fuse_plain_loops = 0;
    o.verts = count_of(nmg_vertex_tabulate, m);
    o.edges = count_of(nmg_edge_tabulate, m);
    o.faces = count_of(nmg_face_tabulate, m);
    o.lines = count_of(nmg_edge_g_tabulate, m);
    o.sh = sharing(m);
    o.coords = start_coords(m);
    nmg_km(m);
    return o;
}

/* A seeded height field on a grid of shared vertices, each square cut
 * into two triangles made as faces of their own (so every inner edge is
 * made twice, between the same two vertices), with a flat stretch at
 * height 0 and rows of equal steps (long runs of one slope in the xz and
 * yz planes), and some triangles made twice over.  No two vertices are
 * within the tolerance, so the model fuse's vertex fuse finds nothing. */
struct Field {
    int n;
    std::vector<P3> pts;
    std::vector<std::vector<int>> tris;
};

Field make_field(uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    Field f;
    f.n = 9;
    for (int i = 0; i < f.n; i++)
        for (int j = 0; j < f.n; j++) {
            double z = 0;
            if (i >= 3)
                z = i < 6 ? 0.25 * (double)j : u(rng);
            f.pts.push_back({ (double)i, (double)j, z });
        }
    auto at = [&](int i, int j) { return i * f.n + j; };
    for (int i = 0; i + 1 < f.n; i++)
        for (int j = 0; j + 1 < f.n; j++) {
            std::vector<int> a = { at(i, j), at(i + 1, j), at(i + 1, j + 1) };
            std::vector<int> b = { at(i, j), at(i + 1, j + 1), at(i, j + 1) };
            f.tris.push_back(a);
            f.tris.push_back(b);
            if (u(rng) < 0.15)
                f.tris.push_back(a);
        }
    return f;
}

/* The field built as separate faces on its shared vertices, every edge
 * given a line, fused with or without the indices.  With gap, the model's
 * index counter skips gap numbers after each face (as records cut and
 * killed since the last reindexing leave it), so that the indices run far
 * past the number of uses. */
Outcome fuse_field(const Field &fd, int plain, const struct kn_tol *tol, int32_t gap = 0)
{
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    std::vector<struct vertex *> pool(fd.pts.size(), nullptr);
    for (const auto &t : fd.tris) {
        struct faceuse *fu = nf::face_ids(s, pool, t, fd.pts, tol);
        struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd) if (!eu->g.magic_p) nmg_edge_g(eu);
        m->maxindex += gap;
    }
    nmg_fuse_plain_loops = plain;
    Outcome o;
    o.total = nmg_model_fuse(m, nullptr, tol);
    nmg_fuse_plain_loops = 0;
    o.verts = count_of(nmg_vertex_tabulate, m);
    o.edges = count_of(nmg_edge_tabulate, m);
    o.faces = count_of(nmg_face_tabulate, m);
    o.lines = count_of(nmg_edge_g_tabulate, m);
    o.sh = sharing(m);
    o.radial = radial_order(m);
    nmg_km(m);
    return o;
}

/* A model whose vertices are already fused: the model fuse, which then
 * fuses vertices only once, joins the same edges, lines and planes as the
 * plain loops (which fuse vertices before the edges again). */
TEST(FuseIndex, FusedVerticesFuseEdgesAndLinesAsThePlainLoopsDo)
{
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    for (uint64_t seed = 1; seed <= 6; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Field fd = make_field(seed);
        Outcome fast = fuse_field(fd, 0, &tol), plain = fuse_field(fd, 1, &tol);
        EXPECT_EQ(fast.total, plain.total);
        EXPECT_EQ(fast.verts, (int64_t)fd.pts.size());
        EXPECT_EQ(fast.verts, plain.verts);
        EXPECT_EQ(fast.edges, plain.edges);
        EXPECT_EQ(fast.faces, plain.faces);
        EXPECT_EQ(fast.lines, plain.lines);
        EXPECT_TRUE(fast.sh.ids == plain.sh.ids) << "sharing of vertices, edges, lines, planes";
        EXPECT_TRUE(fast.sh.lines == plain.sh.lines) << "order of the uses on the lines";
        /* every edge made more than once is one edge after: the grid's
         * rows, columns and diagonals */
        const int64_t n = fd.n;
        EXPECT_EQ(plain.edges, 2 * n * (n - 1) + (n - 1) * (n - 1));
        EXPECT_LT(plain.lines, plain.edges);
        EXPECT_GT(plain.total, 0);
    }
}

/* Vertex indices far past the use count (up to about 2^20 and 2^24, the
 * edge fuse grouping them by the low and then the high half of their
 * bits): the same joins, sharing and use order as the plain loops'
 * comparison sort. */
TEST(FuseIndex, SparseIndicesFuseEdgesAsThePlainLoopsDo)
{
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    for (uint64_t seed = 1; seed <= 4; seed++)
        for (int32_t gap : { 5000, 70001 }) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " gap " + std::to_string(gap));
            Field fd = make_field(seed);
            Outcome fast = fuse_field(fd, 0, &tol, gap), plain = fuse_field(fd, 1, &tol, gap);
            Outcome dense = fuse_field(fd, 0, &tol);
            EXPECT_EQ(fast.total, plain.total);
            EXPECT_EQ(fast.edges, plain.edges);
            EXPECT_EQ(fast.lines, plain.lines);
            EXPECT_TRUE(fast.sh.ids == plain.sh.ids) << "sharing of vertices, edges, lines, planes";
            EXPECT_TRUE(fast.sh.lines == plain.sh.lines) << "order of the uses on the lines";
            EXPECT_TRUE(fast.radial == plain.radial) << "order of the uses round the edges";
            /* the gaps change no join */
            EXPECT_EQ(fast.total, dense.total);
            EXPECT_EQ(fast.edges, dense.edges);
            const int64_t n = fd.n;
            EXPECT_EQ(fast.edges, 2 * n * (n - 1) + (n - 1) * (n - 1));
        }
}

/* The grid listings grouped by cell: against a sort by (cell, item), each
 * cell's listings lie together, in ascending item order, and the hash
 * finds each cell's first; for sizes under and over the outright sort's
 * limit and key ranges that crowd many items into a cell or spread them
 * (so hash buckets hold several cells). */
TEST(FuseIndex, GridListingsAreGroupedByCell)
{
    std::mt19937_64 rng(93);
    for (int64_t n : { 40, 300, 5000, 40000 })
        for (int64_t range : { 3, 40, 100000 }) {
            SCOPED_TRACE("n " + std::to_string(n) + " range " + std::to_string(range));
            std::uniform_int_distribution<int64_t> key(-range, range);
            std::vector<struct fuse_gcell> c((size_t)n);
            int64_t item = 0;
            for (auto &x : c) {
                for (int k = 0; k < 3; k++)
                    x.k[k] = key(rng);
                x.item = item;
                item += rng() % 3 == 0; /* an item listed in several cells */
            }
            std::map<std::vector<int64_t>, std::vector<int64_t>> truth;
            for (const auto &x : c)
                truth[{ x.k[0], x.k[1], x.k[2] }].push_back(x.item);
            fuse_sort_cells(c.data(), n);
            std::map<std::vector<int64_t>, std::vector<int64_t>> got;
            std::map<std::vector<int64_t>, int64_t> first;
            for (int64_t i = 0; i < n; i++) {
                std::vector<int64_t> k = { c[i].k[0], c[i].k[1], c[i].k[2] };
                bool starts = i == 0 || c[i - 1].k[0] != k[0] || c[i - 1].k[1] != k[1] ||
                              c[i - 1].k[2] != k[2];
                if (starts) {
                    ASSERT_EQ(first.count(k), 0u) << "a cell's listings are split";
                    first[k] = i;
                }
                got[k].push_back(c[i].item);
            }
            EXPECT_TRUE(got == truth) << "same listings per cell, items ascending";
            struct fuse_chash h;
            fuse_chash_build(&h, c.data(), n);
            for (const auto &f : first) {
                const int64_t k[3] = { f.first[0], f.first[1], f.first[2] };
                EXPECT_EQ(fuse_chash_find(&h, k), f.second);
            }
            const int64_t absent[3] = { range + 1, 0, 0 };
            EXPECT_EQ(fuse_chash_find(&h, absent), -1);
            fuse_chash_free(&h);
        }
}

/* Seeded soups, fused through the indices and through the plain loops,
 * end the same; and the fuse did fuse (so the comparison means something). */
TEST(FuseIndex, SeededSoupsFuseAsThePlainLoopsDo)
{
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    for (uint64_t seed = 1; seed <= 12; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Soup soup = make_soup(seed, tol.dist);
        Outcome fast = fuse_soup(soup, 0, &tol), plain = fuse_soup(soup, 1, &tol);
        EXPECT_EQ(fast.total, plain.total);
        EXPECT_EQ(fast.verts, plain.verts);
        EXPECT_EQ(fast.edges, plain.edges);
        EXPECT_EQ(fast.faces, plain.faces);
        EXPECT_EQ(fast.lines, plain.lines);
        EXPECT_TRUE(fast.sh.ids == plain.sh.ids) << "sharing of vertices, edges, lines, planes";
        EXPECT_TRUE(fast.sh.lines == plain.sh.lines) << "order of the uses on the lines";
        size_t corners = 0;
        for (const auto &p : soup)
            corners += p.size();
        EXPECT_LT(plain.verts, (int64_t)corners);
        EXPECT_LT(plain.lines, (int64_t)corners);
        EXPECT_GT(plain.total, 0);
    }
}

/* Pairs of corners within the tolerance that share their x exactly (and
 * runs of equal x across the soup): which corner of a pair survives the
 * vertex fuse follows the sort's order of equal keys, so every surviving
 * coordinate must be the plain loops'. */
TEST(FuseIndex, CornersOfOneXFuseAsThePlainLoopsDo)
{
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    for (uint64_t seed = 1; seed <= 6; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> u(-0.3, 0.3);
        Soup soup;
        for (int i = 0; i < 5; i++)
            for (int j = 0; j < 5; j++) {
                const double x = 0.5 * i, y = 0.5 * j;
                auto J = [&] { return u(rng) * tol.dist; };
                /* four triangles round the corner (x, y), each corner its own
                 * vertex: one x for all four, y and z apart within dist */
                soup.push_back({ { x, y + J(), J() }, { x + 0.5, y + J(), J() }, { x, y + 0.5, 0 } });
                soup.push_back({ { x, y + J(), J() }, { x, y - 0.5, 0 }, { x + 0.5, y + J(), J() } });
                soup.push_back({ { x, y + J(), J() }, { x - 0.5, y, 0 }, { x, y - 0.5 + J(), 0 } });
                soup.push_back({ { x, y + J(), J() }, { x, y + 0.5 + J(), 0 }, { x - 0.5, y, 0 } });
            }
        Outcome fast = fuse_soup(soup, 0, &tol), plain = fuse_soup(soup, 1, &tol);
        EXPECT_EQ(fast.total, plain.total);
        EXPECT_EQ(fast.verts, plain.verts);
        EXPECT_TRUE(fast.sh.ids == plain.sh.ids) << "sharing of vertices, edges, lines, planes";
        EXPECT_TRUE(fast.coords == plain.coords) << "surviving coordinates";
        EXPECT_LT(plain.verts, (int64_t)(3 * soup.size()) / 2);
    }
}

} // namespace
