/*
 * bool_stack_test.cpp: chains of booleans of axis-aligned boxes that touch,
 * stack and share planes (coplanar faces, shared edges, T-junctions, faces
 * shared in part), the later steps cutting results whose faces hold
 * several loops.  Each result must pass the verifier, be closed after
 * triangulation (every directed edge, by coordinates, matched by its
 * reverse), hold the exact volume of the cells of the boxes' grid the set
 * operations keep, and wind once about each kept cell's centre and not at
 * all about the others.  Boxes are built with quadrilateral faces and
 * again split into triangles, as a mesh leaf brings them.
 */
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>

#include "bool_truth.h"
#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_decompose.h"
#include "voziva/nmg_tri.h"

namespace {

struct Box {
    bt::P3 lo, hi;
    bool has(const bt::P3 &p) const
    {
        for (int i = 0; i < 3; i++)
            if (p[i] < lo[i] || p[i] > hi[i])
                return false;
        return true;
    }
};

struct Step {
    int op;
    Box b;
};

/* first, then each step's boolean of the result so far with its box. */
struct Chain {
    const char *name;
    Box first;
    std::vector<Step> steps;

    bool has(const bt::P3 &p) const
    {
        bool in = first.has(p);
        for (const Step &s : steps) {
            bool ib = s.b.has(p);
            in = s.op == NMG_BOOL_ADD     ? (in || ib)
                 : s.op == NMG_BOOL_ISECT ? (in && ib)
                                          : (in && !ib);
        }
        return in;
    }
    /* The exact volume: the kept cells'. */
    double volume() const
    {
        double v = 0;
        for (const auto &cell : cells())
            v += has(cell.first) ? cell.second : 0;
        return v;
    }
    /* The cells of the grid the boxes' planes make, as centre and volume. */
    std::vector<std::pair<bt::P3, double>> cells() const
    {
        std::set<double> cut[3];
        for (int i = 0; i < 3; i++) {
            cut[i].insert(first.lo[i]);
            cut[i].insert(first.hi[i]);
            for (const Step &s : steps) {
                cut[i].insert(s.b.lo[i]);
                cut[i].insert(s.b.hi[i]);
            }
        }
        std::vector<double> c[3];
        for (int i = 0; i < 3; i++)
            c[i].assign(cut[i].begin(), cut[i].end());
        std::vector<std::pair<bt::P3, double>> out;
        for (size_t x = 0; x + 1 < c[0].size(); x++)
            for (size_t y = 0; y + 1 < c[1].size(); y++)
                for (size_t z = 0; z + 1 < c[2].size(); z++)
                    out.push_back({ { (c[0][x] + c[0][x + 1]) / 2, (c[1][y] + c[1][y + 1]) / 2,
                                      (c[2][z] + c[2][z + 1]) / 2 },
                                    (c[0][x + 1] - c[0][x]) * (c[1][y + 1] - c[1][y]) *
                                        (c[2][z + 1] - c[2][z]) });
        return out;
    }
};

/* Directed edges of the loops of the OT_SAME faces of s, by coordinates,
 * whose count differs from their reverse's. */
int unmatched_edges(const struct shell *s)
{
    std::map<std::pair<bt::P3, bt::P3>, int> n;
    for (const bt::Poly &q : bt::polys(s))
        for (size_t i = 0; i < q.size(); i++)
            n[{ q[i], q[(i + 1) % q.size()] }]++;
    int bad = 0;
    for (const auto &kv : n) {
        auto it = n.find({ kv.first.second, kv.first.first });
        if ((it == n.end() ? 0 : it->second) != kv.second)
            bad++;
    }
    return bad;
}

class BoolStack : public NmgModel {
  protected:
    /* A region of m holding box b: six quadrilaterals, or twelve
     * triangles (each face split along one diagonal) when split. */
    struct nmgregion *box_region(const Box &b, bool split)
    {
        struct nmgregion *r = nmg_mrsv(m);
        struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
        struct vertex *v[8] = {};
        std::vector<struct faceuse *> fus;
        for (const auto &q : ns::kBoxQuad) {
            if (!split) {
                struct vertex **vp[4] = { &v[q[0]], &v[q[1]], &v[q[2]], &v[q[3]] };
                fus.push_back(nmg_cmface(s, vp, 4));
                continue;
            }
            struct vertex **t1[3] = { &v[q[0]], &v[q[1]], &v[q[2]] };
            struct vertex **t2[3] = { &v[q[0]], &v[q[2]], &v[q[3]] };
            fus.push_back(nmg_cmface(s, t1, 3));
            fus.push_back(nmg_cmface(s, t2, 3));
        }
        for (int i = 0; i < 8; i++)
            at(v[i], (i & 1) ? b.hi[0] : b.lo[0], (i & 2) ? b.hi[1] : b.lo[1],
               (i & 4) ? b.hi[2] : b.lo[2]);
        for (struct faceuse *fu : fus)
            nmg_fu_planeeqn(fu, &tol);
        return r;
    }
    /* Runs chain c in a fresh model and judges the result; true when
     * every check passed. */
    bool judge(const Chain &c, bool split)
    {
        bool good = run(c, split);
        nmg_km(m);
        m = nmg_mm();
        return good;
    }
    bool run(const Chain &c, bool split)
    {
        struct nmgregion *r = box_region(c.first, split);
        for (const Step &s : c.steps) {
            struct nmgregion *res = nullptr;
            int st = nmg_do_bool_status(r, box_region(s.b, split), s.op, &res, nullptr, &tol);
            EXPECT_EQ(st, NMG_BOOL_DONE) << "step " << &s - c.steps.data();
            if (st != NMG_BOOL_DONE)
                return false;
            r = res;
            if (!r)
                break;
        }
        double want = c.volume();
        if (want == 0) {
            EXPECT_EQ(r, nullptr);
            return r == nullptr;
        }
        EXPECT_NE(r, nullptr);
        if (!r)
            return false;
        check("after the chain");
        EXPECT_EQ(ku_list_len(&r->s_hd), 1u);
        struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
        int open = nmg_check_closed_shell(s, &tol), unmatched = unmatched_edges(s), wrong = 0;
        EXPECT_EQ(open, 0);
        EXPECT_EQ(unmatched, 0);
        std::vector<bt::Poly> polys = bt::polys(s);
        for (const auto &cell : c.cells())
            wrong += std::fabs(bt::winding(polys, cell.first) - (c.has(cell.first) ? 1 : 0)) > 1e-9;
        EXPECT_EQ(wrong, 0);
        double v = bt::volume(polys);
        EXPECT_NEAR(v, want, 1e-9 * want);
        nmg_triangulate_model(m, nullptr, &tol);
        check("after triangulation");
        int unmatched_tri = unmatched_edges(s);
        double v_tri = bt::volume(bt::polys(s));
        EXPECT_EQ(unmatched_tri, 0);
        EXPECT_NEAR(v_tri, want, 1e-9 * want);
        return ku_list_len(&r->s_hd) == 1 && !open && !unmatched && !wrong &&
               std::fabs(v - want) <= 1e-9 * want && !unmatched_tri &&
               std::fabs(v_tri - want) <= 1e-9 * want;
    }
};

const Box kA = { { 0, 0, 0 }, { 1, 1, 1 } };
const Box kB = { { 0.5, 0.25, 0.125 }, { 1.5, 1.25, 1.125 } };
const Box kCHigh = { { 0.75, -1, 0.5 }, { 3, 3, 3 } };
const Box kCFull = { { 0.75, -1, -1 }, { 3, 3, 3 } };

TEST_F(BoolStack, ChainsOfTouchingBoxesStayClosedAndExact)
{
    const int U = NMG_BOOL_ADD, I = NMG_BOOL_ISECT, S = NMG_BOOL_SUB;
    const Chain chains[] = {
        { "corner boxes, minus a box above A's base", kA, { { U, kB }, { S, kCHigh } } },
        { "corner boxes, plus a box above A's base", kA, { { U, kB }, { U, kCHigh } } },
        { "corner boxes, and a box above A's base", kA, { { U, kB }, { I, kCHigh } } },
        { "corner boxes, minus a box through both", kA, { { U, kB }, { S, kCFull } } },
        { "corner boxes, plus a box through both", kA, { { U, kB }, { U, kCFull } } },
        { "corner boxes, and a box through both", kA, { { U, kB }, { I, kCFull } } },
        { "corner boxes less a box through both, plus it again",
          kA,
          { { U, kB }, { S, kCFull }, { U, kCFull } } },
        { "a column of three cubes",
          kA,
          { { U, { { 0, 0, 1 }, { 1, 1, 2 } } }, { U, { { 0, 0, 2 }, { 1, 1, 3 } } } } },
        { "a half-height block beside, a slab on both (T-junctions)",
          kA,
          { { U, { { 1, 0, 0 }, { 2, 1, 0.5 } } }, { U, { { 0, 0, 1 }, { 2, 1, 2 } } } } },
        { "cubes on a shared edge, the corner filled",
          kA,
          { { U, { { 1, 1, 0 }, { 2, 2, 1 } } }, { U, { { 1, 0, 0 }, { 2, 1, 1 } } } } },
        { "cubes on a shared corner, a bar through both",
          kA,
          { { U, { { 1, 1, 1 }, { 2, 2, 2 } } },
            { U, { { 0.5, 0.5, 0.5 }, { 1.5, 1.5, 1.5 } } } } },
        { "a slot through a slab, half refilled",
          { { 0, 0, 0 }, { 2, 2, 1 } },
          { { S, { { 0.5, 0, 0.5 }, { 1.5, 2, 1 } } },
            { U, { { 0.5, 0.5, 0.5 }, { 1.5, 1.5, 1 } } } } },
        { "a block on part of a slab's face, cut by a shared plane",
          { { 0, 0, 0 }, { 2, 2, 1 } },
          { { U, { { 0.5, 0.5, 1 }, { 1.5, 1.5, 2 } } }, { S, { { 1, -1, 0.5 }, { 3, 3, 3 } } } } },
        { "a step cut from a block, a cube set in the step",
          { { 0, 0, 0 }, { 2, 1, 2 } },
          { { S, { { 1, 0, 1 }, { 2, 1, 2 } } }, { U, { { 1, 0.25, 1 }, { 1.5, 0.75, 1.5 } } } } },
        { "overlapping blocks, then their common part with a shared-plane box",
          { { 0, 0, 0 }, { 2, 2, 2 } },
          { { U, { { 1, 1, 0 }, { 3, 3, 2 } } }, { I, { { 0.5, 0.5, 0 }, { 2.5, 2.5, 1 } } } } },
    };
    for (const Chain &c : chains)
        for (bool split : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (split ? ", triangles" : ", quadrilaterals"));
            judge(c, split);
        }
}

/* Chains of three booleans of boxes on a grid of quarters (so that faces
 * coincide, touch and meet in T-junctions often), every operation; chains
 * with an empty result before the last step are left out. */
TEST_F(BoolStack, RandomGridChainsStayClosedAndExact)
{
    std::mt19937_64 rng(55);
    const int ops[3] = { NMG_BOOL_ADD, NMG_BOOL_ISECT, NMG_BOOL_SUB };
    auto grid_box = [&]() {
        Box b;
        for (int i = 0; i < 3; i++) {
            int lo = (int)(rng() % 8), len = 1 + (int)(rng() % 4);
            b.lo[i] = lo / 4.0;
            b.hi[i] = (lo + len) / 4.0;
        }
        return b;
    };
    int ok = 0, total = 0;
    for (int n = 0; total < 150; n++) {
        Chain c = { "grid chain", grid_box(), {} };
        bool empty_before = false;
        for (int k = 0; k < 3; k++) {
            c.steps.push_back({ ops[rng() % 3], grid_box() });
            if (k < 2 && c.volume() == 0)
                empty_before = true;
        }
        if (empty_before)
            continue;
        SCOPED_TRACE("chain " + std::to_string(n));
        total++;
        ok += judge(c, n % 2 == 1);
    }
    std::printf("grid box chains: %d of %d succeeded\n", ok, total);
}

} // namespace
