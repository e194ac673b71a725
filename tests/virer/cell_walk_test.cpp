/*
 * cell_walk_test.cpp: the cell walk along rays through partitions built
 * from random boxes, checked against brute force: the cells come in the
 * order the ray meets them, each interval starting where the previous one
 * ended, and every leaf the ray crosses by more than a few tolerances is
 * visited.  Plus the cut-plane rule, the infinite box's own pass, the push
 * past a stalled boundary (which once skipped cells), the count of rays
 * cut short, and the backing distance of solids with pieces.  The leaves'
 * neighbour links are checked against descents from the root, and the
 * walk that uses them against the walk that does not, step by step.  The
 * stacked walk is checked against the walk that descends from the root
 * (the same listed cells, intervals to rounding), also through a tree
 * deeper than its stack, and its passing over cells that list only
 * solids every leaf lists against the same walk without it.
 */
#include <math.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/log.h"
#include "virer/resource.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_walk.h"
#include "cut_test_util.h"
#include "virer/rt_walk_internal.h"
#include "kt_fatal.h"

namespace {

/* A resource of its own for one test. */
struct WalkResource {
    struct resource res;
    WalkResource()
    {
        memset(&res, 0, sizeof(res));
        rt_init_resource(&res, 1, NULL);
    }
    ~WalkResource()
    {
        rt_clean_resource_complete(NULL, &res);
    }
};

/* The shooter's start of a walk: inverse direction, model test, first
 * distance.  false when the ray misses the model box. */
bool walk_start(struct rt_shootray_status *ss, struct application *ap, struct resource *resp)
{
    struct rt_i *rtip = ap->a_rt_i;

    memset(ss, 0, sizeof(*ss));
    ss->ap = ap;
    ss->resp = resp;
    ap->a_resource = resp;
    for (int k = 0; k < 3; k++) {
        double c = ap->a_ray.r_dir[k];
        if (c < -1e-39) {
            ss->inv_dir[k] = 1.0 / c;
            ss->step_sign[k] = -1;
        } else if (c > 1e-39) {
            ss->inv_dir[k] = 1.0 / c;
            ss->step_sign[k] = 1;
        } else {
            ss->inv_dir[k] = INFINITY;
            ap->a_ray.r_dir[k] = 0;
            ss->step_sign[k] = 0;
        }
        ss->abs_inv_dir[k] = fabs(ss->inv_dir[k]);
    }
    if (!rt_in_rpp(&ap->a_ray, ss->inv_dir, rtip->rti_model_min, rtip->rti_model_max) ||
        ap->a_ray.r_max < 0)
        return false;
    ss->model_start = ss->box_start = ap->a_ray.r_min;
    ss->model_end = ss->box_end = ap->a_ray.r_max;
    if (ss->box_start < -2)
        ss->box_start = -2;
    ss->curcut = ss->lastcell = &rtip->rti_cut_root;
    KN_VMOVE(ss->walk_min, rtip->rti_model_min);
    KN_VMOVE(ss->walk_max, rtip->rti_model_max);
    ss->newray = ap->a_ray;
    ss->odist_corr = ss->obox_start = ss->obox_end = -99;
    return true;
}

struct Visit {
    const union cutter *cell;
    double start, end;
};

/* Every cell of the walk, up to the infinite box (not included). */
std::vector<Visit> walk_all(struct rt_shootray_status *ss, const struct rt_i *rtip)
{
    std::vector<Visit> out;
    const union cutter *c = rt_advance_to_next_cell(ss);
    while (c && c != &rtip->rti_infinite_box && out.size() < 100000) {
        out.push_back({ c, ss->box_start, ss->box_end });
        ss->box_start = ss->box_end;
        c = rt_advance_to_next_cell(ss);
    }
    return out;
}

void ray(struct application *ap, struct rt_i *rtip, const double pt[3], const double dir[3])
{
    memset(ap, 0, sizeof(*ap));
    ap->a_magic = RT_AP_MAGIC;
    ap->a_ray.magic = RT_RAY_MAGIC;
    ap->a_rt_i = rtip;
    KN_VMOVE(ap->a_ray.r_pt, pt);
    KN_VMOVE(ap->a_ray.r_dir, dir);
    kn_vec_unitize(ap->a_ray.r_dir);
}

/* Walk random rays and compare with the leaves the ray crosses. */
void check_random_walks(CutModel &m, unsigned seed, int nrays)
{
    const double tol = m.rtip->rti_tol.dist;
    std::vector<const union cutter *> leaves;
    cut_test_leaves(&m.rtip->rti_cut_root, &leaves);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-0.2, 1.2), d(-1, 1);
    WalkResource wr;
    int walked = 0;

    for (int r = 0; r < nrays; r++) {
        double pt[3], dir[3];
        for (int k = 0; k < 3; k++) {
            pt[k] = m.rtip->rti_model_min[k] +
                    u(rng) * (m.rtip->rti_model_max[k] - m.rtip->rti_model_min[k]);
            dir[k] = d(rng);
        }
        if (r % 7 == 0)
            dir[r % 3] = 0; /* parallel to one pair of faces */
        struct application ap;
        ray(&ap, m.rtip, pt, dir);
        struct rt_shootray_status ss;
        if (!walk_start(&ss, &ap, &wr.res))
            continue;
        walked++;
        const double from = ss.box_start;
        std::vector<Visit> cells = walk_all(&ss, m.rtip);
        ASSERT_FALSE(cells.empty()) << "ray " << r;

        EXPECT_LE(cells.front().start, std::max(from, ss.model_start) + 3 * tol) << "ray " << r;
        for (size_t i = 0; i < cells.size(); i++) {
            EXPECT_EQ(CUT_BOXNODE, cells[i].cell->cut_type);
            EXPECT_LE(cells[i].start, cells[i].end + 1e-9);
            if (i > 0) {
                EXPECT_NEAR(cells[i - 1].end, cells[i].start, 3 * tol)
                    << "ray " << r << " cell " << i;
                EXPECT_NE(cells[i - 1].cell, cells[i].cell);
            }
        }
        EXPECT_GE(cells.back().end, ss.model_end - 3 * tol) << "ray " << r;

        /* Brute force: each leaf crossed for more than 10 tolerances beyond
         * the start is visited, in the order of its entry. */
        std::vector<std::pair<double, const union cutter *>> crossed;
        for (const union cutter *leaf : leaves) {
            struct xray x = ap.a_ray;
            if (!rt_in_rpp(&x, ss.inv_dir, leaf->bn.box_min, leaf->bn.box_max))
                continue;
            double lo = std::max(x.r_min, from);
            if (x.r_max - lo > 10 * tol)
                crossed.push_back({ lo, leaf });
        }
        std::sort(
            crossed.begin(), crossed.end(),
            [](const std::pair<double, const union cutter *> &a,
               const std::pair<double, const union cutter *> &b) { return a.first < b.first; });
        size_t at = 0;
        for (const auto &cr : crossed) {
            while (at < cells.size() && cells[at].cell != cr.second)
                at++;
            ASSERT_LT(at, cells.size())
                << "ray " << r << ": leaf entered at " << cr.first << " skipped or out of order";
        }
    }
    EXPECT_GT(walked, nrays / 3);
    EXPECT_EQ(0, wr.res.re_rays_truncated);
}

TEST(CellWalk, RandomRaysVisitEveryCrossedCellInOrder)
{
    CutModel m;
    m.add_random(400, 100.0, 10.0, 17);
    m.cut();
    check_random_walks(m, 99, 300);
}

TEST(CellWalk, RandomRaysThroughAParallelBuild)
{
    CutModel m;
    m.add_random(400, 100.0, 10.0, 18);
    m.add_unbounded();
    m.cut(4);
    check_random_walks(m, 98, 200);
}

/* Two slabs on X far apart: the root cuts X just right of the first. */
void two_slabs(CutModel &m)
{
    double a0[3] = { 0, 0, 0 }, a1[3] = { 1, 10, 10 }, b0[3] = { 9, 0, 0 }, b1[3] = { 10, 10, 10 };
    m.add_box(a0, a1);
    m.add_box(b0, b1);
    m.cut();
}

TEST(CellWalk, RayAlongACutPlaneTakesTheRightSide)
{
    CutModel m;
    two_slabs(m);
    ASSERT_EQ(CUT_CUTNODE, m.rtip->rti_cut_root.cut_type);
    ASSERT_EQ(0, m.rtip->rti_cut_root.cn.cut_axis);
    double x = m.rtip->rti_cut_root.cn.cut_point;
    double pt[3] = { x, -5, 5 }, dir[3] = { 0, 1, 0 };
    struct application ap;
    ray(&ap, m.rtip, pt, dir);
    WalkResource wr;
    struct rt_shootray_status ss;
    ASSERT_TRUE(walk_start(&ss, &ap, &wr.res));
    std::vector<Visit> cells = walk_all(&ss, m.rtip);
    ASSERT_FALSE(cells.empty());
    for (const Visit &v : cells)
        EXPECT_GE(v.cell->bn.box_min[0], x);
}

TEST(CellWalk, InfiniteBoxHasOnePassOfItsOwn)
{
    CutModel m;
    two_slabs(m);
    CutModel with;
    double a0[3] = { 0, 0, 0 }, a1[3] = { 1, 10, 10 };
    with.add_box(a0, a1);
    with.add_unbounded();
    with.cut();
    WalkResource wr;
    double pt[3] = { -5, 5, 5 }, dir[3] = { 1, 0, 0 };

    struct application ap;
    ray(&ap, with.rtip, pt, dir);
    struct rt_shootray_status ss;
    ASSERT_TRUE(walk_start(&ss, &ap, &wr.res));
    const union cutter *c;
    int n = 0;
    while ((c = rt_advance_to_next_cell(&ss)) && c != &with.rtip->rti_infinite_box) {
        ss.box_start = ss.box_end;
        n++;
    }
    EXPECT_GT(n, 0);
    EXPECT_EQ(&with.rtip->rti_infinite_box, c);
    EXPECT_EQ(nullptr, rt_advance_to_next_cell(&ss));
    EXPECT_EQ(nullptr, rt_advance_to_next_cell(&ss)); /* and stays over */

    ray(&ap, m.rtip, pt, dir);
    ASSERT_TRUE(walk_start(&ss, &ap, &wr.res));
    while ((c = rt_advance_to_next_cell(&ss)) != nullptr) {
        EXPECT_NE(&m.rtip->rti_infinite_box, c);
        ss.box_start = ss.box_end;
    }
}

/* Three cells along X: [0, 10], [10, 10.5], [10.5, 30]. */
void three_cells(CutModel &m)
{
    KN_VSET(m.rtip->rti_model_min, 0, 0, 0);
    KN_VSET(m.rtip->rti_model_max, 30, 1, 1);
    union cutter *root = &m.rtip->rti_cut_root;
    root->cut_type = CUT_BOXNODE;
    KN_VMOVE(root->bn.box_min, m.rtip->rti_model_min);
    KN_VMOVE(root->bn.box_max, m.rtip->rti_model_max);
    ASSERT_EQ(1, rt_ct_box(m.rtip, root, 0, 10.0, 1));
    ASSERT_EQ(1, rt_ct_box(m.rtip, root->cn.cut_right, 0, 10.5, 1));
}

TEST(CellWalk, PushPastAStalledBoundaryKeepsTheNextCell)
{
    CutModel m;
    three_cells(m);
    WalkResource wr;
    double pt[3] = { -1, 0.5, 0.5 }, dir[3] = { 1, 0, 0 };
    struct application ap;
    ray(&ap, m.rtip, pt, dir);
    struct rt_shootray_status ss;
    ASSERT_TRUE(walk_start(&ss, &ap, &wr.res));
    const union cutter *first = rt_advance_to_next_cell(&ss);
    ASSERT_NE(nullptr, first);
    EXPECT_DOUBLE_EQ(10.0, first->bn.box_max[0]);

    /* The first cell's exit came out short of its face by three
     * tolerances: the next step stays in it and the walk must push.  A
     * push by the boundary distance (11 units) would land in the last
     * cell and skip the thin one. */
    ss.box_start = ss.box_end = 11.0 - 3 * m.rtip->rti_tol.dist;
    const union cutter *next = rt_advance_to_next_cell(&ss);
    ASSERT_NE(nullptr, next);
    EXPECT_DOUBLE_EQ(10.0, next->bn.box_min[0]);
    EXPECT_DOUBLE_EQ(10.5, next->bn.box_max[0]);
    EXPECT_EQ(0, wr.res.re_rays_truncated);
}

TEST(CellWalk, RayStuckAfterFourPushesIsCutShortAndCounted)
{
    CutModel m;
    three_cells(m);
    WalkResource wr;
    double pt[3] = { -1, 0.5, 0.5 }, dir[3] = { 1, 0, 0 };
    struct application ap;
    ray(&ap, m.rtip, pt, dir);
    ap.a_x = 3;
    ap.a_y = 4;
    struct rt_shootray_status ss;
    ASSERT_TRUE(walk_start(&ss, &ap, &wr.res));
    ASSERT_NE(nullptr, rt_advance_to_next_cell(&ss));
    ss.box_start = ss.box_end = 6.0; /* deep inside the first cell */
    kt::LogCapture log;
    EXPECT_EQ(nullptr, rt_advance_to_next_cell(&ss));
    EXPECT_NE(std::string::npos,
              log.text.find("rt_advance_to_next_cell(): INTERNAL ERROR: infinite loop aborted, "
                            "ray 3, 4 truncated\n"))
        << log.text;
    EXPECT_EQ(1, wr.res.re_rays_truncated);
}

TEST(CellWalk, FarStartWalksEveryCell)
{
    CutModel m;
    m.add_random(300, 50.0, 6.0, 31);
    m.cut();
    std::vector<const union cutter *> leaves;
    cut_test_leaves(&m.rtip->rti_cut_root, &leaves);
    WalkResource wr;
    /* Far enough that a tolerance step is lost in rounding. */
    double pt[3] = { -1e13, 25.3, 25.7 }, dir[3] = { 1, 0, 0 };
    struct application ap;
    ray(&ap, m.rtip, pt, dir);
    struct rt_shootray_status ss;
    ASSERT_TRUE(walk_start(&ss, &ap, &wr.res));
    std::vector<Visit> cells = walk_all(&ss, m.rtip);
    int crossed = 0;
    for (const union cutter *leaf : leaves)
        if (leaf->bn.box_min[1] <= 25.3 && 25.3 < leaf->bn.box_max[1] &&
            leaf->bn.box_min[2] <= 25.7 && 25.7 < leaf->bn.box_max[2])
            crossed++;
    EXPECT_EQ((size_t)crossed, cells.size());
}

/* 1 when leaf lies in the subtree at node. */
bool under(const union cutter *node, const union cutter *leaf)
{
    if (node == leaf)
        return true;
    if (node->cut_type != CUT_CUTNODE)
        return false;
    return under(node->cn.cut_left, leaf) || under(node->cn.cut_right, leaf);
}

/* Every face link of every leaf holds the leaves just across that face
 * (sampled over the face), and a face without a link lies on the model
 * box. */
void check_links(CutModel &m)
{
    ASSERT_EQ(1, m.rtip->rti_cut_linked);
    const union cutter *root = &m.rtip->rti_cut_root;
    std::vector<const union cutter *> leaves;
    cut_test_leaves(root, &leaves);
    int linked = 0;
    for (const union cutter *leaf : leaves) {
        const struct boxnode *bp = &leaf->bn;
        for (int f = 0; f < 6; f++) {
            const int a = f / 2, high = f & 1;
            const double face = high ? bp->box_max[a] : bp->box_min[a];
            const union cutter *link = bp->box_links[f];
            if (!link) {
                EXPECT_EQ(face, high ? m.rtip->rti_model_max[a] : m.rtip->rti_model_min[a]);
                continue;
            }
            linked++;
            EXPECT_FALSE(under(link, leaf)) << "a link leads back into its own cell";
            const int b = (a + 1) % 3, c = (a + 2) % 3;
            for (double fb : { 0.01, 0.5, 0.99 }) {
                for (double fc : { 0.01, 0.5, 0.99 }) {
                    double p[3];
                    p[a] = high ? face : nextafter(face, -INFINITY);
                    p[b] = bp->box_min[b] + fb * (bp->box_max[b] - bp->box_min[b]);
                    p[c] = bp->box_min[c] + fc * (bp->box_max[c] - bp->box_min[c]);
                    const union cutter *across = cut_test_leaf(root, p);
                    EXPECT_NE(leaf, across);
                    EXPECT_TRUE(under(link, across)) << "face " << f;
                }
            }
        }
    }
    EXPECT_GT(linked, 0);
}

TEST(CellLinks, EveryFaceLinkHoldsTheCellsAcrossIt)
{
    CutModel m;
    m.add_random(400, 100.0, 10.0, 17);
    m.cut();
    check_links(m);
    CutModel par;
    par.add_random(300, 60.0, 4.0, 19);
    par.add_unbounded();
    par.cut(4);
    check_links(par);
}

TEST(CellLinks, ASplitAfterTheBuildUnlinksThePartition)
{
    CutModel m;
    m.add_random(100, 50.0, 6.0, 23);
    m.cut();
    ASSERT_EQ(1, m.rtip->rti_cut_linked);
    std::vector<const union cutter *> leaves;
    cut_test_leaves(&m.rtip->rti_cut_root, &leaves);
    union cutter *leaf = const_cast<union cutter *>(leaves[leaves.size() / 2]);
    double mid = 0.5 * (leaf->bn.box_min[0] + leaf->bn.box_max[0]);
    ASSERT_EQ(1, rt_ct_box(m.rtip, leaf, 0, mid, 1));
    EXPECT_EQ(0, m.rtip->rti_cut_linked);
}

struct Step {
    const union cutter *cell;
    double start, end, dist_corr;
    double pt[3];
};

/* Expects ray r's walk got to meet want's cells with the same numbers, bit
 * for bit; returns whether both met as many cells (else nothing else is
 * compared). */
bool same_steps(const std::vector<Step> &want, const std::vector<Step> &got, int r)
{
    EXPECT_EQ(want.size(), got.size()) << "ray " << r;
    if (want.size() != got.size())
        return false;
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(want[i].cell, got[i].cell) << "ray " << r << " cell " << i;
        EXPECT_EQ(want[i].start, got[i].start) << "ray " << r << " cell " << i;
        EXPECT_EQ(want[i].end, got[i].end) << "ray " << r << " cell " << i;
        EXPECT_EQ(want[i].dist_corr, got[i].dist_corr) << "ray " << r << " cell " << i;
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(want[i].pt[j], got[i].pt[j]) << "ray " << r << " cell " << i;
    }
    return true;
}

/* The walk of the ray with the links used or not. */
std::vector<Step> walk_steps(CutModel &m, const double pt[3], const double dir[3], int linked,
                             struct resource *resp)
{
    std::vector<Step> out;
    struct application ap;
    ray(&ap, m.rtip, pt, dir);
    struct rt_shootray_status ss;
    m.rtip->rti_cut_linked = linked;
    if (walk_start(&ss, &ap, resp)) {
        const union cutter *c;
        while ((c = rt_advance_to_next_cell(&ss)) != nullptr && out.size() < 100000) {
            out.push_back({ c, ss.box_start, ss.box_end, ss.dist_corr,
                            { ss.newray.r_pt[0], ss.newray.r_pt[1], ss.newray.r_pt[2] } });
            ss.box_start = ss.box_end;
        }
    }
    m.rtip->rti_cut_linked = 1;
    return out;
}

/* Ray r of a seeded set: random, along a cell face, along a cell edge,
 * through a cell corner, or diagonal across cells of one size. */
void pick_ray(CutModel &m, const std::vector<const union cutter *> &leaves, std::mt19937 &rng,
              int r, double pt[3], double dir[3])
{
    std::uniform_real_distribution<double> u(-0.2, 1.2), d(-1, 1);
    for (int k = 0; k < 3; k++) {
        pt[k] = m.rtip->rti_model_min[k] +
                u(rng) * (m.rtip->rti_model_max[k] - m.rtip->rti_model_min[k]);
        dir[k] = d(rng);
    }
    const union cutter *leaf = leaves[rng() % leaves.size()];
    int k = r % 3;
    switch (r % 6) {
    case 1: /* along a cell face */
        pt[k] = leaf->bn.box_min[k];
        dir[k] = 0;
        break;
    case 2: /* along an edge of a cell */
        pt[k] = leaf->bn.box_max[k];
        pt[(k + 1) % 3] = leaf->bn.box_min[(k + 1) % 3];
        dir[k] = dir[(k + 1) % 3] = 0;
        break;
    case 3: /* through a corner of a cell */
        for (int j = 0; j < 3; j++)
            pt[j] = leaf->bn.box_min[j];
        break;
    case 4: /* diagonal across cells of one size */
        for (int j = 0; j < 3; j++)
            dir[j] = (j == k ? -1 : 1);
        break;
    default: break;
    }
    if (dir[0] == 0 && dir[1] == 0 && dir[2] == 0)
        dir[0] = 1;
}

/* Random rays, rays along cut planes and rays from points on them: the
 * linked walk gives the cells, intervals and restart points of the walk
 * that descends from the root, bit for bit. */
void check_linked_walks(CutModel &m, unsigned seed, int nrays)
{
    std::vector<const union cutter *> leaves;
    cut_test_leaves(&m.rtip->rti_cut_root, &leaves);
    std::mt19937 rng(seed);
    WalkResource wr;
    size_t steps = 0;
    for (int r = 0; r < nrays; r++) {
        double pt[3], dir[3];
        pick_ray(m, leaves, rng, r, pt, dir);
        std::vector<Step> got = walk_steps(m, pt, dir, 1, &wr.res);
        std::vector<Step> want = walk_steps(m, pt, dir, 0, &wr.res);
        ASSERT_TRUE(same_steps(want, got, r));
        steps += got.size();
    }
    EXPECT_GT(steps, (size_t)nrays);
}

/* The stacked walk of the ray (empty cells passed over inside it). */
std::vector<Step> walk_stacked(CutModel &m, const double pt[3], const double dir[3],
                               struct resource *resp)
{
    std::vector<Step> out;
    struct application ap;
    ray(&ap, m.rtip, pt, dir);
    struct rt_shootray_status ss;
    if (walk_start(&ss, &ap, resp)) {
        rt_walk_stack_start(&ss, &m.rtip->rti_cut_root);
        const union cutter *c;
        while ((c = rt_advance_to_next_cell(&ss)) != nullptr && out.size() < 100000) {
            out.push_back({ c, ss.box_start, ss.box_end, ss.dist_corr,
                            { ss.newray.r_pt[0], ss.newray.r_pt[1], ss.newray.r_pt[2] } });
            ss.box_start = ss.box_end;
        }
    }
    return out;
}

/* The cells of a walk that list something and that the ray crosses for
 * more than ten tolerances (the walks may differ on slivers thinner). */
std::vector<const union cutter *> solid_cells(const std::vector<Step> &walk, double tol)
{
    std::vector<const union cutter *> out;
    for (const Step &s : walk)
        if (s.cell->bn.box_count + s.cell->bn.box_piece_count > 0 && s.end - s.start > 10 * tol)
            out.push_back(s.cell);
    return out;
}

/* The stacked walk against the point-by-point walk from the root over the
 * same seeded rays: the same cells that list something, in the same order;
 * each interval not empty, its middle
 * inside its own cell, newray started at its entry, the gaps between them
 * holding only empty cells, and nothing but the infinite box after it. */
void check_stacked_walks(CutModel &m, unsigned seed, int nrays)
{
    const double tol = m.rtip->rti_tol.dist;
    const union cutter *root = &m.rtip->rti_cut_root;
    std::vector<const union cutter *> leaves;
    cut_test_leaves(root, &leaves);
    std::mt19937 rng(seed);
    WalkResource wr;
    size_t cells = 0;
    for (int r = 0; r < nrays; r++) {
        double pt[3], dir[3];
        pick_ray(m, leaves, rng, r, pt, dir);
        std::vector<Step> got = walk_stacked(m, pt, dir, &wr.res);
        std::vector<Step> want = walk_steps(m, pt, dir, 0, &wr.res);
        if (!got.empty() && got.back().cell == &m.rtip->rti_infinite_box)
            got.pop_back();
        if (!want.empty() && want.back().cell == &m.rtip->rti_infinite_box)
            want.pop_back();
        ASSERT_EQ(solid_cells(want, tol), solid_cells(got, tol)) << "ray " << r;
        struct application ap;
        ray(&ap, m.rtip, pt, dir);
        const double *o = ap.a_ray.r_pt, *d = ap.a_ray.r_dir;
        for (size_t i = 0; i < got.size(); i++) {
            const Step &s = got[i];
            ASSERT_EQ(CUT_BOXNODE, s.cell->cut_type) << "ray " << r;
            EXPECT_GT(s.cell->bn.box_count + s.cell->bn.box_piece_count, 0u) << "ray " << r;
            /* Only a ray that touches the model at one point has a cell
             * of no length, its only one. */
            if (got.size() > 1)
                EXPECT_LT(s.start, s.end) << "ray " << r << " cell " << i;
            else
                EXPECT_LE(s.start, s.end) << "ray " << r;
            EXPECT_EQ(s.start, s.dist_corr);
            for (int j = 0; j < 3; j++)
                EXPECT_EQ(o[j] + s.start * d[j], s.pt[j]) << "ray " << r << " cell " << i;
            if (s.end - s.start > 10 * tol) {
                double mid[3];
                KN_VJOIN1(mid, o, 0.5 * (s.start + s.end), d);
                EXPECT_EQ(s.cell, cut_test_leaf(root, mid)) << "ray " << r << " cell " << i;
            }
            if (i > 0) {
                EXPECT_LE(got[i - 1].end, s.start) << "ray " << r << " cell " << i;
                if (s.start - got[i - 1].end > 10 * tol) {
                    double mid[3];
                    KN_VJOIN1(mid, o, 0.5 * (s.start + got[i - 1].end), d);
                    const union cutter *gap = cut_test_leaf(root, mid);
                    EXPECT_EQ(0u, gap->bn.box_count + gap->bn.box_piece_count)
                        << "ray " << r << " cell " << i << ": a listed cell was passed over";
                }
            }
        }
        cells += got.size();
    }
    EXPECT_GT(cells, (size_t)nrays / 2);
}

TEST(CellWalk, LinkedWalkGivesTheCellsOfTheRootDescent)
{
    CutModel m;
    m.add_random(400, 100.0, 10.0, 17);
    m.cut();
    check_linked_walks(m, 5, 600);
    CutModel par;
    par.add_random(500, 80.0, 3.0, 29);
    par.add_unbounded();
    par.cut(4);
    check_linked_walks(par, 6, 600);
}

/* Sets rt_walk_skip_everywhere for one scope. */
struct SkipEverywhere {
    int saved = rt_walk_skip_everywhere;
    explicit SkipEverywhere(int on)
    {
        rt_walk_skip_everywhere = on;
    }
    ~SkipEverywhere()
    {
        rt_walk_skip_everywhere = saved;
    }
};

TEST(CellWalk, StackedWalkGivesTheListedCellsOfTheRootDescent)
{
    /* Every listed cell, as a walk whose caller shoots nothing sees it. */
    SkipEverywhere off(0);
    CutModel m;
    m.add_random(400, 100.0, 10.0, 17);
    m.cut();
    check_stacked_walks(m, 5, 1200);
    CutModel par;
    par.add_random(500, 80.0, 3.0, 29);
    par.add_unbounded();
    par.cut(4);
    check_stacked_walks(par, 6, 1200);
}

/* 1 when every leaf lists stp (brute force over the leaves). */
bool listed_everywhere(const std::vector<const union cutter *> &leaves, const struct soltab *stp)
{
    for (const union cutter *c : leaves) {
        bool found = false;
        for (size_t i = 0; i < c->bn.box_count && !found; i++)
            found = c->bn.box_solids[i] == stp;
        if (!found)
            return false;
    }
    return true;
}

/* The leaves marked for passing over are exactly the empty ones and
 * those that list whole solids only, each listed in every leaf; a stacked walk with the marks
 * in use gives the cells of the walk without them, less the marked ones
 * after the first cell ending at or after -2, intervals and restart
 * points bit for bit (the infinite box's too, which it inherits from the
 * last listed cell crossed). */
void check_everywhere_walks(CutModel &m, unsigned seed, int nrays, size_t *passed_over)
{
    std::vector<const union cutter *> leaves;
    cut_test_leaves(&m.rtip->rti_cut_root, &leaves);
    size_t marked = 0;
    for (const union cutter *c : leaves) {
        bool want = c->bn.box_count > 0 && c->bn.box_piece_count == 0;
        for (size_t i = 0; i < c->bn.box_count && want; i++)
            want = listed_everywhere(leaves, c->bn.box_solids[i]);
        const bool empty = c->bn.box_count == 0 && c->bn.box_piece_count == 0;
        EXPECT_EQ((want ? RT_CELL_SKIP_EVERYWHERE : 0) | (empty ? RT_CELL_SKIP_EMPTY : 0),
                  c->bn.box_walk_skip);
        marked += want;
    }
    EXPECT_GT(marked, 0u);
    EXPECT_EQ(RT_CELL_SKIP_EVERYWHERE, m.rtip->rti_infinite_box.bn.box_walk_skip);
    std::mt19937 rng(seed);
    WalkResource on_res, off_res;
    for (int r = 0; r < nrays; r++) {
        double pt[3], dir[3];
        pick_ray(m, leaves, rng, r, pt, dir);
        std::vector<Step> all, got;
        {
            SkipEverywhere off(0);
            all = walk_stacked(m, pt, dir, &off_res.res);
        }
        {
            SkipEverywhere on(1);
            got = walk_stacked(m, pt, dir, &on_res.res);
        }
        std::vector<Step> want;
        bool shot = false;
        for (const Step &s : all) {
            if (shot && s.cell != &m.rtip->rti_infinite_box &&
                (s.cell->bn.box_walk_skip & RT_CELL_SKIP_EVERYWHERE)) {
                ++*passed_over;
                continue;
            }
            shot = shot || s.end >= -2;
            want.push_back(s);
        }
        ASSERT_TRUE(same_steps(want, got, r));
    }
    /* A cell passed over counts its entries as the shooter's skips would. */
    EXPECT_EQ(off_res.res.re_empty_cells, on_res.res.re_empty_cells);
    EXPECT_GT(on_res.res.re_dup_skips, 0);
}

TEST(CellWalk, StackedWalkPassesOverCellsOfSolidsMetEverywhere)
{
    size_t passed_over = 0;
    CutModel m;
    m.add_random(300, 100.0, 6.0, 41);
    m.add_unbounded();
    m.add_unbounded();
    m.cut();
    check_everywhere_walks(m, 12, 800, &passed_over);
    CutModel par;
    par.add_random(500, 80.0, 3.0, 29);
    par.add_unbounded();
    par.cut(4);
    check_everywhere_walks(par, 13, 800, &passed_over);
    EXPECT_GT(passed_over, 200u);
    /* Without unbounded solids nothing is listed everywhere. */
    CutModel plain;
    plain.add_random(200, 100.0, 6.0, 43);
    plain.cut();
    std::vector<const union cutter *> leaves;
    cut_test_leaves(&plain.rtip->rti_cut_root, &leaves);
    for (const union cutter *c : leaves)
        EXPECT_EQ(0, c->bn.box_walk_skip & RT_CELL_SKIP_EVERYWHERE);
    EXPECT_EQ(0, plain.rtip->rti_infinite_box.bn.box_walk_skip);
}

/* A hand-made chain of cuts deeper than the walk's stack: each cut's far
 * side is a one-solid cell, its near side the next cut. */
TEST(CellWalk, StackedWalkThroughATreeDeeperThanItsStack)
{
    const int depth = 3 * RT_WALK_STACK_DEPTH;
    CutModel m;
    double lo[3] = { 0, 0, 0 }, hi[3] = { (double)depth + 1, 1, 1 };
    struct soltab *stp = m.add_box(lo, hi);
    std::vector<union cutter> nodes((size_t)(2 * depth + 1));
    memset(nodes.data(), 0, nodes.size() * sizeof(union cutter));
    union cutter *root = &nodes[0];
    for (int k = 0; k < depth; k++) {
        union cutter *cut = &nodes[(size_t)k], *leaf = &nodes[(size_t)(depth + k)];
        cut->cn.cut_type = CUT_CUTNODE;
        cut->cn.cut_axis = 0;
        cut->cn.cut_point = depth - k; /* near side: x below it */
        cut->cn.cut_left = k + 1 < depth ? &nodes[(size_t)(k + 1)] : &nodes[(size_t)(2 * depth)];
        cut->cn.cut_right = leaf;
        leaf->bn.bn_type = CUT_BOXNODE;
        KN_VSET(leaf->bn.box_min, depth - k, 0, 0);
        KN_VSET(leaf->bn.box_max, depth - k + 1, 1, 1);
        leaf->bn.box_solids = &stp;
        leaf->bn.box_count = 1;
    }
    union cutter *first = &nodes[(size_t)(2 * depth)];
    first->bn.bn_type = CUT_BOXNODE;
    KN_VSET(first->bn.box_min, 0, 0, 0);
    KN_VSET(first->bn.box_max, 1, 1, 1);
    first->bn.box_solids = &stp;
    first->bn.box_count = 1;
    KN_VMOVE(m.rtip->rti_model_min, lo);
    KN_VMOVE(m.rtip->rti_model_max, hi);

    double pt[3] = { -3, 0.5, 0.5 }, dir[3] = { 1, 0, 0 };
    struct application ap;
    ray(&ap, m.rtip, pt, dir);
    WalkResource wr;
    struct rt_shootray_status ss;
    ASSERT_TRUE(walk_start(&ss, &ap, &wr.res));
    rt_walk_stack_start(&ss, root);
    std::vector<Visit> cells = walk_all(&ss, m.rtip);
    ASSERT_EQ((size_t)depth + 1, cells.size());
    for (int i = 0; i <= depth; i++) {
        EXPECT_EQ(cells[(size_t)i].cell->bn.box_min[0], (double)i) << i;
        EXPECT_EQ(cells[(size_t)i].start, 3.0 + i) << i;
        EXPECT_EQ(cells[(size_t)i].end, 4.0 + i) << i;
    }
}

TEST(BackingDistance, PiecesReachingBehindTheStartAreMarked)
{
    CutModel m;
    m.add_pieces({ cut_test_rpp(-10, 0, 0, 0, 1, 1), cut_test_rpp(0, 0, 0, 10, 1, 1) });
    double a0[3] = { 12, 0, 0 }, a1[3] = { 14, 1, 1 };
    m.add_box(a0, a1);
    m.cut();
    WalkResource wr;
    double pt[3] = { 0.5, 0.5, 0.5 }, dir[3] = { 1, 0, 0 };
    struct application ap;
    ray(&ap, m.rtip, pt, dir);
    struct rt_shootray_status ss;
    ASSERT_TRUE(walk_start(&ss, &ap, &wr.res));
    struct ku_bitv *bits = ku_bitv_new(m.rtip->nsolids);
    EXPECT_DOUBLE_EQ(-10.5, rt_backing_distance(&ss, bits));
    EXPECT_TRUE(KU_BITV_TEST(bits, m.solids[0]->st_bit));
    EXPECT_FALSE(KU_BITV_TEST(bits, m.solids[1]->st_bit));
    ku_bitv_free(bits);
}

TEST(BackingDistance, ModelBehindTheStartMarksNothing)
{
    CutModel m;
    m.add_pieces({ cut_test_rpp(-10, 0, 0, 0, 1, 1), cut_test_rpp(0, 0, 0, 10, 1, 1) });
    m.cut();
    WalkResource wr;
    double pt[3] = { 20, 0.5, 0.5 }, dir[3] = { 1, 0, 0 };
    struct application ap;
    ray(&ap, m.rtip, pt, dir);
    struct rt_shootray_status ss;
    memset(&ss, 0, sizeof(ss));
    ss.ap = &ap;
    ss.resp = &wr.res;
    KN_VSET(ss.inv_dir, 1, INFINITY, INFINITY);
    ASSERT_EQ(1, rt_in_rpp(&ap.a_ray, ss.inv_dir, m.rtip->rti_model_min, m.rtip->rti_model_max));
    ASSERT_LT(ap.a_ray.r_max, 0);
    struct ku_bitv *bits = ku_bitv_new(m.rtip->nsolids);
    EXPECT_DOUBLE_EQ(-2.0, rt_backing_distance(&ss, bits));
    EXPECT_FALSE(KU_BITV_TEST(bits, m.solids[0]->st_bit));
    ku_bitv_free(bits);
}

} // namespace
