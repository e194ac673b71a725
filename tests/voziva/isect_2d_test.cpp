/* The plane frame of a face or an edge, its vertex cache, and the in-plane
 * breaking, collinear-edge and vertex-placing routines. */
#include <array>
#include <cmath>
#include <string>

#include "isect_fixture.h"
#include "voziva/nmg_info.h"

namespace {

// Checks how 3-D points become coordinates in the plane of a face or edge, and the routines that
// work there. Each test builds loops and lone vertices in the fixture's shells, prepares the frame
// held in the shared record is, and then projects, breaks or joins. That record keeps both the
// frame's owner and the vertices already projected, so a test that loops over cases cleans it up
// before each new face. Results are read back from the topology: edge and loop counts, uses found
// in a face, and the l1 and l2 lists.
class Isect2d : public IsectModel {
  protected:
    // Ignores z, so it is meaningful only for projected points, whose z the caller first checks to
    // be zero.
    static double dist2(const point_t a, const point_t b)
    {
        return std::hypot(a[0] - b[0], a[1] - b[1]);
    }
};

TEST_F(Isect2d, FaceFrameKeepsDistancesAndCentresTheBox)
{
    /* a square in the tilted plane x + y + z = 3 */
    std::vector<struct vertex *> v;
    struct faceuse *fu = poly(s, { { 3, 0, 0 }, { 0, 3, 0 }, { 0, 0, 3 }, { 2, 0, 1 } }, &v);
    nmg_isect2d_prep(&is, &fu->l.magic);
    // The owner is recorded as the face, not the faceuse, so both uses of one face share a frame
    // and its cache.
    ASSERT_EQ(is.twod, &fu->f_p->l.magic);
    std::vector<std::array<double, 3>> p2(v.size());
    for (size_t i = 0; i < v.size(); i++) {
        nmg_get_2d_vertex(p2[i].data(), v[i], &is, &fu->l.magic);
        EXPECT_EQ(p2[i][2], 0.0);
    }
    // Comparing every pair shows that the projection is rigid: a scaled or skewed frame would
    // change at least one distance.
    for (size_t i = 0; i < v.size(); i++)
        for (size_t j = i + 1; j < v.size(); j++) {
            const double *a = v[i]->vg_p->coord, *b = v[j]->vg_p->coord;
            double d3 = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                  (a[2] - b[2]) * (a[2] - b[2]));
            EXPECT_NEAR(dist2(p2[i].data(), p2[j].data()), d3, 1e-12);
        }
    /* the box centre maps to the 2-D origin */
    point_t c, c2;
    for (int k = 0; k < 3; k++)
        c[k] = 0.5 * (fu->f_p->min_pt[k] + fu->f_p->max_pt[k]);
    // Only x and y are compared. The corners span 0 to 3 on each axis, so the box centre is near
    // (1.5, 1.5, 1.5), whose sum 4.5 puts it off the plane x + y + z = 3 and gives it a nonzero z.
    KN_MAT4X3PNT(c2, is.proj, c);
    EXPECT_NEAR(c2[0], 0.0, 1e-12);
    EXPECT_NEAR(c2[1], 0.0, 1e-12);
    /* a second prep for the face keeps the cache: a slot written by hand
     * stays */
    fastf_t *slot = nmg_isect2d_cached(&is, v[0]);
    ASSERT_NE(slot, nullptr);
    // No real projection of this small face comes near 99, so reading 99 back proves that the slot
    // was used and not computed again.
    slot[0] = 99.0;
    nmg_isect2d_prep(&is, &fu->fumate_p->l.magic);
    point_t q;
    nmg_get_2d_vertex(q, v[0], &is, &fu->l.magic);
    EXPECT_EQ(q[0], 99.0);
    /* another face discards it */
    struct faceuse *other = poly(s2, { { 0, 0, 5 }, { 1, 0, 5 }, { 1, 1, 5 } });
    nmg_isect2d_prep(&is, &other->l.magic);
    EXPECT_EQ(is.twod, &other->f_p->l.magic);
    EXPECT_EQ(nmg_isect2d_cached(&is, v[0]), nullptr);
    // The frame now belongs to the other face, so asking for coordinates relative to fu must stop
    // with an error instead of mixing two planes.
    EXPECT_EQ(fatal_of([&] { nmg_get_2d_vertex(q, v[0], &is, &fu->l.magic); }),
              "nmg_get_2d_vertex:  2d association mis-match\n");
    // A shell is neither a face nor an edge and so cannot own a frame.
    EXPECT_EQ(fatal_of([&] { nmg_isect2d_prep(&is, &s->l.magic); }),
              "nmg_isect2d_prep() bad assoc_use magic\n");
}

TEST_F(Isect2d, EdgeFrameIsTheLine)
{
    std::vector<struct vertex *> v;
    struct faceuse *fu = poly(s, { { 1, 1, 1 }, { 3, 2, 3 }, { 0, 5, 0 } }, &v);
    struct edgeuse *eu = nmg_find_eu_in_face(v[0], v[1], fu, nullptr, 0);
    ASSERT_NE(eu, nullptr);
    // The line's point and direction are read below, so the edge must have geometry by then.
    if (!eu->g.magic_p)
        nmg_edge_g(eu);
    kt::LogCapture log;
    nmg_isect2d_prep(&is, &eu->l.magic);
    EXPECT_NE(log.text.find("2d prep for edgeuse\n"), std::string::npos);
    const struct edge_g_lseg *eg = eu->g.lseg_p;
    double len = std::sqrt(KN_VDOT(eg->e_dir, eg->e_dir));
    // The edge's point maps to the origin and its direction to +x. The direction need not be of
    // unit length, so t = 2 lands at twice its length, not at 2. The values -1 and 2 show that the
    // frame covers the line on both sides of its point.
    for (double t : { -1.0, 0.0, 0.5, 2.0 }) {
        point_t p, q;
        for (int k = 0; k < 3; k++)
            p[k] = eg->e_pt[k] + t * eg->e_dir[k];
        KN_MAT4X3PNT(q, is.proj, p);
        EXPECT_NEAR(q[0], t * len, 1e-12);
        EXPECT_NEAR(q[1], 0.0, 1e-12);
        EXPECT_NEAR(q[2], 0.0, 1e-12);
    }
}

/* The cache is sized by what one frame meets: a face in a model of many
 * vertices starts small, grows past its first slots as vertices are met
 * (made before or after the prep), and keeps every projection exact. */
TEST_F(Isect2d, CacheFollowsTheVerticesMetNotTheModel)
{
    struct faceuse *fu = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } });
    // These vertices exist before the prep and the later 300 do not, so the cache must serve both
    // kinds.
    std::vector<struct vertexuse *> early;
    for (int i = 0; i < 3000; i++)
        early.push_back(lone(s2, 0.001 * i, 3, 0));
    nmg_isect2d_prep(&is, &fu->l.magic);
    size_t first = is.maxindex;
    EXPECT_LT(first, 200u) << "a frame's cache must not follow the model's size";
    std::vector<struct vertexuse *> late;
    for (int i = 0; i < 300; i++)
        late.push_back(lone(s2, 1, 0.01 * i, 0));
    // The first pass projects and stores, and the second must read the same values back, including
    // those stored before the cache grew.
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass ? "cached" : "projected");
        for (int i = 0; i < 300; i++) {
            point_t q;
            nmg_get_2d_vertex(q, early[(size_t)i * 10]->v_p, &is, &fu->l.magic);
            // The square's centre is (2, 2), so a vertex projects to its position less 2. For i =
            // 100 the vertex is early[1000] at (1, 3), which gives (-1, 1).
            EXPECT_NEAR(q[0], 0.001 * 10 * i - 2, 1e-12);
            EXPECT_NEAR(q[1], 1.0, 1e-12);
            nmg_get_2d_vertex(q, late[(size_t)i]->v_p, &is, &fu->l.magic);
            EXPECT_NEAR(q[0], -1.0, 1e-12);
            EXPECT_NEAR(q[1], 0.01 * i - 2, 1e-12);
        }
    }
    EXPECT_GT(is.maxindex, first) << "600 vertices met: the cache grew";
    EXPECT_LT(is.maxindex, 4096u);
    for (int i = 0; i < 300; i++) {
        EXPECT_NE(nmg_isect2d_cached(&is, late[(size_t)i]->v_p), nullptr);
        // Only every tenth early vertex was projected. Its neighbours, 1, 11, 21 and so on, must
        // read as absent, so slots the growth added may not pass for cached points.
        EXPECT_EQ(nmg_isect2d_cached(&is, early[(size_t)i * 10 + 1]->v_p), nullptr)
            << "never met";
    }
    /* an index beyond the model's bound is a broken record */
    struct vertex *v = late[0]->v_p;
    // This vertex was cached above, and a second prep for the same face would keep it. Dropping
    // the frame first makes the lookups below start from an empty cache.
    nmg_isect2d_cleanup(&is);
    nmg_isect2d_prep(&is, &fu->l.magic);
    int32_t keep = v->index;
    point_t q;
    // Valid indices run from 0 to maxindex - 1, so these are the nearest bad values on either
    // side.
    for (int32_t bad : { -1, m->maxindex }) {
        v->index = bad;
        EXPECT_EQ(fatal_of([&] { nmg_get_2d_vertex(q, v, &is, &fu->l.magic); }),
                  "nmg_get_2d_vertex:  array overrun\n");
    }
    // Puts the real index back so that the vertex record is whole again for later users of the
    // model.
    v->index = keep;
}

/* A vertex above the plane by a multiple of tol.dist. */
TEST_F(Isect2d, OffPlaneVertices)
{
    struct faceuse *fu = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } });
    // Three bands of height are expected: half the tolerance passes silently, five times is logged
    // but still projected and cached, and twenty times is logged and then fatal.
    const struct {
        double times;
        bool logged, fatal;
    } cases[] = { { 0.5, false, false }, { 5, true, false }, { 20, true, true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.times);
        nmg_isect2d_cleanup(&is);
        struct vertexuse *vu = lone(s2, 1, 2, c.times * tol.dist);
        nmg_isect2d_prep(&is, &fu->l.magic);
        kt::LogCapture log;
        point_t q = { 0, 0, 0 };
        std::string msg = fatal_of([&] { nmg_get_2d_vertex(q, vu->v_p, &is, &fu->l.magic); });
        EXPECT_EQ(msg, c.fatal ? "3D->2D point projection error\n" : "");
        EXPECT_EQ(log.text.find("nmg_get_2d_vertex ERROR") != std::string::npos, c.logged);
        if (!c.fatal) {
            EXPECT_NE(nmg_isect2d_cached(&is, vu->v_p), nullptr) << "cached";
            // The vertex at x = 1 lies 1 left of the square's centre at x = 2, so a tolerated
            // height does not shift its place in the plane.
            EXPECT_NEAR(q[0], -1.0, 1e-12);
        }
    }
}

TEST_F(Isect2d, BreakEdgeOnVertex)
{
    // The edge runs from (0, 0) to (4, 0). A vertex within tolerance of an end is joined to that
    // end without a break, since breaking there would leave a piece shorter than the tolerance.
    // The point at x = 5 is on the line but past the edge, and (2, 1) is off the line, so neither
    // changes the face.
    const struct {
        const char *name;
        double x, y;
        bool breaks, joins;
    } cases[] = {
        { "inside", 1.5, 0, true, false },
        { "near the start", 0.3 * 0.0005, 0, false, true },
        { "near the end", 4 - 0.3 * 0.0005, 0, false, true },
        { "beyond", 5, 0, false, false },
        { "beside", 2, 1, false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        nmg_isect2d_cleanup(&is);
        std::vector<struct vertex *> v;
        struct faceuse *fu = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &v);
        struct edgeuse *eu = nmg_find_eu_in_face(v[0], v[1], fu, nullptr, 0);
        struct vertexuse *p = lone(s2, c.x, c.y, 0);
        // Taken before the call, so the checks below demand that this very vertex ends up used by
        // the face, even where it was joined to a corner.
        struct vertex *pv = p->v_p;
        size_t edges = edges_in(fu);
        struct edgeuse *neu = nmg_break_eu_on_v(eu, pv, fu, &is);
        EXPECT_EQ(neu != nullptr, c.breaks);
        EXPECT_EQ(edges_in(fu), edges + (c.breaks ? 1 : 0));
        if (c.breaks)
            EXPECT_EQ(neu->vu_p->v_p, pv);
        EXPECT_EQ(use_in_fu(fu, pv) != nullptr, c.breaks || c.joins);
        // The edge's own start vertex must be refused, or the break would make an edge of no
        // length.
        EXPECT_EQ(nmg_break_eu_on_v(eu, eu->vu_p->v_p, fu, &is), nullptr) << "own end";
        check(c.name);
        nmg_kfu(fu);
    }
}

TEST_F(Isect2d, CollinearEdges)
{
    /* two squares of z = 0 whose bottom edges share a line */
    std::vector<struct vertex *> a, b;
    struct faceuse *fa = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &a);
    struct faceuse *fb = poly(s2, { { 2, 0, 0 }, { 6, 0, 0 }, { 6, 3, 0 }, { 2, 3, 0 } }, &b);
    is.fu1 = fa;
    is.fu2 = fb;
    struct edgeuse *ea = nmg_find_eu_in_face(a[0], a[1], fa, nullptr, 0);
    struct edgeuse *eb = nmg_find_eu_in_face(b[0], b[1], fb, nullptr, 0);
    if (!ea->g.magic_p)
        nmg_edge_g(ea);
    if (!eb->g.magic_p)
        nmg_edge_g(eb);
    struct ku_ptbl n1, n2;
    ku_ptbl_init(&n1, 4, "n1");
    ku_ptbl_init(&n2, 4, "n2");
    int n = nmg_isect_2colinear_edge2p(ea, eb, fa, &is, &n1, &n2);
    // The ends lie at x = 0, 2, 4 and 6, four distinct vertices. Where both edges share their two
    // ends, the next test expects 2.
    EXPECT_EQ(n, 4);
    /* (0,0)-(4,0) broke at x = 2, (2,0)-(6,0) at x = 4; the two pieces
     * from 2 to 4 are one edge */
    struct edgeuse *pa = nmg_find_eu_in_face(b[0], a[1], fa, nullptr, 0);
    struct edgeuse *pb = nmg_find_eu_in_face(b[0], a[1], fb, nullptr, 0);
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    // Finding both pieces is not enough: they must use one edge record, or the faces would merely
    // coincide there without being connected.
    EXPECT_EQ(pa->e_p, pb->e_p);
    // Each edge is broken once, and each break records one new edgeuse. The sum is tested, so the
    // split between the two tables is left open.
    EXPECT_EQ(n1.end + n2.end, 2);
    /* every end use is on the lists, each with a dual of its vertex */
    for (struct vertex *x : { a[0], a[1], b[0], b[1] }) {
        SCOPED_TRACE(x->index);
        bool in1 = false, in2 = false;
        for (int64_t i = 0; i < l1.end; i++)
            in1 |= ((struct vertexuse *)l1.buffer[i])->v_p == x;
        for (int64_t i = 0; i < l2.end; i++)
            in2 |= ((struct vertexuse *)l2.buffer[i])->v_p == x;
        EXPECT_TRUE(in1 && in2);
    }
    ku_ptbl_free(&n1);
    ku_ptbl_free(&n2);
    check("collinear");
}

TEST_F(Isect2d, CollinearEdgesSharingBothEnds)
{
    std::vector<struct vertex *> a;
    struct faceuse *fa = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &a);
    std::vector<struct vertex *> b = { a[1], a[0], nullptr };
    // The first two vertices are those of fa's bottom edge in reverse order, and the null asks for
    // a new third one. The edges therefore share topology before the call.
    struct faceuse *fb = nf::face(s2, b, { { 4, 0, 0 }, { 0, 0, 0 }, { 2, -3, 0 } }, &tol);
    if (fb->orientation != OT_SAME)
        fb = fb->fumate_p;
    is.fu1 = fa;
    is.fu2 = fb;
    struct edgeuse *ea = nmg_find_eu_in_face(a[0], a[1], fa, nullptr, 0);
    struct edgeuse *eb = nmg_find_eu_in_face(a[1], a[0], fb, nullptr, 0);
    ASSERT_NE(eb, nullptr);
    size_t ne = edges_in(fa) + edges_in(fb);
    // Null tables are allowed when the caller does not need the new edgeuses.
    EXPECT_EQ(nmg_isect_2colinear_edge2p(ea, eb, fa, &is, nullptr, nullptr), 2);
    EXPECT_EQ(edges_in(fa) + edges_in(fb), ne);
    check("shared ends");
}

TEST_F(Isect2d, VertexIntoFace)
{
    const struct {
        const char *name;
        double x, y;
        bool loop, breaks;
    } cases[] = {
        { "inside, on no edge", 1, 1, true, false },
        { "inside an edge", 2, 0, false, true },
        { "at the loop's first vertex", 0.2 * 0.0005, 0, false, false },
        { "at a later vertex", 4, 4 - 0.2 * 0.0005, false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        nmg_isect2d_cleanup(&is);
        // The lists gather uses across calls, so entries from an earlier case would otherwise
        // remain in them.
        ku_ptbl_reset(&l1);
        ku_ptbl_reset(&l2);
        std::vector<struct vertex *> v;
        struct faceuse *fu = poly(s2, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &v);
        is.fu1 = nullptr;
        is.fu2 = fu;
        struct vertexuse *p = lone(s, c.x, c.y, 0);
        size_t loops = nf::count(&fu->lu_hd), edges = edges_in(fu);
        nmg_isect_vert2p_face2p(&is, p, fu);
        EXPECT_EQ(nf::count(&fu->lu_hd), loops + (c.loop ? 1 : 0));
        EXPECT_EQ(edges_in(fu), edges + (c.breaks ? 1 : 0));
        // The vertex is read from p after the call, so a join that gave p another vertex is
        // followed.
        struct vertexuse *in = use_in_fu(fu, p->v_p);
        ASSERT_NE(in, nullptr) << "the vertex is in the face";
        // A vertex that touches no edge or corner gets a loop of its own, whose orientation marks
        // it as not yet placed.
        if (c.loop)
            EXPECT_EQ(in->up.lu_p->orientation, OT_BOOLPLACE);
        EXPECT_GE(ku_ptbl_locate(&l1, p), 0);
        EXPECT_GE(ku_ptbl_locate(&l2, in), 0) << "its use in the face is the dual";
        check(c.name);
        nmg_kfu(fu);
    }
}

} // namespace
