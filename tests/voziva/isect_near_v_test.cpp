/* The vertex two edge lines share, the fusing of two close vertices with
 * the zero-length edge it leaves, and breaking a line's edges at a vertex. */
#include <string>

#include "isect_fixture.h"

namespace {

// Checks three routines that work on edge lines and nearby vertices: nmg_common_v_2eg,
// nmg_repair_v_near_v and nmg_break_eg_on_v. The tests build small polygons with poly, fetch the
// line under an edge through line_of, call the routine and then compare vertex pointers and edge
// counts. Misuse is expected to end in a fatal message, which fatal_of turns into a string. The
// table-driven tests kill their face after each case so that the next one starts from a fresh
// polygon.
class IsectNearV : public IsectModel {
  protected:
    // Gives null when fu has no edge between a and b.
    static const struct edge_g_lseg *line_of(const struct faceuse *fu, const struct vertex *a,
                                             const struct vertex *b)
    {
        const struct edgeuse *eu = nmg_find_eu_in_face(a, b, fu, nullptr, 0);
        return eu ? eu->g.lseg_p : nullptr;
    }
    // Zero length here means that both ends are the same vertex structure, not that they lie close
    // together. Loops made of a lone vertex have no edgeuses and are skipped.
    static size_t zero_length_edges(const struct faceuse *fu)
    {
        size_t n = 0;
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        {
            if (lu->down_hd.forw->magic != NMG_EDGEUSE_MAGIC)
                continue;
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
            n += eu->vu_p->v_p == eu->eumate_p->vu_p->v_p;
        }
        return n;
    }
};

TEST_F(IsectNearV, CommonVertexOfTwoLines)
{
    std::vector<struct vertex *> v;
    struct faceuse *fu = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &v);
    auto *bottom = (struct edge_g_lseg *)line_of(fu, v[0], v[1]);
    auto *right = (struct edge_g_lseg *)line_of(fu, v[1], v[2]);
    auto *top = (struct edge_g_lseg *)line_of(fu, v[2], v[3]);
    ASSERT_TRUE(bottom && right && top);
    EXPECT_EQ(nmg_common_v_2eg(bottom, right, &tol), v[1]);
    EXPECT_EQ(nmg_common_v_2eg(right, bottom, &tol), v[1]);
    EXPECT_EQ(nmg_common_v_2eg(right, top, &tol), v[2]);
    // The bottom and top lines are parallel and share no vertex, which gives null; the same line
    // passed twice is fatal instead.
    EXPECT_EQ(nmg_common_v_2eg(bottom, top, &tol), nullptr);
    EXPECT_EQ(fatal_of([&] { nmg_common_v_2eg(bottom, bottom, &tol); }),
              "nmg_common_v_2eg() eg1 and eg2 are collinear\n");
    check("common");
}

TEST_F(IsectNearV, RepairFusesOnlyCloseVertices)
{
    // The limit is ten times tol.dist and is exclusive: a gap of 9.9 is fused, one of exactly 10
    // is refused.
    const struct {
        double times;
        bool fused;
    } cases[] = { { 9.9, true }, { 10.0, false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.times);
        double gap = c.times * tol.dist;
        std::vector<struct vertex *> v;
        struct faceuse *fu =
            poly(s, { { 0, 0, 0 }, { gap, 0, 0 }, { 3, 2, 0 }, { -1, 2, 0 } }, &v);
        size_t edges = edges_in(fu);
        kt::LogCapture log;
        // With the fifth argument 0 a refusal returns null; the same pair is tried again below
        // with 1, which makes it fatal.
        struct vertex *got = nmg_repair_v_near_v(v[0], v[1], nullptr, nullptr, 0, &tol);
        if (c.fused) {
            EXPECT_EQ(got, v[0]);
            // Fusing v[1] into v[0] leaves their edge running from a vertex to itself, and that
            // edge is then killed, so four edges become three. The log must show both steps.
            EXPECT_EQ(edges_in(fu), edges - 1) << "the edge between them is gone";
            EXPECT_EQ(zero_length_edges(fu), 0u);
            EXPECT_EQ(zero_length_edges(fu->fumate_p), 0u);
            EXPECT_NE(log.text.find("DANGER: a 0-length edge is being created"), std::string::npos);
            EXPECT_NE(log.text.find("nmg_k0eu(v="), std::string::npos);
        } else {
            EXPECT_EQ(got, nullptr);
            EXPECT_EQ(edges_in(fu), edges);
            EXPECT_EQ(fatal_of([&] { nmg_repair_v_near_v(v[0], v[1], nullptr, nullptr, 1, &tol); }),
                      "nmg_repair_v_near_v() separation is too great to repair.\n");
        }
        check("repair");
        nmg_kfu(fu);
    }
}

TEST_F(IsectNearV, RepairRefusesCollinearLines)
{
    std::vector<struct vertex *> v;
    struct faceuse *fu = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &v);
    std::vector<struct vertex *> w;
    // The first edge lies on the x axis from 6 to 9, in line with fu's bottom edge from 0 to 4
    // although the two do not touch.
    struct faceuse *fu2 = poly(s2, { { 6, 0, 0 }, { 9, 0, 0 }, { 9, 3, 0 } }, &w);
    const struct edge_g_lseg *a = line_of(fu, v[0], v[1]);
    const struct edge_g_lseg *b = line_of(fu2, w[0], w[1]);
    // v[0] and v[1] are 4 apart, which with a 0 flag would just return null, so this message shows
    // that the lines are examined before the distance.
    EXPECT_EQ(fatal_of([&] { nmg_repair_v_near_v(v[0], v[1], a, b, 0, &tol); }),
              "ERROR: nmg_repair_v_near_v() eg1 and eg2 are collinear!\n");
}

TEST_F(IsectNearV, BreakLineAtVertex)
{
    // The third point is 0.00025 short of the corner along the line and 0.00075 to its side, about
    // 0.00079 away: too far to join the corner, yet too near the end to break the edge.
    const struct {
        const char *name;
        double x, y;
        bool breaks, joins;
    } cases[] = {
        { "inside", 1, 0, true, false },
        { "equal to an end", 4 + 0.2 * 0.0005, 0, false, true },
        { "near an end along the line, not equal", 4 - 0.5 * 0.0005, 1.5 * 0.0005, false, false },
        { "beyond the ends", 6, 0, false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<struct vertex *> v;
        struct faceuse *fu = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &v);
        const struct edge_g_lseg *eg = line_of(fu, v[0], v[1]);
        // The vertex starts out in s2, so finding a use of it in fu afterwards proves that the
        // call put it there.
        struct vertexuse *p = lone(s2, c.x, c.y, 0);
        struct vertex *pv = p->v_p;
        size_t edges = edges_in(fu), medges = edges_in(fu->fumate_p);
        nmg_break_eg_on_v(eg, pv, &tol);
        EXPECT_EQ(edges_in(fu), edges + (c.breaks ? 1 : 0));
        EXPECT_EQ(edges_in(fu->fumate_p), medges + (c.breaks ? 1 : 0)) << "every use is broken";
        // A break adds an edge and a use of pv; a join merges pv with the corner, so the use
        // appears while the edge count stays at 4.
        EXPECT_EQ(use_in_fu(fu, pv) != nullptr, c.breaks || c.joins);
        check(c.name);
        // The lone vertices stay behind in s2; each case asks about its own pv.
        nmg_kfu(fu);
    }
}

} // namespace
