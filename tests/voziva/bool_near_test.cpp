/*
 * bool_near_test.cpp: trees of booleans evaluated leaf by leaf, as the
 * tree evaluator does (each leaf in a model of its own, merged into its
 * partner's, a region a boolean returned passed on as fused), give the
 * same results when the fuse steps skip what lies away from the other
 * operand (and a boolean of shells apart, which fuses nothing, passes on
 * as fused only what was) as when they fuse the whole model: the same success at every
 * node, face, loop, edge and vertex counts, volume, and every vertex
 * coordinate bit for bit.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bool_truth.h"
#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_index.h"
#include "voziva/nmg_info.h"

namespace {

/* A tree node: a leaf (op 0) with its solid, or an operation. */
struct Node {
    int op = 0;
    std::unique_ptr<Node> l, r;
    bool sphere = true;
    bt::P3 c{};
    double size = 1, rot[3][3] = {};
    int segs = 3;
};

/* What one evaluation gave. */
struct Result {
    std::string steps; /* 'd' done, 'e' done and empty, 'f' failed, per node */
    long faces = 0, loops = 0, edges = 0, verts = 0;
    double volume = 0;
    std::vector<std::array<double, 3>> points; /* sorted */
};

std::unique_ptr<Node> leaf_sphere(const bt::P3 &c, double r, int segs, std::mt19937_64 *rng)
{
    auto n = std::make_unique<Node>();
    n->c = c;
    n->size = r;
    n->segs = segs;
    static const double poles_on_z[3][3] = { { 1, 0, 0 }, { 0, 0, 1 }, { 0, -1, 0 } };
    if (rng)
        bt::random_rotation(*rng, n->rot);
    else
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                n->rot[i][j] = poles_on_z[i][j];
    return n;
}

std::unique_ptr<Node> leaf_box(const bt::P3 &c, double half, double angle)
{
    auto n = std::make_unique<Node>();
    n->sphere = false;
    n->c = c;
    n->size = half;
    n->rot[0][0] = angle;
    return n;
}

std::unique_ptr<Node> op_node(int op, std::unique_ptr<Node> l, std::unique_ptr<Node> r)
{
    auto n = std::make_unique<Node>();
    n->op = op;
    n->l = std::move(l);
    n->r = std::move(r);
    return n;
}

/* A random tree of n leaves in a cube of side 2.5: spheres and boxes,
 * mostly unions, some differences and intersections. */
std::unique_ptr<Node> random_tree(std::mt19937_64 &rng, int n)
{
    std::uniform_real_distribution<double> u(0, 1);
    if (n == 1) {
        bt::P3 c = { 2.5 * u(rng), 2.5 * u(rng), 2.5 * u(rng) };
        if (u(rng) < 0.5)
            return leaf_sphere(c, 0.5 + 0.6 * u(rng), 3 + (int)(4 * u(rng)), &rng);
        /* boxes on a grid of quarters, half of them square to it: their
         * faces, edges and corners meet each other's, for the fuse */
        for (double &x : c)
            x = 0.25 * std::floor(4 * x);
        double half = 0.25 * (1 + (int)(3 * u(rng)));
        return leaf_box(c, half, u(rng) < 0.5 ? 0 : 1.2 * u(rng));
    }
    /* left-heavy more often than not, as unions of many parts are */
    int nl = u(rng) < 0.5 ? n - 1 : 1 + (int)(u(rng) * (n - 1));
    double p = u(rng);
    int op = p < 0.7 ? NMG_BOOL_ADD : p < 0.9 ? NMG_BOOL_SUB : NMG_BOOL_ISECT;
    return op_node(op, random_tree(rng, nl), random_tree(rng, n - nl));
}

class BoolNear : public NmgModel {
  protected:
    void TearDown() override
    {
        nmg_bool_whole_fuse = 0;
        NmgModel::TearDown();
    }

    struct nmgregion *make_leaf(const Node &n, struct model *mm)
    {
        if (n.sphere)
            return bt::ell_sphere(mm, n.c, n.size, n.segs, &tol, n.rot);
        struct nmgregion *r = nmg_mrsv(mm);
        ns::Box b;
        ns::box_faces(NMG_LIST_FIRST(struct shell, &r->s_hd), b);
        double a = n.rot[0][0], cs = std::cos(a), sn = std::sin(a), h = n.size;
        for (int i = 0; i < 8; i++) {
            double x = (i & 1) ? h : -h, y = (i & 2) ? h : -h, z = (i & 4) ? h : -h;
            at(b.v[i], n.c[0] + cs * x - sn * y, n.c[1] + sn * x + cs * y, n.c[2] + z);
        }
        for (int f = 0; f < 6; f++)
            nmg_fu_planeeqn(b.fu[f], &tol);
        return r;
    }

    /* The region n evaluates to (null: empty); *failed set when a boolean
     * failed (the evaluation stops there). */
    struct nmgregion *eval(const Node &n, std::vector<struct nmgregion *> &fused,
                           std::vector<struct model *> &models, Result &res, bool *failed)
    {
        if (!n.op) {
            struct model *mm = nmg_mm();
            models.push_back(mm);
            return make_leaf(n, mm);
        }
        struct nmgregion *a = eval(*n.l, fused, models, res, failed);
        if (*failed)
            return nullptr;
        struct nmgregion *b = eval(*n.r, fused, models, res, failed);
        if (*failed)
            return nullptr;
        if (!a || !b) {
            /* nothing u B, A u nothing, A - nothing keep the operand */
            if (n.op == NMG_BOOL_ADD || (n.op == NMG_BOOL_SUB && a))
                return a ? a : b;
            return nullptr;
        }
        if (a->m_p != b->m_p) {
            struct model *mb = b->m_p;
            nmg_merge_models(a->m_p, mb);
            models.erase(std::find(models.begin(), models.end(), mb));
        }
        int bits = 0;
        for (auto it = fused.begin(); it != fused.end();) {
            if (*it == a || *it == b) {
                bits |= *it == a ? NMG_BOOL_FUSED_A : NMG_BOOL_FUSED_B;
                it = fused.erase(it);
            } else {
                ++it;
            }
        }
        struct nmgregion *out = nullptr;
        if (nmg_do_bool_fused(a, b, n.op, &bits, &out, nullptr, &tol) != NMG_BOOL_DONE) {
            res.steps += 'f';
            *failed = true;
            return nullptr;
        }
        res.steps += out ? 'd' : 'e';
        if (out && bits)
            fused.push_back(out);
        return out;
    }

    static long count(void (*tab)(struct ku_ptbl *, const uint32_t *, struct ku_list *),
                      const uint32_t *magic)
    {
        struct ku_ptbl t;
        tab(&t, magic, nullptr);
        long n = (long)t.end;
        ku_ptbl_free(&t);
        return n;
    }

    Result run(const Node &root, int whole)
    {
        nmg_bool_whole_fuse = whole;
        Result res;
        std::vector<struct nmgregion *> fused;
        std::vector<struct model *> models;
        bool failed = false;
        struct nmgregion *r = eval(root, fused, models, res, &failed);
        if (r && !failed)
            census(r, res);
        for (struct model *mm : models)
            nmg_km(mm);
        nmg_bool_whole_fuse = 0;
        return res;
    }

    /* r's counts, volume and sorted vertex points into res. */
    static void census(const struct nmgregion *r, Result &res)
    {
        {
            res.faces = count(nmg_face_tabulate, &r->l.magic);
            res.edges = count(nmg_edge_tabulate, &r->l.magic);
            const struct shell *s;
            KU_LIST_FOR(s, const struct shell, &r->s_hd)
            {
                res.volume += ns::shell_volume(s);
                const struct faceuse *fu;
                KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
                if (fu->orientation == OT_SAME)
                    res.loops += (long)ku_list_len(&fu->lu_hd);
            }
            struct ku_ptbl t;
            nmg_vertex_tabulate(&t, &r->l.magic, nullptr);
            res.verts = (long)t.end;
            for (int64_t i = 0; i < t.end; i++) {
                const struct vertex *v = (const struct vertex *)t.buffer[i];
                if (v->vg_p)
                    res.points.push_back(
                        { v->vg_p->coord[0], v->vg_p->coord[1], v->vg_p->coord[2] });
            }
            ku_ptbl_free(&t);
            std::sort(res.points.begin(), res.points.end());
        }
    }

    /* The left-deep chain of the leaves with ops[i] joining leaf i + 1,
     * every leaf a region of one model, each boolean after the first
     * vouching for the whole model as the last one left it. */
    Result run_chain(const std::vector<std::unique_ptr<Node>> &leaves, const std::vector<int> &ops,
                     int whole)
    {
        nmg_bool_whole_fuse = whole;
        Result res;
        struct model *mm = nmg_mm();
        std::vector<struct nmgregion *> regs;
        for (const auto &l : leaves)
            regs.push_back(make_leaf(*l, mm));
        struct nmgregion *acc = regs[0];
        int fused = 0; /* the last result and the whole model fused through */
        for (size_t i = 1; i < regs.size() && acc; i++) {
            int bits = fused ? NMG_BOOL_FUSED_A | NMG_BOOL_FUSED_B | NMG_BOOL_FUSED_MODEL : 0;
            struct nmgregion *out = nullptr;
            if (nmg_do_bool_fused(acc, regs[i], ops[i - 1], &bits, &out, nullptr, &tol) !=
                NMG_BOOL_DONE) {
                res.steps += 'f';
                acc = nullptr;
                break;
            }
            res.steps += out ? 'd' : 'e';
            fused = bits;
            acc = out;
        }
        if (acc)
            census(acc, res);
        nmg_km(mm);
        nmg_bool_whole_fuse = 0;
        return res;
    }

    /* The tree gives the same with the limited fuse as with the whole. */
    void expect_same(const Node &root)
    {
        expect_same(run(root, 1), run(root, 0));
    }

    void expect_same(const Result &whole, const Result &near)
    {
        EXPECT_EQ(near.steps, whole.steps);
        EXPECT_EQ(near.faces, whole.faces);
        EXPECT_EQ(near.loops, whole.loops);
        EXPECT_EQ(near.edges, whole.edges);
        EXPECT_EQ(near.verts, whole.verts);
        EXPECT_EQ(near.volume, whole.volume);
        EXPECT_TRUE(near.points == whole.points) << "vertex coordinates differ";
        done += (long)std::count(whole.steps.begin(), whole.steps.end(), 'd');
        failed += (long)std::count(whole.steps.begin(), whole.steps.end(), 'f');
    }

    long done = 0, failed = 0;
};

/* Left-deep rows: spheres along x (each meeting the next, then each
 * meeting two), boxes turned a little more at each step, and a row whose
 * every third step is a difference. */
TEST_F(BoolNear, RowsGiveTheWholeFusesResults)
{
    struct Row {
        const char *name;
        int n;
        double step;
        int kind; /* 0 spheres, 1 boxes, 2 spheres with differences */
    };
    const Row rows[] = {
        { "spheres 1.5 apart", 14, 1.5, 0 },
        { "spheres 0.9 apart", 12, 0.9, 0 },
        { "boxes", 12, 0.7, 1 },
        { "spheres and differences", 12, 1.3, 2 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::mt19937_64 rng(7);
        auto make = [&](int i) {
            bt::P3 c = { row.step * i, 0.05 * (i % 3), 0 };
            if (row.kind == 1)
                return leaf_box(c, 0.5, 0.07 * i);
            return leaf_sphere(c, 1, 4 + i % 2, row.kind == 2 ? &rng : nullptr);
        };
        std::unique_ptr<Node> t = make(0);
        for (int i = 1; i < row.n; i++) {
            int op = row.kind == 2 && i % 3 == 0 ? NMG_BOOL_SUB : NMG_BOOL_ADD;
            t = op_node(op, std::move(t), make(i));
        }
        expect_same(*t);
    }
    EXPECT_GE(done, 40);
}

/* Seeded random trees of two dozen leaves of two kinds and three
 * operations, left-deep stretches and balanced subtrees mixed, so that
 * either operand, or both, may come fused. */
TEST_F(BoolNear, RandomTreesGiveTheWholeFusesResults)
{
    for (unsigned seed = 1; seed <= 8; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 rng(seed);
        std::unique_ptr<Node> t = random_tree(rng, 24);
        expect_same(*t);
    }
    /* the comparison is of results more than of failures */
    EXPECT_GE(done, 4 * failed);
    EXPECT_GE(done, 60);
}

/* Left-deep chains over regions of one model, as a caller uniting many
 * regions in place does: the others regions, fused by the first boolean,
 * are vouched for after it.  A row of spheres (each meeting the next, the
 * next but one close by), a row of cubes and seeded chains of mixed
 * leaves and operations. */
TEST_F(BoolNear, ChainsInOneModelGiveTheWholeFusesResults)
{
    std::vector<std::unique_ptr<Node>> row;
    for (int i = 0; i < 14; i++)
        row.push_back(leaf_sphere({ 1.1 * i, 0.03 * (i % 2), 0 }, 1, 4, nullptr));
    expect_same(run_chain(row, std::vector<int>(13, NMG_BOOL_ADD), 1),
                run_chain(row, std::vector<int>(13, NMG_BOOL_ADD), 0));
    /* unit cubes 0.4 apart along x: each meets the next two, their faces
     * share planes and their edges lines, so the first boolean's fuse
     * ties every region to the next ones */
    std::vector<std::unique_ptr<Node>> cubes;
    for (int i = 0; i < 10; i++)
        cubes.push_back(leaf_box({ 0.4 * i, 0, 0 }, 0.5, 0));
    expect_same(run_chain(cubes, std::vector<int>(9, NMG_BOOL_ADD), 1),
                run_chain(cubes, std::vector<int>(9, NMG_BOOL_ADD), 0));
    for (unsigned seed = 11; seed <= 16; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<std::unique_ptr<Node>> leaves;
        std::vector<int> ops;
        for (int i = 0; i < 16; i++) {
            std::unique_ptr<Node> t = random_tree(rng, 1);
            /* drift along x so that each leaf meets a few before it */
            t->c[0] += 0.5 * i;
            leaves.push_back(std::move(t));
            double p = u(rng);
            ops.push_back(p < 0.75 ? NMG_BOOL_ADD : p < 0.92 ? NMG_BOOL_SUB : NMG_BOOL_ISECT);
        }
        expect_same(run_chain(leaves, ops, 1), run_chain(leaves, ops, 0));
    }
    EXPECT_GE(done, 60);
    EXPECT_GE(done, 4 * failed);
}

/* What a boolean reports fused through: anything the fuse ran on; of two
 * cubes apart (nothing fused), a union only when both came fused, a
 * difference when A did, an empty intersection nothing. */
TEST_F(BoolNear, AShortcutPassesOnAsFusedOnlyWhatWas)
{
    struct Case {
        double dx;
        int op, marks, want;
    };
    const int A = NMG_BOOL_FUSED_A, B = NMG_BOOL_FUSED_B;
    const Case cases[] = {
        { 0.5, NMG_BOOL_ADD, 0, A }, { 0.5, NMG_BOOL_SUB, A, A },       { 3.0, NMG_BOOL_ADD, A, 0 },
        { 3.0, NMG_BOOL_ADD, B, 0 }, { 3.0, NMG_BOOL_ADD, A | B, A },   { 3.0, NMG_BOOL_SUB, A, A },
        { 3.0, NMG_BOOL_SUB, B, 0 }, { 3.0, NMG_BOOL_ISECT, A | B, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("dx " + std::to_string(c.dx) + " op " + std::to_string(c.op) + " marks " +
                     std::to_string(c.marks));
        struct model *mm = nmg_mm();
        struct nmgregion *a = make_leaf(*leaf_box({ 0, 0, 0 }, 0.5, 0), mm);
        struct nmgregion *b = make_leaf(*leaf_box({ c.dx, 0.2, 0.1 }, 0.5, 0.3), mm);
        int bits = c.marks;
        struct nmgregion *out = nullptr;
        ASSERT_EQ(nmg_do_bool_fused(a, b, c.op, &bits, &out, nullptr, &tol), NMG_BOOL_DONE);
        EXPECT_EQ(bits, c.want);
        nmg_km(mm);
    }
}

} // namespace
