/*
 * tess_brep_test.cpp: the shapes that convert through their own
 * tessellation (plane-bounded polyhedron, triangle-strip solid, extruded
 * bitmap, voxel volume), checked against their records: closed valid
 * B-reps, random points of every face on the solid's boundary (just
 * inside along the normal is solid, just outside is not, by the record's
 * own cells or planes), and refused records adding nothing.
 */
#include <math.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ars_test_util.h"
#include "brep_conv_check.h"
#include "ebm_test_util.h"
#include "kn/tol.h"
#include "kt_fatal.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"
#include "virer/primitives/arbn.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/ars.h"
#include "virer/primitives/ebm.h"
#include "virer/primitives/vol.h"
#include "vol_test_util.h"

namespace {

using kon::ON_Brep;

// Runs records of five solid types through the ft_brep slot of the function table and tests the
// B-rep that comes back. A test fills a record, wraps it in an rt_db_internal and calls convert;
// solid_fault then stops the test if the result is missing, invalid or open. Only after that are
// counts compared and sampled points handed to boundary_fault, together with an inside() written
// from the record's own planes, cells or formula. The refusal checks instead expect an empty B-rep
// and a logged message.
ON_Brep *convert(int id, struct rt_db_internal *ip)
{
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    // The B-rep comes from the heap and passes to the caller, and the tests delete it. It starts
    // empty, so a refusal shows as zero counts.
    ON_Brep *b = ON_Brep::New();
    OBJ[id].ft_brep(&b, ip, &tol);
    return b;
}

/* "" when, for every sample, inside(p - eps n) holds and inside(p + eps n)
 * does not; else the first fault. */
std::string boundary_fault(const std::vector<brep_conv_check::Sample> &ss,
                           const std::function<bool(double, double, double)> &inside, double eps)
{
    for (size_t i = 0; i < ss.size(); i++) {
        const auto &s = ss[i];
        // Steps off the face both ways along the normal. On the cube's face x = 1 with normal (1,
        // 0, 0) and eps 1e-6, inside() is asked at x = 0.999999 (must hold) and at x = 1.000001
        // (must not).
        bool in = inside(s.p.x - eps * s.n.x, s.p.y - eps * s.n.y, s.p.z - eps * s.n.z);
        bool out = inside(s.p.x + eps * s.n.x, s.p.y + eps * s.n.y, s.p.z + eps * s.n.z);
        // A face turned inside out fails both halves; a face buried within the solid fails because
        // the outer point is solid too. Only the first bad sample is reported.
        if (!in || out)
            return "sample " + std::to_string(i) + " of face " + std::to_string(s.face) + " at (" +
                   std::to_string(s.p.x) + ", " + std::to_string(s.p.y) + ", " +
                   std::to_string(s.p.z) + ") is not on the boundary facing out";
    }
    return "";
}

// Gives the reason as text so that ASSERT_EQ against "" prints it. The null test must come first,
// as the two calls after it go through the pointer.
std::string solid_fault(const ON_Brep *b)
{
    if (!b)
        return "no B-rep";
    if (!b->IsValid())
        return "not valid";
    if (!b->IsSolid())
        return "not solid";
    return "";
}

// A plane row is nx, ny, nz, d and keeps the points with n . p <= d. The pyramid's sides, such as
// 2x + z <= 2, meet at (0, 0, 2) and cut the base z = 0 at x, y = +-1, giving 5 vertices. The
// redundant plane x + y + z <= 9 misses the cube, whose corners reach a sum of 3 at most, so it
// must add neither face nor vertex.
TEST(TessBrep, PlaneBoundedPolyhedraFaceOutOfTheirPlanes)
{
    struct Case {
        const char *what;
        std::vector<std::vector<double>> planes;
        int faces, vertices;
    } cases[] = {
        { "cube", { { 1, 0, 0, 1 }, { -1, 0, 0, 1 }, { 0, 1, 0, 1 }, { 0, -1, 0, 1 }, { 0, 0, 1, 1 }, { 0, 0, -1, 1 } }, 6, 8 },
        { "square pyramid", { { 0, 0, -1, 0 }, { 2, 0, 1, 2 }, { -2, 0, 1, 2 }, { 0, 2, 1, 2 }, { 0, -2, 1, 2 } }, 5, 5 },
        { "cube with a redundant plane", { { 1, 0, 0, 1 }, { -1, 0, 0, 1 }, { 0, 1, 0, 1 }, { 0, -1, 0, 1 }, { 0, 0, 1, 1 }, { 0, 0, -1, 1 }, { 1, 1, 1, 9 } }, 6, 8 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> eq;
        for (const auto &p : c.planes)
            eq.insert(eq.end(), p.begin(), p.end());
        // The record sits on the stack and eqn points into eq, which must therefore outlive the
        // conversion and not grow after this. Nothing here is freed through rt_db_free_internal.
        struct rt_arbn_internal a;
        a.magic = RT_ARBN_INTERNAL_MAGIC;
        a.neqn = c.planes.size();
        a.eqn = (plane_t *)eq.data();
        struct rt_db_internal ip;
        rt_db_internal_init(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_ARBN;
        ip.idb_meth = &OBJ[ID_ARBN];
        ip.idb_ptr = &a;
        ON_Brep *b = convert(ID_ARBN, &ip);
        ASSERT_EQ(solid_fault(b), "");
        EXPECT_EQ(b->m_F.Count(), c.faces);
        EXPECT_EQ(b->m_V.Count(), c.vertices);
        // Normals need not have unit length here: only the sign of n . p - d matters.
        auto inside = [&](double x, double y, double z) {
            for (const auto &p : c.planes)
                if (p[0] * x + p[1] * y + p[2] * z > p[3])
                    return false;
            return true;
        };
        EXPECT_EQ(boundary_fault(brep_conv_check::face_samples(*b, 40, 2), inside, 1e-6), "");
        delete b;
    }
}

TEST(TessBrep, TriangleStripSolidsCloseOverTheirCurves)
{
    struct rt_db_internal ip;
    rt_db_internal_init(&ip);
    ip.idb_major_type = 1;
    ip.idb_type = ID_ARS;
    ip.idb_meth = &OBJ[ID_ARS];
    ip.idb_ptr = ars_bipyramid();
    ON_Brep *b = convert(ID_ARS, &ip);
    ASSERT_EQ(solid_fault(b), "");
    // Eight triangles with three sides each, every side shared by two, give 12 edges, and 6 - 12 +
    // 8 = 2 as for a closed sphere-like shell.
    EXPECT_EQ(b->m_F.Count(), 8);
    EXPECT_EQ(b->m_V.Count(), 6);
    EXPECT_EQ(b->m_E.Count(), 12);
    /* the bipyramid: |z| <= 1 - max(|x|, |y|) */
    auto inside = [](double x, double y, double z) {
        return fabs(z) <= 1 - fmax(fabs(x), fabs(y));
    };
    EXPECT_EQ(boundary_fault(brep_conv_check::face_samples(*b, 40, 4), inside, 1e-6), "");
    delete b;

    /* a curve that backtracks is refused: nothing is added */
    struct rt_ars_internal *a = (struct rt_ars_internal *)ip.idb_ptr;
    // Points are stored as x, y, z triples, so entries 6 to 8 are the third point. Copying the
    // first point there makes the curve run out to its second point and straight back.
    a->curves[1][6] = a->curves[1][0];
    a->curves[1][7] = a->curves[1][1];
    a->curves[1][8] = a->curves[1][2];
    {
        // The capture has to exist before the conversion, or the refusal message would be missed.
        kt::LogCapture cap;
        ON_Brep *none = convert(ID_ARS, &ip);
        // Counts can't be negative, so a zero sum means that faces, vertices and surfaces are all
        // absent.
        EXPECT_EQ(none->m_F.Count() + none->m_V.Count() + none->m_S.Count(), 0);
        EXPECT_NE(cap.text.find("no boundary representation made"), std::string::npos);
        delete none;
    }
    rt_db_free_internal(&ip);
}

// The ring needs inner walls facing its hole, and the two blocks need two separate closed shells
// in one B-rep. Face counts are not compared here; the samples decide.
TEST(TessBrep, ExtrudedBitmapsKeepTheirHolesAndCells)
{
    struct Case {
        const char *what;
        std::vector<std::string> rows;
        double d;
    } cases[] = {
        { "one cell", { "#" }, 2 },
        { "ring", { "###", "#.#", "###" }, 1.5 },
        { "L shape", { "#..", "#..", "###" }, 3 },
        { "two blocks", { "##...##", "##...##" }, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct rt_db_internal ip;
        ebmt::Bitmap bm = ebmt::picture(c.rows);
        ebmt::wrap(&ip, bm, c.d);
        ON_Brep *b = convert(ID_EBM, &ip);
        ASSERT_EQ(solid_fault(b), "");
        // Cells are unit squares, so floor() finds the cell of a point. On the ring's hole wall at
        // x = 1, y = 1.5, the step to 0.999999 lands in cell (0, 1), which is on, and the step to
        // 1.000001 in cell (1, 1), which is off. Steps off the outer rim ask for cell -1 or one
        // past the end, where at() has to give 0.
        auto inside = [&](double x, double y, double z) {
            return z > 0 && z < c.d && bm.at((long)floor(x), (long)floor(y)) != 0;
        };
        EXPECT_EQ(boundary_fault(brep_conv_check::face_samples(*b, 60, 8), inside, 1e-6), "");
        delete b;
        rt_db_free_internal(&ip);
    }
}

// The face counts expect coplanar neighbours to be merged: two voxels in a row show 10 unit
// squares but make 6 faces, and the L shows 14 but makes 8, namely six walls, a top and a bottom.
TEST(TessBrep, VoxelVolumesFaceOutOfTheirOnVoxels)
{
    struct Case {
        const char *what;
        std::vector<std::vector<int>> on;
        int faces;
    } cases[] = {
        { "one voxel", { { 0, 0, 0 } }, 6 },
        { "two in a row", { { 0, 0, 0 }, { 1, 0, 0 } }, 6 },
        { "an L of three", { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 } }, 8 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        volt::Grid g(3, 3, 2);
        // The value 200 lies within the 100 to 255 range passed to wrap() and on(), so these
        // voxels count as solid.
        for (const auto &v : c.on)
            g.set(v[0], v[1], v[2], 200);
        struct rt_db_internal ip;
        // Three different cell sizes make a mix-up of axes visible: voxel (1, 1, 0) fills x 1 to
        // 2, y 2 to 4 and z 0 to 0.5.
        const double cs[3] = { 1, 2, 0.5 };
        volt::wrap(&ip, g, 100, 255, cs);
        ON_Brep *b = convert(ID_VOL, &ip);
        ASSERT_EQ(solid_fault(b), "");
        EXPECT_EQ(b->m_F.Count(), c.faces);
        /* voxel (x, y, z) fills cellsize * [x, x + 1] (on each axis), where
         * the ray slots find it */
        auto inside = [&](double x, double y, double z) {
            // Dividing by the cell size comes before floor(): y = 3.9 gives 1.95 and so row 1.
            long i = (long)floor(x / cs[0]), j = (long)floor(y / cs[1]), k = (long)floor(z / cs[2]);
            return g.on(i, j, k, 100, 255);
        };
        EXPECT_EQ(boundary_fault(brep_conv_check::face_samples(*b, 60, 9), inside, 1e-6), "");
        delete b;
        rt_db_free_internal(&ip);
    }
}

/* A mesh record over the caller's arrays (not owned). */
struct rt_bot_internal bot_of(unsigned char mode, unsigned char orientation, std::vector<double> &v,
                              std::vector<int> &f)
{
    struct rt_bot_internal b;
    memset(&b, 0, sizeof(b));
    b.magic = RT_BOT_INTERNAL_MAGIC;
    b.mode = mode;
    b.orientation = orientation;
    // Both arrays are flat with three entries per item: 12 coordinates make 4 vertices and 12
    // indices make 4 faces. The record keeps pointers into the vectors, so they must not be
    // resized while it is in use.
    b.num_vertices = v.size() / 3;
    b.vertices = v.data();
    b.num_faces = f.size() / 3;
    b.faces = f.data();
    return b;
}

TEST(TessBrep, MeshesConvertWhateverTheirWinding)
{
    /* a tetrahedron wound outward (ccw), inward (cw) and in mixed order */
    std::vector<double> v = { 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2 };
    // Outward by the right-hand rule: the first triangle 0, 2, 1 has edges (0, 2, 0) and (2, 0,
    // 0), whose cross product (0, 0, -4) points below the base.
    std::vector<int> ccw = { 0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2 };
    std::vector<int> cw = { 0, 1, 2, 0, 3, 1, 1, 3, 2, 0, 2, 3 };
    // The first and third triangles are wound outward, the second and fourth inward, so the
    // converter has to settle the directions itself.
    std::vector<int> mixed = { 0, 2, 1, 0, 3, 1, 1, 2, 3, 0, 2, 3 };
    struct Case {
        const char *what;
        unsigned char orientation;
        std::vector<int> *faces;
    } cases[] = {
        { "counter-clockwise", RT_BOT_CCW, &ccw },
        { "clockwise", RT_BOT_CW, &cw },
        { "unoriented", RT_BOT_UNORIENTED, &mixed },
    };
    auto inside = [](double x, double y, double z) {
        return x >= 0 && y >= 0 && z >= 0 && x + y + z <= 2;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct rt_bot_internal bot = bot_of(RT_BOT_SOLID, c.orientation, v, *c.faces);
        struct rt_db_internal ip;
        rt_db_internal_init(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_BOT;
        ip.idb_meth = &OBJ[ID_BOT];
        ip.idb_ptr = &bot;
        ON_Brep *b = convert(ID_BOT, &ip);
        ASSERT_EQ(solid_fault(b), "");
        // Expects shared corners and sides: 4 vertices, 6 edges and 4 faces, not 12 separate
        // corners.
        EXPECT_EQ(b->m_F.Count(), 4);
        EXPECT_EQ(b->m_V.Count(), 4);
        EXPECT_EQ(b->m_E.Count(), 6);
        EXPECT_EQ(boundary_fault(brep_conv_check::face_samples(*b, 40, 3), inside, 1e-6), "");
        delete b;
    }

    /* a plate-mode mesh is not tessellated: nothing is added */
    struct rt_bot_internal plate = bot_of(RT_BOT_PLATE, RT_BOT_CCW, v, ccw);
    struct rt_db_internal ip;
    rt_db_internal_init(&ip);
    ip.idb_major_type = 1;
    ip.idb_type = ID_BOT;
    ip.idb_meth = &OBJ[ID_BOT];
    ip.idb_ptr = &plate;
    kt::LogCapture cap;
    ON_Brep *none = convert(ID_BOT, &ip);
    EXPECT_EQ(none->m_F.Count() + none->m_V.Count() + none->m_S.Count(), 0);
    EXPECT_NE(cap.text.find("no boundary representation made"), std::string::npos) << cap.text;
    delete none;
}

} // namespace
