/*
 * pipe_brep_test.cpp: pipes and line elements converted into B-reps,
 * checked against the pipe's own ray slots: closed valid solids with the
 * face count of their runs and bends, random points of every face where
 * the traced pipe is entered with the same normal (random valid pipes,
 * bores, tapers, mirrored paths), the caller's record untouched, and the
 * refused records adding nothing.
 */
#include <math.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brep_conv_check.h"
#include "kn/tol.h"
#include "kt_fatal.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_textlog.h"
#include "pipe_test_util.h"
#include "prim_ray_test_util.h"
#include "virer/functab.h"
#include "virer/primitives/cline.h"
#include "virer/primitives/pipe.h"

namespace {

using kon::ON_Brep;

// Builds pipe and line-element records, converts them through the ft_brep entry of the OBJ table
// and compares the result with a truth obtained another way. The hand-made and random pipes go
// through pipe_fault, which converts one record and traces a second made from the same points;
// line elements are measured against the cylinder worked out from their own v, h, radius and
// thickness. The tests of repeated and refused conversions call ft_brep directly, since they reuse
// one B-rep or read the log.
struct kn_tol tol_of()
{
    struct kn_tol t = KN_TOL_INIT_DEFAULT;
    return t;
}

// The B-rep goes in by address, so the converter can change the pointer itself, and pipe_fault and
// the line-element test check the result for null before using it. The caller owns the result and
// deletes it. The return code of ft_brep is dropped, so a refusal shows only in what the B-rep
// holds.
ON_Brep *convert(int id, struct rt_db_internal *ip)
{
    const struct kn_tol tol = tol_of();
    ON_Brep *b = ON_Brep::New();
    OBJ[id].ft_brep(&b, ip, &tol);
    return b;
}

/* The B-rep of pts checked against the pipe traced from the same points:
 * "" or the first fault. */
std::string pipe_fault(const std::vector<PipePt> &pts, int faces, unsigned seed, double size)
{
    struct rt_db_internal ip;
    pipe_internal(&ip, pts);
    ON_Brep *b = convert(ID_PIPE, &ip);
    std::string fault;
    if (!b) {
        fault = "no B-rep";
    } else {
        kon::ON_wString why;
        kon::ON_TextLog log(why);
        // Validity, solidity and face count form one chain, and the later checks run only while
        // fault is empty, so the text names the first failing stage. A negative faces skips the
        // count.
        if (!b->IsValid(&log))
            fault = "not valid";
        else if (!b->IsSolid())
            fault = "not solid";
        else if (faces >= 0 && b->m_F.Count() != faces)
            fault = "faces " + std::to_string(b->m_F.Count()) + " want " + std::to_string(faces);
        // The distance tolerance scales with the caller's size: 40 gives 4e-8, 100 gives 1e-7.
        if (fault.empty())
            fault = brep_conv_check::edge_fault(*b, 1e-9 * size);
        if (fault.empty()) {
            // The traced solid gets its own record from pts, not ip, so nothing the conversion
            // does to ip can reach the truth it is compared with.
            PrimSolid s(ID_PIPE, pipe_rec(pts));
            if (s.prep() != 0)
                fault = "the pipe does not prepare";
            else
                fault = brep_conv_check::surface_fault(s, brep_conv_check::face_samples(*b, 25, seed), 1e-3,
                                                  1e-9 * size);
        }
    }
    delete b;
    rt_db_free_internal(&ip);
    return fault;
}

TEST(PipeBrep, RunsBendsBoresAndTapersGiveClosedSolidsOnThePipe)
{
    struct Case {
        const char *what;
        std::vector<PipePt> pts;
        // One outer wall for each run or bend, as many inner walls when bored, plus two ends. The
        // bored right-angle bend is run, bend, run: 2 * 3 + 2 = 8. Where the bend takes a whole
        // leg, radius 10 at 90 degrees uses 10 * tan(45 degrees) = 10 of the first leg, so that
        // run vanishes and 1 bend + 1 run + 2 ends = 4.
        int faces;
    } cases[] = {
        { "two-point rod", { { 0, 0, 0, 0, 4, 4 }, { 0, 0, 10, 0, 4, 4 } }, 3 },
        { "two-point tube", { { 0, 0, 0, 2, 4, 4 }, { 10, 0, 0, 2, 4, 4 } }, 4 },
        { "tapered tube", { { 0, 0, 0, 1, 6, 4 }, { 3, 4, 12, 3, 4, 4 } }, 4 },
        { "three collinear points", { { 0, 0, 0, 0, 2, 1 }, { 5, 5, 5, 0, 3, 2 }, { 9, 9, 9, 0, 2, 1 } }, 4 },
        { "right-angle bend",
          { { 0, 0, 0, 0, 2, 3 }, { 10, 0, 0, 0, 2, 3 }, { 10, 10, 0, 0, 2, 3 } },
          5 },
        { "bend with a bore",
          { { 0, 0, 0, 1, 2, 3 }, { 10, 0, 0, 1, 2, 3 }, { 10, 10, 0, 1, 2, 3 } },
          8 },
        { "bend taking a whole leg",
          { { 0, 0, 0, 0, 2, 10 }, { 10, 0, 0, 0, 2, 10 }, { 10, 20, 0, 0, 2, 10 } },
          4 },
        { "mirrored zig-zag",
          { { 0, 0, 0, 0.5, 2, 2 }, { 0, -10, 0, 0.5, 2, 2 }, { 0, -10, -10, 0.5, 2, 2 }, { -10, -12, -10, 0.5, 2, 2 } },
          2 + 2 * (3 + 2) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pipe_fault(c.pts, c.faces, 11, 40), "");
    }
}

/* Random valid pipes: legs of 12 to 20, turns below 140 degrees, bend
 * radii from the outer radius up, with or without a bore throughout. */
std::vector<PipePt> random_pipe(std::mt19937 &rng, int n)
{
    std::uniform_real_distribution<double> r(-1.0, 1.0), u(0.0, 1.0);
    bool bore = u(rng) < 0.5;
    std::vector<PipePt> pts;
    double p[3] = { 10 * r(rng), 10 * r(rng), 10 * r(rng) }, d[3] = { 1, 0, 0 };
    for (int i = 0; i < n; i++) {
        double od = 1 + 2 * u(rng);
        // With a bore, the inner diameter is 0.2 to 0.8 of the outer at every point, so it never
        // reaches 0 or the outer one.
        double id = bore ? od * (0.2 + 0.6 * u(rng)) : 0;
        pts.push_back({ p[0], p[1], p[2], id, od, od / 2 + 3 * u(rng) });
        double nd[3], len;
        // Redraws until the vector can be normalised without dividing by a tiny length and does
        // not double back on the last leg: a cosine of -0.75 is a turn of about 138.6 degrees. The
        // first leg has no predecessor, so its turn is not tested.
        do {
            for (double &x : nd)
                x = r(rng);
            len = sqrt(nd[0] * nd[0] + nd[1] * nd[1] + nd[2] * nd[2]);
        } while (len < 0.3 || len > 1 || (i > 0 && (nd[0] * d[0] + nd[1] * d[1] + nd[2] * d[2]) / len < -0.75));
        // Bends can still overlap on a leg. Radius 4.5 at the sharpest turn uses about 4.5 * 2.65
        // = 11.9 at each end, more than a leg of 20 can give two of them, so callers must filter
        // the result.
        double leg = 12 + 8 * u(rng);
        for (int k = 0; k < 3; k++) {
            d[k] = nd[k] / len;
            p[k] += leg * d[k];
        }
    }
    return pts;
}

TEST(PipeBrep, RandomValidPipesMatchTheirTrace)
{
    std::mt19937 rng(77);
    int made = 0;
    // Only pipes that pass rt_pipe_check count towards the 12. The cap of 200 trials ends the loop
    // if too few pass, and the final check on made then fails instead of letting the test pass on
    // little or nothing.
    for (int trial = 0; made < 12 && trial < 200; trial++) {
        std::vector<PipePt> pts = random_pipe(rng, 3 + trial % 4);
        struct rt_db_internal ip;
        pipe_internal(&ip, pts);
        int problems;
        {
            // Holds the log only while candidates are screened; the block closes before pipe_fault
            // runs.
            kt::LogCapture quiet;
            problems = rt_pipe_check(&((struct rt_pipe_internal *)ip.idb_ptr)->pipe_segs_head);
        }
        // Freed before the continue, so rejected candidates do not leak; pipe_fault builds its own
        // record from pts.
        rt_db_free_internal(&ip);
        if (problems)
            continue;
        made++;
        std::string text = "trial " + std::to_string(trial) + ":";
        for (const PipePt &q : pts)
            text += " (" + std::to_string(q.x) + " " + std::to_string(q.y) + " " +
                    std::to_string(q.z) + " id " + std::to_string(q.id) + " od " +
                    std::to_string(q.od) + " r " + std::to_string(q.bend) + ")";
        SCOPED_TRACE(text);
        EXPECT_EQ(pipe_fault(pts, -1, trial, 100), "");
    }
    EXPECT_EQ(made, 12);
}

TEST(PipeBrep, LeavesTheCallersPointsAndAppends)
{
    /* the second point repeats the first: the caller's list keeps it */
    std::vector<PipePt> pts = { { 0, 0, 0, 0, 2, 2 }, { 0, 0, 0, 0, 2, 2 }, { 0, 0, 10, 0, 2, 2 } };
    struct rt_db_internal ip;
    pipe_internal(&ip, pts);
    ON_Brep *b = ON_Brep::New();
    const struct kn_tol tol = tol_of();
    OBJ[ID_PIPE].ft_brep(&b, &ip, &tol);
    // The second call gets the B-rep already filled by the first and must add to it.
    OBJ[ID_PIPE].ft_brep(&b, &ip, &tol);
    EXPECT_EQ(pipe_points((struct rt_pipe_internal *)ip.idb_ptr).size(), 3u);
    // Each conversion gives a rod of 3 faces, a wall and two ends, so 3 + 3 = 6. The repeated
    // point adds no face.
    EXPECT_EQ(b->m_F.Count(), 6);
    EXPECT_TRUE(b->IsValid());
    EXPECT_TRUE(b->IsSolid());
    delete b;
    rt_db_free_internal(&ip);
}

TEST(PipeBrep, UndefinedPipesAddNothing)
{
    const double nan = NAN;
    struct Case {
        const char *what;
        std::vector<PipePt> pts;
        const char *message;
    } cases[] = {
        { "bore along half a run", { { 0, 0, 0, 1, 4, 4 }, { 0, 0, 10, 0, 4, 4 } }, "inner diameter is 0 at one end" },
        { "bore as wide as the pipe", { { 0, 0, 0, 4, 4, 4 }, { 0, 0, 10, 4, 4, 4 } }, "not below the outer" },
        { "not finite", { { 0, 0, 0, 0, 4, 4 }, { 0, nan, 10, 0, 4, 4 } }, "not finite" },
        { "one point", { { 0, 0, 0, 0, 4, 4 } }, "no element" },
        { "sharp corner", { { 0, 0, 0, 0, 2, 0 }, { 10, 0, 0, 0, 2, 0 }, { 10, 10, 0, 0, 2, 0 } }, "without a bend" },
        { "bend tighter than the pipe", { { 0, 0, 0, 0, 8, 2 }, { 10, 0, 0, 0, 8, 2 }, { 10, 10, 0, 0, 8, 2 } }, "tighter" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct rt_db_internal ip;
        pipe_internal(&ip, c.pts);
        ON_Brep *b = ON_Brep::New();
        // Must exist before ft_brep runs, or the message searched for below would not be in
        // cap.text.
        kt::LogCapture cap;
        const struct kn_tol tol = tol_of();
        OBJ[ID_PIPE].ft_brep(&b, &ip, &tol);
        // Vertices, curves and surfaces count as well as faces, so geometry left behind by a
        // half-built pipe fails too.
        EXPECT_EQ(b->m_F.Count() + b->m_V.Count() + b->m_C3.Count() + b->m_S.Count(), 0);
        EXPECT_NE(cap.text.find(c.message), std::string::npos) << cap.text;
        delete b;
        rt_db_free_internal(&ip);
    }
}

struct rt_cline_internal cline_of(const double v[3], const double h[3], double radius,
                                  double thickness)
{
    struct rt_cline_internal c;
    c.magic = RT_CLINE_INTERNAL_MAGIC;
    for (int k = 0; k < 3; k++) {
        c.v[k] = v[k];
        c.h[k] = h[k];
    }
    c.radius = radius;
    c.thickness = thickness;
    return c;
}

TEST(ClineBrep, ElementsBecomeTheCylindersOrTubesTheyTrace)
{
    struct Case {
        const char *what;
        double v[3], h[3], radius, thickness;
        int faces;
    } cases[] = {
        { "volume mode", { 1, 2, 3 }, { 0, 0, 10 }, 2, 0, 3 },
        { "slanted volume mode", { -5, 0, 2 }, { 3, -4, 12 }, 1.5, 0, 3 },
        { "plate mode tube", { 0, 0, 0 }, { 10, 0, 0 }, 3, 1, 4 },
        { "plate as thick as the radius", { 0, 0, 0 }, { 0, 8, 0 }, 2, 2, 3 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct rt_cline_internal cl = cline_of(c.v, c.h, c.radius, c.thickness);
        struct rt_db_internal ip;
        rt_db_internal_init(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_CLINE;
        ip.idb_meth = &OBJ[ID_CLINE];
        // The internal borrows the stack record cl, which is why this test does not end with
        // rt_db_free_internal.
        ip.idb_ptr = &cl;
        ON_Brep *b = convert(ID_CLINE, &ip);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->IsValid());
        EXPECT_TRUE(b->IsSolid());
        EXPECT_EQ(b->m_F.Count(), c.faces);
        auto ss = brep_conv_check::face_samples(*b, 30, 5);
        std::vector<brep_conv_check::Sample> walls;
        /* independent truth: the cylinder (and bore) of the record */
        double len = sqrt(c.h[0] * c.h[0] + c.h[1] * c.h[1] + c.h[2] * c.h[2]);
        // A plate of radius 3 and thickness 1 has a bore of radius 2; thickness 0, or one equal to
        // the radius, leaves none, hence 3 faces instead of 4.
        double inner = c.thickness > 0 && c.thickness < c.radius ? c.radius - c.thickness : 0;
        for (const auto &sm : ss) {
            double w[3] = { sm.p.x - c.v[0], sm.p.y - c.v[1], sm.p.z - c.v[2] };
            // Distance along the axis from v; the radial distance follows by Pythagoras. Rounding
            // can push r2 just below 0 for a point on the axis, so it is clamped before the root.
            double t = (w[0] * c.h[0] + w[1] * c.h[1] + w[2] * c.h[2]) / len;
            double r2 = w[0] * w[0] + w[1] * w[1] + w[2] * w[2] - t * t;
            double r = sqrt(r2 > 0 ? r2 : 0);
            bool on_wall = fabs(r - c.radius) < 1e-9 || (inner > 0 && fabs(r - inner) < 1e-9);
            bool on_end = (fabs(t) < 1e-9 || fabs(t - len) < 1e-9) && r <= c.radius + 1e-9 &&
                          r >= inner - 1e-9;
            EXPECT_TRUE(on_wall || on_end) << "t " << t << " r " << r;
            // Rim points lie on both wall and end; they count as end and stay out of the traced
            // set.
            if (!on_end)
                walls.push_back(sm);
        }
        /* the element's own shot is a cylinder across its axis only (rays
         * along it miss): its walls */
        if (c.thickness <= 0) {
            PrimSolid s(ID_CLINE, &cl, sizeof(cl));
            ASSERT_EQ(s.prep(), 0);
            // Guards against an empty or tiny set of walls, with which the trace comparison would
            // prove little.
            EXPECT_GT(walls.size(), 20u);
            EXPECT_EQ(brep_conv_check::surface_fault(s, walls, 1e-3, 1e-9 * 20), "");
        }
        EXPECT_EQ(((struct rt_cline_internal *)ip.idb_ptr)->radius, c.radius);
        delete b;
    }
}

} // namespace
