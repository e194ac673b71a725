// Elliptical hyperboloids about the converter's test shape, sharper and
// blunter, taller and shorter, mesh as closed solids at coarse to fine
// fractions of their diagonal and at the defaults.  Their apex is a collapsed trim that
// the parameters stretch along a side, and the surface samples crowd
// under it: which tolerances crowd them into columns that both cuts of
// the apex reach is down to the sample draws, so a table of near shapes
// holds the apex's triangulation to one sheet better than one shape does.
#include <gtest/gtest.h>

#include "known_fault_mesh.h"
#include "surface_probe.h"

#include "../virer/primitives/brep_conv_shapes.h"

#include "kn/tol.h"
#include "virer/functab.h"
#include "virer/primitives/ehy.h"
#include "virer/primitives/tgc.h"

#include <cmath>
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

// One elliptical cone to an apex: semi-axes 2 s1 and s2 at the base,
// height 3 s3, its axes turned by ang radians about (1, 2, 3).
struct cone_variant {
    double s1, s2, s3, ang;
};

std::string cone_text(const cone_variant &c)
{
    char buf[96];
    snprintf(buf, sizeof buf, "cone %g %g %g turned %g", c.s1, c.s2, c.s3, c.ang);
    return buf;
}

// v turned by ang about (1, 2, 3) (Rodrigues' formula).
void turned(double ang, const double v[3], double out[3])
{
    const double l = std::sqrt(14.0), k[3] = { 1 / l, 2 / l, 3 / l };
    const double c = std::cos(ang), s = std::sin(ang), kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const double x[3] = { k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2],
                          k[0] * v[1] - k[1] * v[0] };
    for (int i = 0; i < 3; i++)
        out[i] = v[i] * c + x[i] * s + k[i] * kv * (1 - c);
}

std::unique_ptr<ON_Brep> cone_brep(const cone_variant &c)
{
    const double V[3] = { 10, -20, 5 }, h0[3] = { 0, 0, 3 * c.s3 }, a0[3] = { 2 * c.s1, 0, 0 },
                 b0[3] = { 0, c.s2, 0 };
    double h[3], a[3], b[3];
    turned(c.ang, h0, h);
    turned(c.ang, a0, a);
    turned(c.ang, b0, b);
    std::unique_ptr<PrimSolid> shape(
        conv_shapes::flat(ID_TGC, tess_fixture::tgc(V, h, a, b, 0, 0)));
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    std::unique_ptr<ON_Brep> brep(new ON_Brep());
    ON_Brep *passed = brep.get();
    OBJ[ID_TGC].ft_brep(&passed, &shape->in, &tol);
    return brep;
}

// The largest distance of a triangle's centroid from its face's surface,
// by the test's own closest-point search.
double chord_height(kbm::brep_mesher_state *s, const ON_Brep &b)
{
    double h = 0.0;
    for (int fi = 0; fi < b.m_F.Count(); fi++) {
        kbmtest::surface_probe probe(b, fi);
        if (!probe.usable())
            continue;
        kbmtest::exported_mesh m = kbmtest::export_mesh(s, false, { fi });
        for (int t = 0; t < m.face_count(); t++) {
            kon::ON_3dPoint c(0, 0, 0);
            for (int k = 0; k < 3; k++) {
                const double *p = m.vertex(m.faces[3 * t + k]);
                c = c + kon::ON_3dPoint(p[0], p[1], p[2]) * (1.0 / 3.0);
            }
            h = std::fmax(h, probe.distance(c));
        }
    }
    return h;
}

// "variant@fraction" -> why its triangles stand further off than asked.
const std::map<std::string, std::string> &cone_chord_faults()
{
    static const std::map<std::string, std::string> faults = {};
    return faults;
}

// Near an apex the singular refinement's patches, projected along one
// seed's normal, crowd both sides of the tip: their growth cycled (the
// cone was refused) or their triangulation spanned the section near the
// tip, up to 17 times the tolerance off the surface.  The seam's last
// segment, to the apex, was left whole, and the triangles from its lower
// end across the band beside it stood up to 3.7 times the tolerance off.
// Every such cone meshes as a closed solid within the tolerance, or is
// named.
TEST(ApexVariants, EllipticalConesToAnApexMeshAsClosedSolidsNearTheSurface)
{
    const cone_variant variants[] = {
        { 1, 1, 1, 0 },
        { 1.1, 0.9, 1.2, 0.3 },
        { 1.3, 1.05, 0.75, 2 },
        { 0.7, 0.85, 1.15, -0.7 },
        { 1.05, 0.75, 1.3, -1.6 },
        { 1.25, 0.95, 0.9, 1.9 },
        { 0.75, 1.2, 1.25, -2.4 },
        { 0.95, 0.7, 1.05, 0.15 },
    };
    const double fractions[] = { 0.05, 0.02, 0.01, 0.005, 0.002, -1.0 };
    std::string skipped;
    for (const cone_variant &c : variants) {
        std::unique_ptr<ON_Brep> brep = cone_brep(c);
        ASSERT_TRUE(brep->IsSolid()) << cone_text(c);
        kon::ON_BoundingBox bb = brep->BoundingBox();
        const double diag = bb.m_min.DistanceTo(bb.m_max);
        for (double f : fractions) {
            char frac[32];
            snprintf(frac, sizeof frac, "%g", f);
            std::string key = cone_text(c) + "@" + (f > 0 ? frac : "default");
            SCOPED_TRACE(key);
            kbmtest::state_ptr s = kbmtest::make_state(*brep, f > 0 ? f * diag : -1);
            int rc;
            std::string said;
            {
                kbmtest::log_capture log;
                rc = kbm::brep_mesher_tessellate(s.get(), 0, nullptr);
                said = log.text.size() > 600 ? log.text.substr(log.text.size() - 600) : log.text;
            }
            EXPECT_EQ(rc, kbm::MESH_SOLID) << said;
            if (rc != kbm::MESH_SOLID)
                continue;
            kbmtest::expect_watertight(kbmtest::export_mesh(s.get(), true), 0);
            if (f <= 0)
                continue;
            double h = chord_height(s.get(), *brep);
            auto known = cone_chord_faults().find(key);
            if (known == cone_chord_faults().end())
                EXPECT_LE(h, f * diag) << "triangles further from the surface than asked";
            else if (h <= f * diag)
                ADD_FAILURE() << "a known chord fault no longer shows: " << key;
            else
                skipped += (skipped.empty() ? "" : "; ") + key + ": " + known->second;
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the mesher leaves triangles too far off on " << skipped;
}

} // namespace
