/* Points against faces, loops and shells by the ray caster: values worked
 * out by hand on boxes and holed faces, and random points judged by the
 * generalized winding number of the shell's triangles. */
#include <unistd.h>

#include <map>
#include <random>
#include <set>
#include <thread>

#include "kt_fatal.h"
#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "rt_shapes.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_class_shell.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_plot.h"

namespace {

class RtClass : public NmgShellModel {
  protected:
    std::vector<struct faceuse *> fus;
    void TearDown() override
    {
        nmg_hitmiss_free_thread();
        NmgShellModel::TearDown();
    }
    void make(const rs::Mesh &mesh)
    {
        fus = rs::build(s, mesh, &tol);
        rs::rebound(m, &tol);
    }
    int ray(const rs::P3 &p, const rs::P3 &d, int in_or_out_only = 0)
    {
        struct xray r = {};
        r.magic = RT_RAY_MAGIC;
        for (int i = 0; i < 3; i++) {
            r.r_pt[i] = p[i];
            r.r_dir[i] = d[i];
        }
        return nmg_class_ray_vs_shell(&r, s, in_or_out_only, nullptr, &tol);
    }
    int pnt(const rs::P3 &p, int in_or_out_only = 0)
    {
        point_t q = { p[0], p[1], p[2] };
        return nmg_class_pnt_s(q, s, in_or_out_only, nullptr, &tol);
    }
};

} // namespace

TEST_F(RtClass, OneRayAgainstABox)
{
    make(rs::box(0, 0, 0, 1, 1, 1));
    struct Case {
        rs::P3 p, d;
        int io, want;
    } cases[] = {
        { { 0.5, 0.4, 0.3 }, { 3, 2, 1 }, 0, NMG_CLASS_AinB },
        { { 2, 0.4, 0.3 }, { 1, 0, 0 }, 0, NMG_CLASS_AoutB },
        { { 0.5, 3, 0.3 }, { 1, 0, 0 }, 0, NMG_CLASS_AoutB }, /* no hits at all */
        { { 0.5, 0.4, 1 }, { 0, 0, 1 }, 0, NMG_CLASS_AonBanti },
        /* on a face, in or out only: the next hits on either side decide,
         * and the two sides disagree */
        { { 0.5, 0.4, 1 }, { 0, 0, 1 }, 1, NMG_CLASS_Unknown },
        { { 0.5, 0.4, 0.3 }, { 0, 0, 1 }, 1, NMG_CLASS_AinB },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ray(c.p, c.d, c.io), c.want) << c.p[0] << " " << c.p[1] << " " << c.p[2];
    /* the records went back to this thread's supply */
    EXPECT_GT(nmg_hitmiss_supply_len(), 0u);
}

/* Rays whose two directions disagree say so only under the classifier's
 * debug bit (0x100), in the same words; other bits keep quiet. */
TEST_F(RtClass, DisagreeingDirectionsAreLoggedOnlyUnderTheClassifierBit)
{
    make(rs::box(0, 0, 0, 1, 1, 1));
    const uint32_t saved = nmg_debug;
    struct Row {
        uint32_t bits;
        bool logged;
    } rows[] = { { 0, false }, { 0x100, true }, { 0x20 | 0x400 | 0x1000, false } };
    for (const Row &row : rows) {
        SCOPED_TRACE("debug bits " + std::to_string(row.bits));
        std::string text;
        {
            kt::LogCapture cap;
            nmg_debug = row.bits;
            /* on the top face, in or out only: the sides disagree */
            EXPECT_EQ(ray({ 0.5, 0.4, 1 }, { 0, 0, 1 }, 1), NMG_CLASS_Unknown);
            /* inside: both sides agree, nothing to say */
            EXPECT_EQ(ray({ 0.5, 0.4, 0.3 }, { 0, 0, 1 }, 1), NMG_CLASS_AinB);
            nmg_debug = saved;
            text = cap.text;
        }
        /* the hit below the top face comes in, nothing lies above */
        const std::string lines = "minus_class = (NMG_CLASS_AinB)\n"
                                  "plus_class = (NMG_CLASS_AoutB)\n";
        size_t at = text.find(lines);
        EXPECT_EQ(at != std::string::npos, row.logged) << text;
        EXPECT_EQ(text.find("_class = ("), row.logged ? at + 5 : std::string::npos);
        if (at != std::string::npos)
            EXPECT_EQ(text.find("_class = (", at + lines.size()), std::string::npos)
                << "logged once, for the disagreeing ray only";
    }
}

/* Two coincident faces on one side make the nearest hit ambiguous. */
TEST_F(RtClass, CoincidentFacesAreInconclusive)
{
    rs::Mesh two = rs::box(0, 0, 0, 1, 1, 1);
    rs::append(two, rs::box(0, 0, 1, 1, 1, 1));
    make(two);
    EXPECT_EQ(ray({ 0.5, 0.4, 0.5 }, { 0, 0, 1 }, 0), NMG_CLASS_Unknown);
    /* the point test tries other directions and decides */
    EXPECT_EQ(pnt({ 0.5, 0.4, 0.5 }), NMG_CLASS_AinB);
}

/* Random points in and around closed shapes: the class agrees with the
 * winding number except within 10 dist of the surface. */
TEST_F(RtClass, PointsAgreeWithTheWindingNumber)
{
    rs::Mesh hollow = rs::box(-2, -2, -2, 4, 4, 4);
    rs::append(hollow, rs::box(-1, -1, -1, 2, 2, 2, true));
    struct Shape {
        const char *name;
        rs::Mesh mesh;
    } shapes[] = { { "box", rs::box(-1, -1.5, -0.5, 2, 3, 1) },
                   { "holed slab", rs::holed_slab() },
                   { "sphere", rs::sphere(1.5, 8, 12) },
                   { "torus", rs::torus(1.5, 0.5, 12, 8) },
                   { "box with void", hollow } };
    std::mt19937 g(1052);
    std::uniform_real_distribution<double> U(-2.5, 2.5);
    for (const Shape &sp : shapes) {
        nmg_km(m);
        m = nmg_mm();
        r = nmg_mrsv(m);
        s = NMG_LIST_FIRST(struct shell, &r->s_hd);
        make(sp.mesh);
        int in = 0, judged = 0;
        for (int k = 0; k < 10000; k++) {
            rs::P3 p{ U(g), U(g), U(g) };
            double w = rs::winding(sp.mesh, p);
            if (rs::surface_dist(sp.mesh, p) < 10 * tol.dist)
                continue;
            judged++;
            int want = w > 0.5 ? NMG_CLASS_AinB : NMG_CLASS_AoutB;
            in += want == NMG_CLASS_AinB;
            ASSERT_EQ(pnt(p), want) << sp.name << " " << p[0] << " " << p[1] << " " << p[2];
        }
        EXPECT_GT(in, 200) << sp.name;
        EXPECT_GT(judged - in, 200) << sp.name;
    }
}

TEST_F(RtClass, PointsOnTheSurfaceAreOnAnti)
{
    make(rs::box(0, 0, 0, 1, 1, 1));
    for (rs::P3 p : { rs::P3{ 0.5, 0.5, 1 }, rs::P3{ 0, 0.2, 0.3 }, rs::P3{ 1, 1, 1 },
                      rs::P3{ 0.5, 0, 0 }, rs::P3{ 0.5, 0.5, 1.0002 } })
        EXPECT_EQ(pnt(p), NMG_CLASS_AonBanti) << p[0] << " " << p[1] << " " << p[2];
    /* in or out only: a point on a face is judged by the rays */
    EXPECT_NE(pnt({ 0.5, 0.5, 1 }, 1), NMG_CLASS_AonBanti);
}

/* Classifications on two threads at once use separate record supplies
 * and agree with the single-threaded answers. */
TEST_F(RtClass, ThreadsClassifyIndependently)
{
    make(rs::sphere(1.5, 8, 12));
    std::vector<rs::P3> pts;
    std::mt19937 g(7);
    std::uniform_real_distribution<double> U(-2, 2);
    for (int i = 0; i < 400; i++)
        pts.push_back({ U(g), U(g), U(g) });
    std::vector<int> want;
    for (auto &p : pts)
        want.push_back(pnt(p));
    std::vector<int> a(pts.size()), b(pts.size());
    auto run = [&](std::vector<int> &out) {
        for (size_t i = 0; i < pts.size(); i++)
            out[i] = pnt(pts[i]);
        nmg_hitmiss_free_thread();
    };
    std::thread t1(run, std::ref(a)), t2(run, std::ref(b));
    t1.join();
    t2.join();
    EXPECT_EQ(a, want);
    EXPECT_EQ(b, want);
}

/* ---- Faces and loops ---- */

class RtFace : public NmgShellModel {
  protected:
    struct faceuse *fu = nullptr;
    struct loopuse *outer = nullptr, *hole = nullptr;

    /* The square [0, 4]^2 at z = 0 with the hole [1, 2]^2. */
    void SetUp() override
    {
        NmgShellModel::SetUp();
        std::vector<struct vertex *> v(4, nullptr), h(4, nullptr);
        fu = nf::face(s, v, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &tol);
        if (fu->orientation != OT_SAME)
            fu = fu->fumate_p;
        nf::add_loop(s, fu, h, { { 1, 1, 0 }, { 1, 2, 0 }, { 2, 2, 0 }, { 2, 1, 0 } },
                     OT_OPPOSITE, &tol);
        rs::rebound(m, &tol);
        outer = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
        hole = (struct loopuse *)outer->l.forw;
    }
    int face(double x, double y)
    {
        point_t p = { x, y, 0 };
        return nmg_class_pnt_fu_except(p, fu, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, &tol);
    }
    int lu(const struct loopuse *l, double x, double y, int in_or_out_only = 0)
    {
        struct fu_pt_info fpi = {};
        fpi.magic = NMG_FPI_MAGIC;
        fpi.tol = &tol;
        fpi.fu = fu;
        ku_list_init(&fpi.ve_dh);
        fpi.pt[0] = x;
        fpi.pt[1] = y;
        int c = nmg_class_pnt_lu(l, &fpi, in_or_out_only, nullptr);
        while (!ku_list_is_empty(&fpi.ve_dh)) {
            struct ku_list *lp = fpi.ve_dh.forw;
            ku_list_dequeue(lp);
            nmg_free(lp, "ve_dist struct");
        }
        return c;
    }
    int except(const struct loopuse *l, double x, double y)
    {
        point_t p = { x, y, 0 };
        return nmg_class_pnt_lu_except(p, l, nullptr, nullptr, &tol);
    }
};

TEST_F(RtFace, PointsAgainstAHoledFace)
{
    ASSERT_EQ(outer->orientation, OT_SAME);
    ASSERT_EQ(hole->orientation, OT_OPPOSITE);
    struct Case {
        double x, y;
        int face, outer_lu, outer_except, hole_lu;
    } cases[] = {
        { 3, 3, NMG_CLASS_AinB, NMG_CLASS_AinB, NMG_CLASS_AinB, NMG_CLASS_AinB },
        { 1.5, 1.5, NMG_CLASS_AoutB, NMG_CLASS_AinB, NMG_CLASS_AinB, NMG_CLASS_AoutB },
        { 4, 2, NMG_CLASS_AinB, NMG_CLASS_AinB, NMG_CLASS_AonBshared, NMG_CLASS_AinB },
        { 0, 0, NMG_CLASS_AinB, NMG_CLASS_AinB, NMG_CLASS_AonBshared, NMG_CLASS_AinB },
        { 1, 1.5, NMG_CLASS_AinB, NMG_CLASS_AinB, NMG_CLASS_AinB, NMG_CLASS_AinB },
        { 5, 2, NMG_CLASS_AoutB, NMG_CLASS_AoutB, NMG_CLASS_AoutB, NMG_CLASS_AinB },
        /* beyond both ends of the nearest edge: the corner decides */
        { 4.0001, 4.0001, NMG_CLASS_AinB, NMG_CLASS_AinB, NMG_CLASS_AonBshared, NMG_CLASS_AinB },
        { 2.3, 2.2, NMG_CLASS_AinB, NMG_CLASS_AinB, NMG_CLASS_AinB, NMG_CLASS_AinB },
        { 0.7, 0.8, NMG_CLASS_AinB, NMG_CLASS_AinB, NMG_CLASS_AinB, NMG_CLASS_AinB },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(face(c.x, c.y), c.face) << c.x << " " << c.y;
        EXPECT_EQ(lu(outer, c.x, c.y), c.outer_lu) << c.x << " " << c.y;
        EXPECT_EQ(except(outer, c.x, c.y), c.outer_except) << c.x << " " << c.y;
        EXPECT_EQ(lu(hole, c.x, c.y), c.hole_lu) << c.x << " " << c.y;
    }
    /* in or out only: a point on an edge is judged by the side test, which
     * counts the edge's own line as its inner side */
    EXPECT_EQ(lu(hole, 1, 1.5, 1), NMG_CLASS_AinB);
    EXPECT_EQ(lu(outer, 4, 2, 1), NMG_CLASS_AinB);
    EXPECT_EQ(lu(hole, 1.0001, 1.5, 1), NMG_CLASS_AoutB);
}

/* The point of a corner's quadrant rule, against the brute-force
 * crossing number over the L-shaped loop's polygon. */
TEST_F(RtFace, CornersOfAConcaveLoopAgreeWithCrossings)
{
    std::vector<rs::P3> L = { { 10, 0, 0 }, { 14, 0, 0 }, { 14, 1, 0 }, { 11, 1, 0 }, { 11, 4, 0 }, { 10, 4, 0 } };
    std::vector<struct vertex *> v(L.size(), nullptr);
    std::vector<nf::P3> pts;
    for (auto &p : L)
        pts.push_back({ p[0], p[1], p[2] });
    struct faceuse *f2 = nf::face(s, v, pts, &tol);
    rs::rebound(m, &tol);
    if (f2->orientation != OT_SAME)
        f2 = f2->fumate_p;
    const struct loopuse *l = NMG_LIST_FIRST(const struct loopuse, &f2->lu_hd);
    std::mt19937 g(3);
    std::uniform_real_distribution<double> X(9, 15), Y(-1, 5);
    for (int k = 0; k < 3000; k++) {
        double x = X(g), y = Y(g);
        int cross = 0;
        for (size_t i = 0; i < L.size(); i++) {
            const rs::P3 &a = L[i], &b = L[(i + 1) % L.size()];
            if ((a[1] > y) != (b[1] > y) && x < a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1]))
                cross ^= 1;
        }
        point_t p = { x, y, 0 };
        int c = nmg_class_pnt_lu_except(p, l, nullptr, nullptr, &tol);
        if (c == NMG_CLASS_AonBshared)
            continue;
        EXPECT_EQ(c, cross ? NMG_CLASS_AinB : NMG_CLASS_AoutB) << x << " " << y;
    }
}

/* A vertex is touched when the squared distance is below dist_sq: a
 * point at 0.9 dist from a vertex loop's vertex touches it, one at 1.1
 * dist does not (the plain distance compared with dist_sq would reject
 * both for a dist below 1). */
TEST_F(RtFace, VertexLoopTouchUsesSquaredDistance)
{
    struct vertex *vv = nullptr;
    struct loopuse *vl = nmg_mlv(&fu->l.magic, vv, OT_SAME);
    struct vertexuse *vu = NMG_LIST_FIRST(struct vertexuse, &vl->down_hd);
    point_t c = { 3, 3, 0 };
    nmg_vertex_gv(vu->v_p, c);
    nmg_loop_g(vl->l_p, &tol);
    for (double f : { 0.9, 1.1 }) {
        int got = lu(vl, 3 + f * tol.dist, 3);
        EXPECT_EQ(got, f < 1 ? NMG_CLASS_AinB : NMG_CLASS_AoutB) << f;
    }
    nmg_klu(vl);
}

/* An outer loop that is one crack (there and back) holds nothing; as a
 * hole it cuts nothing. */
TEST_F(RtFace, AllCrackLoops)
{
    for (int orient : { OT_SAME, OT_OPPOSITE }) {
        std::vector<struct vertex *> v(2, nullptr);
        struct loopuse *crack =
            nf::add_loop(s, fu, v, { { 3, 0.5, 0 }, { 3.5, 0.5, 0 } }, orient, &tol);
        ASSERT_TRUE(nmg_loop_is_a_crack(crack));
        int want = crack->orientation == OT_SAME ? NMG_CLASS_AoutB : NMG_CLASS_AinB;
        EXPECT_EQ(lu(crack, 3.2, 0.6), want) << orient;
        EXPECT_EQ(lu(crack, 3.2, 0.4), want) << orient;
        EXPECT_EQ(lu(crack, 3.2, 0.5), crack->orientation == OT_SAME ? NMG_CLASS_AinB : want);
        nmg_klu(crack);
    }
}

/* More holes than outer loops hold the point: fatal, and only under the
 * loop-plot bit is the parity drawing written. */
TEST_F(RtFace, ParityErrorDrawsOnlyUnderItsBit)
{
    /* a hole outside the outer loop */
    std::vector<struct vertex *> h(4, nullptr);
    nf::add_loop(s, fu, h, { { 6, 1, 0 }, { 6, 2, 0 }, { 7, 2, 0 }, { 7, 1, 0 } }, OT_OPPOSITE, &tol);
    rs::rebound(m, &tol);
    char dir[] = "/tmp/rt_parity_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    uint32_t saved = nmg_debug;
    for (uint32_t bits : { 0u, 0x10u }) {
        nmg_debug = bits;
        kt::LogCapture log;
        std::string msg = fatal_of([&] { face(6.5, 1.5); });
        nmg_debug = saved;
        EXPECT_EQ(msg, "nmg_class_pnt_fu_except() loop classification parity error\n");
        char fu_line[64];
        snprintf(fu_line, sizeof fu_line, "fu=%p\nFACEUSE %p (", (void *)fu, (void *)fu);
        EXPECT_NE(log.text.find(fu_line), std::string::npos) << "faceuse printed briefly";
        FILE *fp = fopen("pt_fu_parity_error.plot3", "rb");
        EXPECT_EQ(fp != nullptr, bits != 0) << bits;
        if (fp) {
            fseek(fp, 0, SEEK_END);
            EXPECT_GT(ftell(fp), 50);
            fclose(fp);
            remove("pt_fu_parity_error.plot3");
            EXPECT_NE(log.text.find("overlay pt_fu_parity_error.plot3"), std::string::npos);
        }
    }
    ASSERT_EQ(chdir(old), 0);
    rmdir(dir);
}

/* The trace bits of the ray caster write their plot files (ray hits,
 * vertex corners, the shell ray, the deciding edge of a loop) into the
 * working directory, name each in the log, and change no answer. */
TEST_F(RtClass, TracePlotsLeaveTheAnswersAlone)
{
    make(rs::box(0, 0, 0, 1, 1, 1));
    char dir[] = "/tmp/rt_trace_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    const rs::P3 rays[][2] = {
        { { 0.3, 0.4, -2 }, { 0, 0, 1 } },   /* two faces */
        { { -1, 0.5, -2 }, { 1, 0, 2 } },    /* a shared edge */
        { { -1, -1, -1 }, { 1, 1, 1 } },     /* two corners */
        { { 0.5, 0.4, 0.3 }, { 3, 2, 1 } },  /* from inside */
    };
    std::vector<double> runs[2];
    std::string text;
    uint32_t saved = nmg_debug;
    for (int dbg = 0; dbg < 2; dbg++) {
        kt::LogCapture log;
        nmg_debug = dbg ? NMG_DEBUG_RT_ISECT | NMG_DEBUG_PL_LOOP | 0x2000000U : 0;
        for (const auto &r : rays) {
            rs::Shot sh(m, r[0], r[1], &tol);
            for (auto *a : sh.hits()) {
                runs[dbg].push_back(a->in_out);
                runs[dbg].push_back(a->hit.hit_dist);
            }
            runs[dbg].push_back(ray(r[0], r[1]));
        }
        runs[dbg].push_back(ray({ 3, 3, 3 }, { 1, 0, 0 })); /* no hit: no file */
        runs[dbg].push_back(pnt({ 0.5, 0.5, 0.5 }));
        runs[dbg].push_back(pnt({ 0.5, 0.5, 1 }));
        nmg_debug = saved;
        if (dbg)
            text = log.text;
        else
            EXPECT_EQ(log.text.find("overlay"), std::string::npos);
    }
    EXPECT_EQ(runs[0], runs[1]);
    /* every file named in the log exists and holds a drawing */
    std::map<std::string, int> kinds;
    std::set<std::string> names;
    size_t at = 0;
    while ((at = text.find("overlay ", at)) != std::string::npos) {
        at += 8;
        std::string name = text.substr(at, text.find('\n', at) - at);
        if (!names.insert(name).second)
            continue; /* the loop plot names its file twice */
        FILE *fp = fopen(name.c_str(), "rb");
        EXPECT_NE(fp, nullptr) << name;
        if (fp) {
            fseek(fp, 0, SEEK_END);
            EXPECT_GT(ftell(fp), 10) << name;
            fclose(fp);
            remove(name.c_str());
        }
        kinds[name.substr(0, name.find_first_of("0123456789"))]++;
    }
    EXPECT_GT(kinds["ray"], 2);        /* face and edge hits */
    EXPECT_GT(kinds["vert"], 2);       /* measured corners */
    EXPECT_GE(kinds["shell-ray"], 4);  /* every caster ray with hits */
    EXPECT_GT(kinds["pt_lu"], 0);      /* deciding edges */
    EXPECT_NE(text.find("\toverlay pt_lu"), std::string::npos);
    EXPECT_NE(text.find("nmg_pl_hitmiss_list(): empty list, no shell-ray"), std::string::npos);
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(rmdir(dir), 0) << "only the files the log named were written";
}
