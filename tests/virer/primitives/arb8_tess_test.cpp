/*
 * arb8_tess_test.cpp: the eight-vertex polyhedron's tessellations checked
 * independently: closed outward shells with the counts of each standard
 * layout, volumes against closed forms, face planes against the corners,
 * a twisted face split until planar, and the NURBS faces' knots and
 * control points against the corners written out by hand.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kn/mat.h"
#include "kn/tol.h"
#include "kt_fatal.h"
#include "shell_check.h"
#include "virer/functab.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/arb8_tess.h"
#include "voziva/nmg.h"

namespace {

using Pts = std::vector<std::vector<double>>;

// Only the magic and the eight points are filled in, read from p without a bounds check, so p must
// hold at least eight entries of three coordinates. The record comes back by value and lives on
// the caller's stack; nothing may free it.
struct rt_arb_internal arb_of(const Pts &p)
{
    struct rt_arb_internal a;
    a.magic = RT_ARB_INTERNAL_MAGIC;
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++)
            a.pt[i][k] = p[i][k];
    return a;
}

// The macro is an initializer, not an expression; wrapping it in a function lets a test pass the
// default tolerance straight into a call.
struct kn_tol tol_of()
{
    struct kn_tol t = KN_TOL_INIT_DEFAULT;
    return t;
}

// Corners 0 to 3 run round the bottom and corner i + 4 stands directly above corner i. The tests
// below move or flatten single corners by index and rely on this order.
const Pts kCube = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 },
                    { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } };

// Layouts with fewer than eight corners repeat points, so the expected counts hold only if
// coincident corners become one vertex and collapsed faces are dropped. The tetrahedron repeats
// corner 0 in slot 3 and its apex in slots 4 to 7, leaving 4 vertices and 4 faces.
TEST(ArbTess, StandardLayoutsGiveClosedOutwardShells)
{
    const double h = 2.0;
    // The volumes come from closed forms: the pyramid has base 2 x 2 and height 2, so 4 * 2 / 3;
    // the wedge has a right triangle of legs 3 and 1 as its cross-section, area 1.5, over a length
    // of 2, so 3.
    struct Case {
        const char *what;
        Pts pts;
        int faces, vertices, edges;
        double volume;
    } cases[] = {
        { "unit cube", kCube, 6, 8, 12, 1 },
        { "tetrahedron",
          { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 } },
          4, 4, 6, 1.0 / 6 },
        { "pyramid",
          { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 }, { 1, 1, h }, { 1, 1, h }, { 1, 1, h }, { 1, 1, h } },
          5, 5, 8, 4 * h / 3 },
        { "wedge",
          { { 0, 0, 0 }, { 3, 0, 0 }, { 3, 2, 0 }, { 0, 2, 0 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 2, 1 }, { 0, 2, 1 } },
          5, 6, 9, 3 },
    };
    const struct kn_tol tol = tol_of();
    const struct kg_tess_tol tt = shell_check::ttol_of(0, 0.01, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct rt_arb_internal a = arb_of(c.pts);
        shell_check::TessRun run(ID_ARB8, &a, sizeof(a), tt, tol);
        // The checks after this one read the shell, which only a successful run provides. A
        // failure here leaves the whole test, so the remaining layouts are not tried.
        ASSERT_EQ(run.ret, 0);
        EXPECT_EQ(run.sh.shells, 1);
        EXPECT_EQ(run.sh.faces(), c.faces);
        EXPECT_EQ(run.sh.vertices, c.vertices);
        EXPECT_EQ(run.sh.edges, c.edges);
        // Vertices minus edges plus faces must be 2 for a closed shell without holes: 8 - 12 + 6
        // for the cube, 6 - 9 + 5 for the wedge.
        EXPECT_EQ(run.sh.euler(), 2);
        // The fault helpers return a description of what is wrong, so comparing with an empty
        // string makes a failure print the reason.
        EXPECT_EQ(shell_check::closed_fault(run.sh), "");
        EXPECT_EQ(shell_check::plane_fault(run.sh, tol.dist), "");
        EXPECT_NEAR((double)shell_check::volume(run.sh), c.volume, 1e-12);
    }
}

TEST(ArbTess, ARotatedMovedBoxKeepsItsVolumeAndCorners)
{
    mat_t rot;
    double axis[3] = { 1, 2, 3 };
    const double at[3] = { 0, 0, 0 };
    // The axis (1, 2, 3) has length sqrt(14) and is brought to unit length before it is used to
    // build the rotation; a rotation formula fed a longer axis would also scale the box and spoil
    // the volume.
    kn_vec_unitize(axis);
    kn_mat_axis_rot(rot, at, axis, 1.1);
    Pts p = kCube;
    for (auto &q : p) {
        // The unit cube becomes a 2 x 3 x 5 box before it is turned, so the volume must stay 30.
        // The shift is added after the rotation and so is not rotated itself.
        double in[3] = { q[0] * 2, q[1] * 3, q[2] * 5 }, out[3];
        KN_MAT4X3PNT(out, rot, in);
        q = { out[0] + 10, out[1] - 4, out[2] + 7 };
    }
    struct rt_arb_internal a = arb_of(p);
    shell_check::TessRun run(ID_ARB8, &a, sizeof(a), shell_check::ttol_of(0, 0.01, 0), tol_of());
    ASSERT_EQ(run.ret, 0);
    EXPECT_EQ(shell_check::closed_fault(run.sh), "");
    // The bound is wider than for the axis-aligned layouts, because the rotated and shifted
    // corners already carry rounding error, which the volume sum adds up.
    EXPECT_NEAR((double)shell_check::volume(run.sh), 30, 1e-9);
    // For each vertex of the shell the lambda gives the distance to the nearest input corner, and
    // the helper keeps the largest. Starting from INFINITY lets the first corner replace it. A
    // vertex moved away from its corner would show here even if the volume still agreed.
    double far = shell_check::max_over_vertices(run.sh, [&](const double q[3]) {
        double best = INFINITY;
        for (const auto &c : p)
            best = fmin(best, sqrt((q[0] - c[0]) * (q[0] - c[0]) + (q[1] - c[1]) * (q[1] - c[1]) +
                                   (q[2] - c[2]) * (q[2] - c[2])));
        return best;
    });
    EXPECT_LT(far, 1e-12);
}

TEST(ArbTess, ATwistedFaceIsSplitUntilEveryFaceIsPlanar)
{
    Pts p = kCube;
    // Only the top leaves its plane: the two sides that share corner 6 are the planes x = 1 and y
    // = 1, and a change in z stays within both.
    p[6][2] = 1.2; /* one top corner raised far beyond the tolerance */
    struct rt_arb_internal a = arb_of(p);
    const struct kn_tol tol = tol_of();
    shell_check::TessRun run(ID_ARB8, &a, sizeof(a), shell_check::ttol_of(0, 0.01, 0), tol);
    ASSERT_EQ(run.ret, 0);
    // The bound asks only that some face was cut, not how many pieces came out; the vertex count
    // of 8 on the next line shows that the cut adds no new points.
    EXPECT_GT(run.sh.faces(), 6);
    EXPECT_EQ(run.sh.vertices, 8);
    EXPECT_EQ(shell_check::closed_fault(run.sh), "");
    EXPECT_EQ(shell_check::plane_fault(run.sh, tol.dist), "");
    // Either diagonal of the top gives more than the unit cube: a cut between corners 5 and 7 adds
    // 0.5 * 0.2 / 3, about 0.033, and one between 4 and 6 adds twice that.
    EXPECT_GT((double)shell_check::volume(run.sh), 1.0);
}

// With every z at 0 the top falls onto the bottom and the four sides shrink to segments, so no
// solid is left. Both tessellators must report this by their return value and leave nothing in the
// model.
TEST(ArbTess, RecordsWithoutFourFacesMakeNothing)
{
    Pts flat = kCube;
    for (auto &q : flat)
        q[2] = 0;
    struct rt_arb_internal a = arb_of(flat);
    for (bool nurb : { false, true }) {
        SCOPED_TRACE(nurb);
        // The two branches differ in the constructor arguments: the trailing true selects the
        // NURBS run, which takes no tessellation tolerance. Each run lives in its own branch, so
        // its checks are repeated there.
        if (nurb) {
            shell_check::TessRun run(ID_ARB8, &a, sizeof(a), tol_of(), true);
            EXPECT_EQ(run.ret, RT_ARB_TESS_NO_FACES);
            EXPECT_TRUE(run.model_empty());
        } else {
            shell_check::TessRun run(ID_ARB8, &a, sizeof(a), shell_check::ttol_of(0, 0.01, 0),
                                     tol_of());
            EXPECT_EQ(run.ret, RT_ARB_TESS_NO_FACES);
            EXPECT_TRUE(run.model_empty());
        }
    }
}

/* Each NURBS face: knots 0 0 1 1 both ways, its corners as control points
 * 0, 1, 3, 2 in loop order (the fourth of a triangle completing the
 * parallelogram), corner parameters (0,0), (1,0), (1,1), (0,1). */
void expect_bilinear_faces(const shell_check::Shell &sh, int faces)
{
    // An ASSERT in a helper returns from the helper only; the calling test carries on with its
    // next case.
    ASSERT_EQ(sh.faces(), faces);
    for (const shell_check::Face &f : sh.same) {
        const struct face_g_snurb *fg = f.fu->f_p->g.snurb_p;
        ASSERT_EQ(fg->l.magic, NMG_FACE_G_SNURB_MAGIC);
        // Order 2 means linear in that direction. With two control points each way, the knot count
        // must be 2 + 2 = 4.
        EXPECT_EQ(fg->order[0], 2);
        EXPECT_EQ(fg->order[1], 2);
        // The loop below reads four knots from both vectors, so a wrong size has to stop the
        // helper first.
        ASSERT_EQ(fg->u.k_size, 4);
        ASSERT_EQ(fg->v.k_size, 4);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(fg->u.knots[k], k < 2 ? 0 : 1);
            EXPECT_EQ(fg->v.knots[k], k < 2 ? 0 : 1);
        }
        EXPECT_EQ(fg->pt_type, 100);
        // The loop goes round the face while the control points are stored row by row, so the last
        // two swap places: the third corner, at (1,1), is slot 3, and the fourth, at (0,1), is
        // slot 2. Both tables have four entries, so a loop may have at most four corners.
        static const int slot[4] = { 0, 1, 3, 2 };
        static const double uv[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
        const size_t n = f.vus.size();
        for (size_t k = 0; k < n; k++) {
            const double *v = shell_check::at(f.vus[k]);
            // The comparison is exact on purpose: control points are expected to be the corner
            // coordinates themselves, not values computed from them.
            for (int c = 0; c < 3; c++)
                EXPECT_EQ(fg->ctl_points[3 * slot[k] + c], v[c]);
            const struct vertexuse_a_cnurb *va = f.vus[k]->a.cnurb_p;
            ASSERT_NE(va, nullptr);
            EXPECT_EQ(va->param[0], uv[k][0]);
            EXPECT_EQ(va->param[1], uv[k][1]);
        }
        // For a triangle the loop above fills slots 0, 1 and 3 and never looks at slot 2. That
        // point must be third - second + first: corners (0,0,0), (1,0,0), (0,1,0) give (-1,1,0).
        // It is computed rather than copied, so a few units of rounding are allowed.
        if (n == 3)
            for (int c = 0; c < 3; c++)
                EXPECT_DOUBLE_EQ(fg->ctl_points[6 + c],
                                 fg->ctl_points[9 + c] - fg->ctl_points[3 + c] + fg->ctl_points[c]);
    }
}

TEST(ArbTnurb, FacesCarryBilinearSurfacesThroughTheirCorners)
{
    const Pts tet = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0 },
                      { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 } };
    // The cube has only four-cornered faces and the tetrahedron only triangles, so together they
    // cover both branches of the helper.
    struct {
        const Pts *pts;
        int faces;
    } cases[] = { { &kCube, 6 }, { &tet, 4 } };
    for (const auto &c : cases) {
        struct rt_arb_internal a = arb_of(*c.pts);
        shell_check::TessRun run(ID_ARB8, &a, sizeof(a), tol_of(), true);
        ASSERT_EQ(run.ret, 0);
        shell_check::Shell sh = shell_check::collect(run.r);
        EXPECT_EQ(shell_check::closed_fault(sh), "");
        EXPECT_GT((double)shell_check::volume(sh), 0);
        expect_bilinear_faces(sh, c.faces);
    }
}

/* Records whose off-plane faces the planarity repair once handed to the
 * triangulator, which ended each in a fatal error (the first four were
 * found by random records on a small grid).  A twisted or folded face
 * now refuses the record with a message and leaves the model empty; a
 * concave face, which has one sound cut, is cut there.  The last record
 * found is degenerate apart from that face (two of its faces overlap in
 * one plane), so only its tessellation is asked for.  The peak's four
 * sides are planar and its top, concave at the peak, has only the cut
 * from the peak (the other would fold it): its shell is closed, planar
 * and encloses 0.77333..., the volume of the faces written out by hand
 * (bottom, four sides, the top's triangles 4 5 6 and 4 6 7). */
TEST(ArbTess, TwistedOrFoldedFacesAreRefusedNotFatal)
{
    // REFUSED asks for the twisted return code, a message and an empty model; MADE asks only for
    // success; SOUND also checks the shell's closure, planes, volume and vertex count.
    enum Want { REFUSED, MADE, SOUND };
    struct Case {
        const char *what;
        Pts pts;
        Want want;
    } cases[] = {
        { "twisted sides: a cut triangle winds backward",
          { { 2, 0, 0 },
            { 0, 1, 1 },
            { 2.0000019999999998, 2, 1 },
            { 2, 0, 1.000003 },
            { 2.0000010000000001, 1.0000009999999999, 2 },
            { 2, 2, 6.9999999999999999e-06 },
            { 2.000006, 1.0000009999999999, 0 },
            { 0, 1, 2 } },
          REFUSED },
        { "twisted sides: a sliver on no triangle",
          { { 2, 0, 1 }, { 0, 1, 2 }, { 1, 2, 1 }, { 0, 0, 0 }, { 0, 2, 2 }, { 0, 1, 0 }, { 2, 0, 0 }, { 0, 1, 1 } },
          REFUSED },
        { "twisted sides: triangles that do not fit the loop",
          { { 0, 0.5, 0 }, { 2, 0.5, 1 }, { 0.5, 1.5, 2 }, { 1.5, 0.5, 1 }, { 2, 1, 0 }, { 1.5, 1.5, 0.5 }, { 0.5, 0.5, 1 }, { 1, 2, 2 } },
          REFUSED },
        { "a corner on the line through its neighbours, two corners coincident",
          { { 0.5, 1, 1 }, { 1.5, 1.5, 1.5 }, { 2, 2, 2 }, { 0.5, 1, 0 }, { 0.5, 0, 1 }, { 2, 2, 2 }, { 2, 0.5, 2 }, { 2, 0, 1 } },
          REFUSED },
        { "top turned a quarter turn: every side twisted",
          { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 }, { 0, 0, 1 } },
          REFUSED },
        { "a concave side: one sound cut, overlapping faces",
          { { 0, 2.0000070000000001, 1 },
            { 1, 2, 2.000003 },
            { 3.0000000000000001e-06, 2, 1.0000089999999999 },
            { 0, 2, 1 },
            { 1, 1, 2 },
            { 2, 0, 2.0000070000000001 },
            { 1, 2.0000040000000001, 2 },
            { 2.0000040000000001, 2, 2 } },
          MADE },
        { "corners a unit apart at 10^33, found by fuzzing",
          { { 0, 0, 0 },
            { 1, 0, 0 },
            { 1, 0, 0 },
            { 5.8315540060324419e-39, 6.7262326287591219e-44, 0 },
            { 1, 1, 0 },
            { 0, 5.8315540060324419e-39, 2.9387358770557188e-39 },
            { 0, 5.8315540060324419e-39, 0 },
            { 1.2473681906245777e+33, 1.2497145512265383e+33, 1.2497145512265383e+33 } },
          REFUSED },
        { "coordinates near 2 x 10^37, where the tolerance is noise, found by fuzzing",
          { { -0.03125, 1.3481920657990032e-12, -2.1184571182822097e+37 },
            { -0.031250000000000049, -1.4199858099072233e+26, -2.1184571182964096e+37 },
            { -0.03125, -1.4199899604246399e+26, -2.1184571182822097e+37 },
            { -0.03125, 1.3481920657990032e-12, -2.1184571182822097e+37 },
            { -0.03125, -0.092645645140253377, -2.1184571182822097e+37 },
            { -0.14855766296386719, -0.092647053299986196, -2.1184571182936789e+37 },
            { -1.4501957659755763e+26, -1.4199899604246399e+26, -2.1184571182963874e+37 },
            { -1.4199899604246399e+26, -5.3772305091723527e+25, -2.1184571182822097e+37 } },
          REFUSED },
        { "a unit box 8.6 x 10^9 from the origin, found by fuzzing",
          { { -8594450432, 1.3452465257518244e-43, 0 },
            { -8594450430.9998779, 1.3452465257518244e-43, -1.6794503239431276e-20 },
            { -8594450432, 1.4510142917615187e-38, 1 },
            { -8594450431, 1.3452465257518244e-43, 0 },
            { -8594450431.75, 1.3452465257518244e-43, 0 },
            { -8594450432, 8.1917397097580736e-38, 1.0001220703125 },
            { -8594450432, 1, 1 },
            { -8594450432, 0.5, 0 } },
          REFUSED },
        { "features of a unit 5.4 x 10^8 from the origin, found by fuzzing",
          { { 0, -536870912, 0 },
            { 0.74705857038497925, -536870911.25294119, 6.0346929988209236e-28 },
            { 0, -536870911.5, 0.74705880880355835 },
            { -6.0389704704284668, -536870918.02352905, 0.74892807006835938 },
            { 0.18676470220088959, -536870923.95294094, -6.023529052734375 },
            { 1.4433822631835938, -536870911.25294119, 0.74705880880355835 },
            { 0.74705880880355835, -536870911.25294119, 0 },
            { 5.8774717541114375e-39, -539856269.5, -6645093 } },
          REFUSED },
        { "a peak over a concave top that is off its plane",
          { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 0.6, 0, 1 }, { 0.2, 0.2, 2 }, { 0, 0.6, 1 } },
          SOUND },
    };
    const struct kn_tol tol = tol_of();
    const struct kg_tess_tol ttol = shell_check::ttol_of(0, 0.01, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct rt_arb_internal a = arb_of(c.pts);
        struct rt_db_internal ip;
        // The wrapper is built by hand because the call itself has to run inside raises_fatal. Its
        // idb_ptr points at the stack record, so it must not be released with rt_db_free_internal.
        rt_db_internal_init(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_ARB8;
        ip.idb_meth = &OBJ[ID_ARB8];
        ip.idb_ptr = &a;
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        // Starting from a value other than 0 means that a call which never returns normally cannot
        // look like a success.
        int ret = 99;
        std::string fatal;
        kt::LogCapture log;
        // This is checked before ret, since ret means nothing if the call ended in a fatal error;
        // the captured text is printed on failure.
        ASSERT_FALSE(kt::raises_fatal([&] { ret = rt_arb_tess(&r, m, &ip, &ttol, &tol); }, &fatal))
            << fatal;
        if (c.want == SOUND) {
            ASSERT_EQ(ret, 0);
            shell_check::Shell sh = shell_check::collect(r);
            EXPECT_EQ(shell_check::closed_fault(sh), "");
            EXPECT_EQ(shell_check::plane_fault(sh, tol.dist), "");
            // Corner 0 is the origin, so the three faces through it add nothing. In sixfold volume
            // the other two sides give 2.2 each and the top's two triangles 0.12 each: 4.64 / 6 =
            // 2.32 / 3.
            EXPECT_NEAR((double)shell_check::volume(sh), 2.32 / 3, 1e-12);
            EXPECT_EQ(sh.vertices, 8);
        } else if (c.want == MADE) {
            EXPECT_EQ(ret, 0);
        } else {
            EXPECT_EQ(ret, RT_ARB_TESS_TWISTED);
            // The region list is circular, and a head that points to itself is an empty list: the
            // refused record left no half-built region behind.
            EXPECT_EQ(m->r_hd.forw, &m->r_hd);
            EXPECT_NE(log.text.find("cannot be made planar"),
                      std::string::npos)
                << log.text;
        }
        // Each case has a model of its own, so the emptiness check above cannot see regions from
        // an earlier record.
        nmg_km(m);
    }
}

} // namespace
