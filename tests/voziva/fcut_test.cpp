/* The face cutter: sorting the lists along the line, checking them, and
 * cutting and joining both faces' loops, checked against the areas, the
 * verifier and the edges expected by hand. */
#include <algorithm>
#include <cmath>
#include <utility>
#include <string>

#include "isect_fixture.h"
#include "voziva/nmg_fcut.h"
#include "voziva/nmg_shell.h"

namespace {

// Builds small flat faces whose right answers can be worked out by hand, runs the list sort, the
// list check and the cutter on them, and compares areas, edges and loops before and after. The
// tests share the lists l1 and l2 and the distance arrays held in is. A cutter test first names
// both faces in is, then enlists vertex uses, and only then passes lists and arrays to
// nmg_face_cutjoin. A test that makes several runs resets the lists and distances in between,
// since leftovers would enter the next sort.
class Fcut : public IsectModel {
  protected:
    /* A face of s2 standing on the diagonal x = y of z = 0, from -1 to 7
     * along it and from z = -1 to 1: it holds the whole line. */
    struct faceuse *wall()
    {
        // The wall overhangs the squares used here at both ends, and the line runs at half its
        // height, so none of its own corners lies on the line. What the cutter meets in this face
        // are the one-vertex loops made as duals.
        return poly(s2, { { -1, -1, -1 }, { 7, 7, -1 }, { 7, 7, 1 }, { -1, -1, 1 } });
    }
    /* Lists of both faces from the given vertices of fu1, duals made in
     * fu2, then the cutter along the diagonal. */
    void cut(struct faceuse *fu1, struct faceuse *fu2, const std::vector<struct vertex *> &on)
    {
        is.fu1 = fu1;
        is.fu2 = fu2;
        // The distances are left open, so the sort derives them from pt and dir: with the unit
        // direction below, (4,4,0) lands at 8 * 0.7071 = 5.657. A direction of another length
        // would scale the distances and make them useless against tol.dist.
        for (struct vertex *v : on)
            nmg_enlist_vu(&is, use_in_fu(fu1, v), nullptr, NMG_INTER_NO_DIST);
        point_t pt = { 0, 0, 0 };
        vect_t dir = { M_SQRT1_2, M_SQRT1_2, 0 };
        // No edge geometry goes in, so null must come back; the test with the wire edge passes one
        // in and expects that same pointer.
        EXPECT_EQ(
            nmg_face_cutjoin(&l1, &l2, is.mag1, is.mag2, fu1, fu2, pt, dir, nullptr, nullptr, &tol),
            nullptr);
    }
    // Tells loop kinds apart by the magic number of the first child: an edgeuse there means a loop
    // of edges, while a one-vertex loop has a vertexuse in that place and adds 0 to the count.
    static size_t edge_loops(const struct faceuse *fu)
    {
        size_t n = 0;
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        n += lu->down_hd.forw->magic == NMG_EDGEUSE_MAGIC;
        return n;
    }
    // Looks for an edge by its end vertices, in either direction. It compares vertex pointers, not
    // coordinates, so two vertices at the same point do not match.
    static bool has_edge(const struct faceuse *fu, const struct vertex *a, const struct vertex *b)
    {
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        {
            // A one-vertex loop has no edgeuses below it; walking its child as one would read the
            // wrong structure.
            if (lu->down_hd.forw->magic != NMG_EDGEUSE_MAGIC)
                continue;
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
            {
                // An edgeuse stores just its start vertex; the far end is the start of its mate,
                // which runs the other way.
                const struct vertex *p = eu->vu_p->v_p, *q = eu->eumate_p->vu_p->v_p;
                if ((p == a && q == b) || (p == b && q == a))
                    return true;
            }
        }
        return false;
    }
};

TEST_F(Fcut, SortOrdersForcesAndDropsDuplicates)
{
    std::vector<struct vertex *> v;
    struct faceuse *fu = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &v);
    struct vertexuse *a = use_in_fu(fu, v[0]), *b = use_in_fu(fu, v[1]);
    struct vertexuse *b2 = use_in_fu(fu->fumate_p, v[1]);
    ku_ptbl_ins(&l1, b);
    ku_ptbl_ins(&l1, a);
    ku_ptbl_ins(&l1, b2);
    ku_ptbl_ins(&l1, a);
    // Entry i belongs to list entry i: b, a and the second a are still to be computed, while b2
    // comes with a distance half a tolerance past the true 4.0. Being uses of one vertex, b and b2
    // must be forced to one value.
    fastf_t mag[4] = { NMG_INTER_NO_DIST, NMG_INTER_NO_DIST, 4.0 + 0.5 * tol.dist,
                       NMG_INTER_NO_DIST };
    point_t pt = { 0, 0, 0 };
    vect_t dir = { 1, 0, 0 };
    kt::LogCapture log;
    ptbl_vsort(&l1, pt, dir, mag, tol.dist);
    ASSERT_EQ(l1.end, 3) << "the second a is dropped";
    EXPECT_EQ(l1.buffer[0], a);
    EXPECT_EQ(mag[0], 0.0);
    // Just the vertex is checked for these two entries, as b and b2 tie on both distance and
    // vertex and their relative order is left open here.
    EXPECT_EQ(((struct vertexuse *)l1.buffer[1])->v_p, v[1]);
    EXPECT_EQ(((struct vertexuse *)l1.buffer[2])->v_p, v[1]);
    EXPECT_EQ(mag[1], mag[2]) << "two uses of one vertex share a distance";
    EXPECT_NE(log.text.find("ptbl_vsort: vu duplication eliminated"), std::string::npos);
    EXPECT_NE(log.text.find("ptbl_vsort: forcing vu="), std::string::npos);
}

/* The sort as first written: compute and force pairwise, then an exchange
 * sort that drops a use met twice; the reference for the fast sort. */
void reference_vsort(std::vector<struct vertexuse *> &vu, std::vector<double> &mag,
                     const point_t pt, const vect_t dir, double tol)
{
    // Works in place on two parallel vectors: vu[i] and mag[i] must move, and be dropped,
    // together. The first pass settles the distances, the second orders by them, so no distance
    // may change once the exchanges begin.
    size_t n = vu.size();
    for (size_t i = 0; i < n; i++) {
        // A distance of 1e73 or more means "not known yet" and is replaced by the projection of
        // the vertex on the line. The 1e-77 vanishes in double precision, so this is in effect a
        // test against 1e73 itself.
        if (mag[i] >= 1e73 - 1e-77) {
            const double *p = vu[i]->v_p->vg_p->coord;
            mag[i] = (p[0] - pt[0]) * dir[0] + (p[1] - pt[1]) * dir[1] + (p[2] - pt[2]) * dir[2];
        }
        // The later entry wins: earlier uses of the same vertex within tol take over its distance.
        // With offsets of +0.4 and -0.4 tol the gap is 0.8 tol, still within reach, so all uses of
        // that vertex end on the value of the last one listed. Different vertices are left apart
        // however close they are.
        for (size_t j = 0; j < i; j++) {
            double d = std::fabs(mag[i] - mag[j]);
            if (d <= tol && d >= 1e-77 && vu[i]->v_p == vu[j]->v_p)
                mag[j] = mag[i];
        }
    }
    // After the inner loop, slot k holds the smallest remaining entry. The key is the distance,
    // then the vertex index, then the index of the use, which gives a fixed order for any two
    // distinct uses.
    for (size_t k = 0; k + 1 < n; k++)
        for (size_t j = k + 1; j < n;) {
            bool swap = false;
            if (std::fabs(mag[j] - mag[k]) >= 1e-77) {
                swap = mag[j] < mag[k];
            } else if (vu[j]->v_p != vu[k]->v_p) {
                swap = vu[j]->v_p->index < vu[k]->v_p->index;
            } else if (vu[j] != vu[k]) {
                swap = vu[j]->index < vu[k]->index;
            } else {
                // The same use at the same distance is dropped by moving the last entry into its
                // slot and shrinking the list. j stays where it is, because the entry just moved
                // in has not been compared with slot k.
                vu[j] = vu[n - 1];
                mag[j] = mag[n - 1];
                n--;
                vu.resize(n);
                mag.resize(n);
                continue;
            }
            if (swap) {
                std::swap(vu[j], vu[k]);
                std::swap(mag[j], mag[k]);
            }
            j++;
        }
}

TEST_F(Fcut, SortMatchesThePairwiseReference)
{
    /* 40 vertices on the x axis, some closer than tol.dist, each with one
     * to three vertex loops (two uses each) */
    std::vector<struct vertexuse *> uses;
    // A fixed seed makes each run draw the same lists, so a failing round can be repeated.
    // Unsigned arithmetic wraps by definition, and the shift passes over the low bits, which are
    // the least random in this kind of generator.
    unsigned seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xffff;
    };
    for (int i = 0; i < 40; i++) {
        struct vertex *v = nullptr;
        int loops = 1 + (int)(next() % 3);
        for (int k = 0; k < loops; k++) {
            // The first loop is made with a null vertex and brings a new one; the following loops
            // are given that vertex, so one vertex gathers two, four or six uses counting the
            // mates.
            struct loopuse *lu = nmg_mlv(&s->l.magic, v, OT_SAME);
            struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
            if (!v) {
                v = vu->v_p;
                // Vertices come in pairs 0.3 tol apart: i = 2 sits at 1, i = 3 at 1 + 0.3 tol.
                // With the offsets added below, the first of a pair may land at +0.4 tol and the
                // second at -0.1 tol, so their order along the line can flip and two vertices
                // within tolerance must still not be merged.
                at(v, (i / 2) * 1.0 + (i % 2) * 0.3 * tol.dist, 0, 0);
            }
            uses.push_back(vu);
            uses.push_back((struct vertexuse *)lu->lumate_p->down_hd.forw);
        }
    }
    point_t pt = { -3, 0, 0 };
    vect_t dir = { 1, 0, 0 };
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        std::vector<struct vertexuse *> ref;
        std::vector<double> rmag;
        ku_ptbl_reset(&l1);
        // Draws 30 to 89 entries with replacement, so the same use can turn up several times and
        // the dropping of duplicates is exercised too.
        int n = 30 + (int)(next() % 60);
        for (int i = 0; i < n; i++) {
            struct vertexuse *vu = uses[next() % uses.size()];
            double x = vu->v_p->vg_p->coord[0] - pt[0];
            int kind = (int)(next() % 3);
            // A third of the kinds leave the distance to the sort; the others give it 0.4 tol too
            // high or too low, which stays within tolerance of the true value and of each other.
            double d = kind == 0 ? 1e73 : x + (kind == 1 ? 0.4 : -0.4) * tol.dist;
            ku_ptbl_ins(&l1, vu);
            ref.push_back(vu);
            rmag.push_back(d);
        }
        // Copied before the reference runs, since that one changes its vectors in place; both
        // sorts must start from the same distances.
        std::vector<double> mag = rmag;
        reference_vsort(ref, rmag, pt, dir, tol.dist);
        ptbl_vsort(&l1, pt, dir, mag.data(), tol.dist);
        ASSERT_EQ((size_t)l1.end, ref.size());
        for (size_t i = 0; i < ref.size(); i++) {
            EXPECT_EQ(l1.buffer[i], ref[i]) << i;
            // Compared exactly, not within a tolerance: the fast sort must pick the same entry's
            // distance when it forces a group, not merely a close one. mag keeps its full length,
            // so entries past the shortened list are not looked at.
            EXPECT_EQ(mag[i], rmag[i]) << i;
        }
    }
}

TEST_F(Fcut, SortRefusesAVertexFarOffTheLineWithoutDebugBits)
{
    std::vector<struct vertex *> v;
    struct faceuse *fu = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &v);
    ku_ptbl_ins(&l1, use_in_fu(fu, v[0]));
    // (4,4,0) projects to 4 on the x axis but lies 4 units away from it, far more than the
    // tolerance, so its distance along the line says nothing about where it is.
    ku_ptbl_ins(&l1, use_in_fu(fu, v[2]));
    fastf_t mag[2] = { NMG_INTER_NO_DIST, NMG_INTER_NO_DIST };
    point_t pt = { 0, 0, 0 };
    vect_t dir = { 1, 0, 0 };
    // With all debug bits cleared, the refusal is shown not to depend on a debugging mode.
    nmg_debug = 0;
    EXPECT_EQ(fatal_of([&] { ptbl_vsort(&l1, pt, dir, mag, tol.dist); }), "ptbl_vsort()\n");
}

TEST_F(Fcut, CheckFindsMissingUses)
{
    std::vector<struct vertex *> v;
    struct faceuse *fu = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &v);
    ku_ptbl_ins(&l1, use_in_fu(fu, v[0]));
    // The square passes v[0] once, so a single entry is the full set of its uses in fu. The same
    // list tested against the mate face must fail, because that use belongs to fu.
    EXPECT_EQ(nmg_ck_vu_ptbl(&l1, fu), 0);
    EXPECT_EQ(fatal_of([&] { nmg_ck_vu_ptbl(&l1, fu->fumate_p); }),
              "nmg_ck_vu_ptbl() intersect list is confused about which face it belongs to.\n");
    /* a vertex loop of v[0] in fu is a second use the list lacks */
    struct loopuse *dot = nmg_mlv(&fu->l.magic, v[0], OT_BOOLPLACE);
    (void)dot;
    EXPECT_EQ(fatal_of([&] { nmg_ck_vu_ptbl(&l1, fu); }), "nmg_ck_vu_ptbl() missing vertexuse\n");
}

TEST_F(Fcut, DiagonalCutsASquareAndJoinsTwoVertexLoops)
{
    std::vector<struct vertex *> v;
    struct faceuse *sq = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &v);
    struct faceuse *w = wall();
    // Taken before the cut, as cutting and joining may only rearrange loops: the two triangles
    // must still add up to 16, and the wall must keep its area as well.
    double area1 = nf::face_area(sq), area2 = nf::face_area(w);
    cut(sq, w, { v[0], v[2] });
    check("diagonal");
    EXPECT_EQ(edge_loops(sq), 2u);
    EXPECT_NEAR(nf::face_area(sq), area1, 1e-9);
    EXPECT_NEAR(nf::face_area(w), area2, 1e-9);
    EXPECT_TRUE(nf::orientations_agree(sq));
    EXPECT_TRUE(has_edge(sq, v[0], v[2]));
    EXPECT_TRUE(has_edge(w, v[0], v[2]));
    /* every loop of the square has its own fresh box */
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &sq->lu_hd)
    {
        const struct loop_g *lg = lu->l_p->lg_p;
        EXPECT_NEAR(lg->max_pt[0] - lg->min_pt[0], 4.0, 1e-9);
        EXPECT_NEAR(lg->max_pt[1] - lg->min_pt[1], 4.0, 1e-9);
    }
    /* the wall's two vertex loops became one loop of one edge pair */
    size_t pair_loops = 0;
    // A count of two picks the loop that runs out along the new edge and back again; the wall's
    // outline has four edgeuses. Such a loop encloses nothing, which is why the wall's area does
    // not change.
    KU_LIST_FOR(lu, const struct loopuse, &w->lu_hd)
    if (lu->down_hd.forw->magic == NMG_EDGEUSE_MAGIC && nf::count(&lu->down_hd) == 2) {
        pair_loops++;
        EXPECT_EQ(lu->orientation, OT_SAME);
    }
    EXPECT_EQ(pair_loops, 1u);
    /* one edge, shared radially by both faces */
    struct edgeuse *e1 = nmg_find_eu_in_face(v[0], v[2], sq, nullptr, 0);
    struct edgeuse *e2 = nmg_find_eu_in_face(v[0], v[2], w, nullptr, 0);
    ASSERT_TRUE(e1 && e2);
    // Same end vertices would not be enough: both faces must use the very same edge structure, or
    // they would not be connected along the cut.
    EXPECT_EQ(e1->e_p, e2->e_p);
    EXPECT_TRUE(e1->e_p->is_real);
}

TEST_F(Fcut, DiagonalBridgesTheHoleThenCuts)
{
    std::vector<struct vertex *> v;
    struct faceuse *sq = poly(s, { { 0, 0, 0 }, { 6, 0, 0 }, { 6, 6, 0 }, { 0, 6, 0 } }, &v);
    std::vector<struct vertex *> h(4, nullptr);
    // The corners run clockwise seen from +z, against the outline, as a hole must. The face's area
    // is then 36 - 4 = 32.
    nf::add_loop(s, sq, h, { { 2, 2, 0 }, { 2, 4, 0 }, { 4, 4, 0 }, { 4, 2, 0 } }, OT_OPPOSITE,
                 &tol);
    ASSERT_TRUE(nf::orientations_agree(sq));
    struct faceuse *w = wall();
    double area1 = nf::face_area(sq), area2 = nf::face_area(w);
    cut(sq, w, { v[0], h[0], h[2], v[2] });
    check("bridge");
    EXPECT_NEAR(nf::face_area(sq), area1, 1e-9);
    EXPECT_NEAR(nf::face_area(w), area2, 1e-9);
    EXPECT_TRUE(nf::orientations_agree(sq));
    /* the segments inside both faces are new edges; the one across the
     * hole is not */
    EXPECT_TRUE(has_edge(sq, v[0], h[0]));
    EXPECT_TRUE(has_edge(sq, h[2], v[2]));
    // The midpoint (3,3) lies in the hole, so this stretch is outside the square face. The wall
    // does cover it, yet gets no edge either: a segment has to be inside both faces.
    EXPECT_FALSE(has_edge(sq, h[0], h[2]));
    EXPECT_FALSE(has_edge(w, h[0], h[2]));
    EXPECT_TRUE(has_edge(w, v[0], h[0]));
    EXPECT_TRUE(has_edge(w, h[2], v[2]));
    // The edge from v[0] to h[0] merges the hole into the outline, leaving one loop; the edge from
    // h[2] to v[2] then has both ends in that loop and splits it.
    EXPECT_EQ(edge_loops(sq), 2u) << "bridged, then cut in two";
}

/* A face of z = 0 cut by the line y = cut_y; the other face is a wall in
 * the plane y = cut_y over x in [wall_lo, wall_hi]. */
struct CutCase {
    const char *name;
    // The outline must carry a corner wherever the line crosses it, with y exactly equal to cut_y:
    // the test picks the vertices to enlist by that comparison and does not split edges.
    std::vector<nf::P3> outline;
    std::vector<nf::P3> dots; /* one-vertex loops inside the face */
    double cut_y, wall_lo, wall_hi;
};

/* 1 when (x, y) lies inside the polygon (crossing rule). */
bool inside_polygon(const std::vector<nf::P3> &poly, double x, double y)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const nf::P3 &a = poly[i], &b = poly[j];
        // A corner exactly at y counts as below, so an edge lying on the line is skipped and the
        // division never meets equal heights. In the L-shape at y = 2, x = 1 crosses just the edge
        // at x = 2 and is inside; x = 3 crosses none and is outside.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

TEST_F(Fcut, CutsMatchTheSegmentsInsideBothFaces)
{
    // The new edges to expect are 3 for the full comb, 1 under the short wall, 1 for the L-shape,
    // whose stretch from 2 to 4 is an edge already, and 2 for the square, one on each side of the
    // dot.
    const CutCase cases[] = {
        { "comb of three teeth",
          { { 0, 0, 0 },
            { 5, 0, 0 },
            { 5, 2, 0 },
            { 5, 3, 0 },
            { 4, 3, 0 },
            { 4, 2, 0 },
            { 4, 1, 0 },
            { 3, 1, 0 },
            { 3, 2, 0 },
            { 3, 3, 0 },
            { 2, 3, 0 },
            { 2, 2, 0 },
            { 2, 1, 0 },
            { 1, 1, 0 },
            { 1, 2, 0 },
            { 1, 3, 0 },
            { 0, 3, 0 },
            { 0, 2, 0 } },
          {},
          2,
          -1,
          6 },
        { "comb, wall over the first tooth only",
          { { 0, 0, 0 },
            { 5, 0, 0 },
            { 5, 2, 0 },
            { 5, 3, 0 },
            { 4, 3, 0 },
            { 4, 2, 0 },
            { 4, 1, 0 },
            { 3, 1, 0 },
            { 3, 2, 0 },
            { 3, 3, 0 },
            { 2, 3, 0 },
            { 2, 2, 0 },
            { 2, 1, 0 },
            { 1, 1, 0 },
            { 1, 2, 0 },
            { 1, 3, 0 },
            { 0, 3, 0 },
            { 0, 2, 0 } },
          {},
          2,
          -1,
          1.5 },
        { "L-shape, line along an edge",
          { { 0, 0, 0 },
            { 4, 0, 0 },
            { 4, 2, 0 },
            { 2, 2, 0 },
            { 2, 4, 0 },
            { 0, 4, 0 },
            { 0, 2, 0 } },
          {},
          2,
          -1,
          5 },
        { "square with a vertex loop on the line",
          { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 2, 0 }, { 4, 4, 0 }, { 0, 4, 0 }, { 0, 2, 0 } },
          { { 2, 2, 0 } },
          2,
          -1,
          5 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<struct vertex *> v;
        struct faceuse *fu = poly(s, c.outline, &v);
        std::vector<std::pair<double, struct vertex *>> on;
        for (size_t i = 0; i < c.outline.size(); i++)
            if (c.outline[i].y == c.cut_y)
                on.push_back({ c.outline[i].x, v[i] });
        for (const auto &d : c.dots) {
            struct loopuse *lu = nmg_mlv(&fu->l.magic, nullptr, OT_BOOLPLACE);
            struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
            at(vu->v_p, d.x, d.y, d.z);
            nmg_loop_g(lu->l_p, &tol);
            on.push_back({ d.x, vu->v_p });
        }
        // Puts the vertices in order along the line, so that neighbours in the vector are the ends
        // of one segment.
        std::sort(on.begin(), on.end());
        struct faceuse *w = poly(s2, { { c.wall_lo, c.cut_y, -1 },
                                       { c.wall_hi, c.cut_y, -1 },
                                       { c.wall_hi, c.cut_y, 1 },
                                       { c.wall_lo, c.cut_y, 1 } });
        /* brute force: the new edges are the segments between consecutive
         * vertices whose midpoints lie inside both faces, not edges yet */
        std::vector<std::pair<struct vertex *, struct vertex *>> want;
        for (size_t i = 0; i + 1 < on.size(); i++) {
            double mx = 0.5 * (on[i].first + on[i + 1].first);
            if (inside_polygon(c.outline, mx, c.cut_y) && mx > c.wall_lo && mx < c.wall_hi &&
                !has_edge(fu, on[i].second, on[i + 1].second))
                want.push_back({ on[i].second, on[i + 1].second });
        }
        // With nothing expected, the loop over want would pass without checking anything.
        ASSERT_FALSE(want.empty());
        double area = nf::face_area(fu);
        size_t edges = edges_in(fu);
        is.fu1 = fu;
        is.fu2 = w;
        for (auto &o : on)
            nmg_enlist_vu(&is, use_in_fu(fu, o.second), nullptr, NMG_INTER_NO_DIST);
        point_t pt = { 0, c.cut_y, 0 };
        vect_t dir = { 1, 0, 0 };
        struct edge_g_lseg *eg =
            nmg_face_cutjoin(&l1, &l2, is.mag1, is.mag2, fu, w, pt, dir, nullptr, nullptr, &tol);
        EXPECT_EQ(eg, nullptr);
        check(c.name);
        EXPECT_NEAR(nf::face_area(fu), area, 1e-9);
        EXPECT_TRUE(nf::orientations_agree(fu));
        EXPECT_FALSE(nmg_fu_touchingloops(fu)) << "no loop crosses or touches itself";
        for (auto &e : want) {
            EXPECT_TRUE(has_edge(fu, e.first, e.second));
            EXPECT_TRUE(has_edge(w, e.first, e.second));
        }
        /* a cut or a join adds one edgeuse to each side of the new edge */
        EXPECT_EQ(edges_in(fu), edges + 2 * want.size());
        // The next case reuses the same shells and lists, so both faces go. The distance arrays
        // are freed along with their recorded length, so that no old distance or size is carried
        // over.
        nmg_kfu(fu);
        nmg_kfu(w);
        nmg_free(is.mag1, "is->mag1");
        nmg_free(is.mag2, "is->mag2");
        is.mag1 = is.mag2 = nullptr;
        is.mag_len = 0;
        ku_ptbl_reset(&l1);
        ku_ptbl_reset(&l2);
    }
}

/* A face of two loops that touch at one corner, the line crossing the gap
 * between them less than twice the tolerance wide: each loop is cut, but
 * no edge bridges the gap, whose midpoint lies within tolerance of both
 * ends yet outside the face (a bridge there would close a loop round the
 * gap's area). */
TEST_F(Fcut, NoEdgeAcrossANarrowGapBetweenTwoLoops)
{
    // The gap is 0.0008 wide, more than the tolerance, so its two ends count as separate points,
    // yet the midpoint is 0.0004 from each and so within tolerance of both.
    const double g = 0.0004; /* half the gap: under tol.dist, 0.0005 */
    std::vector<struct vertex *> v1(5, nullptr), v2(5, nullptr);
    struct faceuse *fu = nf::face(s, v1,
                                  { { -0.002, 0, 0 }, { 0, -0.002, 0 }, { 1, -1, 0 },
                                    { 1, -0.2, 0 }, { 0, -g, 0 } },
                                  &tol);
    // Sharing the vertex pointer makes the loops touch at a true common corner, not merely at
    // equal coordinates.
    v2[0] = v1[0];
    struct faceuse *f2 = nf::face(s, v2,
                                  { { -0.002, 0, 0 }, { 0, g, 0 }, { 1, 0.2, 0 }, { 1, 1, 0 },
                                    { 0, 0.002, 0 } },
                                  &tol);
    // Moves the second face's loop into fu, so f2 is not used from here on. The loop boxes are
    // then computed again before the face box that has to cover them.
    nmg_jf(fu, f2);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) nmg_loop_g(lu->l_p, &tol);
    nmg_face_bb(fu->f_p, &tol);
    struct faceuse *w = poly(s2, { { 0, -2, -1 }, { 0, 2, -1 }, { 0, 2, 1 }, { 0, -2, 1 } });
    is.fu1 = fu;
    is.fu2 = w;
    struct vertex *on[4] = { v1[1], v1[4], v2[1], v2[4] }; /* along +y */
    for (struct vertex *x : on)
        nmg_enlist_vu(&is, use_in_fu(fu, x), nullptr, NMG_INTER_NO_DIST);
    point_t pt = { 0, 0, 0 };
    vect_t dir = { 0, 1, 0 };
    nmg_face_cutjoin(&l1, &l2, is.mag1, is.mag2, fu, w, pt, dir, nullptr, nullptr, &tol);
    check("after the cut");
    EXPECT_TRUE(has_edge(fu, on[0], on[1]));
    EXPECT_TRUE(has_edge(fu, on[2], on[3]));
    EXPECT_FALSE(has_edge(fu, on[1], on[2]));
    EXPECT_FALSE(has_edge(w, on[1], on[2]));
}

TEST_F(Fcut, NewEdgeJoinsAnEdgeElsewhereAndTheLineComesBack)
{
    std::vector<struct vertex *> v;
    struct faceuse *sq = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &v);
    struct faceuse *w = wall();
    /* a wire edge of a third shell already joins the two corners */
    struct shell *s3 = nmg_msv(r);
    // Built on the square's own corner vertices, so the new cut edge finds an existing edge
    // between the same two ends and has to join it. Its geometry is made first, as that pointer is
    // what the cutter is given.
    struct edgeuse *wire = nmg_me(v[0], v[2], s3);
    nmg_edge_g(wire);
    struct edge_g_lseg *eg = wire->g.lseg_p;
    is.fu1 = sq;
    is.fu2 = w;
    nmg_enlist_vu(&is, use_in_fu(sq, v[0]), nullptr, NMG_INTER_NO_DIST);
    nmg_enlist_vu(&is, use_in_fu(sq, v[2]), nullptr, NMG_INTER_NO_DIST);
    point_t pt = { 0, 0, 0 };
    vect_t dir = { M_SQRT1_2, M_SQRT1_2, 0 };
    EXPECT_EQ(nmg_face_cutjoin(&l1, &l2, is.mag1, is.mag2, sq, w, pt, dir, eg, nullptr, &tol), eg);
    struct edgeuse *e1 = nmg_find_eu_in_face(v[0], v[2], sq, nullptr, 0);
    ASSERT_NE(e1, nullptr);
    EXPECT_EQ(e1->e_p, wire->e_p) << "the cut edge is in the wire's radial fan";
    check("radial");
}

TEST_F(Fcut, ShortListsChangeNothing)
{
    std::vector<struct vertex *> v;
    struct faceuse *sq = poly(s, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &v);
    struct faceuse *w = wall();
    size_t e1 = edges_in(sq), e2 = edges_in(w);
    is.fu1 = sq;
    is.fu2 = w;
    // One entry for the square and none for the wall: without a second vertex there is no segment
    // to cut or join, so both edge counts must stay as they were.
    nmg_enlist_one_vu(&is, use_in_fu(sq, v[0]), NMG_INTER_NO_DIST);
    point_t pt = { 0, 0, 0 };
    vect_t dir = { M_SQRT1_2, M_SQRT1_2, 0 };
    nmg_face_cutjoin(&l1, &l2, is.mag1, is.mag2, sq, w, pt, dir, nullptr, nullptr, &tol);
    EXPECT_EQ(edges_in(sq), e1);
    EXPECT_EQ(edges_in(w), e2);
    check("short");
}

} // namespace

/* The cutter's trace prints the lists, the state record and the loops,
 * warns of an empty list, and cuts exactly as without it. */
TEST_F(Fcut, TraceBitPrintsTheStateAndCutsTheSame)
{
    struct Run {
        std::vector<size_t> shape;
        std::string log;
    } runs[2];
    for (int dbg = 0; dbg < 2; dbg++) {
        // The traced run works 5 units above the first, so both pairs of faces can stay in the
        // model without meeting. It also shows up in the trace, where the line's point reads (0,
        // 0, 5).
        double z = 5.0 * dbg;
        std::vector<struct vertex *> v;
        struct faceuse *sq = poly(s, { { 0, 0, z }, { 4, 0, z }, { 4, 4, z }, { 0, 4, z } }, &v);
        struct faceuse *w =
            poly(s2, { { -1, -1, z - 1 }, { 7, 7, z - 1 }, { 7, 7, z + 1 }, { -1, -1, z + 1 } });
        ku_ptbl_reset(&l1);
        ku_ptbl_reset(&l2);
        // The sort keeps a distance that is already filled in, so values left by the previous run
        // would be taken for those of the new vertices.
        for (size_t i = 0; i < is.mag_len; i++)
            is.mag1[i] = is.mag2[i] = NMG_INTER_NO_DIST; /* distances of the run before */
        is.fu1 = sq;
        is.fu2 = w;
        point_t pt = { 0, 0, z };
        vect_t dir = { M_SQRT1_2, M_SQRT1_2, 0 };
        uint32_t saved = nmg_debug;
        kt::LogCapture log;
        // The bit is set for the second run alone and the old value put back straight after the
        // cut, before the results are gathered.
        if (dbg)
            nmg_debug |= 0x200000U;
        /* first a list with no entries for the second face */
        nmg_enlist_one_vu(&is, use_in_fu(sq, v[0]), NMG_INTER_NO_DIST);
        nmg_face_cutjoin(&l1, &l2, is.mag1, is.mag2, sq, w, pt, dir, nullptr, nullptr, &tol);
        ku_ptbl_reset(&l1);
        ku_ptbl_reset(&l2);
        for (size_t i = 0; i < is.mag_len; i++)
            is.mag1[i] = is.mag2[i] = NMG_INTER_NO_DIST;
        for (struct vertex *x : { v[0], v[2] })
            nmg_enlist_vu(&is, use_in_fu(sq, x), nullptr, NMG_INTER_NO_DIST);
        nmg_face_cutjoin(&l1, &l2, is.mag1, is.mag2, sq, w, pt, dir, nullptr, nullptr, &tol);
        nmg_debug = saved;
        runs[dbg].log = log.text;
        // Condenses the result into whole numbers that compare directly. Areas are scaled by 1e6
        // and rounded, 16 becoming 16000000, so tiny rounding differences between the two heights
        // do not count as a change.
        runs[dbg].shape = { edge_loops(sq),
                            edge_loops(w),
                            edges_in(sq),
                            edges_in(w),
                            has_edge(sq, v[0], v[2]),
                            has_edge(w, v[0], v[2]),
                            (size_t)lround(nf::face_area(sq) * 1e6),
                            (size_t)lround(nf::face_area(w) * 1e6) };
    }
    check("traced");
    EXPECT_EQ(runs[0].shape, runs[1].shape);
    EXPECT_EQ(runs[0].log.find("nmg_face_"), std::string::npos) << "trace lines without the bit";
    const std::string &t = runs[1].log;
    for (const char *want :
         { "Ray vu intersection list:\n", " 0 0.000000e+00 VERTEXUSE ", "nmg_face_combine()\n",
           "\tfu->orientation=OT_SAME\n", "\tfg N (", "\t  pt (0, 0, 5)\n", "\t dir (", "\tleft (",
           "\t\t\teu_dir = (4, 0, 0), length = 4\n", "WARNING empty list 1 0\n",
           "nmg_face_cutjoin() meshed " })
        EXPECT_NE(t.find(want), std::string::npos) << want;
    /* both lists hold only their own face's uses */
    EXPECT_EQ(t.find("screwy"), std::string::npos);
    EXPECT_EQ(t.find("doesn't contain"), std::string::npos);
}
