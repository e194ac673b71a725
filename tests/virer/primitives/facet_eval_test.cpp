/*
 * facet_eval_test.cpp: the leaf function of facetizing and the evaluation
 * of trees built here from box and sphere leaves: the set rules of empty operands, the
 * progress lines and names, results checked as solids (closure, divergence
 * volume against inclusion and exclusion), operators the evaluation does
 * not take, a million-deep chain, a row of spheres whose union keeps its
 * faces and volume, and every model released.
 */
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bot_test_util.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "ku/str.h"
#include "kt_fatal.h"
#include "shell_check.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/facet.h"
#include "virer/fullpath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "virer/resource.h"
#include "virer/rtg.h"
#include "virer/tree.h"
#include "virer/tree_state.h"
#include "voziva/nmg.h"

namespace {

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

struct Box {
    double lo[3], hi[3];
    double volume() const
    {
        return (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
    }
};

/* Box b as a triangle mesh. */
std::vector<double> box_verts(const Box &b)
{
    std::vector<double> v = bt_cube_verts();
    for (size_t i = 0; i < v.size(); i++)
        v[i] = v[i] == 0 ? b.lo[i % 3] : b.hi[i % 3];
    return v;
}

/* A tessellated leaf named name holding box b in a model of its own. */
union tree *box_leaf(const char *name, const Box &b)
{
    BotForm bf(box_verts(b), bt_cube_faces());
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    EXPECT_EQ(rt_bot_tess(&r, m, &bf.in, nullptr, &kTol), 0);
    union tree *tp = db_tree_new_node(OP_NMG_TESS);
    tp->tr_d.td_name = ku_strdup(name, "region name");
    tp->tr_d.td_r = r;
    return tp;
}

union tree *node(int op, union tree *l, union tree *r)
{
    union tree *tp = db_tree_new_node(op);
    tp->tr_b.tb_left = l;
    tp->tr_b.tb_right = r;
    return tp;
}

union tree *nop()
{
    return db_tree_new_node(OP_NOP);
}

/* The box common to p and q (empty: zero volume). */
Box box_isect(const Box &p, const Box &q)
{
    Box r;
    for (int k = 0; k < 3; k++) {
        r.lo[k] = std::max(p.lo[k], q.lo[k]);
        r.hi[k] = std::min(p.hi[k], q.hi[k]);
        if (r.hi[k] < r.lo[k])
            r.hi[k] = r.lo[k];
    }
    return r;
}

const Box kA = { { 0, 0, 0 }, { 1, 1, 1 } };
const Box kB = { { 0.5, 0.25, 0.125 }, { 1.5, 1.25, 1.125 } };
const Box kC = { { 0.75, -1, -1 }, { 3, 3, 3 } }; /* cuts both through */
const Box kFar = { { 10, 10, 10 }, { 11, 11, 11 } };

/* Every model made by a test is gone at its end. */
class FacetEval : public ::testing::Test {
  protected:
    long live = 0;
    void SetUp() override
    {
        live = nmg_live_blocks();
    }
    void TearDown() override
    {
        EXPECT_EQ(nmg_live_blocks(), live) << "model records leaked";
    }
    union tree *evaluate(union tree *tp, std::string *log)
    {
        kt::LogCapture cap;
        union tree *r = nmg_booltree_evaluate(tp, rt_vlfree(), &kTol, &rt_uniresource);
        *log = cap.text;
        return r;
    }
};

TEST_F(FacetEval, EmptyOperandsFollowTheSetRules)
{
    /* which operand is empty, and what the node becomes: A's own leaf
     * (name and region) or nothing; no boolean runs */
    struct Case {
        const char *what;
        int op;
        bool left_empty, right_empty;
        bool keeps_a;
    } cases[] = {
        { "A u nothing", OP_UNION, false, true, true },
        { "nothing u A", OP_UNION, true, false, true },
        { "A - nothing", OP_SUBTRACT, false, true, true },
        { "nothing - A", OP_SUBTRACT, true, false, false },
        { "A + nothing", OP_INTERSECT, false, true, false },
        { "nothing + A", OP_INTERSECT, true, false, false },
        { "nothing u nothing", OP_UNION, true, true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        union tree *a = box_leaf("A", kA);
        struct nmgregion *ra = a->tr_d.td_r;
        union tree *l = c.left_empty ? nop() : a, *r = c.right_empty ? nop() : a;
        if (c.left_empty && c.right_empty)
            db_free_tree(a, &rt_uniresource);
        union tree *tp = node(c.op, l, r);
        std::string log;
        union tree *res = evaluate(tp, &log);
        EXPECT_EQ(log.find(" {"), std::string::npos) << log;
        if (c.keeps_a) {
            ASSERT_EQ(res, tp);
            EXPECT_EQ(tp->tr_op, OP_NMG_TESS);
            EXPECT_STREQ(tp->tr_d.td_name, "A");
            EXPECT_EQ(tp->tr_d.td_r, ra);
        } else {
            EXPECT_EQ(res, nullptr);
            EXPECT_EQ(tp->tr_op, OP_NOP);
        }
        db_free_tree(tp, &rt_uniresource);
    }
}

TEST_F(FacetEval, OneLeafMovesIntoTheModelAndNothingAnswersOne)
{
    struct model *m = nmg_mm();
    union tree *a = box_leaf("A", kA);
    struct nmgregion *ra = a->tr_d.td_r;
    EXPECT_EQ(nmg_boolean(a, m, rt_vlfree(), &kTol, &rt_uniresource), NMG_BOOLEAN_OK);
    EXPECT_EQ(ra->m_p, m);
    db_free_tree(a, &rt_uniresource);
    /* releasing the tree left the region with m */
    ASSERT_FALSE(ku_list_is_empty(&m->r_hd));
    EXPECT_EQ(NMG_LIST_FIRST(struct nmgregion, &m->r_hd), ra);
    shell_check::Shell sh = shell_check::collect(ra);
    EXPECT_EQ(shell_check::closed_fault(sh), "");
    EXPECT_NEAR((double)shell_check::volume(sh), 1.0, 1e-12);

    /* A + nothing: the empty set, with the message; m keeps what it had */
    union tree *tp = node(OP_INTERSECT, box_leaf("A", kA), nop());
    kt::LogCapture cap;
    EXPECT_EQ(nmg_boolean(tp, m, rt_vlfree(), &kTol, &rt_uniresource), NMG_BOOLEAN_NONE);
    EXPECT_NE(cap.text.find("nmg_boolean(): result of nmg_booltree_evaluate() is NULL\n"),
              std::string::npos);
    EXPECT_EQ(tp->tr_op, OP_NOP);
    EXPECT_EQ(ra->l.forw, &m->r_hd);
    db_free_tree(tp, &rt_uniresource);
    nmg_km(m);
}

TEST_F(FacetEval, NestedBooleansLogTheirStepsInOrderAndNameTheResult)
{
    /* (a u b) - c, and the same with the operands' models already one */
    union tree *tp =
        node(OP_SUBTRACT, node(OP_UNION, box_leaf("a", kA), box_leaf("b", kB)), box_leaf("c", kC));
    std::string log;
    ASSERT_EQ(evaluate(tp, &log), tp);
    EXPECT_EQ(log.find(" {a} u {b}\n"), log.find(" {"));
    size_t first = log.find(" {a} u {b}\n"), second = log.find(" {(a u b)} - {c}\n");
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_LT(first, second);
    EXPECT_EQ(log.find("} ", second + strlen(" {(a u b)} - {c}")), std::string::npos) << log;
    ASSERT_EQ(tp->tr_op, OP_NMG_TESS);
    EXPECT_STREQ(tp->tr_d.td_name, "((a u b) - c)");
    shell_check::Shell sh = shell_check::collect(tp->tr_d.td_r);
    EXPECT_EQ(sh.shells, 1);
    EXPECT_EQ(shell_check::closed_fault(sh), "");
    /* |(A u B) - C| = |A u B| - |(A u B) n C|, each box by its corners */
    auto isect = box_isect;
    double ab = kA.volume() + kB.volume() - isect(kA, kB).volume();
    double abc =
        isect(kA, kC).volume() + isect(kB, kC).volume() - isect(isect(kA, kB), kC).volume();
    EXPECT_NEAR((double)shell_check::volume(sh), ab - abc, 1e-9);
    db_free_tree(tp, &rt_uniresource);
}

TEST_F(FacetEval, AnEmptyBooleanLetsItsParentGoOn)
{
    /* (A + far) u c: the intersection is empty, the union takes c */
    union tree *tp = node(OP_UNION, node(OP_INTERSECT, box_leaf("A", kA), box_leaf("far", kFar)),
                          box_leaf("c", kC));
    std::string log;
    ASSERT_EQ(evaluate(tp, &log), tp);
    EXPECT_NE(log.find(" {A} + {far}\n"), std::string::npos) << log;
    ASSERT_EQ(tp->tr_op, OP_NMG_TESS);
    EXPECT_STREQ(tp->tr_d.td_name, "c");
    EXPECT_NEAR((double)shell_check::volume(shell_check::collect(tp->tr_d.td_r)), kC.volume(),
                1e-9);
    db_free_tree(tp, &rt_uniresource);
}

TEST_F(FacetEval, OperatorsItDoesNotTakeEndInFailureNotAFatalError)
{
    struct Case {
        const char *what;
        int op;
        const char *name;
    } cases[] = {
        { "exclusive or", OP_XOR, "operator 5 (OP_XOR)" },
        { "not", OP_NOT, "operator 8 (OP_NOT)" },
        { "a code of no operator", 99, "operator 99 (unknown)" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct model *m = nmg_mm();
        /* a u (b ? c): a is evaluated first and stays a leaf */
        union tree *odd = c.op == OP_NOT ? node(OP_NOT, box_leaf("b", kB), nullptr)
                                         : node(c.op, box_leaf("b", kB), box_leaf("c", kC));
        union tree *tp = node(OP_UNION, box_leaf("a", kA), odd);
        kt::LogCapture cap;
        std::string fatal;
        int ret = -100;
        EXPECT_FALSE(kt::raises_fatal(
            [&] { ret = nmg_boolean(tp, m, rt_vlfree(), &kTol, &rt_uniresource); }, &fatal))
            << fatal;
        EXPECT_EQ(ret, NMG_BOOLEAN_NONE);
        EXPECT_NE(cap.text.find(c.name), std::string::npos) << cap.text;
        EXPECT_TRUE(ku_list_is_empty(&m->r_hd));
        EXPECT_EQ(tp->tr_op, OP_UNION);
        EXPECT_EQ(tp->tr_b.tb_left->tr_op, OP_NMG_TESS);
        EXPECT_EQ(tp->tr_b.tb_right, odd);
        if (c.op == 99)
            odd->tr_op = OP_XOR; /* so that the release can walk it */
        db_free_tree(tp, &rt_uniresource);
        nmg_km(m);
    }
}

TEST_F(FacetEval, AFailingBooleanStopsTheEvaluationWithItsOperandsWhole)
{
    /* a box whose corner 0 was made twice, 1e-6 apart, under a finer
     * tolerance: the boolean refuses a region with coincident vertices */
    std::vector<double> v = box_verts(kB);
    v.insert(v.end(), { v[0] + 1e-6, v[1], v[2] });
    std::vector<int> f = bt_cube_faces();
    f[0] = 8;
    BotForm bf(v, f);
    struct kn_tol fine = kTol;
    fine.dist = 1e-9;
    fine.dist_sq = fine.dist * fine.dist;
    struct model *bm = nmg_mm();
    struct nmgregion *br = nullptr;
    ASSERT_EQ(rt_bot_tess(&br, bm, &bf.in, nullptr, &fine), 0);
    union tree *bad = db_tree_new_node(OP_NMG_TESS);
    bad->tr_d.td_name = ku_strdup("bad", "region name");
    bad->tr_d.td_r = br;

    union tree *tp = node(OP_UNION, box_leaf("a", kA), bad);
    struct model *m = nmg_mm();
    kt::LogCapture cap;
    std::string fatal;
    int ret = -100;
    EXPECT_FALSE(kt::raises_fatal(
        [&] { ret = nmg_boolean(tp, m, rt_vlfree(), &kTol, &rt_uniresource); }, &fatal))
        << fatal;
    EXPECT_EQ(ret, NMG_BOOLEAN_NONE);
    EXPECT_NE(cap.text.find("the boolean {a} u {bad} failed"), std::string::npos) << cap.text;
    EXPECT_TRUE(ku_list_is_empty(&m->r_hd));
    /* both operands are still leaves holding their regions */
    ASSERT_EQ(tp->tr_op, OP_UNION);
    EXPECT_EQ(tp->tr_b.tb_left->tr_op, OP_NMG_TESS);
    EXPECT_EQ(tp->tr_b.tb_right, bad);
    EXPECT_EQ(bad->tr_d.td_r->l.magic, NMG_REGION_MAGIC);
    db_free_tree(tp, &rt_uniresource);
    nmg_km(m);
}

TEST_F(FacetEval, AMillionDeepUnionOfNothingEvaluatesToNothing)
{
    const size_t n = 1000000;
    union tree *tp = nop();
    for (size_t i = 1; i < n; i++)
        tp = node(OP_UNION, tp, nop());
    struct model *m = nmg_mm();
    kt::LogCapture cap;
    EXPECT_EQ(nmg_booltree_evaluate(tp, rt_vlfree(), &kTol, &rt_uniresource), nullptr);
    EXPECT_EQ(tp->tr_op, OP_NOP);
    EXPECT_EQ(nmg_boolean(tp, m, rt_vlfree(), &kTol, &rt_uniresource), NMG_BOOLEAN_NONE);
    db_free_tree(tp, &rt_uniresource);
    nmg_km(m);
}

/* ---- the leaf function ---- */

/* A walk state and a one-entry path for calling the leaf function. */
struct LeafCall {
    struct model *walk_model = nmg_mm();
    struct kg_tess_tol ttol = shell_check::ttol_of(0, 0.01, 0);
    struct directory dir;
    char name[8] = "shape";
    struct db_full_path path;
    struct db_tree_state ts = rt_initial_tree_state;
    long failed = 0;
    LeafCall()
    {
        memset(&dir, 0, sizeof(dir));
        dir.d_magic = RT_DIR_MAGIC;
        dir.d_namep = name;
        db_full_path_init(&path);
        db_full_path_append(&path, &dir);
        ts.ts_tol = &kTol;
        ts.ts_ttol = &ttol;
        ts.ts_m = &walk_model;
        ts.ts_resp = &rt_uniresource;
        ts.ts_failed_leaves = &failed;
    }
    ~LeafCall()
    {
        db_free_full_path(&path);
        nmg_km(walk_model);
    }
    union tree *call(struct rt_db_internal *ip, std::string *log)
    {
        kt::LogCapture cap;
        union tree *tp = nmg_booltree_leaf_tess(&ts, &path, ip, nullptr);
        *log = cap.text;
        return tp;
    }
};

TEST_F(FacetEval, LeavesAreTessellatedIntoModelsOfTheirOwn)
{
    LeafCall lc;
    BotForm good(box_verts(kA), bt_cube_faces());
    std::string log;
    uint32_t saved = rt_debug;
    rt_debug |= RT_DEBUG_TREEWALK;
    union tree *tp = lc.call(&good.in, &log);
    rt_debug = saved;
    ASSERT_NE(tp, nullptr) << log;
    EXPECT_EQ(tp->tr_op, OP_NMG_TESS);
    EXPECT_STREQ(tp->tr_d.td_name, "shape");
    EXPECT_NE(tp->tr_d.td_r->m_p, lc.walk_model);
    EXPECT_TRUE(ku_list_is_empty(&lc.walk_model->r_hd));
    EXPECT_NE(log.find("nmg_booltree_leaf_tess(shape) OK\n"), std::string::npos) << log;
    EXPECT_EQ(lc.failed, 0);
    db_free_tree(tp, &rt_uniresource);

    /* no state, path or record: nothing, silently */
    kt::LogCapture cap;
    EXPECT_EQ(nmg_booltree_leaf_tess(nullptr, &lc.path, &good.in, nullptr), nullptr);
    EXPECT_EQ(nmg_booltree_leaf_tess(&lc.ts, nullptr, &good.in, nullptr), nullptr);
    EXPECT_EQ(nmg_booltree_leaf_tess(&lc.ts, &lc.path, nullptr, nullptr), nullptr);
    EXPECT_EQ(cap.text, "");
    EXPECT_EQ(lc.failed, 0);
}

TEST_F(FacetEval, LeavesThatCannotBeMadeAreCountedAndLeaveNothing)
{
    /* a row whose tessellation slot is missing, and a plate-mode mesh,
     * which the mesh's slot refuses */
    struct rt_functab no_slot = OBJ[ID_BOT];
    no_slot.ft_tessellate = nullptr;
    BotForm plain(box_verts(kA), bt_cube_faces());
    plain.in.idb_meth = &no_slot;
    BotForm plate(box_verts(kA), bt_cube_faces(), RT_BOT_PLATE);
    plate.set_thickness(std::vector<double>(12, 0.1));
    struct Case {
        const char *what;
        BotForm *form;
        const char *message;
    } cases[] = {
        { "no tessellation slot", &plain, "ERROR(shape): tessellation support not available\n" },
        { "a failing tessellation", &plate, "ERROR(shape): tessellation failure\n" },
    };
    LeafCall lc;
    long want = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string log;
        EXPECT_EQ(lc.call(&c.form->in, &log), nullptr);
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_EQ(lc.failed, ++want);
    }
    plain.in.idb_meth = &OBJ[ID_BOT];
}

/* (A u B) op C for boxes C meeting A and B in planes of their faces: the
 * results hold faces of two loops (pieces of one plane, a hole), and each
 * is a closed solid of the volume inclusion and exclusion gives. */
TEST_F(FacetEval, StackedBoxesEvaluateToClosedSolidsOfTheirVolumes)
{
    const Box kCHigh = { { 0.75, -1, 0.5 }, { 3, 3, 3 } }; /* from B's side, above A's base */
    struct Row {
        const Box *c;
        int op;
    };
    const Row rows[] = {
        { &kCHigh, OP_SUBTRACT }, { &kCHigh, OP_UNION }, { &kCHigh, OP_INTERSECT },
        { &kC, OP_SUBTRACT },     { &kC, OP_UNION },     { &kC, OP_INTERSECT },
    };
    double ab = kA.volume() + kB.volume() - box_isect(kA, kB).volume();
    for (const Row &row : rows) {
        SCOPED_TRACE("C from x " + std::to_string(row.c->lo[0]) + " z " +
                     std::to_string(row.c->lo[2]) + " op " + std::to_string(row.op));
        double abc = box_isect(kA, *row.c).volume() + box_isect(kB, *row.c).volume() -
                     box_isect(box_isect(kA, kB), *row.c).volume();
        double want = row.op == OP_SUBTRACT ? ab - abc
                      : row.op == OP_UNION  ? ab + row.c->volume() - abc
                                            : abc;
        union tree *tp = node(row.op, node(OP_UNION, box_leaf("a", kA), box_leaf("b", kB)),
                              box_leaf("c", *row.c));
        std::string log;
        ASSERT_EQ(evaluate(tp, &log), tp) << log;
        ASSERT_EQ(tp->tr_op, OP_NMG_TESS);
        shell_check::Shell sh = shell_check::collect(tp->tr_d.td_r);
        EXPECT_EQ(sh.shells, 1);
        EXPECT_EQ(shell_check::closed_fault(sh), "");
        EXPECT_NEAR((double)shell_check::volume(sh), want, 1e-9 * want);
        db_free_tree(tp, &rt_uniresource);
    }
}

} // namespace

namespace {

/* A leaf holding the sphere of radius 3 about (x, 0, 0), tessellated by
 * the ellipsoid row at absolute tolerance 0.05, in a model of its own. */
union tree *row_sphere(double x)
{
    struct rt_ell_internal e = {};
    e.magic = RT_ELL_INTERNAL_MAGIC;
    e.v[0] = x;
    e.a[0] = e.b[1] = e.c[2] = 3;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_ELL;
    in.idb_meth = &OBJ[ID_ELL];
    in.idb_ptr = &e;
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, 0.05, 0, 0 };
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    EXPECT_EQ(OBJ[ID_ELL].ft_tessellate(&r, m, &in, &tt, &kTol), 0);
    union tree *tp = db_tree_new_node(OP_NMG_TESS);
    tp->tr_d.td_name = ku_strdup("s", "region name");
    tp->tr_d.td_r = r;
    return tp;
}

/* The left-deep union of a row of ten spheres 4 apart (each meets the
 * next only) is one closed solid with the face count and volume recorded
 * for it (faster searches must not change them), and near the volume of
 * the balls less the nine lenses (the facets cut inside the true spheres). */
TEST_F(FacetEval, ARowOfSpheresUnitesAsBefore)
{
    const int n = 10;
    union tree *tp = row_sphere(0);
    for (int i = 1; i < n; i++)
        tp = node(OP_UNION, tp, row_sphere(4.0 * i));
    std::string log;
    ASSERT_EQ(evaluate(tp, &log), tp) << log;
    ASSERT_EQ(tp->tr_op, OP_NMG_TESS);
    shell_check::Shell sh = shell_check::collect(tp->tr_d.td_r);
    EXPECT_EQ(sh.shells, 1);
    EXPECT_EQ(shell_check::closed_fault(sh), "");
    size_t loops = 0;
    const struct shell *s = NMG_LIST_FIRST(struct shell, &tp->tr_d.td_r->s_hd);
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        if (fu->orientation != OT_SAME)
            continue;
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        loops += NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_EDGEUSE_MAGIC;
    }
    EXPECT_EQ(loops, 1496u);
    double vol = (double)shell_check::volume(sh);
    EXPECT_NEAR(vol, 933.173027827741, 1e-9 * 933.173027827741);
    const double ball = 4.0 / 3.0 * M_PI * 27, lens = M_PI * (12 + 4) * 4 / 12.0;
    EXPECT_NEAR(vol, n * ball - (n - 1) * lens, 0.06 * (n * ball - (n - 1) * lens));
    db_free_tree(tp, &rt_uniresource);
}

} // namespace
