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
    static const std::map<std::string, std::string> faults = {
        { "n 1 e 2.05 abs -1 rel -1 norm -1",
          "east-west exponent just above 2 with n below 2: every face's repair growth round "
          "the tips' folds meets the same candidates twice" },
    };
    return faults;
}

TEST(SuperellExponents, CuspedShapesMeshAsWatertightSolids)
{
    // Each of the first nine held faces whose first triangulation had a
    // sliver folded over its neighbours, turned on its own so that it hid
    // misoriented edges from the repair; the next four fold at their tips
    // (singular points), where the refinement mends them once they are
    // turned on their own; the pole-fan pair met a fold at a pole that the
    // first pass mends; the last fail still (the known faults).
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

} // namespace
