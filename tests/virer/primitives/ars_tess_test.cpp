/*
 * ars_tess_test.cpp: the triangle-strip solid's tessellation (closed
 * outward shells checked independently, backtracking curves and records
 * it cannot walk refused), its preparation through the triangle mesh
 * (rays through the bipyramid against closed forms, rays through shared
 * vertices and edges), its wireframe, and the shell-to-mesh conversion.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/list.h"
#include "ku/malloc.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ars.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/nmg_bot.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_plane.h"
#include "ars_test_util.h"
#include "kt_fatal.h"
#include "prim_ray_test_util.h"
#include "shell_check.h"

namespace {

// Takes solids made of stacked closed curves and follows them along two paths: into a tessellated
// shell, whose closure, volume and planes are checked apart from the library, and through
// preparation into rays whose distances and normals are compared with formulas. TessOf runs the
// first path and PrimSolid the second, with segs_of firing vertical rays and collecting the
// segments. Both take over the record they are given, so a test that needs both paths builds two
// records or hands one on explicitly. This tolerance is shared by the tessellations and the mesh
// conversions.
const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

// Tessellates as it is constructed, so ret and the shell can be read at once. The record passed in
// is gone afterwards: its outer struct is freed here and its curves belong to the run.
struct TessOf {
    shell_check::TessRun run;
    explicit TessOf(struct rt_ars_internal *a)
        : run(ID_ARS, a, sizeof(*a), shell_check::ttol_of(0, 0.01, 0), kTol)
    {
        ku_free(a, "test ars"); /* the run holds a copy; curves now its own */
    }
};

// The first and last curves shrink to a point, so each of the two bands has 4 triangles. The
// square at z = 0 has side 2, and two pyramids of height 1 on it give 2 * 4 / 3 = 8/3. The counts
// agree with Euler: 6 - 12 + 8 = 2.
TEST(ArsTess, BipyramidIsAClosedOutwardShellOfEightTriangles)
{
    TessOf t(ars_bipyramid());
    ASSERT_EQ(t.run.ret, 0);
    EXPECT_EQ(t.run.sh.shells, 1);
    EXPECT_EQ(t.run.sh.faces(), 8);
    EXPECT_EQ(t.run.sh.vertices, 6);
    EXPECT_EQ(t.run.sh.edges, 12);
    EXPECT_EQ(shell_check::closed_fault(t.run.sh), "");
    EXPECT_NEAR((double)shell_check::volume(t.run.sh), 8.0 / 3.0, 1e-12);
    EXPECT_EQ(shell_check::plane_fault(t.run.sh, 1e-9), "");
}

TEST(ArsTess, CurvesStackedTheOtherWayStillFaceOutward)
{
    /* the bipyramid from its top apex down: every band winds inward */
    struct rt_ars_internal *a = ars_bipyramid();
    // Swapping the two apex curves reverses the stacking but leaves the order of points within the
    // square alone, which turns the winding of both bands round.
    fastf_t *first = a->curves[0];
    a->curves[0] = a->curves[2];
    a->curves[2] = first;
    TessOf t(a);
    ASSERT_EQ(t.run.ret, 0);
    EXPECT_EQ(shell_check::closed_fault(t.run.sh), "");
    EXPECT_NEAR((double)shell_check::volume(t.run.sh), 8.0 / 3.0, 1e-12);

    // A second record is needed because TessOf has already taken and freed the first.
    struct rt_ars_internal *b = ars_bipyramid();
    first = b->curves[0];
    b->curves[0] = b->curves[2];
    b->curves[2] = first;
    PrimSolid s(ID_ARS, b);
    ASSERT_EQ(s.prep(), 0);
    PrimShot sh;
    // At (0.5, 0.1) the lower surface is at z = -1 + 0.5 = -0.5, so a ray from z = -5 enters after
    // 4.5.
    const double pt[3] = { 0.5, 0.1, -5 }, up[3] = { 0, 0, 1 };
    sh.aim(pt, up);
    std::vector<struct seg *> g = sh.shoot(s);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_NEAR(g[0]->seg_in.hit_dist, 4.5, 1e-9);
    s.norm(&g[0]->seg_in, &sh.ap.a_ray);
    EXPECT_LT(g[0]->seg_in.hit_normal[2], 0) << "entry normal faces the ray";
}

TEST(ArsTess, TubeIsClosedWithTheVolumeOfItsPolygonalPrism)
{
    const size_t n = 12;
    TessOf t(ars_tube(n));
    ASSERT_EQ(t.run.ret, 0);
    EXPECT_EQ(shell_check::closed_fault(t.run.sh), "");
    // An Euler number of 2 is that of a sphere: the ends are capped and no hole runs through the
    // solid.
    EXPECT_EQ(t.run.sh.euler(), 2);
    /* a prism of height 1 on the regular n-gon of radius 1 */
    double area = 0.5 * (double)n * sin(2 * M_PI / (double)n);
    // The polygon splits into n triangles of area sin(2 pi / n) / 2. For n = 12 that is 12 * 0.5 /
    // 2 = 3, and the height of 1 makes it the volume too.
    EXPECT_NEAR((double)shell_check::volume(t.run.sh), area, 1e-9);
}

TEST(ArsTess, BacktrackingCurvesAreRefusedExceptTheLast)
{
    auto backtrack_in = [](size_t bad) {
        return ars_make(3, 4, [bad](size_t i, size_t j, double p[3]) {
            static const double sq[4][2] = { { 1, -1 }, { 1, 1 }, { -1, 1 }, { -1, -1 } };
            // In the chosen curve, point 2 repeats point 0, so the path goes from A to B and
            // straight back to A.
            size_t jj = (i == bad && j == 2) ? 0 : j; /* A, B, A */
            // Curve i is a square of half-width 1 + i at height i. This is where the logged point
            // comes from: curve 1, point 0 is (2, -2, 1).
            p[0] = sq[jj][0] * (1.0 + (double)i);
            p[1] = sq[jj][1] * (1.0 + (double)i);
            p[2] = (double)i;
        });
    };
    {
        kt::LogCapture log;
        TessOf t(backtrack_in(1));
        EXPECT_EQ(t.run.ret, -1);
        // A refusal must leave nothing half-built in the model.
        EXPECT_TRUE(t.run.model_empty());
        EXPECT_NE(log.text.find("ARS curve backtracks on itself!!!\n\tCurve #1, points #0 through "
                                "2 are:\n\t\t0 (2.000000 -2.000000 1.000000)\n"),
                  std::string::npos)
            << log.text;
        EXPECT_NE(log.text.find("TESSELLATION FAILURE: This ARS solid has not been tessellated.\n"
                                "\tAny result you may obtain is incorrect.\n"),
                  std::string::npos);
    }
    {
        kt::LogCapture log;
        TessOf t(backtrack_in(2));
        EXPECT_EQ(t.run.ret, 0);
        EXPECT_EQ(log.text.find("backtracks"), std::string::npos);
    }
    PrimSolid s(ID_ARS, backtrack_in(0));
    kt::LogCapture log;
    EXPECT_NE(s.prep(), 0);
    EXPECT_NE(log.text.find("Failed to tessellate ARS (s1)\n"), std::string::npos);
}

TEST(ArsTess, RecordsItCannotWalkAreRefused)
{
    // The points lie on a parabola, so no three of them are in line, and a refusal cannot be due
    // to a straight or backtracking curve. The curve number is ignored, so the curves coincide.
    auto flat = [](size_t, size_t j, double p[3]) {
        p[0] = (double)j;
        p[1] = (double)(j * j);
        p[2] = 0;
    };
    struct Case {
        const char *what;
        size_t nc, ppc;
        const char *msg;
    } cases[] = {
        { "no curves", 0, 4, "rt_ars_tess: ARS has no curves\n" },
        { "two points", 3, 2, "rt_ars_tess: ARS has 2 points per curve, at least 3 needed\n" },
        { "no points", 3, 0, "rt_ars_tess: ARS has 0 points per curve, at least 3 needed\n" },
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        {
            kt::LogCapture log;
            TessOf t(ars_make(c.nc, c.ppc, flat));
            EXPECT_EQ(t.run.ret, -1);
            EXPECT_TRUE(t.run.model_empty());
            EXPECT_EQ(log.text, c.msg);
        }
        PrimSolid s(ID_ARS, ars_make(c.nc, c.ppc, flat));
        kt::LogCapture log;
        EXPECT_NE(s.prep(), 0);
        // Searched for, not compared whole, because preparation adds this line to what the
        // tessellation has already logged.
        EXPECT_NE(log.text.find("Failed to tessellate ARS (s1)\n"), std::string::npos);
    }
    /* one curve: a shell without faces */
    TessOf one(ars_make(1, 4, flat));
    EXPECT_EQ(one.run.ret, 0);
    EXPECT_EQ(one.run.sh.shells, 1);
    EXPECT_EQ(one.run.sh.faces(), 0);
}

TEST(ArsPlot, CurvesClosedThenLinesThroughEqualPoints)
{
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_ARS;
    in.idb_meth = &OBJ[ID_ARS];
    in.idb_ptr = ars_make(2, 4, [](size_t i, size_t j, double p[3]) {
        p[0] = (double)j;
        p[1] = (double)i;
        p[2] = 0;
    });
    struct ku_list head;
    ku_list_init(&head);
    ASSERT_EQ(rt_ars_plot(&head, &in, nullptr, nullptr, nullptr), 0);
    std::string cmds;
    std::vector<std::vector<double>> pts;
    for (struct ku_list *lp = head.forw; lp != &head; lp = lp->forw) {
        struct kn_vlist *vp = (struct kn_vlist *)lp;
        for (size_t i = 0; i < vp->nused; i++) {
            cmds += vp->cmd[i] == KN_VLIST_LINE_MOVE ? 'M' : 'D';
            pts.push_back({ vp->pt[i][0], vp->pt[i][1], vp->pt[i][2] });
        }
    }
    while (!ku_list_is_empty(&head)) {
        struct ku_list *lp = head.forw;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
    // Each curve of 4 points is one move and four draws, the last of them back to its start. Then
    // 4 separate lines join equal points of the two curves, giving 5 + 5 + 8 = 18 commands.
    EXPECT_EQ(cmds, "MDDDDMDDDDMDMDMDMD");
    EXPECT_EQ(pts[4], pts[0]) << "each curve closes";
    // The joining lines start at index 10 and take two entries each, so 12 and 13 are the line for
    // point 1, from the first curve to the second.
    EXPECT_EQ(pts[12], (std::vector<double>{ 1, 0, 0 }));
    EXPECT_EQ(pts[13], (std::vector<double>{ 1, 1, 0 }));
    rt_db_free_internal(&in);
}

// Plain copies of one segment's numbers, so results remain usable after the local PrimShot in
// segs_of is gone.
struct Seg {
    double in, out;
    double nin[3], nout[3];
};

// The ray starts at z = -5 and goes straight up, so a distance t stands for the height z = t - 5.
// The normals are read only after norm() has been called on the hit.
std::vector<Seg> segs_of(PrimSolid &s, double x, double y)
{
    PrimShot sh;
    const double pt[3] = { x, y, -5 }, up[3] = { 0, 0, 1 };
    sh.aim(pt, up);
    std::vector<Seg> out;
    for (struct seg *sp : sh.shoot(s)) {
        Seg g;
        g.in = sp->seg_in.hit_dist;
        g.out = sp->seg_out.hit_dist;
        s.norm(&sp->seg_in, &sh.ap.a_ray);
        s.norm(&sp->seg_out, &sh.ap.a_ray);
        KN_VMOVE(g.nin, sp->seg_in.hit_normal);
        KN_VMOVE(g.nout, sp->seg_out.hit_normal);
        out.push_back(g);
    }
    return out;
}

TEST(ArsRay, BipyramidMatchesItsClosedForm)
{
    PrimSolid s(ID_ARS, ars_bipyramid());
    ASSERT_EQ(s.prep(), 0);
    // Although the rays are traced through a mesh, the solid must stay on its own table row after
    // preparation.
    EXPECT_EQ(s.row(), &OBJ[ID_ARS]);
    const double r = 1.0 / sqrt(2.0);
    uint64_t seed = 7;
    for (int n = 0; n < 200; n++) {
        double x = prim_rand(&seed, -0.95, 0.95), y = prim_rand(&seed, -0.95, 0.95);
        double m = fmax(fabs(x), fabs(y));
        // On the diagonals |x| = |y| two triangles share an edge and either normal would be right,
        // so rays close to them are left out here and tested for distance alone below.
        if (fabs(fabs(x) - fabs(y)) < 1e-6 || m > 0.999)
            continue;
        SCOPED_TRACE(x);
        SCOPED_TRACE(y);
        std::vector<Seg> g = segs_of(s, x, y);
        ASSERT_EQ(g.size(), 1u);
        // The surface is at height 1 - m above and below the square. At x = 0.5, y = 0.1 the
        // larger coordinate is m = 0.5, giving an entry at 4.5 and an exit at 5.5. The larger
        // coordinate also tells which side face is hit.
        EXPECT_NEAR(g[0].in, 4 + m, 1e-9);
        EXPECT_NEAR(g[0].out, 6 - m, 1e-9);
        double n_side[3] = { 0, 0, 0 };
        if (fabs(x) > fabs(y))
            n_side[0] = x > 0 ? r : -r;
        else
            n_side[1] = y > 0 ? r : -r;
        const double want_in[3] = { n_side[0], n_side[1], -r };
        const double want_out[3] = { n_side[0], n_side[1], r };
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(g[0].nin[c], want_in[c], 1e-9);
            EXPECT_NEAR(g[0].nout[c], want_out[c], 1e-9);
        }
    }
    /* through both apexes, and along the square's diagonals: shared
     * vertices and edges still give one entry and one exit */
    struct Case {
        // The ray at (0, 0) passes through the points where four triangles meet. Counting a hit
        // for each of them would give extra segments, so exactly one is required.
        double x, y, in, out;
    } cases[] = { { 0, 0, 4, 6 }, { 0.3, 0.3, 4.3, 5.7 }, { -0.5, 0.5, 4.5, 5.5 } };
    for (Case &c : cases) {
        SCOPED_TRACE(c.x);
        std::vector<Seg> g = segs_of(s, c.x, c.y);
        ASSERT_EQ(g.size(), 1u);
        EXPECT_NEAR(g[0].in, c.in, 1e-9);
        EXPECT_NEAR(g[0].out, c.out, 1e-9);
    }
    EXPECT_TRUE(segs_of(s, 1.5, 0).empty());
}

TEST(ArsRay, EqualsTheMeshOfItsTessellation)
{
    /* the mesh made by hand from the same model, prepared as a mesh */
    struct rt_ars_internal *a = ars_tube(10);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_ARS;
    in.idb_meth = &OBJ[ID_ARS];
    in.idb_ptr = a;
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    struct kg_tess_tol ttol = shell_check::ttol_of(0, 0.01, 0);
    ASSERT_EQ(rt_ars_tess(&r, m, &in, &ttol, &kTol), 0);
    // The mesh has to be made before nmg_km destroys the model; it keeps its own vertices and
    // faces and can be used afterwards.
    struct rt_bot_internal *bot =
        nmg_bot(NMG_LIST_FIRST(struct shell, &r->s_hd), rt_vlfree(), &kTol);
    nmg_km(m);
    ASSERT_NE(bot, nullptr);
    PrimSolid mesh(ID_BOT, bot);
    ASSERT_EQ(mesh.prep(), 0);
    PrimSolid ars(ID_ARS, a);
    // The solid above has taken over the record, so this second pointer to it is dropped to leave
    // a single owner.
    in.idb_ptr = nullptr;
    ASSERT_EQ(ars.prep(), 0);
    uint64_t seed = 3;
    for (int n = 0; n < 100; n++) {
        double x = prim_rand(&seed, -1.1, 1.1), y = prim_rand(&seed, -1.1, 1.1);
        std::vector<Seg> ga = segs_of(ars, x, y), gm = segs_of(mesh, x, y);
        ASSERT_EQ(ga.size(), gm.size());
        for (size_t k = 0; k < ga.size(); k++) {
            // Both solids trace the same triangles with the same arithmetic, so the distances must
            // be equal exactly, with no tolerance. The range of 1.1 goes beyond the tube's radius,
            // so misses are compared too.
            EXPECT_EQ(ga[k].in, gm[k].in);
            EXPECT_EQ(ga[k].out, gm[k].out);
        }
    }
}

TEST(NmgBot, QuadrilateralShellBecomesTwoTrianglesOfItsWinding)
{
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    struct vertex *v[4] = { nullptr, nullptr, nullptr, nullptr };
    // Null entries ask nmg_cmface for new vertices, which it stores through these pointers. That
    // is how v can be used to place the points afterwards.
    struct vertex **vp[4] = { &v[0], &v[1], &v[2], &v[3] };
    struct faceuse *fu = nmg_cmface(s, vp, 4);
    const double pts[4][3] = { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 1, 0 }, { 0, 1, 0 } };
    for (int k = 0; k < 4; k++)
        nmg_vertex_gv(v[k], pts[k]);
    // The plane is computed from the coordinates, so the four vertices must be placed first.
    ASSERT_EQ(nmg_calc_face_g(fu, rt_vlfree()), 0);
    struct rt_bot_internal *bot = nmg_bot(s, rt_vlfree(), &kTol);
    nmg_km(m);
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->mode, RT_BOT_SOLID);
    EXPECT_EQ(bot->orientation, RT_BOT_CCW);
    EXPECT_EQ(bot->num_vertices, 4u);
    ASSERT_EQ(bot->num_faces, 2u);
    double area = 0;
    for (size_t f = 0; f < 2; f++) {
        const fastf_t *a = &bot->vertices[3 * bot->faces[3 * f]];
        const fastf_t *b = &bot->vertices[3 * bot->faces[3 * f + 1]];
        const fastf_t *c = &bot->vertices[3 * bot->faces[3 * f + 2]];
        vect_t ab, ac, n;
        KN_VSUB2(ab, b, a);
        KN_VSUB2(ac, c, a);
        // The cross product of two edges is twice the triangle's area along its normal. A positive
        // z means the winding is still counter-clockwise, and the halves must add up to the 2 by 1
        // rectangle.
        KN_VCROSS(n, ab, ac);
        EXPECT_GT(n[2], 0) << "follows the counter-clockwise loop";
        area += 0.5 * n[2];
    }
    EXPECT_NEAR(area, 2.0, 1e-12);
    rt_bot_internal_free(bot);
}

} // namespace
