/*
 * vol_measure_test.cpp: the voxel volume's wireframe, box, volume, area
 * and centroid.  Plates are cut back into unit squares and compared with
 * a brute-force list of the faces between solid and empty voxels; the
 * measures are checked against closed forms of the placed unit cell
 * (det for the volume, the cross products of the placed cell edges for
 * the faces) on random grids, thresholds and placements.
 */
#include <math.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kn/mat.h"
#include "kn/vlist.h"
#include "plot_test_util.h"
#include "virer/internal.h"
#include "virer/primitives/vol.h"
#include "vol_test_util.h"

namespace {

using volt::Grid;

/* A unit face of the grid: the axis it is normal to and the low corner
 * of the square, all in voxel units. */
typedef std::array<long, 4> UnitFace;

/* The faces between solid and empty voxels. */
std::set<UnitFace> boundary(const Grid &g, unsigned lo, unsigned hi)
{
    std::set<UnitFace> out;
    // The loops start at -1 and end at the grid's size, so g.on is also asked about cells outside
    // the grid. Those must count as empty, or the faces on the outside of the grid would be
    // missing from the list.
    for (long z = -1; z <= (long)g.d; z++)
        for (long y = -1; y <= (long)g.n; y++)
            for (long x = -1; x <= (long)g.w; x++)
                for (int a = 0; a < 3; a++) {
                    // Each cell is compared with its upper neighbour along a only, so a face is
                    // seen once, from its low side. A lone voxel at 0 gives two x faces: the pair
                    // (-1, 0) stores x = 0 and the pair (0, 1) stores x = 1.
                    long q[3] = { x, y, z };
                    q[a]++;
                    if (g.on(x, y, z, lo, hi) != g.on(q[0], q[1], q[2], lo, hi)) {
                        long c[3] = { x, y, z };
                        // The face lies at the upper end of the cell, one step up along a; the
                        // other two coordinates are the cell's own.
                        c[a]++;
                        out.insert({ a, c[0], c[1], c[2] });
                    }
                }
    return out;
}

// The four corners stay in drawing order because unit_faces checks that neighbours share a side.
// An empty fault means the command list parsed, and callers must test it before they use quads.
struct Plates {
    std::vector<std::array<std::array<double, 3>, 4>> quads;
    std::string fault;
};

/* The plot's commands as closed four-point plates. */
Plates plates_of(const pt::List &l)
{
    Plates p;
    std::vector<pt::Cmd> c = l.cmds();
    // A plate is one move and four draws, the last returning to the start. Leaving early on any
    // other count keeps c[i + 4] below inside the vector.
    if (c.size() % 5) {
        p.fault = "commands not in fives";
        return p;
    }
    for (size_t i = 0; i < c.size(); i += 5) {
        // Faults found here do not stop the loop: a later one overwrites an earlier one and the
        // quad is still stored.
        if (c[i].cmd != KN_VLIST_LINE_MOVE)
            p.fault = "plate without a move";
        for (int k = 1; k < 5; k++)
            if (c[i + k].cmd != KN_VLIST_LINE_DRAW)
                p.fault = "plate without draws";
        // The closing point is compared exactly, since it should be the same corner again and not
        // one computed a second way.
        for (int k = 0; k < 3; k++)
            if (c[i + 4].p[k] != c[i].p[k])
                p.fault = "plate not closed";
        std::array<std::array<double, 3>, 4> q;
        for (int v = 0; v < 4; v++)
            for (int k = 0; k < 3; k++)
                q[v][k] = c[i + v].p[k];
        p.quads.push_back(q);
    }
    return p;
}

/* The unit squares an axis-aligned plate (identity placement, unit cells)
 * covers; each must be met once.  Empty fault when every plate is a
 * rectangle of whole voxels in a plane of the grid. */
std::string unit_faces(const Plates &p, std::multiset<UnitFace> *out)
{
    for (const auto &q : p.quads) {
        double lo[3], hi[3];
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min({ q[0][k], q[1][k], q[2][k], q[3][k] });
            hi[k] = std::max({ q[0][k], q[1][k], q[2][k], q[3][k] });
        }
        // The flat axis is the one with no extent. If two axes are flat the higher one is kept,
        // and a rectangle of zero width then fails the corner check below, since one of its sides
        // repeats a point.
        int axis = -1;
        for (int k = 0; k < 3; k++)
            if (lo[k] == hi[k])
                axis = k;
        if (axis < 0)
            return "plate not in an axis plane";
        // Exact comparison with floor works because identity placement and unit cells give whole
        // numbers without rounding.
        for (int k = 0; k < 3; k++)
            if (lo[k] != floor(lo[k]) || hi[k] != floor(hi[k]))
                return "plate not on voxel boundaries";
        /* consecutive corners must run along the rectangle's sides */
        for (int v = 0; v < 4; v++) {
            // A side along an axis changes one coordinate and keeps two. A diagonal across the
            // plate keeps just the flat one, and a repeated corner keeps all three, so both are
            // refused.
            int same = 0;
            for (int k = 0; k < 3; k++)
                same += q[v][k] == q[(v + 1) % 4][k];
            if (same != 2)
                return "plate corners not in order";
        }
        int u = (axis + 1) % 3, w = (axis + 2) % 3;
        // Half-open ranges count squares by their low corner: a plate spanning 0..2 by 0..1 gives
        // the two squares at 0 and 1.
        for (long i = (long)lo[u]; i < (long)hi[u]; i++)
            for (long j = (long)lo[w]; j < (long)hi[w]; j++) {
                long c[3];
                c[axis] = (long)lo[axis];
                c[u] = i;
                c[w] = j;
                // A multiset keeps duplicates, so the caller can see a square covered by two
                // plates.
                out->insert({ axis, c[0], c[1], c[2] });
            }
    }
    return "";
}

// Compares the plot with boundary() square by square, at the default placement that unit_faces
// relies on. How the plot cuts the surface into plates is left open; only the covered squares
// count.
void expect_wireframe(const Grid &g, unsigned lo, unsigned hi, const std::string &what)
{
    struct rt_db_internal in;
    volt::wrap(&in, g, lo, hi);
    pt::List l;
    ASSERT_EQ(rt_vol_plot(&l.head, &in, nullptr, nullptr, nullptr), 0) << what;
    Plates p = plates_of(l);
    ASSERT_EQ(p.fault, "") << what;
    std::multiset<UnitFace> got;
    ASSERT_EQ(unit_faces(p, &got), "") << what;
    std::set<UnitFace> want = boundary(g, lo, hi);
    // Size and content are both needed. A square drawn twice alters the size but not the set,
    // while one drawn twice and another missed can leave the size right and the set wrong.
    EXPECT_EQ(got.size(), want.size()) << what << ": a face drawn twice or missed";
    EXPECT_EQ(std::set<UnitFace>(got.begin(), got.end()), want) << what;
    rt_db_free_internal(&in);
}

TEST(VolPlot, OneVoxelIsSixUnitSquaresAroundItsOwnBox)
{
    Grid g(1, 1, 1);
    g.set(0, 0, 0, 1);
    struct rt_db_internal in;
    volt::wrap(&in, g);
    pt::List l;
    ASSERT_EQ(rt_vol_plot(&l.head, &in, nullptr, nullptr, nullptr), 0);
    Plates p = plates_of(l);
    ASSERT_EQ(p.fault, "");
    ASSERT_EQ(p.quads.size(), 6u);
    /* the first plate is the face at x = 0 between y 0..1 and z 0..1 (the
     * voxel spans 0..1 as the walk places it) */
    const double want[4][3] = { { 0, 0, 0 }, { 0, 0, 1 }, { 0, 1, 1 }, { 0, 1, 0 } };
    for (int v = 0; v < 4; v++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(p.quads[0][v][k], want[v][k]) << v << "," << k;
    rt_db_free_internal(&in);
    expect_wireframe(g, 1, 255, "one voxel");
}

TEST(VolPlot, StripsCoverEveryBoundaryFaceOnce)
{
    // Two voxels in a row have ten outer unit squares, drawn as eight plates: two x ends, two y
    // strips of two squares each, and four single z squares.
    Grid two(2, 1, 1);
    two.set(0, 0, 0, 1);
    two.set(1, 0, 0, 1);
    {
        struct rt_db_internal in;
        volt::wrap(&in, two);
        pt::List l;
        ASSERT_EQ(rt_vol_plot(&l.head, &in, nullptr, nullptr, nullptr), 0);
        /* x ends, the y faces as one strip each, the z faces per column */
        EXPECT_EQ(plates_of(l).quads.size(), 8u);
        rt_db_free_internal(&in);
    }
    expect_wireframe(two, 1, 255, "two along x");
    // A fixed seed repeats the same grids on each run, so the number in a failure message names
    // one reproducible case.
    uint64_t s = 99;
    for (int k = 0; k < 40; k++) {
        // The 1 is added after truncation, so no side of the grid can be zero.
        uint32_t w = 1 + (uint32_t)volt::urand(&s, 0, 6), n = 1 + (uint32_t)volt::urand(&s, 0, 6),
                 d = 1 + (uint32_t)volt::urand(&s, 0, 6);
        Grid g = volt::random_grid(&s, w, n, d);
        // hi can pass the largest byte value here and is cut when used: lo 190 and a step of 110
        // give 300, which becomes 255.
        unsigned lo = (unsigned)volt::urand(&s, 0, 200),
                 hi = lo + (unsigned)volt::urand(&s, 0, 120);
        expect_wireframe(g, lo, std::min(hi, 255u), "random " + std::to_string(k));
    }
    /* lo 0: every voxel of the grid is on, and only the grid's box is drawn */
    expect_wireframe(volt::random_grid(&s, 3, 4, 2), 0, 255, "lo 0");
}

TEST(VolPlot, CellSizeAndMatrixPlaceThePlates)
{
    Grid g(1, 1, 1);
    g.set(0, 0, 0, 5);
    const double cs[3] = { 2, 3, 4 };
    fastf_t m[16];
    memcpy(m, kn_mat_identity, sizeof(m));
    // The matrix is stored by rows, so m[3] is the x shift, and the transformed point is divided
    // by m[15]. Local x = 2 becomes (2 + 10) / 0.5 = 24 and local y = 3 becomes 3 / 0.5 = 6.
    m[3] = 10;
    m[15] = 0.5; /* every point doubled */
    struct rt_db_internal in;
    volt::wrap(&in, g, 1, 255, cs, m);
    pt::List l;
    ASSERT_EQ(rt_vol_plot(&l.head, &in, nullptr, nullptr, nullptr), 0);
    for (const pt::Cmd &c : l.cmds()) {
        /* local x in {0, 2}: model x in {20, 24} */
        EXPECT_TRUE(c.p[0] == 20 || c.p[0] == 24) << c.p[0];
        EXPECT_TRUE(c.p[1] == 0 || c.p[1] == 6) << c.p[1];
        EXPECT_TRUE(c.p[2] == 0 || c.p[2] == 8) << c.p[2];
    }
    rt_db_free_internal(&in);
}

// The start value -7 marks a result that was never written. It differs from the -1 of a singular
// matrix and from the 0 of an empty volume.
struct Measures {
    double vol = -7, area = -7;
    point_t cent = { -7, -7, -7 };
};

// Null cs and m pass on to volt::wrap for its defaults, which the closed forms below take as unit
// cells and an identity matrix. The results start from their marks, so an early return in a
// measure shows.
Measures measure(const Grid &g, unsigned lo, unsigned hi, const double *cs, const fastf_t *m)
{
    struct rt_db_internal in;
    volt::wrap(&in, g, lo, hi, cs, m);
    Measures r;
    rt_vol_volume(&r.vol, &in);
    rt_vol_surf_area(&r.area, &in);
    rt_vol_centroid(&r.cent, &in);
    rt_db_free_internal(&in);
    return r;
}

TEST(VolMeasure, OneAndTwoVoxelsInClosedForm)
{
    Grid one(1, 1, 1);
    one.set(0, 0, 0, 1);
    Measures a = measure(one, 1, 255, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(a.vol, 1);
    EXPECT_DOUBLE_EQ(a.area, 6);
    for (int k = 0; k < 3; k++)
        EXPECT_DOUBLE_EQ(a.cent[k], 0.5);

    // The shared face vanishes from both voxels: 2 * 6 - 2 = 10.
    Grid two(2, 1, 1);
    two.set(0, 0, 0, 1);
    two.set(1, 0, 0, 1);
    Measures b = measure(two, 1, 255, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(b.vol, 2);
    EXPECT_DOUBLE_EQ(b.area, 10);
    EXPECT_DOUBLE_EQ(b.cent[0], 1);

    // One cell of 2 x 1 x 1 has the area 2 * (2 + 2 + 1) = 10, the same as two unit cells in a
    // row.
    const double cs[3] = { 2, 1, 1 };
    Measures c = measure(one, 1, 255, cs, nullptr);
    EXPECT_DOUBLE_EQ(c.vol, 2);
    EXPECT_DOUBLE_EQ(c.area, 10);
    EXPECT_DOUBLE_EQ(c.cent[0], 1);

    /* a mirror keeps the volume positive */
    fastf_t mir[16];
    memcpy(mir, kn_mat_identity, sizeof(mir));
    // The determinant is now -1 and the two voxels lie at x from -2 to 0, so the centroid moves to
    // -1 while volume and area stay.
    mir[0] = -1;
    Measures d = measure(two, 1, 255, nullptr, mir);
    EXPECT_DOUBLE_EQ(d.vol, 2);
    EXPECT_DOUBLE_EQ(d.area, 10);
    EXPECT_DOUBLE_EQ(d.cent[0], -1);
}

TEST(VolMeasure, RandomGridsAndPlacementsAgreeWithTheUnitCell)
{
    uint64_t s = 4242;
    for (int k = 0; k < 30; k++) {
        uint32_t w = 1 + (uint32_t)volt::urand(&s, 0, 7), n = 1 + (uint32_t)volt::urand(&s, 0, 7),
                 d = 1 + (uint32_t)volt::urand(&s, 0, 7);
        Grid g = volt::random_grid(&s, w, n, d);
        // The first round pins lo to 0, so that this end of the range is surely tested.
        unsigned lo = k == 0 ? 0 : (unsigned)volt::urand(&s, 0, 200);
        unsigned hi = std::min(255u, lo + (unsigned)volt::urand(&s, 30, 150));
        double cs[3] = { volt::urand(&s, 0.2, 3), volt::urand(&s, 0.2, 3),
                         volt::urand(&s, 0.2, 3) };
        volt::Place pl = volt::random_place(&s);
        // Set after random_place and before pl.mat, so the matrix, the determinant and the
        // measures all see the same mirror.
        pl.mirror = k % 3 == 1;
        mat_t m;
        pl.mat(m);
        /* the placed cell edges */
        double e[3][3];
        for (int a = 0; a < 3; a++)
            for (int r = 0; r < 3; r++)
                e[a][r] = m[4 * r + a] * cs[a];
        double face[3];
        for (int a = 0; a < 3; a++) {
            const double *u = e[(a + 1) % 3], *v = e[(a + 2) % 3];
            double c[3] = { u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                            u[0] * v[1] - u[1] * v[0] };
            // The length of the cross product is the area of one placed face normal to a, which
            // stays right under a shear or rotation.
            face[a] = sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        }
        // fabs keeps the cell's volume positive for mirrored placements.
        double cell = fabs(pl.det()) * cs[0] * cs[1] * cs[2];
        long on = 0, faces[3] = { 0, 0, 0 };
        double mean[3] = { 0, 0, 0 };
        for (long z = 0; z < (long)d; z++)
            for (long y = 0; y < (long)n; y++)
                for (long x = 0; x < (long)w; x++)
                    if (g.on(x, y, z, lo, hi)) {
                        on++;
                        // Sums of voxel centres in voxel units. All cells have equal volume, so
                        // their plain mean is the centroid, and an affine placement carries a mean
                        // to the mean of the placed points.
                        mean[0] += x + 0.5;
                        mean[1] += y + 0.5;
                        mean[2] += z + 0.5;
                    }
        for (const UnitFace &f : boundary(g, lo, hi))
            faces[f[0]]++;
        Measures r = measure(g, lo, hi, cs, m);
        SCOPED_TRACE(k);
        // The allowance is absolute near zero and relative for large results, so an empty grid and
        // a big one can share it.
        EXPECT_NEAR(r.vol, on * cell, 1e-9 * (1 + on * cell));
        double area = faces[0] * face[0] + faces[1] * face[1] + faces[2] * face[2];
        EXPECT_NEAR(r.area, area, 1e-9 * (1 + area));
        // With no voxel on, the mean would be 0 / 0, and the centroid is expected to be NaN as
        // well.
        if (on) {
            double lp[3], mp[3];
            for (int a = 0; a < 3; a++)
                lp[a] = mean[a] / on * cs[a];
            KN_MAT4X3PNT(mp, m, lp);
            for (int a = 0; a < 3; a++)
                EXPECT_NEAR(r.cent[a], mp[a], 1e-9 * (1 + fabs(mp[a])));
        } else {
            EXPECT_TRUE(std::isnan(r.cent[0]));
        }
    }
}

TEST(VolMeasure, LoZeroMeasuresTheWholeGridBox)
{
    uint64_t s = 5;
    // Sides 3, 4 and 5 give 60 cells and outer faces of 12, 20 and 15, each twice; the random
    // values must not matter.
    Grid g = volt::random_grid(&s, 3, 4, 5);
    Measures r = measure(g, 0, 255, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(r.vol, 60);
    EXPECT_DOUBLE_EQ(r.area, 2 * (12 + 20 + 15));
    EXPECT_DOUBLE_EQ(r.cent[0], 1.5);
    EXPECT_DOUBLE_EQ(r.cent[1], 2);
    EXPECT_DOUBLE_EQ(r.cent[2], 2.5);
}

TEST(VolMeasure, SingularEmptyAndGridlessRecords)
{
    Grid one(1, 1, 1);
    one.set(0, 0, 0, 1);
    fastf_t flat[16];
    memcpy(flat, kn_mat_identity, sizeof(flat));
    // Element 10 scales z, so zeroing it flattens the cell and makes the determinant 0.
    flat[10] = 0;
    Measures a = measure(one, 1, 255, nullptr, flat);
    EXPECT_EQ(a.vol, -1);
    EXPECT_EQ(a.area, -1);

    /* lo above hi: nothing is on */
    Measures b = measure(one, 200, 100, nullptr, nullptr);
    EXPECT_EQ(b.vol, 0);
    EXPECT_EQ(b.area, 0);
    EXPECT_TRUE(std::isnan(b.cent[0]));

    struct rt_db_internal in;
    volt::wrap(&in, one);
    // Leaves a record without voxels. The measures must then return without writing, which the -7
    // marks show.
    vol_release_grid(volt::rec(&in));
    Measures c;
    rt_vol_volume(&c.vol, &in);
    rt_vol_surf_area(&c.area, &in);
    rt_vol_centroid(&c.cent, &in);
    EXPECT_EQ(c.vol, -7);
    EXPECT_EQ(c.area, -7);
    EXPECT_EQ(c.cent[0], -7);
    pt::List l;
    EXPECT_EQ(rt_vol_plot(&l.head, &in, nullptr, nullptr, nullptr), RT_VOL_PLOT_NO_GRID);
    EXPECT_TRUE(l.cmds().empty());
    /* the box needs no grid */
    point_t lo, hi;
    // An inverted box cannot pass for a result, so hi[0] == 1 must come from the call.
    KN_VSETALL(lo, INFINITY);
    KN_VSETALL(hi, -INFINITY);
    EXPECT_EQ(rt_vol_bbox(&in, &lo, &hi, nullptr), 0);
    EXPECT_EQ(hi[0], 1);
    rt_db_free_internal(&in);
}

TEST(VolMeasure, BoxHoldsThePlacedGridCorners)
{
    // No voxel is set: the box follows from the grid's size, cells and matrix, not from what is
    // solid.
    Grid g(2, 3, 4);
    const double cs[3] = { 0.5, 2, 1 };
    uint64_t s = 8;
    volt::Place pl = volt::random_place(&s);
    mat_t m;
    pl.mat(m);
    struct rt_db_internal in;
    volt::wrap(&in, g, 1, 255, cs, m);
    point_t lo, hi;
    KN_VSETALL(lo, INFINITY);
    KN_VSETALL(hi, -INFINITY);
    ASSERT_EQ(rt_vol_bbox(&in, &lo, &hi, nullptr), 0);
    double want_lo[3] = { INFINITY, INFINITY, INFINITY },
           want_hi[3] = { -INFINITY, -INFINITY, -INFINITY };
    for (int c = 0; c < 8; c++) {
        // The bits of c pick the low or high end per axis: 2 * 0.5 = 1, 3 * 2 = 6 and 4 * 1 = 4,
        // so c = 5 is (1, 0, 4). All eight are needed, since after a rotation any corner may be
        // the extreme one.
        double p[3] = { (c & 1) ? 1.0 : 0.0, (c & 2) ? 6.0 : 0.0, (c & 4) ? 4.0 : 0.0 }, q[3];
        KN_MAT4X3PNT(q, m, p);
        for (int k = 0; k < 3; k++) {
            want_lo[k] = std::min(want_lo[k], q[k]);
            want_hi[k] = std::max(want_hi[k], q[k]);
        }
    }
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(lo[k], want_lo[k], 1e-12);
        EXPECT_NEAR(hi[k], want_hi[k], 1e-12);
    }
    rt_db_free_internal(&in);
}

} // namespace
