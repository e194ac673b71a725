/*
 * nmg_brep_test.cpp: non-manifold models converted into B-reps, checked
 * against the models' own geometry: counts and closure of tessellated
 * polyhedra, random points of every face on the polyhedron's boundary
 * (its supporting planes found by brute force from the corners) with the
 * face's normal the outward one there, holes left out of their faces,
 * faces with several outer loops, flipped faces, appending to a B-rep
 * that holds faces already, and the refusals that add nothing.
 */
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brep_conv_check.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kt_fatal.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_textlog.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/arb8_tess.h"
#include "virer/primitives/nmg_brep.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"

namespace {

using kon::ON_Brep;

struct kn_tol tol_of()
{
    struct kn_tol t = KN_TOL_INIT_DEFAULT;
    return t;
}

/* An internal form borrowing rec as a record of row id. */
struct rt_db_internal wrap(int id, void *rec)
{
    struct rt_db_internal ip;
    rt_db_internal_init(&ip);
    ip.idb_major_type = 1;
    ip.idb_type = id;
    ip.idb_meth = &OBJ[id];
    // The records wrapped in this file are locals of the tests, so a form made here must not
    // outlive its record or be handed to rt_db_free_internal.
    ip.idb_ptr = rec;
    return ip;
}


struct rt_arb_internal arb_of(const double p[8][3])
{
    struct rt_arb_internal a;
    a.magic = RT_ARB_INTERNAL_MAGIC;
    // The size is taken from a.pt because p is a mere pointer inside the function. The copy relies
    // on both being eight rows of three doubles.
    memcpy(a.pt, p, sizeof(a.pt));
    return a;
}

/* The supporting planes of the convex hull of pts (unit normal, offset):
 * planes through three of them with every point on the inner side. */
std::vector<std::vector<double>> hull_planes(const std::vector<std::vector<double>> &pts)
{
    std::vector<std::vector<double>> planes;
    size_t n = pts.size();
    // Tries each triple of points, 56 for eight corners. A square face is found once for each of
    // its four triples, and the repeats do no harm because hull_fault takes a maximum and looks
    // for one match.
    for (size_t i = 0; i < n; i++)
        for (size_t j = i + 1; j < n; j++)
            for (size_t k = j + 1; k < n; k++) {
                double a[3], b[3], c[3];
                for (int q = 0; q < 3; q++) {
                    a[q] = pts[j][q] - pts[i][q];
                    b[q] = pts[k][q] - pts[i][q];
                }
                c[0] = a[1] * b[2] - a[2] * b[1];
                c[1] = a[2] * b[0] - a[0] * b[2];
                c[2] = a[0] * b[1] - a[1] * b[0];
                double len = sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
                // Triples that are collinear or hold a repeated point span no plane. The records
                // with collapsed corners, such as the tetrahedron, bring many of them, and
                // dividing by their length would spoil the normal.
                if (len < 1e-9)
                    continue;
                for (double &x : c)
                    x /= len;
                double d = c[0] * pts[i][0] + c[1] * pts[i][1] + c[2] * pts[i][2];
                int above = 0, below = 0;
                for (const auto &p : pts) {
                    double s = c[0] * p[0] + c[1] * p[1] + c[2] * p[2] - d;
                    above += s > 1e-9;
                    below += s < -1e-9;
                }
                // Points on both sides mean that the plane cuts through the hull and does not
                // support it.
                if (above && below)
                    continue;
                // Turns the plane so that the points satisfy n.p <= d. In the unit cube, corners
                // 0, 1, 2 give the normal (0, 0, 1) and offset 0 with the top corners above, so it
                // is stored as (0, 0, -1); corners 4, 5, 6 give (0, 0, 1) and offset 1 and stay as
                // they are.
                double sign = above ? -1 : 1;
                planes.push_back({ sign * c[0], sign * c[1], sign * c[2], sign * d });
            }
    return planes;
}

/* "" when every sample lies on the hull's boundary within eps, on a plane
 * whose normal is the sample's; else the first fault. */
std::string hull_fault(const std::vector<brep_conv_check::Sample> &ss,
                       const std::vector<std::vector<double>> &planes, double eps)
{
    for (const auto &s : ss) {
        // The largest signed distance over the planes is negative inside the hull, zero on its
        // boundary and positive outside. The centre of the unit cube gives -0.5 and fails just as
        // a point 0.5 above the top does.
        double worst = -HUGE_VAL;
        for (const auto &pl : planes)
            worst = fmax(worst, pl[0] * s.p.x + pl[1] * s.p.y + pl[2] * s.p.z - pl[3]);
        if (fabs(worst) > eps)
            return "face " + std::to_string(s.face) + " sample off the boundary by " +
                   std::to_string(worst);
        // The sample must lie on a plane whose outward normal it shares. A sample on an edge lies
        // on two planes and may match either, while a reversed face gives a dot product of -1 and
        // matches none.
        bool matched = false;
        for (const auto &pl : planes) {
            double off = pl[0] * s.p.x + pl[1] * s.p.y + pl[2] * s.p.z - pl[3];
            double dot = pl[0] * s.n.x + pl[1] * s.n.y + pl[2] * s.n.z;
            if (fabs(off) <= eps && dot > 1 - 1e-9)
                matched = true;
        }
        if (!matched)
            return "face " + std::to_string(s.face) + " normal is not outward";
    }
    return "";
}

std::vector<std::vector<double>> corners(const double p[8][3])
{
    std::vector<std::vector<double>> v;
    for (int i = 0; i < 8; i++)
        v.push_back({ p[i][0], p[i][1], p[i][2] });
    return v;
}

// Corners 0-3 go round the bottom and 4-7 sit above them in the same order. The mapped boxes and
// the moved and flat cubes are built from this table, so they inherit its order.
const double kCube[8][3] = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 },
                             { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } };

TEST(NmgBrep, PolyhedraBecomeClosedValidSolidsOnTheirBoundary)
{
    // Corners given twice collapse, so the tetrahedron's eight entries are four distinct points.
    // The expected counts satisfy vertices - edges + faces = 2, for example 6 - 9 + 5 for the
    // wedge.
    struct Case {
        const char *what;
        double p[8][3];
        int faces, vertices, edges;
    } cases[] = {
        { "unit cube",
          { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } },
          6, 8, 12 },
        { "tetrahedron",
          { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 } },
          4, 4, 6 },
        { "pyramid",
          { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 }, { 1, 1, 3 }, { 1, 1, 3 }, { 1, 1, 3 }, { 1, 1, 3 } },
          5, 5, 8 },
        { "wedge",
          { { 0, 0, 0 }, { 3, 0, 0 }, { 3, 2, 0 }, { 0, 2, 0 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 2, 1 }, { 0, 2, 1 } },
          5, 6, 9 },
        { "left-handed box (top first)",
          { { 0, 0, 5 }, { 4, 0, 5 }, { 4, 3, 5 }, { 0, 3, 5 }, { 0, 0, 0 }, { 4, 0, 0 }, { 4, 3, 0 }, { 0, 3, 0 } },
          6, 8, 12 },
        { "far from the origin",
          { { 1e4, 1e4, 1e4 }, { 1e4 + 2, 1e4, 1e4 }, { 1e4 + 2, 1e4 + 2, 1e4 }, { 1e4, 1e4 + 2, 1e4 },
            { 1e4, 1e4, 1e4 + 1 }, { 1e4 + 2, 1e4, 1e4 + 1 }, { 1e4 + 2, 1e4 + 2, 1e4 + 1 }, { 1e4, 1e4 + 2, 1e4 + 1 } },
          6, 8, 12 },
    };
    const struct kn_tol tol = tol_of();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct rt_arb_internal a = arb_of(c.p);
        struct rt_db_internal ip = wrap(ID_ARB8, &a);
        ON_Brep *b = ON_Brep::New();
        ASSERT_NE(OBJ[ID_ARB8].ft_brep, nullptr);
        OBJ[ID_ARB8].ft_brep(&b, &ip, &tol);
        ASSERT_NE(b, nullptr);
        kon::ON_TextLog log;
        EXPECT_TRUE(b->IsValid(&log));
        EXPECT_TRUE(b->IsSolid());
        EXPECT_EQ(b->m_F.Count(), c.faces);
        EXPECT_EQ(b->m_V.Count(), c.vertices);
        EXPECT_EQ(b->m_E.Count(), c.edges);
        // In a closed solid an edge is shared by two faces and has one trim in each, so the cube's
        // 12 edges need 24 trims. The loop below checks the pairing edge by edge, which the total
        // alone would not show.
        EXPECT_EQ(b->m_T.Count(), 2 * c.edges);
        for (int e = 0; e < b->m_E.Count(); e++)
            EXPECT_EQ(b->m_E[e].m_ti.Count(), 2);
        auto ss = brep_conv_check::face_samples(*b, 40, 7);
        // hull_fault finds nothing wrong with an empty list, so the number of samples is checked
        // first: at least 180 for a cube.
        EXPECT_GE(ss.size(), (size_t)(30 * c.faces));
        // The allowance is 1e-5, scaled to the case whose coordinates are near 1e4.
        EXPECT_EQ(hull_fault(ss, hull_planes(corners(c.p)), 1e-9 * 1e4), "");
        EXPECT_EQ(brep_conv_check::edge_fault(*b, 1e-9 * 1e4), "");
        delete b;
    }
}

/* Random hexahedra: a box under a random affine map with a random sign of
 * its determinant, so left-handed records come in as often as the others. */
TEST(NmgBrep, RandomMappedBoxesStayOutwardWhateverTheirHandedness)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> r(-1.0, 1.0);
    const struct kn_tol tol = tol_of();
    int mirrored = 0;
    for (int trial = 0; trial < 40; trial++) {
        // The map's entries lie between -3 and 3. The size of the determinant is the volume of the
        // mapped unit box, so maps that squash it below 0.5 are drawn again to keep the faces well
        // apart.
        double m[3][3], t[3];
        double det;
        do {
            for (auto &row : m)
                for (double &x : row)
                    x = 3 * r(rng);
            det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                  m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                  m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        } while (fabs(det) < 0.5);
        // A negative determinant mirrors the box, so its corners arrive in left-handed order.
        mirrored += det < 0;
        for (double &x : t)
            x = 10 * r(rng);
        double p[8][3];
        // Corner i becomes t plus the columns of m picked by its coordinates; corner 6, (1, 1, 1),
        // gets the sum of the three. An affine map keeps the faces flat and the box convex, which
        // hull_planes depends on.
        for (int i = 0; i < 8; i++)
            for (int k = 0; k < 3; k++)
                p[i][k] = t[k] + m[k][0] * kCube[i][0] + m[k][1] * kCube[i][1] + m[k][2] * kCube[i][2];
        SCOPED_TRACE(trial);
        struct rt_arb_internal a = arb_of(p);
        struct rt_db_internal ip = wrap(ID_ARB8, &a);
        ON_Brep *b = ON_Brep::New();
        OBJ[ID_ARB8].ft_brep(&b, &ip, &tol);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->IsValid());
        EXPECT_TRUE(b->IsSolid());
        EXPECT_EQ(b->m_F.Count(), 6);
        auto ss = brep_conv_check::face_samples(*b, 20, trial);
        EXPECT_EQ(hull_fault(ss, hull_planes(corners(p)), 1e-8), "");
        delete b;
    }
    // Guards the test itself: with hardly any mirrored boxes among the 40, the left-handed case
    // would go untested.
    EXPECT_GT(mirrored, 5);
}

TEST(NmgBrep, AppendsToTheCallersBrepAndRefusesWithoutAddingAnything)
{
    const struct kn_tol tol = tol_of();
    struct rt_arb_internal cube = arb_of(kCube);
    struct rt_db_internal ip = wrap(ID_ARB8, &cube);
    ON_Brep *b = ON_Brep::New();
    OBJ[ID_ARB8].ft_brep(&b, &ip, &tol);
    ASSERT_NE(b, nullptr);
    // Remembered so that the second conversion can be seen to extend this B-rep and not put
    // another in its place.
    ON_Brep *first = b;

    // Shifted by 5 along x, the second cube spans 5 to 6 and stays clear of the first, so no
    // corner or edge could be shared and the counts must double exactly.
    double moved[8][3];
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++)
            moved[i][k] = kCube[i][k] + (k == 0 ? 5 : 0);
    struct rt_arb_internal other = arb_of(moved);
    struct rt_db_internal ip2 = wrap(ID_ARB8, &other);
    OBJ[ID_ARB8].ft_brep(&b, &ip2, &tol);
    EXPECT_EQ(b, first);
    EXPECT_EQ(b->m_F.Count(), 12);
    EXPECT_EQ(b->m_V.Count(), 16);
    EXPECT_EQ(b->m_E.Count(), 24);
    EXPECT_TRUE(b->IsValid());
    EXPECT_TRUE(b->IsSolid());
    /* the second cube's faces lie on the moved cube, not the first */
    for (int f = 6; f < 12; f++) {
        // Faces 0-5 came from the first conversion, so the new ones start at 6. A point on the
        // near side lies at x = 5 itself, hence the small slack.
        kon::ON_3dPoint c = b->m_F[f].SurfaceOf()->PointAt(0.5, 0.5);
        EXPECT_GE(c.x, 5 - 1e-12);
    }

    /* a flat record: its faces cannot be derived, nothing is added */
    double flat[8][3];
    // With z set to 0 the top corners fall onto the bottom ones and the box encloses nothing. The
    // counts afterwards must still be those of the two cubes.
    memcpy(flat, kCube, sizeof(flat));
    for (auto &p : flat)
        p[2] = 0;
    struct rt_arb_internal f = arb_of(flat);
    struct rt_db_internal ip3 = wrap(ID_ARB8, &f);
    kt::LogCapture cap;
    OBJ[ID_ARB8].ft_brep(&b, &ip3, &tol);
    EXPECT_EQ(b->m_F.Count(), 12);
    EXPECT_EQ(b->m_V.Count(), 16);
    EXPECT_NE(cap.text.find("no boundary representation made"), std::string::npos) << cap.text;
    delete b;

    /* there must be a B-rep to add to */
    ON_Brep *none = nullptr;
    // Neither a null B-rep nor a null pointer to one is accepted, and the converter does not make
    // a B-rep of its own: none stays null.
    kt::LogCapture cap2;
    OBJ[ID_ARB8].ft_brep(&none, &ip, &tol);
    EXPECT_EQ(none, nullptr);
    OBJ[ID_ARB8].ft_brep(nullptr, &ip, &tol);
    EXPECT_NE(cap2.text.find("no B-rep to add to"), std::string::npos) << cap2.text;
}

TEST(NmgBrep, RefusesFacesWithoutPlanesAndAddsNothing)
{
    const struct kn_tol tol = tol_of();
    struct rt_arb_internal cube = arb_of(kCube);
    struct rt_db_internal ip = wrap(ID_ARB8, &cube);
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    // This tessellation leaves faces that carry no plane, as the message expected below says,
    // which makes it a ready source of a model the converter must refuse.
    ASSERT_EQ(rt_arb_tnurb(&r, m, &ip, &tol), 0);
    struct rt_db_internal mi;
    rt_db_internal_init(&mi);
    mi.idb_major_type = -1;
    mi.idb_type = -1;
    mi.idb_ptr = m;
    ON_Brep *b = ON_Brep::New();
    kt::LogCapture cap;
    rt_nmg_brep(&b, &mi, &tol);
    EXPECT_EQ(b->m_F.Count(), 0);
    EXPECT_EQ(b->m_V.Count(), 0);
    // The curves are counted too, so that a refusal partway cannot leave geometry behind that no
    // face or vertex uses.
    EXPECT_EQ(b->m_C3.Count(), 0);
    EXPECT_NE(cap.text.find("has no plane geometry"), std::string::npos) << cap.text;
    delete b;
    nmg_km(m);
}

/* A square face of side 4 on z = 0 made by hand, with the given loops
 * added to it; the model is returned with its only faceuse. */
struct HandFace {
    // Holds the other two: s and fu point into this model and are gone once nmg_km has released
    // it.
    struct model *m;
    struct shell *s;
    struct faceuse *fu;
};

// Gives positions to vertices that must exist already, so it comes after the call that makes the
// loop and fills v.
void place(struct vertex **v, int n, const double (*p)[3])
{
    for (int i = 0; i < n; i++)
        nmg_vertex_gv(v[i], p[i]);
}

HandFace square_face(const struct kn_tol &tol)
{
    HandFace h;
    h.m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(h.m);
    h.s = (struct shell *)r->s_hd.forw;
    struct vertex *v[4] = { nullptr, nullptr, nullptr, nullptr };
    // The null entries ask nmg_cmface for new vertices, which it hands back through these
    // pointers, leaving v ready for place.
    struct vertex **vp[4] = { &v[0], &v[1], &v[2], &v[3] };
    h.fu = nmg_cmface(h.s, vp, 4);
    const double p[4][3] = { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } };
    place(v, 4, p);
    // The plane is worked out from the vertex positions, so this must follow place. The corners
    // run counter-clockwise seen from +z, which gives the normal (0, 0, 1).
    nmg_fu_planeeqn(h.fu, &tol);
    return h;
}

// Wraps the model without a method table, since rt_nmg_brep is called directly and not through a
// slot. The caller deletes the B-rep and still has to release the model.
ON_Brep *convert(struct model *m, const struct kn_tol &tol)
{
    struct rt_db_internal mi;
    rt_db_internal_init(&mi);
    mi.idb_major_type = -1;
    mi.idb_type = -1;
    mi.idb_ptr = m;
    ON_Brep *b = ON_Brep::New();
    rt_nmg_brep(&b, &mi, &tol);
    return b;
}

TEST(NmgBrep, HolesStayOutOfTheirFacesAndIslandsGetFacesOfTheirOwn)
{
    const struct kn_tol tol = tol_of();
    HandFace h = square_face(tol);
    /* a hole [1, 2] x [1, 2], clockwise seen from +z */
    struct vertex *hv[4] = { nullptr, nullptr, nullptr, nullptr };
    nmg_add_loop_to_face(h.s, h.fu, hv, 4, OT_OPPOSITE);
    const double hp[4][3] = { { 1, 1, 0 }, { 1, 2, 0 }, { 2, 2, 0 }, { 2, 1, 0 } };
    place(hv, 4, hp);
    /* an island [6, 7] x [0, 1] in the same face, counter-clockwise */
    struct vertex *iv[4] = { nullptr, nullptr, nullptr, nullptr };
    // The island lies wholly outside the 4 x 4 square, so one face of the model has two separate
    // outer boundaries.
    nmg_add_loop_to_face(h.s, h.fu, iv, 4, OT_SAME);
    const double ip[4][3] = { { 6, 0, 0 }, { 7, 0, 0 }, { 7, 1, 0 }, { 6, 1, 0 } };
    place(iv, 4, ip);

    ON_Brep *b = convert(h.m, tol);
    ASSERT_NE(b, nullptr);
    kon::ON_TextLog log;
    EXPECT_TRUE(b->IsValid(&log));
    // The two outer loops become two B-rep faces. The square, the hole and the island bring four
    // corners and four edges apiece, hence 12 of both.
    ASSERT_EQ(b->m_F.Count(), 2);
    EXPECT_EQ(b->m_V.Count(), 12);
    EXPECT_EQ(b->m_E.Count(), 12);
    int holes = 0;
    for (int f = 0; f < 2; f++) {
        const kon::ON_BrepFace &face = b->m_F[f];
        ASSERT_GE(face.m_li.Count(), 1);
        // The outer loop has to come first in a face's list, with any holes after it. The length
        // is asserted above because this reads the first entry.
        EXPECT_EQ(b->m_L[face.m_li[0]].m_type, kon::ON_BrepLoop::outer);
        for (int k = 1; k < face.m_li.Count(); k++) {
            EXPECT_EQ(b->m_L[face.m_li[k]].m_type, kon::ON_BrepLoop::inner);
            holes++;
        }
    }
    // The hole must be attached to one face and not repeated in the other.
    EXPECT_EQ(holes, 1);
    auto ss = brep_conv_check::face_samples(*b, 400, 3);
    int in_big = 0, in_island = 0;
    for (const auto &s : ss) {
        EXPECT_NEAR(s.p.z, 0, 1e-12);
        EXPECT_NEAR(s.n.z, 1, 1e-12);
        bool big = s.p.x >= -1e-12 && s.p.x <= 4 + 1e-12 && s.p.y >= -1e-12 && s.p.y <= 4 + 1e-12;
        bool island = s.p.x >= 6 - 1e-12 && s.p.x <= 7 + 1e-12 && s.p.y >= -1e-12 && s.p.y <= 1 + 1e-12;
        // The bounds are strict, so a sample on the hole's rim, which still belongs to the face,
        // passes.
        bool hole = s.p.x > 1 && s.p.x < 2 && s.p.y > 1 && s.p.y < 2;
        EXPECT_TRUE((big || island) && !hole) << s.p.x << " " << s.p.y;
        in_big += big;
        in_island += island;
    }
    // Both counts are needed: samples from one face alone would satisfy the checks in the loop and
    // say nothing about the other.
    EXPECT_GT(in_big, 100);
    EXPECT_GT(in_island, 100);
    delete b;
    nmg_km(h.m);
}

TEST(NmgBrep, FlippedFaceKeepsItsOutwardNormal)
{
    const struct kn_tol tol = tol_of();
    for (int flipped = 0; flipped < 2; flipped++) {
        SCOPED_TRACE(flipped);
        HandFace h = square_face(tol);
        if (flipped) {
            /* the same face stored the other way: plane reversed, flip set */
            struct face_g_plane *fg = h.fu->f_p->g.plane_p;
            // Negating the normal and the offset together describes the same set of points seen
            // from the other side: (0, 0, 1, 0) becomes (0, 0, -1, 0). The flip flag reverses it
            // once more, so the face's outward normal is still +z and both passes expect the same
            // result.
            for (int k = 0; k < 4; k++)
                fg->N[k] = -fg->N[k];
            h.fu->f_p->flip = 1;
        }
        ON_Brep *b = convert(h.m, tol);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->IsValid());
        auto ss = brep_conv_check::face_samples(*b, 50, 5);
        ASSERT_FALSE(ss.empty());
        for (const auto &s : ss)
            EXPECT_NEAR(s.n.z, 1, 1e-12);
        delete b;
        nmg_km(h.m);
    }
}

} // namespace

namespace {

/* The model row converts through its slot: a tessellated cube stored as a
 * non-manifold model becomes the same closed six-face solid. */
TEST(NmgBrep, TheModelRowConvertsThroughItsSlot)
{
    const struct kn_tol tol = tol_of();
    struct rt_arb_internal cube = arb_of(kCube);
    struct rt_db_internal ip = wrap(ID_ARB8, &cube);
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0.0, 0.01, 0.0 };
    ASSERT_EQ(OBJ[ID_ARB8].ft_tessellate(&r, m, &ip, &ttol, &tol), 0);
    struct rt_db_internal mi;
    rt_db_internal_init(&mi);
    mi.idb_major_type = 1;
    mi.idb_type = ID_NMG;
    // Unlike the form built in convert, this one has a real type and method table, so it can be
    // converted and released through them.
    mi.idb_meth = &OBJ[ID_NMG];
    mi.idb_ptr = m;
    ASSERT_NE(OBJ[ID_NMG].ft_brep, nullptr);
    ON_Brep *b = ON_Brep::New();
    OBJ[ID_NMG].ft_brep(&b, &mi, &tol);
    EXPECT_EQ(b->m_F.Count(), 6);
    EXPECT_TRUE(b->IsValid());
    EXPECT_TRUE(b->IsSolid());
    delete b;
    // Releases the model through the form, so there is no nmg_km here; calling both would free m
    // twice. The cube's own form is left alone because its record is a local.
    rt_db_free_internal(&mi);
}

} // namespace
