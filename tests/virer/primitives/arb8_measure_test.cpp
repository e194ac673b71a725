/*
 * arb8_measure_test.cpp: the eight-vertex polyhedron's volume, surface
 * area and centroid against closed forms for the standard layouts (a
 * triangle face counted once, a trapezoid face at its true area, the
 * centroid weighted by volume), and its wireframe command by command.
 */
#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include "ku/list.h"
#include "kn/vlist.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/arb8.h"
#include "virer/rtg.h"

namespace {

// The form points at the record inside the same object. A copy would still point at the first
// object's record, and the record must not be passed to rt_db_free_internal because it is not on
// the heap. pts needs at least eight points of three coordinates.
struct ArbForm {
    struct rt_arb_internal rec;
    struct rt_db_internal in;
    explicit ArbForm(const std::vector<std::vector<double>> &pts)
    {
        rec.magic = RT_ARB_INTERNAL_MAGIC;
        for (int i = 0; i < 8; i++)
            for (int k = 0; k < 3; k++)
                rec.pt[i][k] = pts[i][k];
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_ARB8;
        in.idb_meth = &OBJ[ID_ARB8];
        in.idb_ptr = &rec;
    }
};

// Solids with fewer than eight corners repeat vertices, so some faces shrink to triangles, edges
// or points. The expected values come from elementary formulas and not from the code under test.
TEST(ArbMeasure, StandardLayoutsMeasureAsTheirSolids)
{
    // The slant height of the sloping faces below: they rise 1 over a run of 0.5, and sqrt(1 +
    // 0.25) is sqrt(1.25). In the frustum each side is a trapezoid of (2 + 1) / 2 * r125, four of
    // them giving 6 * r125. Its volume is (4 + 1 + 2) / 3 = 7/3. At height z its side is 2 - z, so
    // the centroid height is the integral of z * (2 - z)^2 from 0 to 1, 11/12, divided by 7/3,
    // which is 11/28.
    const double r125 = sqrt(1.25);
    struct Case {
        const char *what;
        std::vector<std::vector<double>> pts;
        double vol, area;
        double cent[3];
    } cases[] = {
        { "unit cube",
          { { 0, 0, 0 },
            { 1, 0, 0 },
            { 1, 1, 0 },
            { 0, 1, 0 },
            { 0, 0, 1 },
            { 1, 0, 1 },
            { 1, 1, 1 },
            { 0, 1, 1 } },
          1,
          6,
          { 0.5, 0.5, 0.5 } },
        { "box 2 x 3 x 4",
          { { 0, 0, 0 },
            { 2, 0, 0 },
            { 2, 3, 0 },
            { 0, 3, 0 },
            { 0, 0, 4 },
            { 2, 0, 4 },
            { 2, 3, 4 },
            { 0, 3, 4 } },
          24,
          52,
          { 1, 1.5, 2 } },
        { "tetrahedron (1 2 3 1 4 4 4 4)",
          { { 0, 0, 0 },
            { 1, 0, 0 },
            { 0, 1, 0 },
            { 0, 0, 0 },
            { 0, 0, 1 },
            { 0, 0, 1 },
            { 0, 0, 1 },
            { 0, 0, 1 } },
          1.0 / 6.0,
          1.5 + sqrt(3.0) / 2,
          { 0.25, 0.25, 0.25 } },
        { "pyramid on the unit square (1 2 3 4 5 5 5 5)",
          { { 0, 0, 0 },
            { 1, 0, 0 },
            { 1, 1, 0 },
            { 0, 1, 0 },
            { 0.5, 0.5, 1 },
            { 0.5, 0.5, 1 },
            { 0.5, 0.5, 1 },
            { 0.5, 0.5, 1 } },
          1.0 / 3.0,
          1 + 4 * 0.5 * sqrt(1.25),
          { 0.5, 0.5, 0.25 } },
        { "wedge (1 2 3 4 5 5 6 6)",
          { { 0, 0, 0 },
            { 1, 0, 0 },
            { 1, 1, 0 },
            { 0, 1, 0 },
            { 0.5, 0, 1 },
            { 0.5, 0, 1 },
            { 0.5, 1, 1 },
            { 0.5, 1, 1 } },
          0.5,
          1 + 2 * r125 + 2 * 0.5,
          { 0.5, 0.5, 1.0 / 3.0 } },
        { "frustum from [0,2]^2 to [0.5,1.5]^2",
          { { 0, 0, 0 },
            { 2, 0, 0 },
            { 2, 2, 0 },
            { 0, 2, 0 },
            { 0.5, 0.5, 1 },
            { 1.5, 0.5, 1 },
            { 1.5, 1.5, 1 },
            { 0.5, 1.5, 1 } },
          7.0 / 3.0,
          5 + 6 * r125,
          { 1, 1, 11.0 / 28.0 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ArbForm f(c.pts);
        // Volume and centroid start at values that are wrong for each case, so a slot that wrote
        // nothing would fail.
        double vol = 123, area = 0;
        point_t cent = { 9, 9, 9 };
        OBJ[ID_ARB8].ft_volume(&vol, &f.in);
        OBJ[ID_ARB8].ft_surf_area(&area, &f.in);
        OBJ[ID_ARB8].ft_centroid(&cent, &f.in);
        EXPECT_NEAR(vol, c.vol, 1e-12);
        EXPECT_NEAR(area, c.area, 1e-12);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(cent[k], c.cent[k], 1e-12) << k;
    }
}

// Vertices 5 to 8 stay at the origin, so the whole record lies in the plane z = 0. The volume is
// written as exactly 0, while the centroid is left untouched instead of being divided by that
// zero.
TEST(ArbMeasure, AFlatRecordHasNoVolumeAndKeepsTheCentroid)
{
    std::vector<std::vector<double>> flat(8, { 0, 0, 0 });
    flat[1] = { 1, 0, 0 };
    flat[2] = { 1, 1, 0 };
    flat[3] = { 0, 1, 0 };
    ArbForm f(flat);
    // The start value of 1 shows that the zero is really stored.
    double vol = 1;
    point_t cent = { 7, 8, 9 };
    rt_arb_volume(&vol, &f.in);
    rt_arb_centroid(&cent, &f.in);
    EXPECT_EQ(vol, 0);
    EXPECT_EQ(cent[0], 7);
    EXPECT_EQ(cent[2], 9);
}

// Each vertex i gets i as its x coordinate, so a plotted point tells which vertex it came from;
// adding 1 gives the numbers used in the layouts.
TEST(ArbPlot, FourPolylinesDrawTheTwelveEdges)
{
    std::vector<std::vector<double>> pts;
    for (int i = 0; i < 8; i++)
        pts.push_back({ (double)i, 10.0 * i, 100.0 * i });
    ArbForm f(pts);
    struct ku_list head;
    ku_list_init(&head);
    ASSERT_EQ(OBJ[ID_ARB8].ft_plot(&head, &f.in, nullptr, nullptr, nullptr), 0);
    std::vector<int> cmds, verts;
    // The list is circular, so the walk ends when it is back at the head. The cast needs the links
    // to be the first member of kn_vlist.
    for (struct ku_list *lp = head.forw; lp != &head; lp = lp->forw) {
        struct kn_vlist *vp = (struct kn_vlist *)lp;
        for (size_t i = 0; i < vp->nused; i++) {
            cmds.push_back(vp->cmd[i]);
            verts.push_back((int)vp->pt[i][0] + 1);
        }
    }
    // The polylines are 1-2-3-4, 5-1-4-8, 6-5-8-7 and 2-6-7-3. Each draws three edges, and
    // together they give the twelve edges without drawing one twice.
    const std::vector<int> want_v = { 1, 2, 3, 4, 5, 1, 4, 8, 6, 5, 8, 7, 2, 6, 7, 3 };
    EXPECT_EQ(verts, want_v);
    for (size_t i = 0; i < cmds.size(); i++)
        EXPECT_EQ(cmds[i], i % 4 == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW) << i;
    // The nodes go back to the library's free list. Each is unlinked before it is inserted there,
    // since its links can serve only one list at a time.
    while (!ku_list_is_empty(&head)) {
        struct ku_list *lp = head.forw;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
}

} // namespace
