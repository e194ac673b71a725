/*
 * isect_coplanar_test.cpp: two faces in one plane made to share their
 * overlap: fused corners, edges broken at crossings and at collinear
 * ends, and each face cut along the other's edges inside it.
 */
#include "isect_check.h"
#include "isect_fixture.h"
#include "voziva/nmg_isect.h"

namespace {

// Intersects pairs of faces lying in z = 0 and checks that their overlap ends up as shared
// topology. Each test builds one face in each shell, runs the generic face intersection, and then
// looks up vertices by position and edges by their end vertices. Vertex counts cover the whole
// model, so tests that loop over cases kill both faces before the next pair. Areas are compared as
// well, because cutting a face must not change what it covers.
class IsectCoplanar : public IsectModel {
  protected:
    size_t verts() const
    {
        struct ku_ptbl t;
        nmg_vertex_tabulate(&t, &m->magic, nullptr);
        size_t n = (size_t)t.end;
        ku_ptbl_free(&t);
        return n;
    }
    // Gives null when no vertex lies within tolerance of the point, which edge_in accepts and
    // reports as no edge.
    struct vertex *vat(double x, double y)
    {
        point_t p = { x, y, 0 };
        return nmg_find_pnt_in_model(m, p, &tol);
    }
    /* An edge from a to b (either way) in fu. */
    static bool edge_in(const struct faceuse *fu, const struct vertex *a, const struct vertex *b)
    {
        return a && b &&
               (nmg_find_eu_in_face(a, b, fu, nullptr, 0) || nmg_find_eu_in_face(b, a, fu, nullptr, 0));
    }
};

TEST_F(IsectCoplanar, OverlappingSquaresShareTheOverlapsFourEdges)
{
    for (int reversed = 0; reversed < 2; reversed++) {
        struct faceuse *fa = poly(s, { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } });
        std::vector<nf::P3> b = { { 1, 1, 0 }, { 3, 1, 0 }, { 3, 3, 0 }, { 1, 3, 0 } };
        // Swapping the second and fourth corners reverses the winding, so the second pass has the
        // normals opposed.
        if (reversed)
            std::swap(b[1], b[3]);
        struct faceuse *fb = poly(s2, b);
        double aa = nf::face_area(fa), ab = nf::face_area(fb);
        nmg_isect_two_generic_faces(fa, fb, nullptr, &tol);
        check(reversed ? "back to back" : "same sense");
        // Four corners from each square plus the crossings at (2, 1) and (1, 2) make 10. More
        // would mean that the faces kept separate vertices at one point.
        EXPECT_EQ(verts(), 10u);
        struct vertex *c[4] = { vat(1, 1), vat(2, 1), vat(2, 2), vat(1, 2) };
        // The overlap is the square from (1, 1) to (2, 2). Two of its sides are pieces of fa's
        // boundary and two of fb's, so each face must be cut along the two it lacked.
        for (int k = 0; k < 4; k++) {
            EXPECT_TRUE(edge_in(fa, c[k], c[(k + 1) % 4])) << reversed << " side " << k;
            EXPECT_TRUE(edge_in(fb, c[k], c[(k + 1) % 4])) << reversed << " side " << k;
        }
        EXPECT_NEAR(nf::face_area(fa), aa, 1e-9);
        EXPECT_NEAR(nf::face_area(fb), ab, 1e-9);
        nmg_kfu(fa);
        nmg_kfu(fb);
    }
}

TEST_F(IsectCoplanar, OuterCollinearEdgesSplitAtBothEndsOfTheInnerOnes)
{
    struct faceuse *fa = poly(s, { { 0, 0, 0 }, { 3, 0, 0 }, { 3, 1, 0 }, { 0, 1, 0 } });
    std::vector<struct vertex *> bv;
    struct faceuse *fb = poly(s2, { { 1, 0, 0 }, { 2, 0, 0 }, { 2, 1, 0 }, { 1, 1, 0 } }, &bv);
    nmg_isect_two_generic_faces(fa, fb, nullptr, &tol);
    check("after");
    // The inner face's corners fall on the strip's long sides, so they split those edges and no
    // further crossing vertex arises: 4 + 4 = 8.
    EXPECT_EQ(verts(), 8u);
    EXPECT_EQ(edges_in(fb), 4u);
    for (struct vertex *v : bv)
        EXPECT_NE(use_in_fu(fa, v), nullptr);
    // The inner face's sides at x = 2 and x = 1 run across the strip and must become cuts in it.
    EXPECT_TRUE(edge_in(fa, bv[1], bv[2]));
    EXPECT_TRUE(edge_in(fa, bv[3], bv[0]));
    EXPECT_NEAR(nf::face_area(fa), 3.0, 1e-9);
}

struct TouchCase {
    const char *name;
    std::vector<nf::P3> b;
    size_t verts, edges_a, edges_b;
};

TEST_F(IsectCoplanar, FacesTouchingAtAnEdgeOrCornerOnlyFuseVertices)
{
    // Vertex counts are 8 less the shared corners: two for side by side, one for the others. In
    // the last case the edges along y = 0 meet only at x = 1, so neither is broken and both faces
    // keep 4 edges.
    const std::vector<TouchCase> cases = {
        { "side by side", { { 1, 0, 0 }, { 2, 0, 0 }, { 2, 1, 0 }, { 1, 1, 0 } }, 6, 4, 4 },
        { "corner to corner", { { 1, 1, 0 }, { 2, 1, 0 }, { 2, 2, 0 }, { 1, 2, 0 } }, 7, 4, 4 },
        { "end to end along a line",
          { { 1, 0, 0 }, { 2, 0, 0 }, { 2, -1, 0 }, { 1, -1, 0 } }, 7, 4, 4 },
    };
    for (const auto &c : cases) {
        struct faceuse *fa = poly(s, { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
        struct faceuse *fb = poly(s2, c.b);
        nmg_isect_two_generic_faces(fa, fb, nullptr, &tol);
        check(c.name);
        EXPECT_EQ(verts(), c.verts) << c.name;
        EXPECT_EQ(edges_in(fa), c.edges_a) << c.name;
        EXPECT_EQ(edges_in(fb), c.edges_b) << c.name;
        nmg_kfu(fa);
        nmg_kfu(fb);
    }
}

TEST_F(IsectCoplanar, AVertexInsideTheOtherFaceGetsAUseThere)
{
    struct faceuse *fa = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } });
    std::vector<struct vertex *> bv;
    /* a triangle with one corner inside fa and two outside: both its
     * sides cross fa's right edge, the nearer crossing found first */
    struct faceuse *fb = poly(s2, { { 2, 2, 0 }, { 6, 1, 0 }, { 6, 3, 0 } }, &bv);
    nmg_isect_two_generic_faces(fa, fb, nullptr, &tol);
    check("after");
    EXPECT_NE(use_in_fu(fa, bv[0]), nullptr);
    // The sides run from x = 2 to x = 6, so x = 4 is halfway: y falls from 2 to 1.5 on one and
    // rises to 2.5 on the other.
    struct vertex *p = vat(4, 1.5), *q = vat(4, 2.5);
    ASSERT_TRUE(p && q);
    EXPECT_TRUE(edge_in(fa, bv[0], p));
    EXPECT_TRUE(edge_in(fa, bv[0], q));
    EXPECT_TRUE(edge_in(fb, p, q));
    EXPECT_NEAR(nf::face_area(fa), 16.0, 1e-9);
    // The check tests edges and vertices of its first shell against faces of the second, so it has
    // to run both ways.
    EXPECT_EQ(ic::crack_faults(s, s2, tol.dist), "");
    EXPECT_EQ(ic::crack_faults(s2, s, tol.dist), "");
}

TEST_F(IsectCoplanar, FacesOnOnePlaneRecordTakeTheCoplanarPath)
{
    struct faceuse *fa = poly(s, { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } });
    struct faceuse *fb = poly(s2, { { 1, 1, 0 }, { 3, 1, 0 }, { 3, 3, 0 }, { 1, 3, 0 } });
    // Makes both faces use one plane record, so they are coplanar by identity and not just by
    // comparing numbers.
    nmg_jfg(fa->f_p, fb->f_p);
    ASSERT_EQ(fa->f_p->g.plane_p, fb->f_p->g.plane_p);
    point_t pt, dir;
    EXPECT_EQ(nmg_isect_2faceuse(pt, dir, fa, fb, &tol), NMG_ISECT_COPLANAR);
    nmg_isect_two_generic_faces(fa, fb, nullptr, &tol);
    check("after");
    // This side is a piece of fa's own boundary, needing only a break at (2, 1), while in fb it is
    // a new cut through the interior.
    EXPECT_TRUE(edge_in(fa, vat(2, 1), vat(2, 2)));
    EXPECT_TRUE(edge_in(fb, vat(2, 1), vat(2, 2)));
}

} // namespace
