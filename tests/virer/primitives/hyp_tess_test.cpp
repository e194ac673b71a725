/*
 * hyp_tess_test.cpp: the hyperboloid of one sheet's tessellation, walked
 * face by face: rings at both ends and the neck, the face count of the
 * rings, one closed shell with every edge run once each way, faces
 * winding outward, every vertex on the surface, the side's vertexuses
 * carrying the analytic normal (the ends' none), profile chords within
 * the distance tolerance, the enclosed volume tending to the closed form,
 * a fine normal tolerance ending, and meshes beyond the face limit
 * refused with nothing made.
 */
#include <math.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/hyp.h"
#include "voziva/nmg.h"
#include "hyp_test_util.h"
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
    struct rt_db_internal in;
    struct model *m = nullptr;
    struct nmgregion *r = nullptr;
    int ret = -100;
    int regions = 0, shells = 0, unoriented = 0;
    std::vector<Face> faces;

    Tess(const HypShape &sh, const struct kg_tess_tol &tt)
    {
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_HYP;
        in.idb_meth = &OBJ[ID_HYP];
        struct rt_hyp_internal *h = (struct rt_hyp_internal *)ku_malloc(sizeof(*h), "test hyp");
        *h = hyp_record_of(sh);
        in.idb_ptr = h;
        const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        m = nmg_mm();
        ret = OBJ[ID_HYP].ft_tessellate(&r, m, &in, &tt, &tol);
        for (struct ku_list *rl = m->r_hd.forw; rl != &m->r_hd; rl = rl->forw)
            regions++;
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
        rt_db_free_internal(&in);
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
        long double vol = 0;
        for (const Face &f : faces)
            for (size_t i = 1; i + 1 < f.v.size(); i++) {
                vect_t c;
                KN_VCROSS(c, at(f.v[i]), at(f.v[i + 1]));
                vol += (long double)KN_VDOT(at(f.v[0]), c) / 6;
            }
        return (double)vol;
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

/* Every edge run once each way: the shell is closed and consistent. */
void expect_closed(const Tess &t)
{
    std::map<std::pair<const void *, const void *>, int> runs;
    for (const Face &f : t.faces)
        for (size_t i = 0; i < f.v.size(); i++)
            runs[{ f.v[i], f.v[(i + 1) % f.v.size()] }]++;
    int bad = 0;
    for (const auto &e : runs) {
        auto back = runs.find({ e.first.second, e.first.first });
        bad += e.second != 1 || back == runs.end() || back->second != 1;
    }
    EXPECT_EQ(bad, 0);
}

/* The rings: vertex heights (rounded to 1e-9) and how many at each. */
std::map<long long, int> rings(const Tess &t, const HypRef &ref)
{
    std::map<long long, int> out;
    for (const struct vertex *v : t.vertices()) {
        const double *p = Tess::at(v);
        hld q[3] = { p[0], p[1], p[2] };
        out[llroundl(ref.height(q) * 1e9L)]++;
    }
    return out;
}

mat_t &turn()
{
    static mat_t rot;
    kn_mat_angles(rot, 20, -35, 50);
    return rot;
}

HypShape turned(const HypShape &s)
{
    HypShape t = s;
    KN_MAT4X3VEC(t.H, turn(), s.H);
    KN_MAT4X3VEC(t.A, turn(), s.A);
    KN_VSET(t.V, 4, -2, 7);
    return t;
}

TEST(HypTess, RingsAtEndsAndNeckMakeTheFaceCount)
{
    for (double rel : { 0.5, 0.05, 0.01 }) {
        SCOPED_TRACE(rel);
        Tess t(kHyp, ttol_of(0, rel, 0));
        ASSERT_EQ(t.ret, 0);
        HypRef ref(kHyp);
        auto r = rings(t, ref);
        int nell = (int)r.size(), nseg = r.begin()->second;
        EXPECT_GE(nell, 3);
        EXPECT_EQ(r.count(0), 1u);
        EXPECT_EQ(r.count(5000000000LL), 1u);
        EXPECT_EQ(r.count(-5000000000LL), 1u);
        for (const auto &ring : r)
            EXPECT_EQ(ring.second, nseg);
        EXPECT_EQ(t.faces.size(), (size_t)(2 * nseg * (nell - 1) + 2));
        EXPECT_EQ(t.vertices().size(), (size_t)(nell * nseg));
    }
}

TEST(HypTess, ClosedOutwardShellOnTheSurface)
{
    HypShape wide = { { 1, 2, 3 }, { 0, 4, 0 }, { 0, 0, 1 }, 3, 0.3 };
    for (const HypShape &sh : { kHyp, turned(kHyp), wide })
        for (double norm : { 0.0, 0.2 }) {
            SCOPED_TRACE(testing::Message() << sh.b << " " << norm);
            HypRef ref(sh);
            Tess t(sh, ttol_of(0, 0.02, norm));
            ASSERT_EQ(t.ret, 0);
            EXPECT_EQ(t.regions, 1);
            EXPECT_EQ(t.shells, 1);
            EXPECT_EQ(t.unoriented, 0);
            expect_closed(t);
            int ends = 0;
            for (const Face &f : t.faces) {
                double n[3], mid[3] = { 0, 0, 0 };
                face_normal(f, n);
                for (const struct vertex *v : f.v)
                    KN_VJOIN1(mid, mid, 1.0 / f.v.size(), Tess::at(v));
                hld q[3] = { mid[0], mid[1], mid[2] }, loc[3];
                ref.local(q, loc);
                double along =
                    n[0] * (double)ref.h[0] + n[1] * (double)ref.h[1] + n[2] * (double)ref.h[2];
                if (fabs(fabs(along) - 1) < 1e-9) {
                    /* an end: outward is away from the neck */
                    ends++;
                    EXPECT_GT(along * (double)loc[2], 0);
                    for (const double *vn : f.n)
                        EXPECT_EQ(vn, nullptr);
                    continue;
                }
                /* a side face: away from the axis */
                double radial[3];
                for (int k = 0; k < 3; k++)
                    radial[k] = (double)(loc[0] * ref.a[k] / (ref.r1 * ref.r1) +
                                         loc[1] * ref.w[k] / (ref.r2 * ref.r2));
                EXPECT_GT(KN_VDOT(n, radial), 0);
                for (size_t i = 0; i < f.v.size(); i++) {
                    ASSERT_NE(f.n[i], nullptr);
                    double want[3];
                    ref.normal(Tess::at(f.v[i]), want);
                    for (int k = 0; k < 3; k++)
                        EXPECT_NEAR(f.n[i][k], want[k], 1e-9);
                }
            }
            EXPECT_EQ(ends, 2);
            for (const struct vertex *v : t.vertices()) {
                const double *p = Tess::at(v);
                hld q[3] = { p[0], p[1], p[2] };
                EXPECT_NEAR((double)ref.f(q), 0, 1e-12);
                EXPECT_LE(fabsl(ref.height(q)), ref.hmag * (1 + 1e-12));
            }
            double vol = t.volume();
            EXPECT_GT(vol, 0);
        }
}

/* Every chord of the profile within dtol of the hyperbola. */
TEST(HypTess, ProfileChordsWithinTheDistanceTolerance)
{
    for (double rel : { 0.1, 0.01, 0.001 }) {
        SCOPED_TRACE(rel);
        Tess t(kHyp, ttol_of(0, rel, 0));
        ASSERT_EQ(t.ret, 0);
        HypRef ref(kHyp);
        double dtol = rel * 2 * (double)ref.r2;
        std::vector<double> z;
        for (const auto &ring : rings(t, ref))
            z.push_back(ring.first * 1e-9);
        double worst = 0;
        for (size_t i = 0; i + 1 < z.size(); i++) {
            auto x = [&](double h) { return sqrt((double)(ref.r1 * ref.r1 + ref.c2 * h * h)); };
            double x0 = x(z[i]), x1 = x(z[i + 1]), dz = z[i + 1] - z[i], dx = x1 - x0;
            double len = hypot(dz, dx);
            for (int k = 1; k < 64; k++) {
                double h = z[i] + dz * k / 64;
                /* distance of the curve's point from the chord's line */
                double d = fabs((h - z[i]) * dx - (x(h) - x0) * dz) / len;
                worst = fmax(worst, d);
            }
        }
        EXPECT_LE(worst, dtol * (1 + 1e-6));
    }
}

TEST(HypTess, VolumeTendsToTheClosedForm)
{
    double prev = INFINITY;
    for (double rel : { 0.05, 0.005, 0.0005 }) {
        Tess t(kHyp, ttol_of(0, rel, 0));
        ASSERT_EQ(t.ret, 0);
        double err = fabs(t.volume() - 30 * M_PI);
        EXPECT_LT(err, prev);
        prev = err;
    }
    EXPECT_LT(prev, 1e-3 * 30 * M_PI);
}

TEST(HypTess, ZeroNormalToleranceIsPiAndFineOnesEnd)
{
    Tess a(kHyp, ttol_of(0, 0.05, 0)), b(kHyp, ttol_of(0, 0.05, M_PI));
    ASSERT_EQ(a.ret, 0);
    ASSERT_EQ(b.ret, 0);
    EXPECT_EQ(a.faces.size(), b.faces.size());
    EXPECT_EQ(a.vertices().size(), b.vertices().size());
    /* a fine normal tolerance: a few rings more, not a doubling for ever */
    Tess c(kHyp, ttol_of(0, 0.5, 0.1));
    ASSERT_EQ(c.ret, 0);
    HypRef ref(kHyp);
    auto r = rings(c, ref);
    EXPECT_GT(r.size(), 3u);
    EXPECT_LT(r.size(), 60u);
    expect_closed(c);
}

TEST(HypTess, StraightCylinderKeepsThreeRings)
{
    HypShape cyl = kHyp;
    cyl.bnr = 1;
    Tess t(cyl, ttol_of(0, 0.001, 0.05));
    ASSERT_EQ(t.ret, 0);
    HypRef ref(cyl);
    EXPECT_EQ(rings(t, ref).size(), 3u);
    expect_closed(t);
    EXPECT_NEAR(t.volume(), M_PI * 60, 0.01 * M_PI * 60);
}

TEST(HypTess, BeyondTheFaceLimitNothingIsMade)
{
    kt::LogCapture log;
    Tess t(kHyp, ttol_of(1e-9, 0, 0));
    EXPECT_EQ(t.ret, RT_HYP_TESS_FAIL);
    EXPECT_EQ(t.regions, 0);
    EXPECT_NE(log.text.find("rt_hyp_tess: "), std::string::npos);
}

TEST(HypTess, SolidsTooFarOutToResolveAreRefused)
{
    /* a fuzzed record: the model could not sort its faces round their
     * edges at these coordinates */
    const HypShape far = { { 1, -2.923003274661806e+48, 3 }, { 0, 4, 0 }, { 0, 0, 1 }, 3, 0.3 };
    kt::LogCapture log;
    Tess t(far, ttol_of(0, 0.5, 0.3));
    EXPECT_EQ(t.ret, RT_HYP_TESS_FAIL);
    EXPECT_EQ(t.regions, 0);
    EXPECT_NE(log.text.find("cannot be resolved"), std::string::npos);
}

} // namespace
