/*
 * dsp_tess_test.cpp: the displacement map's shell (closure over every
 * loop, counts, divergence volume against the closed form of the
 * triangle set, holes where the terrain lies on the ground, refusals) and
 * its wireframe (spacing of the interior lines, the outline-only budget,
 * the pen lifted over the ground).
 */
#include <math.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp_test_util.h"
#include "plot_test_util.h"
#include "shell_check.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "voziva/nmg.h"

using dspt::DiskDb;
using dsptri::Grid;

namespace {

/* One tessellation of an imported map in a model of its own. */
struct Tess {
    // The initialiser makes the model before the constructor body runs, so rt_dsp_tess has
    // somewhere to put its region. r starts null because a refused map must leave it so, which the
    // refusal test checks.
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    int ret;
    Tess(struct rt_db_internal *in)
    {
        struct kg_tess_tol tt = pt::ttol(0, 0.01, 0);
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        ret = rt_dsp_tess(&r, m, in, &tt, &tol);
    }
    ~Tess()
    {
        // Releasing the model takes the region with it, so r and each pointer walked from it are
        // valid only while this Tess lives. Read them inside the same scope.
        nmg_km(m);
    }
};

/* Faces, vertices, and "" when every directed edge of every loop of the
 * OT_SAME faces is met once and its reverse once (closed and oriented). */
struct Census {
    int faces = 0, loops = 0, vertices = 0;
    std::string fault;
};

static Census census(const struct nmgregion *r)
{
    Census c;
    std::map<std::pair<const void *, const void *>, int> dir;
    std::set<const void *> verts;
    // Only the region's first shell is walked, and r must not be null: the callers assert ret == 0
    // before they come here.
    const struct shell *s = (const struct shell *)r->s_hd.forw;
    for (const struct ku_list *fl = s->fu_hd.forw; fl != &s->fu_hd; fl = fl->forw) {
        const struct faceuse *fu = (const struct faceuse *)fl;
        // A face has a use for each of its two sides. Taking one side counts the face once and
        // keeps its edges in one direction; with both sides counted, a sound shell would show each
        // directed edge twice.
        if (fu->orientation != OT_SAME)
            continue;
        c.faces++;
        for (const struct ku_list *ll = fu->lu_hd.forw; ll != &fu->lu_hd; ll = ll->forw) {
            const struct loopuse *lu = (const struct loopuse *)ll;
            c.loops++;
            for (const struct ku_list *el = lu->down_hd.forw; el != &lu->down_hd; el = el->forw) {
                const struct edgeuse *eu = (const struct edgeuse *)el;
                // An edge use knows only its start vertex; the end is the start of its mate, which
                // runs the other way. Vertices are told apart by address, so two at the same place
                // that were not fused count as two and leave their edges unmatched.
                const void *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
                dir[{ a, b }]++;
                verts.insert(a);
            }
        }
    }
    c.vertices = (int)verts.size();
    for (auto &e : dir) {
        auto rev = dir.find({ e.first.second, e.first.first });
        // With a->b counted once, b->a must be there and counted once as well. A missing reverse
        // means an open border, and a count of two means neighbouring faces that disagree in
        // orientation or an edge shared too often.
        if (e.second != 1 || rev == dir.end() || rev->second != 1) {
            c.fault = "an edge not run once each way";
            break;
        }
    }
    return c;
}

/* The placement's volume scale: det of its 3x3 over element 15 cubed. */
static double volume_scale(const double *m)
{
    double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                 m[2] * (m[4] * m[9] - m[5] * m[8]);
    // Element 15 divides each of the three coordinates, hence the cube. For kPlaced the
    // determinant is 1.5 - 0.01 - 0.09 = 1.4 and the scale 1.4 / 8 = 0.175; for kMirror it is -1.
    return det / (m[15] * m[15] * m[15]);
}

const double kPlaced[16] = { 2, 0.5, 0.3, 10, 0, 3, -0.2, -4, 0.1, 0, 0.25, 1, 0, 0, 0, 2 };
const double kMirror[16] = { -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

TEST(DspTess, TwoByTwoIsElevenFacesOnEightVertices)
{
    DiskDb db;
    Grid g;
    g.w = g.n = 2;
    // Samples go row by row, x fastest: (0,0) = 3, (1,0) = 5, (0,1) = 7, (1,1) = 11. Four
    // different heights make a swapped axis or diagonal show in the volume.
    g.e = { 3, 5, 7, 11 };
    struct rt_db_internal in;
    ASSERT_EQ(db.load(&in, g, 'l'), 0);
    Tess t(&in);
    ASSERT_EQ(t.ret, 0);
    Census c = census(t.r);
    EXPECT_EQ(c.fault, "");
    // One base, two faces on each of the four walls and two top triangles: 1 + 8 + 2. The eight
    // vertices are four on the ground and four raised.
    EXPECT_EQ(c.faces, 11);
    EXPECT_EQ(c.vertices, 8);
    shell_check::Shell sh = shell_check::collect(t.r);
    EXPECT_EQ(shell_check::closed_fault(sh), "");
    // A closed shell without handles gives 2: 8 vertices - 17 edges + 11 faces. The 17 edges are
    // the 12 of a box, a diagonal in each wall and one on top.
    EXPECT_EQ(sh.euler(), 2);
    // A triangle over half a cell holds its mean height times 1/2, so (3+5+11)/6 + (3+7+11)/6 =
    // 40/6. The two corners on the diagonal count twice; a cut along the other diagonal would give
    // 38/6.
    EXPECT_NEAR((double)shell_check::volume(sh), (2 * 3 + 5 + 7 + 2 * 11) / 6.0, 1e-12);
    EXPECT_EQ(shell_check::plane_fault(sh, 1e-9), "");
    rt_db_free_internal(&in);
}

TEST(DspTess, VolumeIsTheTriangleSetsUnderEveryCutAndPlacement)
{
    uint64_t seed = 17;
    DiskDb db;
    // The last grid is one tilted plane, so its neighbouring top triangles are coplanar, a case
    // the random grids hardly give.
    std::vector<Grid> grids = { dsptri::random_grid(&seed, 9, 7, 1, 50),
                                dsptri::random_grid(&seed, 30, 4, 1, 9),
                                dsptri::plane_grid(6, 8, 2, 3, 5) };
    for (const Grid &g : grids)
        for (char cut : { 'l', 'L', 'a' })
            for (const double *m : { (const double *)kn_mat_identity, kPlaced, kMirror }) {
                struct rt_db_internal in;
                ASSERT_EQ(db.load(&in, g, cut, 0, m), 0);
                Tess t(&in);
                ASSERT_EQ(t.ret, 0);
                Census c = census(t.r);
                EXPECT_EQ(c.fault, "") << g.w << cut;
                shell_check::Shell sh = shell_check::collect(t.r);
                EXPECT_EQ(shell_check::closed_fault(sh), "") << g.w << cut;
                // The triangle set is measured in grid space, so its volume is scaled to model
                // space by the placement's determinant. It turns negative under kMirror, which is
                // why absolute values are compared below.
                double want = (double)dsptri::volume(g, cut) * volume_scale(m);
                /* an outward shell under a mirror still encloses its volume */
                EXPECT_NEAR(fabs((double)shell_check::volume(sh)), fabs(want), 1e-9 * fabs(want))
                    << g.w << " " << cut;
                EXPECT_EQ(shell_check::plane_fault(sh, 1e-6), "") << g.w << cut;
                rt_db_free_internal(&in);
            }
}

TEST(DspTess, GroundCellsBecomeHolesOfTheBase)
{
    DiskDb db;
    /* a zero in the middle: every top triangle keeps a raised corner */
    Grid centre;
    centre.w = centre.n = 3;
    // Each of the eight top triangles has at most one corner at the zero, so none lies flat on the
    // ground and the base stays a single face without holes.
    centre.e = { 4, 4, 4, 4, 0, 4, 4, 4, 4 };
    uint64_t seed = 23;
    Grid patchy = dsptri::random_grid(&seed, 12, 10, 0, 3);
    // Turning the ones into zeros leaves heights 0, 2 and 3 and makes zeros more frequent, so that
    // whole triangles end up on the ground.
    for (auto &v : patchy.e)
        v = v == 1 ? 0 : v;
    struct Case {
        const Grid *g;
        bool holes;
    } cases[] = { { &centre, false }, { &patchy, true } };
    for (auto &k : cases)
        for (char cut : { 'l', 'L', 'a' }) {
            struct rt_db_internal in;
            ASSERT_EQ(db.load(&in, *k.g, cut), 0);
            Tess t(&in);
            ASSERT_EQ(t.ret, 0) << cut;
            Census c = census(t.r);
            EXPECT_EQ(c.fault, "") << cut;
            // The face count can be told beforehand only without holes: 8 border cell sides give
            // 16 wall faces and 4 cells give 8 top triangles, 25 with the base. For the patchy
            // grid the closed edges and the volume are the check.
            if (!k.holes)
                EXPECT_EQ(c.faces, 1 + 16 + 8) << cut; /* base, walls, top */
            shell_check::Shell sh = shell_check::collect(t.r);
            EXPECT_NEAR((double)shell_check::volume(sh), (double)dsptri::volume(*k.g, cut), 1e-9)
                << cut;
            rt_db_free_internal(&in);
        }
}

TEST(DspTess, VolumeAgreesWithAGridOfRays)
{
    DiskDb db;
    uint64_t seed = 29;
    Grid g = dsptri::random_grid(&seed, 10, 8, 0, 20);
    struct rt_db_internal in;
    ASSERT_EQ(db.load(&in, g, 'a'), 0);
    double want = (double)dsptri::volume(g, 'a');
    // The Solid takes the record over, so this test does not free in itself.
    dspt::Solid s(&in);
    ASSERT_EQ(s.s.prep(), 0);
    PrimShot shot;
    const int per = 40; /* rays a cell side */
    // 9 x 7 cells at 40 rays a side make 360 x 280 rays, each standing for a square of 0.025 x
    // 0.025.
    double sum = 0, da = 1.0 / per;
    for (int i = 0; i < 9 * per; i++)
        for (int j = 0; j < 7 * per; j++) {
            // Rays start above the highest sample and go straight down. The half step puts them at
            // square centres, the first at 0.0125, so none runs along a cell border.
            double pt[3] = { (i + 0.5) * da, (j + 0.5) * da, 100 }, dir[3] = { 0, 0, -1 };
            shot.aim(pt, dir);
            // The direction has unit length, so the difference of the hit distances is the height
            // of material. All segments of a ray are added.
            for (struct seg *sp : shot.shoot(s.s))
                sum += (sp->seg_out.hit_dist - sp->seg_in.hit_dist) * da * da;
        }
    /* midpoint sampling of a piecewise linear height: exact to the
     * creases' share */
    EXPECT_NEAR(sum, want, 2e-3 * want);
}

TEST(DspTess, RefusesMapsWithoutCells)
{
    DiskDb db;
    struct rt_db_internal in;
    // One sample across gives no cell, though the import accepts such a map. The shell is refused
    // with -1, while the wireframe returns 0 and draws nothing.
    Grid line = dsptri::plane_grid(1, 6, 0, 1, 1);
    ASSERT_EQ(db.load(&in, line), 0);
    {
        Tess t(&in);
        EXPECT_EQ(t.ret, -1);
        EXPECT_EQ(t.r, nullptr);
    }
    pt::List l;
    struct kg_tess_tol tt = pt::ttol(0, 0, 0);
    EXPECT_EQ(rt_dsp_plot(&l.head, &in, &tt, nullptr, nullptr), 0);
    EXPECT_TRUE(l.cmds().empty());
    rt_db_free_internal(&in);
    dbi_log log;
    // A missing file still imports with 0, so it is the tessellation that has to refuse the map
    // for want of elevations.
    ASSERT_EQ(db.import(&in, dspt::v5_body(3, 3, nullptr, 0, 'f', 'a', "missing")), 0);
    {
        Tess t(&in);
        EXPECT_EQ(t.ret, -1);
    }
    EXPECT_TRUE(log.has("WARNING: Cannot find data file for displacement map (DSP)\n"));
    EXPECT_TRUE(log.has("         DSP data file [missing] not found or empty\n"));
    rt_db_free_internal(&in);
}

/* ---- wireframe ---- */

/* The y of every interior row (a move to x = 0 after the 12 commands of
 * the base and the posts and the four profiles). */
static std::vector<int> interior_rows(const std::vector<pt::Cmd> &c, const Grid &g)
{
    std::vector<int> rows;
    // The outline takes one command per sample on each of its four profiles: a 9 x 5 grid skips 12
    // + 18 + 10 = 40. The tests on x and y below compare model coordinates, so this works only for
    // a map placed by the identity.
    size_t skip = 12 + 2 * g.w + 2 * g.n;
    for (size_t i = skip; i < c.size(); i++)
        if (c[i].cmd == KN_VLIST_LINE_MOVE && c[i].p[0] == 0 && c[i].p[1] != 0)
            rows.push_back((int)c[i].p[1]);
    return rows;
}

TEST(DspPlot, InteriorLinesFollowTheBudgetOrTheRelativeTolerance)
{
    DiskDb db;
    // The second case steps by 256 * 0.1 = 25.6 cut to 25, giving rows 14, 39, 64, 89 and 114,
    // nearly centred between 0 and 127. The first has no tolerance, so its step comes from the
    // point budget.
    struct Case {
        uint32_t w, n;
        double rel;
        int first, step;
    } cases[] = {
        { 1001, 1001, 0, 16, 19 },
        { 256, 128, 0.1, 14, 25 },
    };
    for (auto &c : cases) {
        Grid g = dsptri::plane_grid(c.w, c.n, 0, 0, 7);
        struct rt_db_internal in;
        ASSERT_EQ(db.load(&in, g), 0);
        pt::List l;
        struct kg_tess_tol tt = pt::ttol(0, c.rel, 0);
        ASSERT_EQ(rt_dsp_plot(&l.head, &in, &tt, nullptr, nullptr), 0);
        std::vector<int> rows = interior_rows(l.cmds(), g);
        ASSERT_FALSE(rows.empty()) << c.w;
        EXPECT_EQ(rows[0], c.first) << c.w;
        {
            ASSERT_GE(rows.size(), 2u);
            EXPECT_EQ(rows[1] - rows[0], c.step) << c.w;
            EXPECT_LT(rows.back(), (int)c.n - 1);
            // The last row lies inside the border, and one more step would reach or pass it, so no
            // strip wider than a step is left undrawn.
            EXPECT_GE(rows.back() + c.step, (int)c.n - 1);
        }
        rt_db_free_internal(&in);
    }
    /* w + n = 4993 leaves a budget of one point, one more sample none:
     * the outline alone */
    for (uint32_t w : { 4989u, 4990u }) {
        Grid g = dsptri::plane_grid(w, 4, 0, 0, 7);
        struct rt_db_internal in;
        ASSERT_EQ(db.load(&in, g), 0);
        pt::List l;
        struct kg_tess_tol tt = pt::ttol(0, 0, 0);
        ASSERT_EQ(rt_dsp_plot(&l.head, &in, &tt, nullptr, nullptr), 0);
        // With n = 4 the outline takes 9998 commands at w = 4989 and 10000 at w = 4990, the point
        // where interior lines stop.
        size_t outline = 12u + 2 * w + 2 * 4;
        if (w == 4990)
            EXPECT_EQ(l.cmds().size(), outline);
        else
            EXPECT_GT(l.cmds().size(), outline);
        rt_db_free_internal(&in);
    }
}

TEST(DspPlot, PenLiftsOverTheGround)
{
    DiskDb db;
    /* row y = 2 of a 9 x 5 grid rises, runs along the ground, rises */
    Grid g = dsptri::plane_grid(9, 5, 0, 0, 5);
    for (uint32_t x = 2; x <= 6; x++)
        g.e[2 * 9 + x] = 0;
    struct rt_db_internal in;
    ASSERT_EQ(db.load(&in, g), 0);
    pt::List l;
    struct kg_tess_tol tt = pt::ttol(0, 1.0 / 9, 0); /* step 1: every sample */
    ASSERT_EQ(rt_dsp_plot(&l.head, &in, &tt, nullptr, nullptr), 0);
    std::vector<pt::Cmd> c = l.cmds();
    /* the row's commands: move (0,2), draw (1,2), draw (2,2) down to the
     * ground, lifted over x = 3..5, move (6,2), draw (7,2), draw (8,2) */
    std::vector<std::pair<int, int>> want = { { 0, 0 }, { 1, 1 }, { 1, 2 },
                                              { 0, 6 }, { 1, 7 }, { 1, 8 } };
    size_t i = 12 + 2 * 9 + 2 * 5;
    while (i < c.size() && !(c[i].cmd == KN_VLIST_LINE_MOVE && c[i].p[1] == 2 && c[i].p[0] == 0))
        i++;
    // The + 1 on the right allows the six commands to end exactly at the end of the list, without
    // an unsigned subtraction that could wrap on a short one.
    ASSERT_LT(i + want.size(), c.size() + 1);
    for (size_t k = 0; k < want.size(); k++) {
        EXPECT_EQ(c[i + k].cmd, want[k].first) << k;
        EXPECT_EQ(c[i + k].p[0], want[k].second) << k;
        EXPECT_EQ(c[i + k].p[1], 2) << k;
    }
    EXPECT_EQ(c[i + 2].p[2], 0);
    EXPECT_EQ(c[i + 3].p[2], 0); /* resumed from the last ground point */
    rt_db_free_internal(&in);
}

TEST(DspTess, RefusesPlacementsTheModelCannotResolve)
{
    DiskDb db;
    Grid g = dsptri::plane_grid(4, 4, 1, 2, 3);
    // Samples one unit apart land 1e-5 apart here. In far, doubles near 1e12 are about 1.2e-4
    // apart, so grid points lose their exact places; flat_z presses only the heights onto the
    // base; persp makes the divisor change with x, 1.03 at x = 3.
    const double tiny[16] = { 1e-5, 0, 0, 0, 0, 1e-5, 0, 0, 0, 0, 1e-5, 0, 0, 0, 0, 1 };
    const double far[16] = { 1, 0, 0, 1e12, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    const double flat_z[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1e-9, 0, 0, 0, 0, 1 };
    const double persp[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.01, 0, 0, 1 };
    struct Case {
        const double *m;
        const char *msg;
    } cases[] = {
        { tiny, "closer than the distance tolerance" },
        { far, "cannot be resolved" },
        { flat_z, "closer than the distance tolerance" },
        { persp, "perspective row" },
    };
    for (auto &c : cases) {
        struct rt_db_internal in;
        ASSERT_EQ(db.load(&in, g, 'a', 0, c.m), 0) << c.msg;
        // Opened after the load, so the message found below comes from the tessellation and not
        // from the import, which accepts all four placements.
        dbi_log log;
        {
            Tess t(&in);
            EXPECT_EQ(t.ret, -1) << c.msg;
        }
        EXPECT_TRUE(log.has(c.msg)) << log.text;
        rt_db_free_internal(&in);
    }
}

} // namespace
