/* Face extrusion: caps, side walls and holes judged by the signed volume,
 * outward normals against the solid's centre and closure; the refusals
 * answered before anything changes; the vertex count. */
#include <math.h>

#include <array>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_decompose.h"
#include "voziva/nmg_extrude.h"
#include "voziva/nmg_plane.h"

// Each test builds a face from new vertices, gives them coordinates, sets a plane, extrudes or
// translates, then reads the same faceuse again, since it stays in use as one cap of the solid.
// That order matters: the face is topology only until its vertices have points, and the outward
// checks read the stored plane. The shell s, made anew in SetUp, is shared by the helpers that
// build faces and those that walk them. Refusal tests instead compare a census of the model before
// and after the call.
class Extrude : public NmgModel {
  protected:
    struct shell *s = nullptr;
    void SetUp() override
    {
        // The base SetUp runs first because the next line already builds a region in m.
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    }
    /* A face through the points, wound as given, its plane fitted. */
    struct faceuse *poly(const std::vector<std::array<double, 3>> &pts)
    {
        // Sized in full before any address is taken: vp points into this vector, so growing it
        // later would leave those pointers dangling. The null entries ask the face maker for new
        // vertices, which the loop below then positions.
        std::vector<struct vertex *> vs(pts.size(), nullptr);
        std::vector<struct vertex **> vp;
        for (auto &v : vs)
            vp.push_back(&v);
        struct faceuse *fu = nmg_cmface(s, vp.data(), (int)pts.size());
        for (size_t i = 0; i < pts.size(); i++)
            at(vs[i], pts[i][0], pts[i][1], pts[i][2]);
        return fu;
    }
    /* Adds a loop through pts (wound as given) to fu, orientation o. */
    void add_loop(struct faceuse *fu, const std::vector<std::array<double, 3>> &pts, int o)
    {
        std::vector<struct vertex *> vs(pts.size(), nullptr);
        nmg_add_loop_to_face(s, fu, vs.data(), (int)pts.size(), o);
        // The new loop is taken from the tail of the list. Its points go in by walking its
        // edgeuses rather than by indexing vs, so the winding of pts is the winding of this
        // loopuse whatever order vs was filled in.
        struct loopuse *lu = (struct loopuse *)fu->lu_hd.back;
        place(lu, pts);
    }
    /* Gives the loop's vertices, in its order from its first edgeuse, the
     * points. */
    void place(struct loopuse *lu, const std::vector<std::array<double, 3>> &pts)
    {
        size_t i = 0;
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
        {
            // Stops before reading past pts when the loop has more edgeuses than points. The
            // assertion returns from this helper only; the calling test carries on with the
            // failure recorded.
            ASSERT_LT(i, pts.size());
            at(eu->vu_p->v_p, pts[i][0], pts[i][1], pts[i][2]);
            i++;
        }
    }
    /* Every OT_SAME face of s points away from c (its centroid is on the
     * far side of its plane from c). */
    void expect_outward(const double c[3], const std::string &what)
    {
        const struct faceuse *fu;
        KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
        {
            // A face has two uses, one per side; taking the OT_SAME one judges each face once.
            if (fu->orientation != OT_SAME)
                continue;
            std::array<double, 3> n = ns::outward(fu);
            // The average of the first loop's vertices lies in the face's plane, which is all the
            // sign test needs.
            const struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
            double cen[3] = { 0, 0, 0 };
            int k = 0;
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
            {
                for (int a = 0; a < 3; a++)
                    cen[a] += eu->vu_p->v_p->vg_p->coord[a];
                k++;
            }
            // d is the outward normal dotted with the vector from c to the face. For a top cap at
            // z = 2 and c at z = 1 it is 1 * (2 - 1) = 1; an inverted normal would give -1. This
            // holds for convex solids with c strictly inside.
            double d = 0;
            for (int a = 0; a < 3; a++)
                d += n[a] * (cen[a] / k - c[a]);
            EXPECT_GT(d, 0) << what << " face " << (const void *)fu;
        }
    }
    /* d of fu's outward plane. */
    static double outward_d(const struct faceuse *fu)
    {
        // Both uses share one stored plane, so the sign turns when exactly one of two things is
        // true: the face is flipped, or this is not the OT_SAME use. A flipped face seen from its
        // other use turns twice and keeps +1.
        double sg = ((fu->f_p->flip != 0) != (fu->orientation != OT_SAME)) ? -1 : 1;
        return sg * fu->f_p->g.plane_p->N[3];
    }
    static double zmin_zmax(const struct faceuse *fu, double *zmax)
    {
        // Returns the lowest z over all loops and hands back the highest through zmax; equal
        // values mean the face is level.
        double lo = 1e30, hi = -1e30;
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        {
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
            {
                double z = eu->vu_p->v_p->vg_p->coord[2];
                lo = fmin(lo, z), hi = fmax(hi, z);
            }
        }
        *zmax = hi;
        return lo;
    }
};

TEST_F(Extrude, UnitSquareUp)
{
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    ASSERT_EQ(nmg_calc_face_g(fu, nullptr), 0);
    ASSERT_GT(ns::outward(fu)[2], 0.99);
    vect_t v = { 0, 0, 2 };
    ASSERT_EQ(nmg_extrude_face(fu, v, nullptr, &tol), 0);
    check("extruded");
    // hi is declared before lo in the same statement, so its address is valid in lo's initialiser.
    double hi, lo = zmin_zmax(fu, &hi);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 2);
    EXPECT_GT(ns::outward(fu)[2], 0.99);
    // The stored plane has to move along with the vertices: z = 2 with normal +z gives d = 2.
    EXPECT_NEAR(outward_d(fu), 2, 1e-12);
    nw::Census c = nw::census(m);
    // Two caps and four walls over 4 + 4 vertices, with 4 + 4 cap edges and 4 uprights. Walls not
    // sharing their edges with the caps and each other would raise the edge count.
    EXPECT_EQ(c.count("face"), 6u);
    EXPECT_EQ(c.count("vertex"), 8u);
    EXPECT_EQ(c.count("edge"), 12u);
    EXPECT_EQ(ns::face_count(s), 6);
    EXPECT_NEAR(ns::shell_volume(s), 2, 1e-12);
    EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
    /* the copy stays at z = 0 facing down */
    int down = 0;
    const struct faceuse *x;
    KU_LIST_FOR(x, const struct faceuse, &s->fu_hd)
    {
        double h, l = zmin_zmax(x, &h);
        // Only the bottom cap has both extremes at 0: the walls span 0 to 2 and the moved cap lies
        // at 2.
        if (x->orientation == OT_SAME && l == 0 && h == 0) {
            down++;
            EXPECT_LT(ns::outward(x)[2], -0.99);
        }
    }
    EXPECT_EQ(down, 1);
    const double cen[3] = { 0.5, 0.5, 1 };
    expect_outward(cen, "box");
}

TEST_F(Extrude, UnitSquareDownMovesTheCopy)
{
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    ASSERT_EQ(nmg_calc_face_g(fu, nullptr), 0);
    vect_t v = { 0, 0, -2 };
    ASSERT_EQ(nmg_extrude_face(fu, v, nullptr, &tol), 0);
    check("extruded down");
    // The vector runs against the outward normal, so fu stays at z = 0 as the top cap and the copy
    // goes to z = -2. The volume must still come out as +2, not -2.
    double hi, lo = zmin_zmax(fu, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    EXPECT_GT(ns::outward(fu)[2], 0.99);
    EXPECT_NEAR(ns::shell_volume(s), 2, 1e-12);
    EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
    const double cen[3] = { 0.5, 0.5, -1 };
    expect_outward(cen, "box below");
}

/* Square 3 x 3 with a triangular hole, up by 1: volume 9 - 1.5; the hole's
 * walls face into it. */
TEST_F(Extrude, HoleWallsFaceIntoTheHole)
{
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 3, 0, 0 }, { 3, 3, 0 }, { 0, 3, 0 } });
    // The hole runs clockwise seen from +z, against the counterclockwise outer loop.
    add_loop(fu, { { 1, 1, 0 }, { 1, 2, 0 }, { 2, 1, 0 } }, OT_OPPOSITE);
    ASSERT_EQ(nmg_calc_face_g(fu, nullptr), 0);
    EXPECT_EQ(verts_in_nmg_loop(fu), 7);
    check("holed");
    vect_t v = { 0, 0, 1 };
    ASSERT_EQ(nmg_extrude_face(fu, v, nullptr, &tol), 0);
    check("holed prism");
    // Two caps, four outer walls and three hole walls.
    EXPECT_EQ(ns::face_count(s), 9);
    // The triangle has legs of 1, so its area is 0.5 and a height of 1 removes 0.5 from 9.
    EXPECT_NEAR(ns::shell_volume(s), 9 - 0.5, 1e-12);
    EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
    /* walls inside the hole's box point towards its centroid */
    const double hc[2] = { 4.0 / 3, 4.0 / 3 };
    int walls = 0;
    const struct faceuse *x;
    KU_LIST_FOR(x, const struct faceuse, &s->fu_hd)
    {
        if (x->orientation != OT_SAME)
            continue;
        const struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &x->lu_hd);
        const struct edgeuse *eu = NMG_LIST_FIRST(struct edgeuse, &lu->down_hd);
        const fastf_t *p = eu->vu_p->v_p->vg_p->coord;
        // Outer walls start at a corner with x and y of 0 or 3, so this drops them; the normal
        // test below drops any cap whose first loop is the hole.
        if (p[0] < 0.5 || p[0] > 2.5 || p[1] < 0.5 || p[1] > 2.5)
            continue;
        std::array<double, 3> n = ns::outward(x);
        if (fabs(n[2]) > 0.5)
            continue;
        walls++;
        // p lies on the wall, so a normal into the hole has a positive product with the way to the
        // centroid. For the wall x = 1 with normal +x that is 4/3 - 1 = 1/3.
        EXPECT_GT(n[0] * (hc[0] - p[0]) + n[1] * (hc[1] - p[1]), 0);
    }
    EXPECT_EQ(walls, 3);
    /* both caps keep the hole */
    EXPECT_EQ(verts_in_nmg_loop(fu), 7);
}

/* The hole listed first: the moved cap must keep facing out. */
TEST_F(Extrude, HoleListedFirstKeepsTheCapsSense)
{
    std::vector<struct vertex *> hv(3, nullptr);
    // A null face makes a new one, so the hole becomes its first loop; the outer loop is added
    // behind it.
    struct faceuse *fu = nmg_add_loop_to_face(s, nullptr, hv.data(), 3, OT_OPPOSITE);
    struct loopuse *hole = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    place(hole, { { 1, 1, 0 }, { 1, 2, 0 }, { 2, 1, 0 } });
    hole->orientation = hole->lumate_p->orientation = OT_OPPOSITE;
    add_loop(fu, { { 0, 0, 0 }, { 3, 0, 0 }, { 3, 3, 0 }, { 0, 3, 0 } }, OT_SAME);
    plane_t up = { 0, 0, 1, 0 };
    // The plane is given outright, so the starting sense does not depend on which loop a fit would
    // read.
    nmg_face_g(fu, up);
    // Without the hole still in front, the rest of the test would not exercise this case.
    ASSERT_EQ(NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->orientation, OT_OPPOSITE);
    check("hole first");
    vect_t v = { 0, 0, 1 };
    ASSERT_EQ(nmg_extrude_face(fu, v, nullptr, &tol), 0);
    check("hole-first prism");
    EXPECT_GT(ns::outward(fu)[2], 0.99) << "moved cap turned inside out";
    EXPECT_NEAR(outward_d(fu), 1, 1e-12);
    EXPECT_NEAR(ns::shell_volume(s), 8.5, 1e-12);
    EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
}

/* Vectors along the face, or too short across it: -1 with the message,
 * the model as it was. */
TEST_F(Extrude, ParallelVectorIsRefusedBeforeAnyChange)
{
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    ASSERT_EQ(nmg_calc_face_g(fu, nullptr), 0);
    nw::Census before = nw::census(m);
    // The last vector is long but crosses the face by only 0.00009, so the refusal has to look at
    // the component along the normal, not the length. All four use the same face, which each
    // refusal must leave intact for the next.
    const double vs[][3] = { { 1, 0, 0 }, { 0, 3, 0 }, { 0, 0, 0.00005 }, { 5, 5, -0.00009 } };
    for (const auto &d : vs) {
        vect_t v = { d[0], d[1], d[2] };
        // A fresh capture per vector, so the message must come from this very call.
        kt::LogCapture log;
        EXPECT_EQ(nmg_extrude_face(fu, v, nullptr, &tol), -1);
        EXPECT_NE(log.text.find("extrude_nmg_face: extrusion cannot be parallel to face\n"),
                  std::string::npos);
        nw::Census after = nw::census(m);
        EXPECT_EQ(after.blocks(), before.blocks());
        EXPECT_EQ(after.count("face"), 1u);
    }
    double hi, lo = zmin_zmax(fu, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    check("refused");
}

/* A face whose first loop has no winding (collinear) but a stored plane:
 * -1 up front; the translation called directly stays fatal. */
TEST_F(Extrude, FirstLoopWithoutPlaneIsRefused)
{
    // Collinear points give a zero normal from the loop, while the stored plane set below is
    // square to v. The parallel check therefore passes, and the refusal comes from the loop.
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 } });
    plane_t up = { 0, 0, 1, 0 };
    nmg_face_g(fu, up);
    nw::Census before = nw::census(m);
    vect_t v = { 0, 0, 1 };
    kt::LogCapture log;
    EXPECT_EQ(nmg_extrude_face(fu, v, nullptr, &tol), -1);
    EXPECT_NE(log.text.find("nmg_translate_face: Cannot calculate plane equation for face\n"),
              std::string::npos);
    EXPECT_EQ(nw::census(m).blocks(), before.blocks());
    check("refused");
    EXPECT_EQ(fatal_of([&] { nmg_translate_face(fu, v, nullptr); }),
              "nmg_translate_face: Cannot calculate plane equation for face\n");
}

TEST_F(Extrude, VertexCounts)
{
    struct faceuse *tri = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } });
    EXPECT_EQ(verts_in_nmg_loop(tri), 3);
    struct faceuse *sq = poly({ { 0, 0, 5 }, { 3, 0, 5 }, { 3, 3, 5 }, { 0, 3, 5 } });
    add_loop(sq, { { 1, 1, 5 }, { 1, 2, 5 }, { 2, 1, 5 } }, OT_OPPOSITE);
    EXPECT_EQ(verts_in_nmg_loop(sq), 7);
    check("counts");
}

TEST_F(Extrude, TranslateMovesLinesAndSharedVerticesOnce)
{
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    ASSERT_EQ(nmg_calc_face_g(fu, nullptr), 0);
    struct edgeuse *eu;
    // Each edge gets a line first, so that the translation has edge geometry to move and e_pt can
    // be read below.
    KU_LIST_FOR(eu, struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->down_hd)
    nmg_edge_g(eu);
    vect_t v = { 1, 2, 3 };
    // The mate is passed, yet the results are read through fu: both uses share the vertices and
    // the plane.
    nmg_translate_face(fu->fumate_p, v, nullptr);
    KU_LIST_FOR(eu, struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->down_hd)
    {
        const fastf_t *p = eu->vu_p->v_p->vg_p->coord;
        // Every z starts at 0, so one move gives 3; moving a vertex again through another of its
        // uses would give 6.
        EXPECT_EQ(p[2], 3);
        EXPECT_TRUE(p[0] == 1 || p[0] == 2);
        const fastf_t *e = eu->g.lseg_p->e_pt;
        EXPECT_EQ(e[2], 3);
    }
    EXPECT_GT(ns::outward(fu)[2], 0.99);
    // Only the part of v along the normal changes d: (0, 0, 1) dotted with (1, 2, 3) is 3.
    EXPECT_NEAR(outward_d(fu), 3, 1e-12);
    check("translated");
}
