/*
 * extrude_tess_test.cpp: the extrusion's loops, their nesting, and the
 * tessellation into one shell, checked by walking every loop of the
 * model's faces: each directed edge met once and its reverse once (a
 * closed, consistently wound shell), and the divergence volume of all
 * loops (holes wind the other way and subtract) against the faceted
 * profile's shoelace area times the height across the sketch plane.
 */
#include <math.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "extrude_test_util.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "kt_fatal.h"
#include "ku/list.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"

namespace {

// Passed to ex::make as the extrusion's base point, so the profiles in the tessellation tests
// start at the world origin and only h and the sketch vary.
const double O[3] = { 0, 0, 0 };

// Runs one tessellation in its constructor and owns both the model and the internal record until
// it goes out of scope. The starting rc of -100 matches no result the tests expect, and r stays
// null unless the tessellator sets it.
struct Tess {
    rt_db_internal in;
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    int rc = -100;
    Tess(rt_extrude_internal *e, double abs_tol = 0.0, double norm_deg = 10)
    {
        ex::hang(&in, e);
        kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, abs_tol, 0.01, norm_deg };
        // Distances below 0.0005 count as the same point, and the second distance field must be
        // the square of the first. The refusal cases rely on this figure: their 1e-4 height and
        // 1e-5 vertex gap both lie under it.
        kn_tol tol = { KN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6 };
        rc = OBJ[ID_EXTRUDE].ft_tessellate(&r, m, &in, &ttol, &tol);
    }
    ~Tess()
    {
        // Killing the model also frees the region r points into, so nothing read through r may
        // outlive this object.
        nmg_km(m);
        rt_db_free_internal(&in);
    }
    bool model_empty() const
    {
        return ku_list_is_empty(&m->r_hd);
    }
};

/* Every loop of every OT_SAME face of r as point lists. */
struct Walk {
    // The points are pointers into the model's own vertex geometry, not copies, so a Walk is
    // usable only while its Tess is alive.
    std::vector<std::vector<const double *>> loops;
    // Counts each step from one vertex to the next, keyed by vertex address rather than position.
    // Two vertices at the same place that were not fused therefore show up as edges without a
    // reverse.
    std::map<std::pair<const void *, const void *>, int> directed;
    int faces = 0, shells = 0;
    std::vector<std::vector<int>> orientations; /* of each face's loops, in order */
};

Walk walk(const struct nmgregion *r)
{
    Walk w;
    for (const ku_list *sl = r->s_hd.forw; sl != &r->s_hd; sl = sl->forw) {
        w.shells++;
        const struct shell *s = (const struct shell *)sl;
        for (const ku_list *fl = s->fu_hd.forw; fl != &s->fu_hd; fl = fl->forw) {
            const struct faceuse *fu = (const struct faceuse *)fl;
            // A face has two uses, one for each side. Taking only the OT_SAME side keeps the
            // outward one; counting both would run every edge twice and cancel the volume.
            if (fu->orientation != OT_SAME)
                continue;
            w.faces++;
            w.orientations.emplace_back();
            for (const ku_list *ll = fu->lu_hd.forw; ll != &fu->lu_hd; ll = ll->forw) {
                const struct loopuse *lu = (const struct loopuse *)ll;
                w.orientations.back().push_back(lu->orientation);
                std::vector<const double *> pts;
                std::vector<const void *> vs;
                for (const ku_list *el = lu->down_hd.forw; el != &lu->down_hd; el = el->forw) {
                    // The cast holds for loops made of edges, where down_hd lists edge uses.
                    const struct edgeuse *eu = (const struct edgeuse *)el;
                    pts.push_back(eu->vu_p->v_p->vg_p->coord);
                    vs.push_back(eu->vu_p->v_p);
                }
                // The modulo adds the closing step from the last vertex back to the first, which
                // the list of edge uses does not repeat.
                for (size_t i = 0; i < vs.size(); i++)
                    w.directed[{ vs[i], vs[(i + 1) % vs.size()] }]++;
                w.loops.push_back(pts);
            }
        }
    }
    return w;
}

// Returns an empty string when every directed edge occurs once and has its reverse, otherwise the
// first fault found. The reverse's own count is checked when the loop reaches it. An empty walk
// also gives an empty string, so the caller checks the shell and face counts separately.
std::string closed_fault(const Walk &w)
{
    for (auto &d : w.directed) {
        if (d.second != 1)
            return "a directed edge is run " + std::to_string(d.second) + " times";
        auto rev = w.directed.find({ d.first.second, d.first.first });
        if (rev == w.directed.end())
            return "an edge without its reverse";
    }
    return "";
}

// Sums signed tetrahedra from the world origin over a fan of triangles from each loop's first
// point. On a unit cube's face at x = 1, the triangle (1,0,0), (1,1,0), (1,1,1) gives 1/6. The
// sign follows the winding, so non-convex loops come out right, holes subtract, and a shell wound
// inwards gives a negative total. The result does not depend on the origin only if the shell is
// closed.
long double volume(const Walk &w)
{
    long double v = 0;
    for (auto &l : w.loops)
        for (size_t i = 1; i + 1 < l.size(); i++) {
            const double *o = l[0], *a = l[i], *b = l[i + 1];
            v += ((long double)o[0] * (a[1] * b[2] - a[2] * b[1]) +
                  (long double)o[1] * (a[2] * b[0] - a[0] * b[2]) +
                  (long double)o[2] * (a[0] * b[1] - a[1] * b[0])) /
                 6;
        }
    return v;
}

/* The faceted area of the sketch's loops as the tessellation draws them
 * (shoelace in sketch coordinates over each segment's line draws), with
 * the signs the loops wind. */
double faceted_area(const rt_sketch_internal *sp, const kg_tess_tol *ttol)
{
    ku_list vh;
    ku_list_init(&vh);
    // Identity axes at the origin make the x and y of the vlist points equal to sketch
    // coordinates.
    const double V0[3] = { 0, 0, 0 }, U[3] = { 1, 0, 0 }, W[3] = { 0, 1, 0 };
    curve_to_vlist(&vh, ttol, V0, U, W, sp, &sp->curve);
    // prev lives outside both loops because a polyline may run on from one vlist chunk to the
    // next.
    double a = 0, prev[2] = { 0, 0 };
    for (ku_list *c = vh.forw; c != &vh; c = c->forw) {
        kn_vlist *vp = (kn_vlist *)c;
        for (size_t i = 0; i < vp->nused; i++) {
            // Only draws add area; any other command just moves prev, so separate loops are not
            // joined by a false edge. For a counter-clockwise unit square at the origin, the four
            // draws add 0, 0.5, 0.5 and 0.
            if (vp->cmd[i] == KN_VLIST_LINE_DRAW)
                a += 0.5 * (prev[0] * vp->pt[i][1] - prev[1] * vp->pt[i][0]);
            prev[0] = vp->pt[i][0];
            prev[1] = vp->pt[i][1];
        }
    }
    // The chunks go back to the library's free list for reuse. Each must leave vh before it is
    // inserted there, since a node's links can serve one list at a time.
    while (!ku_list_is_empty(&vh)) {
        ku_list *lp = vh.forw;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
    return a;
}

TEST(ExtrudeLoops, JoinEndToStartInAnyStoredOrder)
{
    rt_sketch_internal *sp = sk::make({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } });
    // The declaration order is the stored order: a, c, b, d. Joined end to start the loop must
    // read a, b, c, d, beginning with the first stored segment.
    line_seg *a = sk::line(sp, 0, 1), *c = sk::line(sp, 2, 3), *b = sk::line(sp, 1, 2),
             *d = sk::line(sp, 3, 0);
    extrude_loop *loops;
    size_t n;
    ASSERT_EQ(extrude_find_loops(sp, &loops, &n), 0);
    ASSERT_EQ(n, 1u);
    ASSERT_EQ(loops[0].count, 4u);
    const void *want[4] = { a, b, c, d };
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(loops[0].seg[i], want[i]) << i;
    // The loop array is released before the sketch, because its entries point at the sketch's own
    // segments.
    extrude_loops_free(loops, n);
    rt_sketch_free_record(sp);
}

TEST(ExtrudeLoops, CirclesAndSelfClosedSegmentsStandAloneAndOpenChainsFail)
{
    rt_sketch_internal *sp = ex::circle(0, 0, 1);
    extrude_loop *loops;
    size_t n;
    ASSERT_EQ(extrude_find_loops(sp, &loops, &n), 0);
    EXPECT_EQ(n, 1u);
    extrude_loops_free(loops, n);
    rt_sketch_free_record(sp);
    /* two passes: 0-1 and 2-0 with 1-2 stored last */
    sp = sk::make({ { 0, 0 }, { 1, 0 }, { 0, 1 } });
    sk::line(sp, 0, 1);
    sk::line(sp, 2, 0);
    sk::line(sp, 1, 2);
    // After 0-1 the chain ends at 1, so 2-0 does not fit yet. Only when 1-2 has moved the end to 2
    // can 2-0 be taken, which needs another look at a segment already passed over.
    ASSERT_EQ(extrude_find_loops(sp, &loops, &n), 0);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(loops[0].count, 3u);
    extrude_loops_free(loops, n);
    rt_sketch_free_record(sp);
    /* the third side stored backwards never closes */
    sp = sk::make({ { 0, 0 }, { 1, 0 }, { 0, 1 } });
    sk::line(sp, 0, 1);
    sk::line(sp, 1, 2);
    sk::line(sp, 0, 2);
    // The chain 0-1-2 needs a segment starting at 2, but the last one starts at 0. Segments are
    // not turned round to make them fit.
    EXPECT_EQ(extrude_find_loops(sp, &loops, &n), RT_EXTRUDE_OPEN_LOOP);
    rt_sketch_free_record(sp);
}

// The expected codes are 1 when the first loop lies inside the second, 2 when the second lies
// inside the first, and 3 when neither contains the other. Squares are given by corner and side,
// so { 1, 1, 1, 0, 0, 3 } is [1,2] squared inside [0,3] squared.
TEST(ExtrudeLoops, NestingOfSquares)
{
    struct Case {
        double ax, ay, as, bx, by, bs;
        int want;
    };
    const Case cases[] = {
        { 1, 1, 1, 0, 0, 3, 1 },   /* inner first */
        { 0, 0, 3, 1, 1, 1, 2 },   /* outer first */
        { 0, 0, 1, 2, 0, 1, 3 },   /* side by side */
        { 0, 0, 1, 1, 0, 1, 3 },   /* sharing an edge's line and a corner */
        { 0.5, 1, 1, 0, 0, 3, 1 }, /* probe through the outer's corners */
    };
    for (const Case &c : cases) {
        rt_sketch_internal *sp = sk::make({});
        ex::add_square(sp, c.ax, c.ay, c.as);
        ex::add_square(sp, c.bx, c.by, c.bs, true);
        extrude_loop *loops;
        size_t n;
        ASSERT_EQ(extrude_find_loops(sp, &loops, &n), 0);
        ASSERT_EQ(n, 2u);
        EXPECT_EQ(classify_loop_pair(&loops[0], &loops[1], sp), c.want) << c.ax << " " << c.bx;
        extrude_loops_free(loops, n);
        rt_sketch_free_record(sp);
    }
}

TEST(ExtrudeTess, ClosedOutwardShellsOfTheProfilesVolume)
{
    struct Case {
        const char *what;
        rt_sketch_internal *sp;
        double h[3];
        // Four sides per square plus two caps, however many loops a cap holds: a square with a
        // square hole has 4 + 4 + 2 = 10. A value of -1 skips the check, as the count for curved
        // outlines depends on the faceting.
        int faces;
        double area; /* negative: the faceted outline's */
    };
    rt_sketch_internal *holed = sk::make({});
    ex::add_square(holed, 0, 0, 4);
    ex::add_square(holed, 1, 1, 2, true);
    rt_sketch_internal *island = sk::make({});
    ex::add_square(island, 0, 0, 6);
    ex::add_square(island, 1, 1, 4); /* a hole wound the same way */
    // With the areas added and subtracted by nesting, the island profile has 36 - 16 + 4 = 24,
    // although all three squares wind the same way.
    ex::add_square(island, 2, 2, 2);
    rt_sketch_internal *apart = sk::make({});
    ex::add_square(apart, 0, 0, 1);
    ex::add_square(apart, 3, 0, 2, true);
    rt_sketch_internal *stadium = sk::make({ { 0, -1 }, { 3, -1 }, { 3, 1 }, { 0, 1 } });
    sk::line(stadium, 0, 1);
    sk::arc(stadium, 1, 2, 1, 1, 0);
    sk::line(stadium, 2, 3);
    sk::arc(stadium, 3, 0, 1, 1, 0);
    const Case cases[] = {
        { "rectangle", ex::rect(0, 0, 2, 3), { 0, 0, 4 }, 6, 6 },
        { "rectangle downwards", ex::rect(0, 0, 2, 3), { 0, 0, -4 }, 6, 6 },
        { "oblique", ex::rect(0, 0, 2, 3), { 1, 2, 4 }, 6, 6 },
        { "square hole", holed, { 0, 0, 1 }, 10, 12 },
        { "island in the hole", island, { 0.3, 0, 2 }, 14, 24 },
        { "side by side", apart, { 0, 0, 1 }, 10, 5 },
        { "circle", ex::circle(1, 1, 2), { 0, 0, 1 }, -1, -1 },
        { "stadium", stadium, { 0, -1, 3 }, -1, -1 },
    };
    // Must equal the tolerances Tess uses by default, or the expected area would come from a
    // different faceting of the curves than the one tessellated.
    kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0.0, 0.01, 10 };
    for (const Case &c : cases) {
        // The outline is measured before the sketch is handed to the extrusion; after that c.sp is
        // only compared as a pointer.
        double area = c.area >= 0 ? c.area : faceted_area(c.sp, &ttol);
        Tess t(ex::make(c.sp, O, c.h));
        ASSERT_EQ(t.rc, 0) << c.what;
        ASSERT_NE(t.r, nullptr) << c.what;
        Walk w = walk(t.r);
        EXPECT_EQ(w.shells, 1) << c.what;
        EXPECT_EQ(closed_fault(w), "") << c.what;
        if (c.faces > 0)
            EXPECT_EQ(w.faces, c.faces) << c.what;
        if (c.sp == island) {
            /* both caps: outer and island alike, the hole opposite */
            int caps = 0;
            // Side faces have a single loop, so three loops identify a cap. The count of two below
            // keeps this check from passing when no such face was found.
            for (auto &o : w.orientations)
                if (o.size() == 3) {
                    caps++;
                    EXPECT_EQ(o, (std::vector<int>{ OT_SAME, OT_OPPOSITE, OT_SAME }));
                }
            EXPECT_EQ(caps, 2);
        }
        /* |h . (u x v)| with unit sketch axes */
        double want = fabs(area) * fabs(c.h[2]);
        // The volume keeps its sign while the expected value is positive, so this also proves the
        // shell faces outwards. The rectangle extruded downwards must still give +6 * 4 = 24, as
        // must the oblique one.
        EXPECT_NEAR((double)volume(w), want, 1e-9 * want) << c.what;
    }
}

TEST(ExtrudeTess, RefusalsLeaveNothingInTheModel)
{
    struct Case {
        const char *what;
        rt_sketch_internal *sp;
        int rc;
        const char *msg;
    };
    rt_sketch_internal *open = sk::make({ { 0, 0 }, { 1, 0 }, { 0, 1 } });
    sk::line(open, 0, 1);
    sk::line(open, 1, 2);
    sk::line(open, 0, 2);
    rt_sketch_internal *nurbs = sk::make({ { 0, 0 }, { 1, 0 }, { 1, 1 } });
    sk::nurb(nurbs, 3, { 0, 0, 0, 1, 1, 1 }, { 0, 1, 2 });
    sk::line(nurbs, 2, 0);
    // The curve and its closing line form one loop; this separate square makes a second, which is
    // what triggers the refusal.
    ex::add_square(nurbs, 5, 5, 1);
    rt_sketch_internal *bad_arc = sk::make({ { 0, 0 }, { 3, 0 } });
    // The ends are 3 apart but the radius is 1, and a circle of that radius spans at most 2.
    sk::arc(bad_arc, 0, 1, 1, 0, 0);
    sk::line(bad_arc, 1, 0);
    rt_sketch_internal *same_mid = sk::make({ { 0, 0 }, { 2, 0 }, { 2, 2 }, { 0, 2 } });
    for (int i = 0; i < 4; i++)
        sk::line(same_mid, i, (i + 1) % 4);
    for (int i = 0; i < 4; i++)
        sk::line(same_mid, (i + 1) % 4, i); /* the same square wound back: no point apart */
    const Case cases[] = {
        { "open loop", open, -2, "rt_extrude_tess: A loop is not closed in sketch s1\n" },
        { "nurbs among loops", nurbs, -1, "NURBS segment among several loops" },
        { "arc without circle", bad_arc, -1, "has no circle" },
        { "coincident loops", same_mid, -1, "Failed to classify loops!!" },
        { "no sketch", nullptr, -1, "no sketch for extrusion" },
    };
    const double h[3] = { 0, 0, 1 };
    for (const Case &c : cases) {
        // Must be declared before Tess, whose constructor does the tessellating and so writes the
        // messages to be captured.
        kt::LogCapture log;
        Tess t(ex::make(c.sp, O, h));
        EXPECT_EQ(t.rc, c.rc) << c.what;
        EXPECT_TRUE(t.model_empty()) << c.what;
        EXPECT_NE(log.text.find(c.msg), std::string::npos) << c.what << ": " << log.text;
    }
    /* a slab thinner than the fusing distance, and vertices that fuse */
    rt_sketch_internal *close = sk::make({ { 0, 0 }, { 1, 0 }, { 1, 1e-5 }, { 1, 1 }, { 0, 1 } });
    for (int i = 0; i < 5; i++)
        sk::line(close, i, (i + 1) % 5);
    const double thin[3] = { 0, 0, 1e-4 };
    const Case fused[] = {
        { "thin", sk::square(0, 0, 1), -1, "too thin to tessellate" },
        { "fusing vertices", close, -1, "rt_extrude_tess: " },
    };
    for (const Case &c : fused) {
        kt::LogCapture log;
        // The close-vertex sketch gets the full height of 1, so that only its 1e-5 gap can cause
        // the refusal, while the plain square gets the thin height.
        Tess t(ex::make(c.sp, O, c.sp == close ? h : thin));
        EXPECT_EQ(t.rc, c.rc) << c.what;
        EXPECT_TRUE(t.model_empty()) << c.what;
        EXPECT_NE(log.text.find(c.msg), std::string::npos) << c.what << ": " << log.text;
    }
    // A sketch with no segments is not an error, unlike a missing sketch: the call succeeds with 0
    // and still adds no region.
    Tess empty(ex::make(sk::make({}), O, h));
    EXPECT_EQ(empty.rc, 0);
    EXPECT_TRUE(empty.model_empty());
}

} // namespace
