/*
 * conic_cyl_tess_test.cpp: the tessellations of the right parabolic and
 * hyperbolic cylinders, walked face by face: n + 2 faces on 2n vertices,
 * one shell closed with every edge run once each way, faces winding
 * outward (every vertex behind every face of the convex solid), vertices on the solid's boundary, body vertexuses carrying the
 * analytic normal (the flat faces' none), the enclosed volume tending to
 * the closed form, the vertex kept at any chord tolerance, extreme
 * tolerances ending, and invalid records making nothing.
 */
#include <math.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/common/conic.h"
#include "virer/primitives/rhc.h"
#include "virer/primitives/rpc.h"
#include "voziva/nmg.h"
#include "conic_cyl_test_util.h"
#include "kt_fatal.h"

namespace {

struct kg_tess_tol ttol_of(double abs, double rel, double norm)
{
    struct kg_tess_tol t = { KG_TESS_TOL_MAGIC, abs, rel, norm };
    return t;
}

/* One face as its OT_SAME use winds it, and the normals on its uses. */
struct Face {
    std::vector<const struct vertex *> v;
    std::vector<const double *> n; /* null where the use has none */
};

/* The tessellation of a shape, walked. */
struct Tess {
    struct model *m = nullptr;
    struct nmgregion *r = nullptr;
    int ret = -100;
    int shells = 0, sames = 0, unoriented = 0;
    std::vector<Face> faces;

    Tess(const CcShape &sh, const struct kg_tess_tol &tt)
    {
        CcForm f(sh);
        const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        m = nmg_mm();
        ret = f.in.idb_meth->ft_tessellate(&r, m, &f.in, &tt, &tol);
        if (ret != 0)
            return;
        for (struct ku_list *sl = r->s_hd.forw; sl != &r->s_hd; sl = sl->forw) {
            shells++;
            struct shell *s = (struct shell *)sl;
            for (struct ku_list *fl = s->fu_hd.forw; fl != &s->fu_hd; fl = fl->forw) {
                struct faceuse *fu = (struct faceuse *)fl;
                if (fu->orientation != OT_SAME) {
                    unoriented += fu->orientation != OT_OPPOSITE;
                    continue;
                }
                sames++;
                Face face;
                for (struct ku_list *ll = fu->lu_hd.forw; ll != &fu->lu_hd; ll = ll->forw) {
                    struct loopuse *lu = (struct loopuse *)ll;
                    for (struct ku_list *el = lu->down_hd.forw; el != &lu->down_hd; el = el->forw) {
                        struct edgeuse *eu = (struct edgeuse *)el;
                        face.v.push_back(eu->vu_p->v_p);
                        face.n.push_back(eu->vu_p->a.plane_p ? eu->vu_p->a.plane_p->N : nullptr);
                    }
                }
                faces.push_back(face);
            }
        }
    }
    ~Tess()
    {
        nmg_km(m);
    }
    static const double *at(const struct vertex *v)
    {
        return v->vg_p->coord;
    }
    std::set<const struct vertex *> vertices() const
    {
        std::set<const struct vertex *> all;
        for (const Face &f : faces)
            all.insert(f.v.begin(), f.v.end());
        return all;
    }
    /* Volume enclosed by the faces, by the divergence theorem. */
    double volume() const
    {
        double vol = 0;
        for (const Face &f : faces)
            for (size_t i = 1; i + 1 < f.v.size(); i++) {
                vect_t c;
                KN_VCROSS(c, at(f.v[i]), at(f.v[i + 1]));
                vol += KN_VDOT(at(f.v[0]), c) / 6;
            }
        return vol;
    }
    Tess(const Tess &) = delete;
    Tess &operator=(const Tess &) = delete;
};

/* The winding normal of a face (Newell's sum). */
void face_normal(const Face &f, double n[3])
{
    KN_VSETALL(n, 0.0);
    for (size_t i = 0; i < f.v.size(); i++) {
        const double *a = Tess::at(f.v[i]), *b = Tess::at(f.v[(i + 1) % f.v.size()]);
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    kn_vec_unitize(n);
}

/* Whether p lies on the solid's boundary within tol. */
bool on_boundary(const CcShape &s, const double p[3], double tol)
{
    ld q[3] = { p[0], p[1], p[2] }, h, y, d;
    cc_coords(s, q, &h, &y, &d);
    if (h < -tol || h > 1 + tol || d < -tol || d > cc_depth(s, y) + tol)
        return false;
    return fabsl(h) < tol || fabsl(h - 1) < tol || fabsl(d) < tol ||
           fabsl(d - cc_depth(s, y)) < tol;
}

/* The body's outward unit normal at p, by differences of the section. */
void body_normal(const CcShape &s, const double p[3], double n[3])
{
    auto f = [&](const ld q[3]) {
        ld h, y, d;
        cc_coords(s, q, &h, &y, &d);
        return d - cc_depth(s, y);
    };
    const ld e = 1e-7L;
    for (int k = 0; k < 3; k++) {
        ld a[3] = { p[0], p[1], p[2] }, b[3] = { p[0], p[1], p[2] };
        a[k] += e;
        b[k] -= e;
        n[k] = (double)((f(a) - f(b)) / (2 * e));
    }
    kn_vec_unitize(n);
}

/* Every edge run once each way: the shell is closed and consistent. */
void expect_closed(const Tess &t)
{
    std::map<std::pair<const void *, const void *>, int> runs;
    for (const Face &f : t.faces)
        for (size_t i = 0; i < f.v.size(); i++)
            runs[{ f.v[i], f.v[(i + 1) % f.v.size()] }]++;
    for (const auto &e : runs) {
        EXPECT_EQ(e.second, 1);
        auto back = runs.find({ e.first.second, e.first.first });
        ASSERT_NE(back, runs.end());
        EXPECT_EQ(back->second, 1);
    }
}

const CcShape kTilted = { { 1, -2, 3 }, { 0, 1.2, 1.6 }, { 0.6, 0, 0 }, 0.9, 0 };
const CcShape kTiltedTwin = { { 1, -2, 3 }, { 0, 1.2, 1.6 }, { 0.6, 0, 0 }, 0.9, 0.35 };

TEST(ConicCylTess, SmallestShellOfFiveFaces)
{
    for (const CcShape &sh : { kUnitShape, kUnitTwin }) {
        /* the chord tolerance of the depth itself and more: the vertex
         * is always there, so the end faces are triangles */
        for (double rel : { 0.25, 0.5, 0.9 }) {
            SCOPED_TRACE(testing::Message() << sh.c << " " << rel);
            Tess t(sh, ttol_of(0, rel, 0));
            ASSERT_EQ(t.ret, 0);
            EXPECT_EQ(t.shells, 1);
            EXPECT_EQ(t.unoriented, 0);
            ASSERT_EQ(t.faces.size(), 5u);
            EXPECT_EQ(t.vertices().size(), 6u);
            std::multiset<size_t> sizes;
            for (const Face &f : t.faces)
                sizes.insert(f.v.size());
            EXPECT_EQ(sizes, (std::multiset<size_t>{ 3, 3, 4, 4, 4 }));
            expect_closed(t);
        }
    }
}

TEST(ConicCylTess, ClosedOutwardShellOnTheSurface)
{
    for (const CcShape &sh : { kTilted, kTiltedTwin })
        for (double norm : { 0.0, 0.2 }) {
            SCOPED_TRACE(testing::Message() << sh.c << " " << norm);
            const struct kg_tess_tol tt = ttol_of(0, 0.01, norm);
            Tess t(sh, tt);
            ASSERT_EQ(t.ret, 0);
            /* the section's points as the refinement gives them */
            struct rt_pnt_node *list = rt_conic_node(-sh.r, 0.0);
            list->next = rt_conic_node(sh.r, 0.0);
            double ntol = norm > 0 ? norm : M_PI;
            int n = 2 + (sh.c == 0 ? rt_parabola_subdivide(list, sh.r, 0.6, 0.012, ntol)
                                   : rt_hyperbola_subdivide(list, sh.r, 0.6, sh.c, 0.012, ntol));
            rt_pnt_list_free(list);
            EXPECT_EQ(t.faces.size(), (size_t)n + 2);
            EXPECT_EQ(t.vertices().size(), (size_t)(2 * n));
            expect_closed(t);
            for (const struct vertex *v : t.vertices())
                EXPECT_TRUE(on_boundary(sh, Tess::at(v), 1e-12));
            /* the solid is convex: every vertex lies behind every face's
             * plane, which holds only when all faces wind outward */
            std::set<const struct vertex *> all = t.vertices();
            for (const Face &f : t.faces) {
                double n3[3];
                face_normal(f, n3);
                const double *p0 = Tess::at(f.v[0]);
                for (const struct vertex *v : all) {
                    double d[3];
                    KN_VSUB2(d, Tess::at(v), p0);
                    EXPECT_LT(KN_VDOT(d, n3), 1e-12);
                }
            }
            EXPECT_GT(t.volume(), 0);
        }
}

TEST(ConicCylTess, BodyUsesCarryTheAnalyticNormal)
{
    for (const CcShape &sh : { kTilted, kTiltedTwin }) {
        SCOPED_TRACE(sh.c);
        Tess t(sh, ttol_of(0, 0.01, 0));
        ASSERT_EQ(t.ret, 0);
        int body = 0, flat = 0;
        for (const Face &f : t.faces) {
            double fn[3];
            face_normal(f, fn);
            bool is_body = f.v.size() == 4 && f.n[0] != nullptr;
            for (size_t i = 0; i < f.v.size(); i++) {
                if (!is_body) {
                    EXPECT_EQ(f.n[i], nullptr);
                    continue;
                }
                ASSERT_NE(f.n[i], nullptr);
                double want[3];
                body_normal(sh, Tess::at(f.v[i]), want);
                EXPECT_NEAR(KN_VDOT(want, f.n[i]), 1, 1e-6);
            }
            (is_body ? body : flat)++;
        }
        EXPECT_EQ(flat, 3);
        EXPECT_EQ(body, (int)t.faces.size() - 3);
    }
}

TEST(ConicCylTess, EnclosedVolumeTendsToTheClosedForm)
{
    for (const CcShape &sh : { kTilted, kTiltedTwin }) {
        SCOPED_TRACE(sh.c);
        CcForm f(sh);
        double want = 0;
        f.in.idb_meth->ft_volume(&want, &f.in);
        double last = INFINITY;
        for (double rel : { 0.1, 0.01, 1e-3, 1e-4 }) {
            Tess t(sh, ttol_of(0, rel, 0));
            ASSERT_EQ(t.ret, 0);
            double err = fabs(t.volume() - want) / want;
            EXPECT_LT(err, last) << rel;
            /* chords inside the curve: the polygon is smaller */
            EXPECT_LT(t.volume(), want);
            last = err;
        }
        EXPECT_LT(last, 3e-4);
    }
}

TEST(ConicCylTess, ExtremeTolerancesEndAtTheCap)
{
    const struct kg_tess_tol tts[] = { ttol_of(1e-300, 0, 0), ttol_of(0, 1e-15, 0),
                                       ttol_of(0, 0.1, 1e-9) };
    for (const CcShape &base : { kUnitShape, kUnitTwin })
        for (double scale : { 1.0, 100.0 })
            for (const struct kg_tess_tol &tt : tts) {
                SCOPED_TRACE(testing::Message()
                             << base.c << " " << scale << " " << tt.abs << " " << tt.rel);
                CcShape sh = base;
                KN_VSCALE(sh.H, sh.H, scale);
                KN_VSCALE(sh.B, sh.B, scale);
                sh.r *= scale;
                sh.c *= scale;
                kt::LogCapture log;
                Tess t(sh, tt);
                ASSERT_EQ(t.ret, 0);
                EXPECT_NE(log.text.find("3600 points on one curve"), std::string::npos);
                /* points nearer than the distance tolerance are merged, on
                 * the unit solids; the large ones keep all 3600 */
                if (scale > 1)
                    EXPECT_EQ(t.faces.size(), (size_t)RT_CONIC_MAX_POINTS + 2);
                EXPECT_GT(t.faces.size(), 1000u);
                EXPECT_EQ(t.vertices().size(), 2 * (t.faces.size() - 2));
                expect_closed(t);
                for (const struct vertex *v : t.vertices())
                    EXPECT_TRUE(on_boundary(sh, Tess::at(v), 1e-12 * scale));
            }
}

TEST(ConicCylTess, InvalidRecordsMakeNothing)
{
    for (double c : { 0.0, 1.0 }) {
        CcShape sh = kUnitShape;
        sh.c = c;
        CcForm f(sh);
        if (c == 0)
            f.rpc()->r = -1;
        else
            f.rhc()->c = 0;
        const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        const struct kg_tess_tol tt = ttol_of(0, 0.01, 0);
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        EXPECT_EQ(f.in.idb_meth->ft_tessellate(&r, m, &f.in, &tt, &tol), -2);
        EXPECT_EQ(r, nullptr);
        EXPECT_TRUE(ku_list_is_empty(&m->r_hd));
        nmg_km(m);
    }
}

TEST(ConicCylTess, SolidsBelowTheDistanceToleranceGetNoPlane)
{
    /* 0.01 mm across, below the default distance tolerance's reach: the section thins to its two ends and the end faces
     * have no plane; what was made stays in the model */
    for (double c : { 0.0, 1e-5 }) {
        CcShape sh = { { 0, 0, 0 }, { 0, 0, 1e-5 }, { 1e-5, 0, 0 }, 1e-5, c };
        CcForm f(sh);
        const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        const struct kg_tess_tol tt = ttol_of(0, 0.01, 0);
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        kt::LogCapture log;
        EXPECT_EQ(f.in.idb_meth->ft_tessellate(&r, m, &f.in, &tt, &tol), -1);
        EXPECT_NE(r, nullptr);
        EXPECT_FALSE(ku_list_is_empty(&m->r_hd));
        nmg_km(m);
    }
}

TEST(ConicCylTess, CoordinatesBeyondTheToleranceMakeNothing)
{
    /* a unit solid placed 1e12 mm out: its vertices cannot be told apart
     * at the distance tolerance, so nothing is made */
    for (double c : { 0.0, 1.0 }) {
        CcShape sh = kUnitShape;
        sh.c = c;
        sh.V[1] = 1e12;
        CcForm f(sh);
        const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        const struct kg_tess_tol tt = ttol_of(0, 0.01, 0);
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        kt::LogCapture log;
        EXPECT_EQ(f.in.idb_meth->ft_tessellate(&r, m, &f.in, &tt, &tol), -1);
        EXPECT_NE(log.text.find("cannot be resolved to the distance tolerance"),
                  std::string::npos);
        EXPECT_TRUE(ku_list_is_empty(&m->r_hd));
        nmg_km(m);
        /* 1e6 mm out is still resolved */
        sh.V[1] = 1e6;
        Tess t(sh, tt);
        EXPECT_EQ(t.ret, 0);
        expect_closed(t);
    }
}

} // namespace
