// Elliptical hyperboloids about the converter's test shape, sharper and
// blunter, taller and shorter, mesh as closed solids at coarse to fine
// fractions of their diagonal and at the defaults.  Their apex is a collapsed trim that
// the parameters stretch along a side, and the surface samples crowd
// under it: which tolerances crowd them into columns that both cuts of
// the apex reach is down to the sample draws, so a table of near shapes
// holds the apex's triangulation to one sheet better than one shape does.
#include <gtest/gtest.h>

#include "known_fault_mesh.h"

#include "../virer/primitives/brep_conv_shapes.h"

#include "kn/tol.h"
#include "virer/functab.h"
#include "virer/primitives/ehy.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

using kon::ON_Brep;

namespace {

// One hyperboloid: apex-to-asymptotes distance c, height h, the first
// semi-axis r1 (the second is 2).
struct apex_variant {
    double c, h, r1;
};

std::string variant_text(const apex_variant &v)
{
    char buf[64];
    snprintf(buf, sizeof buf, "ehy c %g h %g r1 %g", v.c, v.h, v.r1);
    return buf;
}

// "variant@fraction" (fraction as %g, or "default") -> the fault.
const std::map<std::string, std::string> &apex_variant_faults()
{
    static const std::map<std::string, std::string> faults = {};
    return faults;
}

TEST(ApexVariants, HyperboloidsNearTheTestShapeMeshAsClosedSolids)
{
    const apex_variant variants[] = {
        { 0.3, 2, 1.5 }, { 0.7, 6, 3 }, { 1, 2, 1.5 },  { 1, 6, 1.5 }, { 1, 6, 3 },
        { 1.5, 6, 1.5 }, { 1.5, 6, 3 }, { 1.5, 10, 3 }, { 2.5, 6, 3 }, { 2.5, 10, 3 },
        { 5, 6, 3 },     { 5, 10, 3 },  { 0.3, 6, 3 },
    };
    // The fine fractions crowd the apex most; each such mesh takes about
    // 0.1 s in Release.
    const double fractions[] = { 0.05, 0.02, 0.01, 0.005, 0.002, -1.0 };
    std::string skipped;
    for (const apex_variant &v : variants) {
        struct rt_ehy_internal y;
        memset(&y, 0, sizeof(y));
        y.magic = RT_EHY_INTERNAL_MAGIC;
        KN_VSET(y.H, 0, 0, v.h);
        KN_VSET(y.Au, 1, 0, 0);
        y.r_1 = v.r1;
        y.r_2 = 2;
        y.c = v.c;
        std::unique_ptr<PrimSolid> shape(conv_shapes::flat(ID_EHY, y));
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        std::unique_ptr<ON_Brep> b(new ON_Brep());
        ON_Brep *passed = b.get();
        OBJ[ID_EHY].ft_brep(&passed, &shape->in, &tol);
        ASSERT_TRUE(b->IsSolid()) << variant_text(v);
        for (double f : fractions) {
            char frac[32];
            snprintf(frac, sizeof frac, "%g", f);
            std::string key = variant_text(v) + "@" + (f > 0 ? frac : "default");
            SCOPED_TRACE(key);
            kbmtest::expect_solid_or_known(*b, f, -1, -1, key, apex_variant_faults(), &skipped);
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the mesher fails on " << skipped;
}

} // namespace
