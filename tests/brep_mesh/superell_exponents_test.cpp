// Superellipsoids of exponents above 2 (cusps at the tips, thin bands
// between the creases) meshed at the tolerances where their faces hold
// triangles folded over their neighbours: each meshes as a watertight
// solid, checked from the exported arrays alone.  Exponent and tolerance
// pairs the mesher still fails on are named as known faults; one that
// stops failing fails the test.
#include <gtest/gtest.h>

#include "known_fault_mesh.h"
#include "superell_shape.h"

#include "../virer/primitives/brep_conv_shapes.h"

#include "kn/tol.h"
#include "virer/functab.h"
#include "virer/primitives/superell.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

using kon::ON_Brep;

namespace {

// One exponent pair at one tolerance set: abs as a fraction of the
// diagonal, rel and norm as given (values <= 0 unset).
struct exponent_case {
    double n, e;
    double fraction, rel, norm;
};

std::string case_text(const exponent_case &c, bool left)
{
    char buf[96];
    snprintf(buf, sizeof buf, "n %g e %g%s abs %g rel %g norm %g", c.n, c.e, left ? " (left)" : "",
             c.fraction, c.rel, c.norm);
    return buf;
}

// Cases the mesher still fails on (both handednesses) -> the fault.
const std::map<std::string, std::string> &known_faults()
{
    static const std::map<std::string, std::string> faults = {};
    return faults;
}

TEST(SuperellExponents, CuspedShapesMeshAsWatertightSolids)
{
    // Each of the first nine held faces whose first triangulation had a
    // sliver folded over its neighbours, turned on its own so that it hid
    // misoriented edges from the repair; the next four fold at their tips
    // (singular points), where the refinement mends them once they are
    // turned on their own; the pole-fan pair met a fold at a pole that the
    // first pass mends; the last held samples folding over the seams
    // next to the tips, whose repair growth cycled.
    const exponent_case cases[] = {
        { 2.5, 4, -1, -1, 20 },    { 2.05, 3, -1, -1, 20 },     { 2.2, 4, -1, -1, 20 },
        { 2.3, 4, -1, -1, 20 },    { 4, 2, 0.05, -1, -1 },      { 4, 2, 0.01, -1, -1 },
        { 4, 2, -1, 0.01, -1 },    { 4, 2, -1, -1, 10 },        { 4, 2, -1, -1, -1 },
        { 1, 2.5, -1, -1, -1 },    { 1.5, 2.2, 0.01, -1, -1 },  { 4, 0.5, 0.002, -1, -1 },
        { 4, 4, 0.005, -1, -1 },   { 1, 2, 0.005, -1, -1 },     { 0.5, 2, 0.005, -1, -1 },
        { 3, 1.5, 0.005, -1, -1 }, { 2.5, 1.5, 0.002, -1, -1 }, { 1, 2.05, -1, -1, -1 },
    };
    std::string skipped;
    for (const exponent_case &c : cases)
        for (bool left : { false, true }) {
            std::string name = case_text(c, left);
            SCOPED_TRACE(name);
            std::unique_ptr<ON_Brep> b(kbmtest::superell_brep(c.n, c.e, left));
            /* both hands fail alike: the fault is named once */
            kbmtest::expect_solid_or_known(*b, c.fraction, c.rel, c.norm, case_text(c, false),
                                           known_faults(), left ? nullptr : &skipped);
        }
    if (!skipped.empty())
        GTEST_SKIP() << "the mesher fails on " << skipped;
}

// North-south exponent n below 2 with east-west exponent just above 2:
// the seams are creases the faces meet nearly edge on, and the samples
// next to them lay past their chords in space, folding the triangles on
// the seams over (the first pass's growth met the same candidates twice).
class SuperellTips : public testing::TestWithParam<double> {};

TEST_P(SuperellTips, MeshAsWatertightSolids)
{
    const double n = GetParam();
    std::string skipped;
    for (double e : { 2.01, 2.02, 2.05, 2.1, 2.15, 2.2, 2.3 })
        for (double fraction : { -1.0, 0.01, 0.005 })
            for (bool left : { false, true }) {
                exponent_case c = { n, e, fraction, -1, -1 };
                SCOPED_TRACE(case_text(c, left));
                std::unique_ptr<ON_Brep> b(kbmtest::superell_brep(n, e, left));
                kbmtest::expect_solid_or_known(*b, fraction, -1, -1, case_text(c, false),
                                               known_faults(), left ? nullptr : &skipped);
            }
    if (!skipped.empty())
        GTEST_SKIP() << "the mesher fails on " << skipped;
}

// The octahedron (both exponents 2, one face) at semi-axes scaled a
// little: the singular refinement at its tips met seeds that no growth
// could patch (the growth took nothing or cycled) and failed the face,
// though those seeds face the surface with every edge matched.
TEST(SuperellExponents, OctahedronsOfShiftedAxesMeshAsWatertightSolids)
{
    struct shifted {
        double ra, rb, rc, fraction;
    };
    const shifted cases[] = {
        { 1, 1, 1.1, -1 },  { 1, 1, 1.1, 0.01 }, { 1, 1, 1.1, 0.005 }, { 1, 1.05, 1, -1 },
        { 1.05, 1, 1, -1 }, { 1, 1, 0.95, -1 },  { 0.9, 1, 1, -1 },    { 1.2, 1, 1, 0.01 },
    };
    std::string skipped;
    for (const shifted &c : cases)
        for (bool left : { false, true }) {
            char key[96];
            snprintf(key, sizeof key, "n 2 e 2 r %g,%g,%g abs %g", c.ra, c.rb, c.rc, c.fraction);
            SCOPED_TRACE(std::string(key) + (left ? " (left)" : ""));
            std::unique_ptr<ON_Brep> b(kbmtest::superell_brep(2, 2, left, c.ra, c.rb, c.rc));
            kbmtest::expect_solid_or_known(*b, c.fraction, -1, -1, key, known_faults(),
                                           left ? nullptr : &skipped);
        }
    if (!skipped.empty())
        GTEST_SKIP() << "the mesher fails on " << skipped;
}

INSTANTIATE_TEST_SUITE_P(NorthSouth, SuperellTips,
                         testing::Values(0.3, 0.5, 0.7, 0.9, 1.0, 1.1, 1.3, 1.5, 1.7, 1.9),
                         [](const testing::TestParamInfo<double> &i) {
                             char buf[16];
                             snprintf(buf, sizeof buf, "n%g", i.param);
                             std::string name(buf);
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

} // namespace
