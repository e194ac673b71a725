/*
 * Tests of the helpers the shapes share: list texts into arrays, curve
 * approximation (checked against the curves' closed forms), ellipse
 * polygons, sample counts, absolute tolerances and hit sorting.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/vlist.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/primitive_util.h"
#include "virer/primitives/ell.h"
#include "virer/rt_ray.h"
#include "virer/view_info.h"

// Checks the shared shape helpers on small inputs whose answers can be worked out by hand. The
// curve tests build a linked list of points, let a helper insert more into it, then flatten the
// list into a vector to compare with the closed form; the ellipse test flattens a command list the
// same way. The tests share no state, and each one frees what it or the helper allocated.
enum { PU_X = 0, PU_Y = 1, PU_Z = 2 };

namespace {

// Allocates with ku_malloc so that rt_pnt_list_free can release the whole chain, including points
// a helper inserted. Nested calls build a list from its tail, so node(0, 0, node(2, 1)) starts at
// y = 0.
struct rt_pnt_node *node(double y, double z, struct rt_pnt_node *next = nullptr)
{
    struct rt_pnt_node *n =
        (struct rt_pnt_node *)ku_malloc(sizeof(*n), "struct rt_pnt_node (KU_ALLOC) test");
    KN_VSET(n->p, 0, y, z);
    n->next = next;
    return n;
}

// Drops x, so a test that cares about the plane of the points must look at the nodes themselves.
std::vector<std::pair<double, double>> points(const struct rt_pnt_node *p)
{
    std::vector<std::pair<double, double>> out;
    for (; p; p = p->next)
        out.push_back({ p->p[PU_Y], p->p[PU_Z] });
    return out;
}

// Flattens the chunks in list order, reading only the first nused entries of each. The cast relies
// on the list links sitting at the start of kn_vlist.
std::vector<std::pair<int, std::vector<double>>> vlist_cmds(const struct ku_list *hd)
{
    std::vector<std::pair<int, std::vector<double>>> out;
    for (const struct ku_list *l = hd->forw; l != hd; l = l->forw) {
        const struct kn_vlist *vp = reinterpret_cast<const struct kn_vlist *>(l);
        for (size_t i = 0; i < vp->nused; i++)
            out.push_back({ vp->cmd[i], { vp->pt[i][0], vp->pt[i][1], vp->pt[i][2] } });
    }
    return out;
}

} // namespace

TEST(PrimitiveUtil, ListTextsIntoGivenAndAllocatedArrays)
{
    double given[2] = { 0, 0 };
    double *arr = given;
    // With an array supplied, len is its capacity: the third number of the text is dropped rather
    // than written past given, and the return value is 2.
    int len = 2;
    EXPECT_EQ(rt_tcl_list_to_double_array("1 2 3", &arr, &len), 2);
    EXPECT_EQ(given[0], 1.0);
    EXPECT_EQ(given[1], 2.0);
    EXPECT_EQ(len, 2);

    // A null array with a length of 0 asks the helper to allocate; it sets len to the count, and
    // the caller frees the array. Braces and quotes around an element are stripped.
    double *made = nullptr;
    len = 0;
    EXPECT_EQ(rt_tcl_list_to_double_array("{1.5} \"-2\" 3e2", &made, &len), 3);
    ASSERT_EQ(len, 3);
    EXPECT_EQ(made[0], 1.5);
    EXPECT_EQ(made[1], -2.0);
    EXPECT_EQ(made[2], 300.0);
    ku_free(made, "array");

    int *ints = nullptr;
    // A negative length asks for allocation just as 0 does.
    len = -1;
    // Integers follow the C prefixes, so 0x10 reads as 16 and 010 as octal 8.
    EXPECT_EQ(rt_tcl_list_to_int_array("0x10 010 7", &ints, &len), 3);
    ASSERT_EQ(len, 3);
    EXPECT_EQ(ints[0], 16);
    EXPECT_EQ(ints[1], 8);
    EXPECT_EQ(ints[2], 7);
    ku_free(ints, "array");

    // Empty, malformed and null input must all return 0 and leave both the pointer and the length
    // untouched, so there is nothing to free afterwards.
    made = nullptr;
    len = 0;
    EXPECT_EQ(rt_tcl_list_to_double_array("", &made, &len), 0);
    EXPECT_EQ(rt_tcl_list_to_double_array("{unclosed", &made, &len), 0);
    EXPECT_EQ(rt_tcl_list_to_double_array(nullptr, &made, &len), 0);
    EXPECT_EQ(rt_tcl_list_to_double_array("1", nullptr, &len), 0);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(len, 0);
}

TEST(PrimitiveUtil, ParabolaGainsTheTangentPoint)
{
    // With r = 1 the curve is z = y * y / 4. The chord from (0, 0) to (2, 1) has slope 1/2, and
    // the curve's slope y / 2 equals that at y = 1, giving the new point (1, 0.25).
    struct rt_pnt_node *pts = node(0, 0, node(2, 1));
    EXPECT_EQ(approximate_parabola(pts, 1.0, 1), 1);
    auto got = points(pts);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_DOUBLE_EQ(got[1].first, 1.0);
    EXPECT_DOUBLE_EQ(got[1].second, 0.25);
    EXPECT_EQ(pts->next->p[PU_X], 0.0);

    /* More steps: every point stays on the curve, in order of y. */
    EXPECT_EQ(approximate_parabola(pts, 1.0, 6), 6);
    // The second call refines the same list, so its 6 points join the 3 already there.
    got = points(pts);
    ASSERT_EQ(got.size(), 9u);
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_NEAR(got[i].second, got[i].first * got[i].first / 4.0, 1e-12);
        if (i)
            EXPECT_LT(got[i - 1].first, got[i].first);
    }
    EXPECT_EQ(approximate_parabola(pts, 1.0, 0), 0);
    rt_pnt_list_free(pts);

    // A single node has no chord to refine, so the list must stay as it is.
    struct rt_pnt_node *one = node(0, 0);
    EXPECT_EQ(approximate_parabola(one, 1.0, 3), 0);
    EXPECT_EQ(one->next, nullptr);
    rt_pnt_list_free(one);
}

TEST(PrimitiveUtil, HyperbolaPointsLieOnTheCurve)
{
    const double a = 2.0, b = 3.0, y0 = 1.0, z0 = 5.0;
    // The apex is at (y0, z0): there the root is b, and z0 - a + a leaves z0.
    auto curve = [&](double y) { return z0 - a + (a / b) * sqrt((y - y0) * (y - y0) + b * b); };
    struct rt_pnt_node *pts = node(y0, curve(y0), node(y0 + 4.0, curve(y0 + 4.0)));
    EXPECT_EQ(approximate_hyperbola(pts, a, b, 5), 5);
    auto got = points(pts);
    ASSERT_EQ(got.size(), 7u);
    for (auto &p : got)
        EXPECT_NEAR(p.second, curve(p.first), 1e-12);
    rt_pnt_list_free(pts);

    /* A chord steeper than the asymptotes (slope a/b) gives no point. */
    struct rt_pnt_node *steep = node(0, 0, node(1, 10));
    // The return value is still 2 though the list keeps its two nodes, so it can't be taken as the
    // number of points inserted.
    EXPECT_EQ(approximate_hyperbola(steep, a, b, 2), 2);
    EXPECT_EQ(points(steep).size(), 2u);
    rt_pnt_list_free(steep);
}

TEST(PrimitiveUtil, EllipsePolygonClosesOnItsStart)
{
    struct ku_list hd;
    ku_list_init(&hd);
    point_t c = { 1, 2, 3 };
    vect_t A = { 2, 0, 0 }, B = { 0, 1, 0 };
    plot_ellipse(&hd, c, A, B, 4);
    auto cmds = vlist_cmds(&hd);
    ASSERT_EQ(cmds.size(), 5u);
    EXPECT_EQ(cmds[0].first, KN_VLIST_LINE_MOVE);
    // The polygon starts at c - B and passes c + A, c + B and c - A before returning, so 4
    // segments take one move and four draws.
    const double want[5][3] = { { 1, 1, 3 }, { 3, 2, 3 }, { 1, 3, 3 }, { -1, 2, 3 }, { 1, 1, 3 } };
    for (int i = 0; i < 5; i++) {
        if (i)
            EXPECT_EQ(cmds[i].first, KN_VLIST_LINE_DRAW);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(cmds[i].second[k], want[i][k], 1e-12) << i;
    }
    /* 40 points overflow one chunk of 35 commands. */
    plot_ellipse(&hd, c, A, B, 40);
    // The second plot appends to the first: 5 commands plus one move and 40 draws.
    EXPECT_EQ(vlist_cmds(&hd).size(), 5u + 41u);
    while (hd.forw != &hd) {
        struct ku_list *l = hd.forw;
        ku_list_dequeue(l);
        ku_free(l, "test vlist");
    }
}

TEST(PrimitiveUtil, SampleCountIsMeanExtentOverPointSpacing)
{
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    struct rt_ell_internal *e = (struct rt_ell_internal *)ku_calloc(1, sizeof(*e), "test ell");
    e->magic = RT_ELL_INTERNAL_MAGIC;
    KN_VSET(e->a, 3, 0, 0);
    KN_VSET(e->b, 0, 2, 0);
    KN_VSET(e->c, 0, 0, 1);
    in.idb_major_type = 1;
    in.idb_type = ID_ELL;
    in.idb_meth = &OBJ[ID_ELL];
    in.idb_ptr = e;
    struct view_info info;
    memset(&info, 0, sizeof(info));
    info.tol = KN_TOL_INIT_DEFAULT;
    info.curve_gap = 100;
    info.sample_spacing = 0.5;
    /* extents 6, 4, 2: mean 4 */
    EXPECT_NEAR(primitive_bbox_samples(&in, &info), 8.0, 1e-9);
    // The null row yields no samples. The ellipsoid's row is put back before the record is freed,
    // since freeing goes through idb_meth.
    in.idb_meth = &OBJ[ID_NULL];
    EXPECT_EQ(primitive_bbox_samples(&in, &info), 0.0);
    in.idb_meth = &OBJ[ID_ELL];
    rt_db_free_internal(&in);
}

TEST(PrimitiveUtil, AbsoluteToleranceRules)
{
    // A relative tolerance counts only strictly between 0 and 1, and an absolute one only above 0.
    // The two are compared as plain numbers before scaling, so in the first case 0.01 wins over
    // 0.5 and the result, 0.01 * 100 = 1, is larger than abs.
    struct Case {
        double abs, rel, size, want;
    } cases[] = {
        { 0.5, 0.01, 100, 1.0 },                           /* valid rel <= abs: rel * size */
        { 0.5, 0.8, 100, 0.5 },                            /* rel above abs: abs */
        { 0.5, 0.0, 100, 0.5 },                            /* invalid rel: abs */
        { 0.5, 1.0, 100, 0.5 },   { 0.0, 0.0, 100, 10.0 }, /* no abs, invalid rel: 0.1 * size */
        { -1.0, 0.02, 100, 2.0 }, { 0.0, 1.5, 10, 1.0 },
    };
    for (const Case &c : cases) {
        struct kg_tess_tol t = { KG_TESS_TOL_MAGIC, c.abs, c.rel, 0 };
        EXPECT_DOUBLE_EQ(primitive_get_abs_tolerance(&t, c.size), c.want) << c.abs << " " << c.rel;
    }
}

TEST(PrimitiveUtil, HitSortOrdersByDistance)
{
    const double d[] = { 5, -1, 3, 3, 0, 9, -7, 2 };
    const int n = sizeof(d) / sizeof(d[0]);
    struct hit h[n];
    memset(h, 0, sizeof(h));
    for (int i = 0; i < n; i++) {
        h[i].hit_dist = d[i];
        // Remembers the original index, so the check after sorting can tell whether the other
        // fields travelled with the distance. The two equal distances of 3 may end up in either
        // order.
        h[i].hit_surfno = i;
    }
    primitive_hit_sort(h, n);
    std::vector<double> want(d, d + n);
    std::sort(want.begin(), want.end());
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(h[i].hit_dist, want[i]);
        EXPECT_EQ(d[h[i].hit_surfno], h[i].hit_dist); /* whole records moved */
    }
    // A count of zero must be accepted.
    primitive_hit_sort(h, 0);
}
