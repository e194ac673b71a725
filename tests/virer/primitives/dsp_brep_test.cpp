/*
 * dsp_brep_test.cpp: displacement maps and height fields converted into
 * B-reps: the degree reduction's hand-worked steps; closed valid solids
 * whose top meets the corner samples and whose other faces lie on the
 * map's box, under turned and mirrored placements; sloped terrain
 * reproduced exactly by the reduced top (also across the 257-sample patch
 * joins); the measured error of a rough top printed; height fields built
 * from their own records, which they keep; refusals adding nothing.
 */
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brep_conv_check.h"
#include "dsp_test_util.h"
#include "hf_test_util.h"
#include "kn/tol.h"
#include "ku/mapped_file.h"
#include "kt_fatal.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_plane_surface.h"
#include "virer/functab.h"
#include "virer/primitives/dsp.h"
#include "virer/primitives/dsp/dsp_brep.h"
#include "virer/primitives/hf.h"

using dspt::DiskDb;
using dsptri::Grid;
using kon::ON_3dPoint;
using kon::ON_Brep;

namespace {

kon::ON_SimpleArray<ON_3dPoint> pts(std::initializer_list<ON_3dPoint> l)
{
    kon::ON_SimpleArray<ON_3dPoint> a;
    for (const ON_3dPoint &p : l)
        a.Append(p);
    return a;
}

void expect_point(const ON_3dPoint &p, double x, double y, double z)
{
    EXPECT_NEAR(p.x, x, 1e-12);
    EXPECT_NEAR(p.y, y, 1e-12);
    EXPECT_NEAR(p.z, z, 1e-12);
}

TEST(DspBrep, DegreeReductionStepsWorkedByHand)
{
    double err = 0;
    auto a = pts({ ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0) });
    EXPECT_EQ(DegreeReduction(1, a, 2.0, err), 0);
    ASSERT_EQ(a.Count(), 1);
    expect_point(a[0], 1, 0, 0);
    EXPECT_NEAR(err, 2.0, 1e-15);

    err = 0;
    a = pts({ ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0) });
    EXPECT_EQ(DegreeReduction(1, a, 1.0, err), -1);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_NEAR(err, 2.0, 1e-15); /* added whatever follows */

    err = 0;
    a = pts({ ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(2, 0, 0) });
    EXPECT_EQ(DegreeReduction(2, a, 1.0, err), 0);
    ASSERT_EQ(a.Count(), 2);
    expect_point(a[0], 0, 0.25, 0);
    expect_point(a[1], 2, 0.25, 0);
    EXPECT_NEAR(err, 0.75, 1e-15);
    err = 0;
    a = pts({ ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(2, 0, 0) });
    EXPECT_EQ(DegreeReduction(2, a, 0.5, err), -1);
    EXPECT_EQ(a.Count(), 3);

    err = 0;
    a = pts({ ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(2, 0, 0) });
    EXPECT_EQ(DegreeReduction(2, a, 0.0, err), 0);
    expect_point(a[0], 0, 0, 0);
    expect_point(a[1], 2, 0, 0);
    EXPECT_EQ(err, 0.0);

    kt::LogCapture cap;
    err = 0;
    a = pts({ ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(2, 0, 0) });
    EXPECT_EQ(DegreeReduction(3, a, 1.0, err), -2);
    EXPECT_EQ(cap.text, "DegreeReduction(): The Bezier curve should has 4 control points!\n");
    EXPECT_EQ(DegreeReduction(3, a, -1.0, err), -1);
    EXPECT_EQ(a.Count(), 3);
}

/* The solid coordinates of model point p. */
ON_3dPoint to_solid(const struct rt_dsp_internal *dsp, const ON_3dPoint &p)
{
    point_t m = { p.x, p.y, p.z }, s;
    KN_MAT4X3PNT(s, dsp->dsp_model_to_solid, m);
    return ON_3dPoint(s[0], s[1], s[2]);
}

using brep_conv_check::Conv;

/* The row's conversion of the imported map in; checks that every face
 * point lies on the map's box or, for the top, inside its footprint. */
Conv convert_map(struct rt_db_internal *in, const Grid &g, int *top_faces, double *top_error)
{
    Conv out;
    out.brep.reset(new ON_Brep());
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    ON_Brep *b = out.brep.get();
    OBJ[ID_DSP].ft_brep(&b, in, &tol);
    out.passed = b;
    const struct rt_dsp_internal *dsp = dspt::rec(in);
    *top_faces = 0;
    *top_error = 0;
    double W = g.w - 1, N = g.n - 1;
    for (int f = 0; f < b->m_F.Count(); f++) {
        const kon::ON_Surface *s = b->m_F[f].SurfaceOf();
        bool planar = kon::ON_PlaneSurface::Cast(s) != nullptr;
        *top_faces += !planar;
        kon::ON_BoundingBox pb = b->m_F[f].OuterLoop()->m_pbox;
        for (int i = 0; i <= 8; i++)
            for (int j = 0; j <= 8; j++) {
                double u = pb.m_min.x + (pb.m_max.x - pb.m_min.x) * i / 8;
                double v = pb.m_min.y + (pb.m_max.y - pb.m_min.y) * j / 8;
                ON_3dPoint q = to_solid(dsp, s->PointAt(u, v));
                if (planar) {
                    double d = fmin(fmin(fabs(q.z), fmin(fabs(q.x), fabs(q.x - W))),
                                    fmin(fabs(q.y), fabs(q.y - N)));
                    EXPECT_LT(d, 1e-9) << "face " << f;
                } else {
                    EXPECT_TRUE(q.x > -1e-9 && q.x < W + 1e-9 && q.y > -1e-9 && q.y < N + 1e-9);
                }
            }
    }
    /* the top's error at the samples: x and y follow the parameters
     * linearly, so the point over sample (i, j) of patch (ku, kv) (face
     * kv * patches-along-x + ku) lies at its fraction of the patch */
    const uint32_t span = 256, pu = (g.w - 2) / span + 1;
    for (uint32_t j = 0; j < g.n; j += (g.n > 20 ? g.n / 10 : 1))
        for (uint32_t i = 0; i < g.w; i += (g.w > 20 ? g.w / 10 : 1)) {
            uint32_t ku = i == g.w - 1 ? pu - 1 : i / span, kv = j == g.n - 1 ? (g.n - 2) / span : j / span;
            uint32_t i0 = ku * span, i1 = std::min(i0 + span, g.w - 1), j0 = kv * span,
                     j1 = std::min(j0 + span, g.n - 1);
            const kon::ON_Surface *s = b->m_F[(int)(kv * pu + ku)].SurfaceOf();
            ON_3dPoint q = to_solid(dsp, s->PointAt(s->Domain(0).ParameterAt((double)(i - i0) / (i1 - i0)),
                                                    s->Domain(1).ParameterAt((double)(j - j0) / (j1 - j0))));
            /* long polygons lose digits in the reduction's recurrences */
            double slack = g.w > 257 || g.n > 257 ? 1e-4 * std::max(g.w, g.n) : 1e-6;
            EXPECT_NEAR(q.x, i, slack);
            EXPECT_NEAR(q.y, j, slack);
            *top_error = fmax(*top_error, fabs(q.z - g.at(i, j)));
        }
    return out;
}

struct MapCase {
    const char *what;
    Grid g;
    std::vector<double> stom; /* empty: the identity */
    int patches;
    bool exact; /* the top is the samples' plane */
};

Grid bumpy(uint32_t w, uint32_t n)
{
    Grid g;
    g.w = w;
    g.n = n;
    for (uint32_t y = 0; y < n; y++)
        for (uint32_t x = 0; x < w; x++)
            g.e.push_back((uint16_t)(20 + 7 * ((x * 5 + y * 3) % 4) + (x == 1 && y == 1 ? 30 : 0)));
    return g;
}

TEST(DspBrep, MapsAreClosedSolidsOnTheirBoxAndCorners)
{
    const std::vector<double> turned = { 0, -2, 0, 10, 3, 0, 0, -5, 0, 0, 0.5, 1, 0, 0, 0, 1 };
    const std::vector<double> mirrored = { -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1 };
    const MapCase cases[] = {
        { "2 x 2", dsptri::plane_grid(2, 2, 1, 2, 3), {}, 1, true },
        { "sloped 9 x 6", dsptri::plane_grid(9, 6, 3, 1, 5), {}, 1, true },
        { "sloped, turned and scaled", dsptri::plane_grid(7, 5, 2, 3, 1), turned, 1, true },
        { "sloped, mirrored", dsptri::plane_grid(7, 5, 2, 3, 1), mirrored, 1, true },
        { "bumpy 6 x 5", bumpy(6, 5), {}, 1, false },
        { "bumpy, mirrored", bumpy(6, 5), mirrored, 1, false },
        { "flat", dsptri::plane_grid(4, 4, 0, 0, 9), {}, 1, true },
        { "sloped 300 x 3, two patches", dsptri::plane_grid(300, 3, 1, 2, 4), {}, 2, true },
        { "sloped 3 x 520, three patches", dsptri::plane_grid(3, 520, 2, 0, 1), {}, 3, true },
        { "bumpy 260 x 4, two patches", bumpy(260, 4), {}, 2, false },
        { "sloped 270 x 262, four patches", dsptri::plane_grid(270, 262, 1, 1, 2), {}, 4, true },
    };
    for (const MapCase &c : cases) {
        SCOPED_TRACE(c.what);
        DiskDb db;
        struct rt_db_internal in;
        ASSERT_EQ(db.load(&in, c.g, 'a', 0, c.stom.empty() ? nullptr : c.stom.data()), 0);
        int tops = 0;
        double err = 0;
        Conv conv = convert_map(&in, c.g, &tops, &err);
        EXPECT_EQ(brep_conv_check::invalid_text(*conv.brep), "");
        EXPECT_TRUE(conv.brep->IsSolid());
        EXPECT_EQ(conv.brep->m_F.Count(), 5 + c.patches);
        EXPECT_EQ(tops, c.patches);
        /* a vertex on the ground and one on the top over each corner (the
         * corner sample itself where the top is exact) */
        const struct rt_dsp_internal *dsp = dspt::rec(&in);
        const uint32_t cx[4] = { 0, c.g.w - 1, c.g.w - 1, 0 }, cy[4] = { 0, 0, c.g.n - 1, c.g.n - 1 };
        for (int k = 0; k < 4; k++) {
            int ground = 0, above = 0;
            for (int v = 0; v < conv.brep->m_V.Count(); v++) {
                ON_3dPoint q = to_solid(dsp, conv.brep->m_V[v].point);
                if (fabs(q.x - cx[k]) + fabs(q.y - cy[k]) > 1e-9)
                    continue;
                ground += fabs(q.z) < 1e-9;
                above += c.exact ? fabs(q.z - c.g.at(cx[k], cy[k])) < 1e-9 : q.z > 1e-9;
            }
            EXPECT_EQ(ground, 1) << "corner " << k;
            EXPECT_EQ(above, 1) << "corner " << k;
        }
        /* long polygons lose digits in the reduction's recurrences */
        double top = *std::max_element(c.g.e.begin(), c.g.e.end());
        if (c.exact)
            EXPECT_LT(err, 1e-4 * (1 + top));
        else
            printf("[ measured ] %s: top within %.3g of the samples (elevations to %g)\n", c.what, err, top);
        rt_db_free_internal(&in);
    }
}

TEST(DspBrep, RefusedMapsAddNothing)
{
    DiskDb db;
    struct rt_db_internal in;
    ASSERT_EQ(db.import(&in, dspt::v5_body(3, 3, nullptr, 0, 'f', 'a', "missing")), 0);
    kt::LogCapture cap;
    ON_Brep *b = brep_conv_check::prefilled_brep();
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    OBJ[ID_DSP].ft_brep(&b, &in, &tol);
    EXPECT_EQ(b->m_F.Count(), 1);
    EXPECT_NE(cap.text.find("rt_dsp_brep: no elevations to build on"), std::string::npos) << cap.text;
    delete b;
    OBJ[ID_DSP].ft_brep(nullptr, &in, &tol); /* no B-rep: logged, nothing read */
    rt_db_free_internal(&in);

    /* a side whose samples are all on the ground has no face to close it */
    Grid g = dsptri::plane_grid(3, 3, 0, 4, 0);
    ASSERT_EQ(db.load(&in, g), 0);
    b = brep_conv_check::prefilled_brep();
    OBJ[ID_DSP].ft_brep(&b, &in, &tol);
    EXPECT_EQ(b->m_F.Count(), 1);
    EXPECT_NE(cap.text.find("a side without height"), std::string::npos) << cap.text;
    delete b;
    rt_db_free_internal(&in);
}

TEST(DspBrep, HeightFieldsBuildTheirMapAndKeepTheirRecord)
{
    hft::Dir d;
    Grid g = dsptri::plane_grid(5, 4, 2, 1, 3);
    std::string f = d.write("f.bin", hft::nus_bytes(g));
    struct rt_db_internal in;
    ASSERT_EQ(hft::import(&in, hft::text_for(g, f)), 0);
    struct rt_hf_internal before = *hft::rec(&in);
    int uses = before.mapped ? before.mapped->uses : -1;
    ON_Brep *b = ON_Brep::New();
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    OBJ[ID_HF].ft_brep(&b, &in, &tol);
    EXPECT_EQ(brep_conv_check::invalid_text(*b), "");
    EXPECT_TRUE(b->IsSolid());
    EXPECT_EQ(b->m_F.Count(), 6);
    /* the top reaches the elevations read from the file, not zeros */
    double zmax = -1e300;
    for (int v = 0; v < b->m_V.Count(); v++)
        zmax = fmax(zmax, b->m_V[v].point.z);
    EXPECT_GT(zmax, 0.0);
    ASSERT_EQ(in.idb_type, ID_HF);
    EXPECT_EQ(memcmp(&before, in.idb_ptr, sizeof(before)), 0);
    EXPECT_EQ(hft::rec(&in)->mapped ? hft::rec(&in)->mapped->uses : -1, uses);
    delete b;
    rt_db_free_internal(&in);

    std::vector<double> dv(20, 1.0);
    f = d.write("d.bin", hft::nd_bytes(dv));
    ASSERT_EQ(hft::import(&in, hft::text_for(g, f, "", "nd")), 0);
    kt::LogCapture cap;
    b = brep_conv_check::prefilled_brep();
    OBJ[ID_HF].ft_brep(&b, &in, &tol);
    EXPECT_EQ(b->m_F.Count(), 1);
    EXPECT_NE(cap.text.find("DSP"), std::string::npos) << cap.text;
    EXPECT_EQ(in.idb_type, ID_HF);
    delete b;
    rt_db_free_internal(&in);
}

} // namespace
