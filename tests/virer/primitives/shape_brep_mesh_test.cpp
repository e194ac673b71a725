/*
 * shape_brep_mesh_test.cpp: converted B-reps meshed as solids: every
 * shape row that converts gives a valid closed B-rep that the B-rep row's
 * tessellation slot turns into a closed shell (result 0), whose mesh is
 * watertight with the genus of the shape and encloses the row's own
 * volume within the chord bound (mesh area times the distance tolerance).
 * Shapes the mesher cannot mesh through a fault of its own are skipped
 * with the fault named; they still must convert to closed B-reps.
 */
#include <math.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../brep_mesh/watertight_check.h"
#include "brep_conv_check.h"
#include "brep_conv_shapes.h"
#include "brep_mesh/mesher.h"
#include "dsp_test_util.h"
#include "dsp_tri_set.h"
#include "kt_fatal.h"
#include "kn/tol.h"
#include "nurbs/kon_brep.h"
#include "shell_check.h"
#include "virer/functab.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/dsp.h"
#include "virer/primitives/superell.h"

namespace {

using conv_shapes::ShapeCase;
using kon::ON_Brep;

/* Shapes the mesher fails on for a fault in the mesher, not in the B-rep
 * (the B-rep is checked closed and valid first; its faces lie on the
 * shape, as the converter's own tests check): name -> the fault. */
const std::map<std::string, std::string> &mesher_faults()
{
    static const std::map<std::string, std::string> faults = {
    };
    return faults;
}

/* The distance tolerance of a mesh: a fraction of the B-rep's diagonal. */
double mesh_abs(const ON_Brep &b)
{
    kon::ON_BoundingBox bb = b.BoundingBox();
    return 0.005 * bb.m_min.DistanceTo(bb.m_max);
}

/* The mesher's own arrays of b at the distance tolerance abs (rc set to
 * the tessellation's result when it is not a solid). */
kbmtest::exported_mesh mesh_of(const ON_Brep &b, double abs, int *tess_rc)
{
    kbm::brep_mesher_state *s = kbm::brep_mesher_create(&b, nullptr);
    kbm::mesher_tolerances t;
    t.abs = abs;
    kbm::brep_mesher_set_tol(s, &t);
    *tess_rc = kbm::brep_mesher_tessellate(s, 0, nullptr);
    kbmtest::exported_mesh m;
    if (*tess_rc == kbm::MESH_SOLID)
        m = kbmtest::export_mesh(s, true);
    kbm::brep_mesher_destroy(s);
    return m;
}

/* What a converted B-rep must be meshed as: its name (for the mesher
 * faults and the printed row), the genus of the shape, and the volume it
 * encloses (NAN: none to compare) exactly or, approx, roughly (printed
 * only). */
struct Want {
    const char *name;
    int genus;
    double volume;
    bool approx;
};

/* The battery on a converted B-rep b: valid and closed; the B-rep row's
 * tessellation slot gives 0 and one closed shell; the mesher's arrays are
 * watertight of the genus and enclose the volume within the chord bound.
 * A known mesher fault adds its text to *skipped and ends the checks. */
void expect_meshed(const ON_Brep &b, const Want &w, std::string *skipped)
{
    ASSERT_GT(b.m_F.Count(), 0);
    EXPECT_EQ(brep_conv_check::invalid_text(b), "");
    ASSERT_TRUE(b.IsSolid()) << "the converted B-rep is open";

    const double abs = mesh_abs(b);
    struct kg_tess_tol ttol = shell_check::ttol_of(abs, 0, 0);
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct rt_brep_internal rec = { RT_BREP_INTERNAL_MAGIC, new ON_Brep(b) };
    int slot_rc;
    std::string said; /* how the mesher explains a failure */
    {
        kt::LogCapture log;
        shell_check::TessRun run(ID_BREP, &rec, sizeof rec, ttol, tol);
        slot_rc = run.ret;
        if (slot_rc == 0) {
            EXPECT_EQ(run.sh.fault, "");
            EXPECT_EQ(run.sh.shells, 1);
            EXPECT_EQ(shell_check::closed_fault(run.sh), "");
        }
        said = log.text.size() > 600 ? log.text.substr(log.text.size() - 600) : log.text;
    }
    auto known = mesher_faults().find(w.name);
    if (slot_rc != 0 && known != mesher_faults().end()) {
        *skipped += std::string(skipped->empty() ? "" : "; ") + w.name + ": " + known->second;
        return;
    }
    ASSERT_EQ(slot_rc, 0) << "the tessellation slot refuses the B-rep: " << said;

    int tess_rc = 0;
    kbmtest::exported_mesh m;
    {
        kt::LogCapture quiet;
        m = mesh_of(b, abs, &tess_rc);
    }
    ASSERT_EQ(tess_rc, kbm::MESH_SOLID);
    kbmtest::expect_watertight(m, w.genus);
    double got = kbmtest::signed_volume(m), bound = kbmtest::surface_area(m) * abs;
    if (isnan(w.volume)) {
        printf("  %-31s triangles %6d  volume %.6g (no volume to compare)\n", w.name,
               m.face_count(), got);
        return;
    }
    printf("  %-31s triangles %6d  volume %.6g of %.6g  off %.2e, chord bound %.2e%s\n", w.name,
           m.face_count(), got, w.volume, fabs(got - w.volume), bound,
           w.approx ? "  (approximation)" : "");
    if (!w.approx)
        EXPECT_LE(fabs(got - w.volume), bound);
}

/* The row's own volume of the shape, NAN when the row has none. */
double row_volume(PrimSolid &shape)
{
    const struct rt_functab *row = &OBJ[shape.in.idb_type];
    if (!row->ft_volume)
        return NAN;
    fastf_t v = 0;
    row->ft_volume(&v, &shape.in);
    return v;
}

/* b (new, owned by the caller) with the row's conversion of the shape
 * appended. */
ON_Brep *converted(PrimSolid &shape)
{
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    ON_Brep *b = new ON_Brep();
    ON_Brep *passed = b;
    EXPECT_NE(OBJ[shape.in.idb_type].ft_brep, nullptr);
    if (OBJ[shape.in.idb_type].ft_brep)
        OBJ[shape.in.idb_type].ft_brep(&passed, &shape.in, &tol);
    EXPECT_EQ(passed, b);
    return b;
}

std::vector<ShapeCase> all_shapes()
{
    std::vector<ShapeCase> all;
    for (auto group : { conv_shapes::quadric_shapes, conv_shapes::polyhedron_shapes,
                        conv_shapes::swept_shapes, conv_shapes::voxel_shapes })
        for (ShapeCase &c : group())
            all.push_back(c);
    return all;
}

class ShapeBrepMesh : public ::testing::TestWithParam<ShapeCase> {};

/* The volumes of the cases whose rows have no volume slot, in closed
 * form: the triangle-strip tube is the prism on a regular 10-gon of
 * radius 1 and height 1, the line element the cylinder of radius 1.5 along
 * |H| = 13, the bitmap 16 unit cells 2.5 deep, the revolutions by Pappus (profile area times the path of its
 * centroid, the profile's x being the distance from the axis). */
double closed_form_volume(const char *name)
{
    static const std::map<std::string, double> v = {
        { "ars (closed tube)", 5 * sin(2 * M_PI / 10) },
        { "cline (volume mode)", M_PI * 1.5 * 1.5 * 13 },
        { "ebm (a bitmap with a notch)", 16 * 2.5 },
        { "revolution, tube quarter turn", 1.0 * 1.5 * M_PI / 2 },
        { "revolution, torus", M_PI * 3.0 * 2 * M_PI },
        { "revolution, cone wedge", 0.5 * (1.0 / 3) * M_PI / 2 },
        { "revolution, holed square wedge", 8.0 * 2.5 * 2.0 },
    };
    auto it = v.find(name);
    return it == v.end() ? NAN : it->second;
}

TEST_P(ShapeBrepMesh, ClosedBrepMeshesWatertightWithTheRowsVolume)
{
    const ShapeCase &sc = GetParam();
    std::unique_ptr<PrimSolid> shape(sc.make());
    std::unique_ptr<ON_Brep> b(converted(*shape));
    double vol = row_volume(*shape);
    if (isnan(vol))
        vol = closed_form_volume(sc.name);
    std::string skipped;
    expect_meshed(*b, { sc.name, sc.genus, vol, false }, &skipped);
    if (!skipped.empty())
        GTEST_SKIP() << "the mesher fails on " << skipped;
}

std::string case_name(const ::testing::TestParamInfo<ShapeCase> &info)
{
    std::string out;
    for (const char *p = info.param.name; *p; p++)
        if (isalnum((unsigned char)*p))
            out += *p;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapeBrepMesh, ::testing::ValuesIn(all_shapes()), case_name);

TEST(ShapeBrepMesh, SuperellipsoidsOfEveryExponentMeshAsClosedSolids)
{
    /* exponents 2 give the octahedron exactly; above 2 the eight-face
     * approximation must still close; an east-west exponent of 2 puts the
     * one face's seam on a crease */
    const struct {
        double n, e;
        bool left;
    } cases[] = { { 2, 2, false }, { 2, 2, true }, { 3, 3, false }, { 2, 2.5, false },
                  { 1.5, 0.7, false }, { 4, 0.5, false }, { 3, 1, true },
                  { 1, 2, false },     { 0.5, 2, true },  { 2.5, 4, false },
                  { 4, 2, true } };
    std::string skipped;
    for (const auto &c : cases) {
        char name[64];
        snprintf(name, sizeof name, "superellipsoid n %g e %g%s", c.n, c.e, c.left ? " (left)" : "");
        SCOPED_TRACE(name);
        struct rt_superell_internal e;
        memset(&e, 0, sizeof(e));
        e.magic = RT_SUPERELL_INTERNAL_MAGIC;
        KN_VSET(e.v, 1, -2, 3);
        KN_VSET(e.a, 4, 0, 0);
        KN_VSET(e.b, 0, 0, 2);
        KN_VSET(e.c, 0, c.left ? 3 : -3, 0);
        e.n = c.n;
        e.e = c.e;
        PrimSolid shape(ID_SUPERELL, &e, sizeof(e));
        std::unique_ptr<ON_Brep> b(converted(shape));
        bool exact = c.n == 2 && c.e == 2;
        expect_meshed(*b, { name, 0, row_volume(shape), !exact }, &skipped);
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the mesher fails on " << skipped;
}

TEST(ShapeBrepMesh, TerrainsMeshAsClosedSolidsOverTheirElevations)
{
    /* a sloped plane of elevations a x + b y + c over w x n samples holds
     * W N (a W / 2 + b N / 2 + c) under it (W = w - 1, N = n - 1), times
     * the placement's determinant */
    const std::vector<double> mirrored = { -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1 };
    const struct {
        const char *name;
        uint32_t w, n;
        long a, b, c;
        bool mirror;
    } cases[] = {
        { "terrain 9 x 6, sloped", 9, 6, 3, 1, 5, false },
        { "terrain 7 x 5, sloped, mirrored", 7, 5, 2, 3, 1, true },
        { "terrain 300 x 3, two top patches", 300, 3, 1, 2, 4, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dspt::DiskDb db;
        struct rt_db_internal in;
        ASSERT_EQ(db.load(&in, dsptri::plane_grid(c.w, c.n, c.a, c.b, c.c), 'a', 0,
                          c.mirror ? mirrored.data() : nullptr),
                  0);
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        std::unique_ptr<ON_Brep> b(new ON_Brep());
        ON_Brep *bp = b.get();
        OBJ[ID_DSP].ft_brep(&bp, &in, &tol);
        double W = c.w - 1, N = c.n - 1;
        double vol = W * N * (c.a * W / 2 + c.b * N / 2 + c.c) * (c.mirror ? 2 : 1);
        std::string skipped;
        expect_meshed(*b, { c.name, 0, vol, false }, &skipped);
        EXPECT_EQ(skipped, "");
        rt_db_free_internal(&in);
    }
    /* a rough top is a smooth fit: closed, its volume printed */
    dsptri::Grid g;
    g.w = 6;
    g.n = 5;
    for (uint32_t y = 0; y < g.n; y++)
        for (uint32_t x = 0; x < g.w; x++)
            g.e.push_back((uint16_t)(20 + 7 * ((x * 5 + y * 3) % 4)));
    dspt::DiskDb db;
    struct rt_db_internal in;
    ASSERT_EQ(db.load(&in, g), 0);
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    std::unique_ptr<ON_Brep> b(new ON_Brep());
    ON_Brep *bp = b.get();
    OBJ[ID_DSP].ft_brep(&bp, &in, &tol);
    std::string skipped;
    expect_meshed(*b, { "terrain 6 x 5, rough", 0, NAN, true }, &skipped);
    EXPECT_EQ(skipped, "");
    rt_db_free_internal(&in);
}

} // namespace
