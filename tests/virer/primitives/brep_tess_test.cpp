/*
 * brep_tess_test.cpp: the B-rep row's tessellation slot: closed B-reps
 * become closed outward shells with the mesher's triangles (checked
 * through the model's records), and every refusal gives -1 and no region.
 * A mesh with slivers thinner than the distance tolerance keeps them all.
 */
#include <math.h>

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "brep_mesh/mesher.h"
#include "brep_test_shapes.h"
#include "kn/tol.h"
#include "kt_fatal.h"
#include "ku/log.h"
#include "revolve_test_util.h"
#include "shell_check.h"
#include "virer/functab.h"
#include "virer/primitives/brep.h"
#include "voziva/nmg.h"

namespace {

struct kn_tol tol_of()
{
    struct kn_tol t = KN_TOL_INIT_DEFAULT;
    return t;
}

/* A record owning a copy of b (the run frees it). */
struct rt_brep_internal record_of(const kon::ON_Brep *b)
{
    struct rt_brep_internal r;
    r.magic = RT_BREP_INTERNAL_MAGIC;
    r.brep = b ? new kon::ON_Brep(*b) : nullptr;
    return r;
}

/* The triangles the mesher itself makes of b at ttol (-1 when it does not
 * make a solid). */
int mesher_triangles(const kon::ON_Brep &b, const struct kg_tess_tol &ttol)
{
    kbm::brep_mesher_state *s = kbm::brep_mesher_create(&b, nullptr);
    kbm::mesher_tolerances t;
    t.abs = ttol.abs;
    t.rel = ttol.rel;
    t.norm = ttol.norm;
    kbm::brep_mesher_set_tol(s, &t);
    int n = -1;
    if (kbm::brep_mesher_tessellate(s, 0, nullptr) == kbm::MESH_SOLID) {
        int *f = nullptr, nf = 0, nv = 0;
        double *v = nullptr;
        if (kbm::brep_mesher_export_mesh(&f, &nf, &v, &nv, nullptr, nullptr, nullptr, nullptr, s, 0,
                                         nullptr) == kbm::MESH_EXPORT_OK)
            n = nf;
        kbm::brep_mesher_free_mesh(f, v, nullptr, nullptr);
    }
    kbm::brep_mesher_destroy(s);
    return n;
}

TEST(BrepTess, ClosedBrepsBecomeClosedOutwardShells)
{
    const double R = 3, r = 1;
    struct Case {
        const char *what;
        kon::ON_Brep *brep;
        int euler;
        double volume, vol_tol;
        std::function<double(const double p[3])> residual;
    } cases[] = {
        { "box", brepshape::box(1, 2, 3), 2, 6.0, 1e-9,
          [](const double p[3]) {
              double d = 1e300;
              const double hi[3] = { 1, 2, 3 };
              for (int k = 0; k < 3; k++)
                  d = fmin(d, fmin(fabs(p[k]), fabs(p[k] - hi[k])));
              return d;
          } },
        // Inscribed within abs 0.05: 4/3 pi 1.95^3 <= V <= 4/3 pi 2^3.
        { "sphere", brepshape::sphere(kon::ON_3dPoint(1, 2, 3), 2), 2,
          2.0 / 3.0 * M_PI * (8 + 1.95 * 1.95 * 1.95), 2.0 / 3.0 * M_PI * (8 - 1.95 * 1.95 * 1.95),
          [](const double p[3]) {
              return fabs(sqrt((p[0] - 1) * (p[0] - 1) + (p[1] - 2) * (p[1] - 2) +
                               (p[2] - 3) * (p[2] - 3)) -
                          2);
          } },
        { "torus", brepshape::torus(R, r), 0, 2 * M_PI * M_PI * R * r * r,
          0.05 * 2 * M_PI * M_PI * R * r * r,
          [=](const double p[3]) {
              double q = sqrt(p[0] * p[0] + p[1] * p[1]) - R;
              return fabs(sqrt(q * q + p[2] * p[2]) - r);
          } },
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<kon::ON_Brep> own(c.brep);
        struct kg_tess_tol ttol = shell_check::ttol_of(0.05, 0, 0);
        struct rt_brep_internal rec = record_of(c.brep);
        shell_check::TessRun run(ID_BREP, &rec, sizeof rec, ttol, tol_of());
        ASSERT_EQ(run.ret, 0);
        const shell_check::Shell &sh = run.sh;
        EXPECT_EQ(sh.fault, "");
        EXPECT_EQ(sh.shells, 1);
        EXPECT_EQ(shell_check::closed_fault(sh), "");
        EXPECT_EQ(sh.euler(), c.euler);
        EXPECT_NEAR((double)shell_check::volume(sh), c.volume, c.vol_tol);
        EXPECT_LE(shell_check::max_over_vertices(sh, c.residual), 1e-9);
        EXPECT_EQ(sh.faces(), mesher_triangles(*c.brep, ttol));
    }
}

TEST(BrepTess, BoxAtDefaultTolerancesIsEightVerticesTwelveTriangles)
{
    for (double side : { 1.0, 10.0 }) {
        SCOPED_TRACE(side);
        std::unique_ptr<kon::ON_Brep> box(brepshape::box(side, side, side));
        struct rt_brep_internal rec = record_of(box.get());
        shell_check::TessRun run(ID_BREP, &rec, sizeof rec, shell_check::ttol_of(0, 0, 0), tol_of());
        ASSERT_EQ(run.ret, 0);
        EXPECT_EQ(run.sh.fault, "");
        EXPECT_EQ(run.sh.vertices, 8);
        EXPECT_EQ(run.sh.faces(), 12);
        EXPECT_EQ(shell_check::closed_fault(run.sh), "");
        EXPECT_NEAR((double)shell_check::volume(run.sh), side * side * side, 1e-12 * side * side * side);
    }
}

/* The quarter turn of the cone r = 1 - z about a slanted axis: at fine
 * chord tolerances the mesher puts points a hair (under the default
 * distance tolerance) off the straight edge the cone shares with an end
 * face.  Every one of the mesher's triangles must stay, so the shell is
 * closed with exactly the mesher's triangle count. */
TEST(BrepTess, SliversThinnerThanTheToleranceStayInTheShell)
{
    rt_revolve_internal *rip = rev::make(rev::cone(), M_PI / 2);
    KN_VSET(rip->V, 3, -2, 1);
    KN_VSET(rip->axis, 0.3, 0.4, 2.0);
    KN_VSET(rip->R, 1.0, -0.5, 0.7);
    struct rt_db_internal ip;
    rt_db_internal_init(&ip);
    ip.idb_major_type = 1;
    ip.idb_type = ID_REVOLVE;
    ip.idb_meth = &OBJ[ID_REVOLVE];
    ip.idb_ptr = rip;
    struct kn_tol tol = tol_of();
    kon::ON_Brep cone;
    kon::ON_Brep *bp = &cone;
    OBJ[ID_REVOLVE].ft_brep(&bp, &ip, &tol);
    rt_db_free_internal(&ip);
    ASSERT_EQ(bp, &cone);
    ASSERT_TRUE(cone.IsSolid());
    for (double abs : { 0.05, 0.02, 0.012, 0.008, 0.005 }) {
        SCOPED_TRACE(abs);
        struct kg_tess_tol ttol = shell_check::ttol_of(abs, 0, 0);
        int want;
        {
            kt::LogCapture quiet;
            want = mesher_triangles(cone, ttol);
        }
        ASSERT_GT(want, 0);
        struct rt_brep_internal rec = record_of(&cone);
        kt::LogCapture quiet;
        shell_check::TessRun run(ID_BREP, &rec, sizeof rec, ttol, tol);
        ASSERT_EQ(run.ret, 0);
        EXPECT_EQ(run.sh.fault, "");
        EXPECT_EQ(run.sh.shells, 1);
        EXPECT_EQ(run.sh.faces(), want);
        EXPECT_EQ(shell_check::closed_fault(run.sh), "");
        /* Pappus: the triangle's area 1/2 turned about its centroid at 1/3 */
        EXPECT_NEAR((double)shell_check::volume(run.sh), 0.5 * (1.0 / 3) * M_PI / 2, 0.01);
    }
}

TEST(BrepTess, RefusalsGiveMinusOneAndNoRegion)
{
    // The box without its top: four edges of one trim each.
    std::vector<kon::ON_3dPoint> p = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 },
                                       { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } };
    kon::ON_Brep open;
    kontest::build_quads(
        open, p,
        { { 0, 3, 2, 1 }, { 0, 1, 5, 4 }, { 1, 2, 6, 5 }, { 2, 3, 7, 6 }, { 3, 0, 4, 7 } });
    struct {
        const char *what;
        const kon::ON_Brep *brep;
        const char *message;
    } cases[] = {
        { "taken by the preparation", nullptr, "rt_brep_tess: the B-rep has been taken" },
        { "open", &open, "trim count: 1 - can't (yet) do watertight meshing" },
    };
    struct kg_tess_tol ttol = shell_check::ttol_of(0, 0.01, 0);
    for (const auto &c : cases) {
        std::string text;
        auto hook = [](void *self, const char *msg) {
            *(std::string *)self += msg;
            return 0;
        };
        ku_log_add_hook(hook, &text);
        struct rt_brep_internal rec = record_of(c.brep);
        shell_check::TessRun run(ID_BREP, &rec, sizeof rec, ttol, tol_of());
        ku_log_delete_hook(hook, &text);
        EXPECT_EQ(run.ret, -1) << c.what;
        EXPECT_TRUE(run.model_empty()) << c.what;
        EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
    }
}

TEST(BrepTess, NullArgumentsGiveMinusOne)
{
    std::unique_ptr<kon::ON_Brep> box(brepshape::box(1, 1, 1));
    struct rt_brep_internal rec = { RT_BREP_INTERNAL_MAGIC, box.get() };
    struct rt_db_internal ip;
    rt_db_internal_init(&ip);
    ip.idb_major_type = 1;
    ip.idb_type = ID_BREP;
    ip.idb_meth = &OBJ[ID_BREP];
    ip.idb_ptr = &rec;
    struct kg_tess_tol ttol = shell_check::ttol_of(0, 0.01, 0);
    struct kn_tol tol = tol_of();
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    EXPECT_EQ(rt_brep_tess(nullptr, m, &ip, &ttol, &tol), -1);
    EXPECT_EQ(rt_brep_tess(&r, nullptr, &ip, &ttol, &tol), -1);
    EXPECT_EQ(rt_brep_tess(&r, m, nullptr, &ttol, &tol), -1);
    EXPECT_EQ(rt_brep_tess(&r, m, &ip, nullptr, &tol), -1);
    EXPECT_EQ(rt_brep_tess(&r, m, &ip, &ttol, nullptr), -1);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(m->r_hd.forw, &m->r_hd);
    // The same record with every argument tessellates.
    EXPECT_EQ(rt_brep_tess(&r, m, &ip, &ttol, &tol), 0);
    EXPECT_NE(r, nullptr);
    nmg_km(m);
}

} // namespace
