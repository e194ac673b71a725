/*
 * bot_measure_test.cpp: the triangle mesh's volume, area, centroid and
 * oriented box against closed forms, a divergence sum in long double,
 * and brute-force containment.
 */
#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include "kg/obb.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/bot.h"
#include "bot_test_util.h"

namespace {

// Calls the mesh measures on small hand-made meshes and compares them with answers worked out
// separately. volume() and area() pass a BotForm's record to the measure and hand back the number,
// while the centroid and box tests make their calls directly. reversed() and uv_sphere() supply
// flipped winding and a curved closed surface. Some meshes carry bad indices, unused vertices or
// no thickness table, so the checks also fix how such input counts.
double volume(const BotForm &m)
{
    // No test here expects -1, so a call that left the result unwritten would fail its comparison.
    fastf_t v = -1;
    rt_bot_volume(&v, &m.in);
    return v;
}

double area(const BotForm &m)
{
    fastf_t a = -1;
    rt_bot_surf_area(&a, &m.in);
    return a;
}

// Works on a copy, so the caller's faces stay as they were. { 0, 1, 2 } becomes { 0, 2, 1 }: the
// same triangle facing the other way. The length must be a multiple of three.
std::vector<int> reversed(std::vector<int> f)
{
    for (size_t i = 0; i < f.size(); i += 3)
        std::swap(f[i + 1], f[i + 2]);
    return f;
}

TEST(BotMeasure, CubeAndBoxFromClosedForms)
{
    BotForm cube(bt_cube_verts(), bt_cube_faces());
    EXPECT_NEAR(volume(cube), 1.0, 1e-12);
    EXPECT_NEAR(area(cube), 6.0, 1e-12);
    BotForm inside_out(bt_cube_verts(), reversed(bt_cube_faces()));
    // A signed sum over inward faces would give -1; the expected +1 means the winding of a closed
    // mesh does not affect the result.
    EXPECT_NEAR(volume(inside_out), 1.0, 1e-12);

    const double a = 2.5, b = 0.75, c = 4;
    std::vector<double> v = bt_cube_verts(a, b, c);
    for (size_t i = 0; i < v.size(); i += 3) {
        v[i] += 10; /* away from the origin: the offsets must cancel */
        v[i + 1] -= 3;
        v[i + 2] += 7;
    }
    BotForm box(v, bt_cube_faces());
    // 2.5 * 0.75 * 4 is 7.5, and the area is 2 * (1.875 + 3 + 10) = 29.75.
    EXPECT_NEAR(volume(box), a * b * c, 1e-10);
    EXPECT_NEAR(area(box), 2 * (a * b + b * c + c * a), 1e-10);
}

TEST(BotMeasure, PlateAndSurfaceModes)
{
    // The right triangle has legs of 2, hence area 2; times the thickness 3 that makes 6.
    BotForm plate({ 0, 0, 0, 2, 0, 0, 0, 2, 0 }, { 0, 1, 2 }, RT_BOT_PLATE);
    plate.set_thickness({ 3 });
    EXPECT_NEAR(volume(plate), 6.0, 1e-12);
    plate.bot()->mode = RT_BOT_PLATE_NOCOS;
    EXPECT_NEAR(volume(plate), 6.0, 1e-12);
    /* a plate record without its table has thickness 0 */
    BotForm bare({ 0, 0, 0, 2, 0, 0, 0, 2, 0 }, { 0, 1, 2 }, RT_BOT_PLATE);
    EXPECT_EQ(volume(bare), 0.0);

    // The same closed cube taken as a surface holds no volume, but its area still counts in full.
    BotForm surf(bt_cube_verts(), bt_cube_faces(), RT_BOT_SURFACE);
    EXPECT_EQ(volume(surf), 0.0);
    EXPECT_NEAR(area(surf), 6.0, 1e-12);
    BotForm none(bt_cube_verts(), {});
    EXPECT_EQ(area(none), 0.0);
}

TEST(BotMeasure, StoredNormalsDoNotStandInForFacePlanes)
{
    BotForm cube(bt_cube_verts(), bt_cube_faces());
    /* flags exactly "has normals": normal i is no plane of face i */
    std::vector<double> n(36, 0.0);
    // The 36 numbers are 12 normals of (5, 0, 0), so a lookup by face number would stay inside the
    // table and quietly give a wrong plane.
    for (size_t i = 0; i < n.size(); i += 3)
        n[i] = 5;
    cube.set_normals(n, std::vector<int>(36, 0));
    ASSERT_EQ(cube.bot()->bot_flags, RT_BOT_HAS_NORMALS);
    EXPECT_NEAR(volume(cube), 1.0, 1e-12);
}

TEST(BotMeasure, FacesWithBadIndicesAreSkipped)
{
    std::vector<int> f = bt_cube_faces();
    // Three extra faces, each with one corner outside 0..7: 8 is one past the end, -3 is negative,
    // 1000000 is far out.
    f.insert(f.end(), { 0, 1, 8, -3, 2, 1, 5, 6, 1000000 });
    BotForm m(bt_cube_verts(), f);
    EXPECT_NEAR(volume(m), 1.0, 1e-12);
    EXPECT_NEAR(area(m), 6.0, 1e-12);
    point_t c;
    rt_bot_centroid(&c, &m.in);
    EXPECT_NEAR(c[0], 0.5, 1e-15);
}

/* A closed latitude-longitude sphere, outward counter-clockwise faces. */
void uv_sphere(double r, int nlat, int nlon, std::vector<double> *v, std::vector<int> *f)
{
    v->clear();
    f->clear();
    v->insert(v->end(), { 0, 0, r });
    for (int i = 1; i < nlat; i++) {
        double th = M_PI * i / nlat;
        for (int j = 0; j < nlon; j++) {
            double ph = 2 * M_PI * j / nlon;
            v->insert(v->end(), { r * sin(th) * cos(ph), r * sin(th) * sin(ph), r * cos(th) });
        }
    }
    v->insert(v->end(), { 0, 0, -r });
    // The south pole is the last vertex: with nlat 40 and nlon 60 there are 1 + 39 * 60 + 1 = 2342
    // vertices, so its index is 2341.
    int south = (int)v->size() / 3 - 1;
    // Rings count from 1 because index 0 is the north pole. The remainder closes each ring: with
    // nlon 60, at(1, 60) is at(1, 0), which is 1.
    auto at = [&](int i, int j) { return 1 + (i - 1) * nlon + (j % nlon); };
    for (int j = 0; j < nlon; j++)
        f->insert(f->end(), { 0, at(1, j), at(1, j + 1) });
    for (int i = 1; i < nlat - 1; i++)
        for (int j = 0; j < nlon; j++) {
            f->insert(f->end(), { at(i, j), at(i + 1, j), at(i + 1, j + 1) });
            f->insert(f->end(), { at(i, j), at(i + 1, j + 1), at(i, j + 1) });
        }
    // The corners run from j + 1 to j, against the north cap's order, to keep these faces outward
    // too.
    for (int j = 0; j < nlon; j++)
        f->insert(f->end(), { south, at(nlat - 1, j + 1), at(nlat - 1, j) });
}

TEST(BotMeasure, SphereVolumeEqualsADivergenceSum)
{
    std::vector<double> v;
    std::vector<int> f;
    uv_sphere(3.0, 40, 60, &v, &f);
    for (size_t i = 0; i < v.size(); i += 3)
        v[i] += 2.0; /* off centre */
    // Adds a . (b x c) over the faces, six times the signed volume of each tetrahedron from the
    // origin. On a closed mesh the parts outside cancel, so the shift in x does not matter.
    long double sum = 0;
    for (size_t i = 0; i < f.size(); i += 3) {
        const double *a = &v[3 * f[i]], *b = &v[3 * f[i + 1]], *c = &v[3 * f[i + 2]];
        long double cx = (long double)b[1] * c[2] - (long double)b[2] * c[1];
        long double cy = (long double)b[2] * c[0] - (long double)b[0] * c[2];
        long double cz = (long double)b[0] * c[1] - (long double)b[1] * c[0];
        sum += a[0] * cx + a[1] * cy + a[2] * cz;
    }
    double want = (double)(sum / 6);
    BotForm m(v, f);
    EXPECT_NEAR(volume(m), want, 1e-10 * want);
    EXPECT_LT(fabs(want - 4.0 / 3.0 * M_PI * 27.0), 0.02 * want); /* a sphere at all */
}

TEST(BotMeasure, CentroidIsTheMeanOfReferencedVerticesAndChangesNothing)
{
    /* vertex 3 is used twice and counts once; vertex 4 is far and unused */
    BotForm m({ 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 3, 1000, 1000, 1000 },
              { 0, 1, 2, 0, 2, 3, 1, 3, 2 });
    // Vertices 0 to 3 give 3 / 4 = 0.75 on each axis. Averaging the nine face corners instead
    // would give y = 1, and letting vertex 4 in would give 200.6.
    point_t c;
    rt_bot_centroid(&c, &m.in);
    EXPECT_DOUBLE_EQ(c[0], 0.75);
    EXPECT_DOUBLE_EQ(c[1], 0.75);
    EXPECT_DOUBLE_EQ(c[2], 0.75);
    EXPECT_EQ(m.bot()->num_vertices, 5u);
    EXPECT_EQ(m.bot()->faces[5], 3);

    BotForm lone({ 5, 5, 5 }, {});
    // The 9s show that a mesh without faces gets zeros written, not a result left as it was.
    c[0] = c[1] = c[2] = 9;
    rt_bot_centroid(&c, &lone.in);
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[1], 0.0);
    EXPECT_EQ(c[2], 0.0);
}

TEST(BotMeasure, OrientedBoxHoldsEveryVertex)
{
    std::vector<double> v;
    std::vector<int> f;
    uv_sphere(1.0, 8, 12, &v, &f);
    for (size_t i = 0; i < v.size(); i += 3) { /* a squashed, tilted ellipsoid */
        double x = 3 * v[i], y = v[i + 1], z = 0.5 * v[i + 2];
        // Turns the points about Z by the angle with cosine 0.8 and sine 0.6, so the long axis is
        // not along X.
        v[i] = 0.8 * x - 0.6 * y;
        v[i + 1] = 0.6 * x + 0.8 * y;
        v[i + 2] = z;
    }
    v.insert(v.end(), { 20, -7, 4 }); /* nobody's vertex */
    BotForm m(v, f);
    struct obb_box box;
    ASSERT_EQ(rt_bot_oriented_box(&box, &m.in), 0);
    const double *dirs[3] = { box.dir1, box.dir2, box.dir3 };
    // This runs over the appended point as well, so the box has to hold even a vertex that no face
    // uses.
    for (size_t i = 0; i < v.size(); i += 3)
        for (int k = 0; k < 3; k++) {
            double d = dirs[k][0] * v[i] + dirs[k][1] * v[i + 1] + dirs[k][2] * v[i + 2];
            EXPECT_GE(d, box.ext[k][0] - 1e-9) << i / 3 << " " << k;
            EXPECT_LE(d, box.ext[k][1] + 1e-9) << i / 3 << " " << k;
        }

    /* the row's slot writes the same box as an eight-vertex record */
    struct rt_arb_internal arb;
    arb.magic = RT_ARB_INTERNAL_MAGIC;
    ASSERT_EQ(OBJ[ID_BOT].ft_oriented_bbox(&arb, &m.in, 0.0), 0);
    fastf_t pts[8][3];
    rt_bot_obb_arb_corners(pts, &box);
    for (int c = 0; c < 8; c++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(arb.pt[c][k], pts[c][k]) << c << " " << k;
    /* corner 1 is all minima, 7 all maxima; 2 differs from 1 along Y only */
    for (int k = 0; k < 3; k++) {
        // ext[k] holds the lowest and highest projection on direction k, so a corner is the sum of
        // one bound per axis times its direction. pts counts from 0: corner 1 is pts[0], corner 7
        // is pts[6].
        double x0 = box.ext[0][0], y0 = box.ext[1][0], z0 = box.ext[2][0];
        double x1 = box.ext[0][1], y1 = box.ext[1][1], z1 = box.ext[2][1];
        EXPECT_NEAR(pts[0][k], x0 * box.dir1[k] + y0 * box.dir2[k] + z0 * box.dir3[k], 1e-12);
        EXPECT_NEAR(pts[6][k], x1 * box.dir1[k] + y1 * box.dir2[k] + z1 * box.dir3[k], 1e-12);
        EXPECT_NEAR(pts[1][k] - pts[0][k], (y1 - y0) * box.dir2[k], 1e-12);
        EXPECT_NEAR(pts[3][k] - pts[0][k], (z1 - z0) * box.dir3[k], 1e-12);
        EXPECT_NEAR(pts[4][k] - pts[0][k], (x1 - x0) * box.dir1[k], 1e-12);
        EXPECT_NEAR(pts[7][k] - pts[4][k], (z1 - z0) * box.dir3[k], 1e-12);
    }
}

} // namespace
