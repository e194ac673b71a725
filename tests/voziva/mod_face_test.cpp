/* Faces from vertex lists: closed meshes counted by the plain walk and by
 * the tabulators, shared edges, loop order, planes and gluing. */
#include <math.h>

#include <algorithm>
#include <array>
#include <vector>

#include "kn/plane.h"
#include "nmg_fixture.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_pr.h"
#include "voziva/nmg_visit.h"

namespace {

/* Pairs of uses around e (one pair per face side couple). */
int pairs_of(const struct edge *e)
{
    // Each turn of the walk goes from a use to its mate and on to the mate's radial neighbour, so
    // one step counts one use pair. It ends on return to the starting use. A side of a single face
    // gives 1, a side shared by two faces gives 2. The bound of 1000 ends the walk on a ring that
    // never closes.
    int n = 0;
    const struct edgeuse *eu = e->eu_p;
    do {
        n++;
        eu = eu->eumate_p->radial_p;
    } while (eu != e->eu_p && n < 1000);
    return n;
}

/* Start vertices of a loop's edgeuses in order. */
std::vector<struct vertex *> loop_verts(const struct loopuse *lu)
{
    // The list is read from its head and not rotated, so tests comparing this result also fix
    // which edgeuse comes first.
    std::vector<struct vertex *> out;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd) out.push_back(eu->vu_p->v_p);
    return out;
}

struct loopuse *first_lu(struct faceuse *fu)
{
    // Returns the first loop only; a face with holes has more behind it on the same list. The face
    // must have a loop.
    return NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
}

} // namespace

class Faces : public NmgModel {
  protected:
    // Belongs to the model m and is set afresh for each test.
    struct shell *s = nullptr;
    void SetUp() override
    {
        // Must run first: the shell on the next line is built in m, which comes from the base
        // fixture.
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    }
    /* Every edge below rec carries exactly two use pairs. */
    void expect_two_pairs_per_edge(const uint32_t *rec)
    {
        // The table is handed over uninitialised: the tabulator sets it up, and the caller has to
        // free it.
        struct ku_ptbl t;
        nmg_edge_tabulate(&t, rec, nullptr);
        for (int64_t i = 0; i < t.end; i++)
            EXPECT_EQ(pairs_of((const struct edge *)t.buffer[i]), 2) << "edge " << i;
        ku_ptbl_free(&t);
    }
    // Works for any tabulator of this signature. The magic word passed as rec selects the scope: a
    // shell's covers the whole shell, a faceuse's just that face.
    static long tab_count(void (*tab)(struct ku_ptbl *, const uint32_t *, struct ku_list *),
                          const uint32_t *rec)
    {
        struct ku_ptbl t;
        tab(&t, rec, nullptr);
        long n = (long)t.end;
        ku_ptbl_free(&t);
        return n;
    }
};

/* A unit box, corner index x + 2y + 4z, faces counter-clockwise seen from
 * outside. */
class Box : public Faces {
  protected:
    // Null until SetUp. The faces are given the addresses of these slots, so a corner made for one
    // face is found and reused by the next.
    struct vertex *v[8] = {};
    struct faceuse *fu[6] = {};
    // Neighbouring faces run along their common side in opposite directions: face 0 goes 0 to 2,
    // and face 4 closes with 2 to 0. Reversing a single row would break this pairing.
    const int quad[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 },
                             { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
    void SetUp() override
    {
        Faces::SetUp();
        for (int f = 0; f < 6; f++) {
            struct vertex **vp[4];
            for (int k = 0; k < 4; k++)
                vp[k] = &v[quad[f][k]];
            // The first two faces already name all eight corners, so the four side faces add no
            // vertices.
            fu[f] = nmg_cmface(s, vp, 4);
            check("box face");
        }
        // Coordinates come after the faces because the slots are null before them. Corner 5 has
        // bits 1, 0, 1 and lands at (1, 0, 1).
        for (int i = 0; i < 8; i++)
            at(v[i], i & 1, (i >> 1) & 1, (i >> 2) & 1);
    }
};

TEST_F(Box, ClosedBoxCountsAndTabulations)
{
    // The counts check each other: 6 faces with 4 sides, each used on both sides of the face, give
    // 48 edgeuses, and so do 12 edges with 2 pairs of 2.
    nw::Census c = nw::census(m);
    EXPECT_EQ(c.count("vertex"), 8u);
    EXPECT_EQ(c.count("edge"), 12u);
    EXPECT_EQ(c.count("face"), 6u);
    EXPECT_EQ(c.count("edgeuse"), 48u);
    EXPECT_EQ(tab_count(nmg_vertex_tabulate, &s->l.magic), 8);
    EXPECT_EQ(tab_count(nmg_vertex_tabulate, &fu[0]->l.magic), 4);
    EXPECT_EQ(tab_count(nmg_edgeuse_tabulate, &s->l.magic), 48);
    EXPECT_EQ(tab_count(nmg_edge_tabulate, &s->l.magic), 12);
    EXPECT_EQ(tab_count(nmg_face_tabulate, &s->l.magic), 6);
    // Only vertices have been given geometry so far, so there is no edge geometry to list.
    EXPECT_EQ(tab_count(nmg_edge_g_tabulate, &s->l.magic), 0);
    struct ku_ptbl et, vt;
    // One call fills both tables, and each needs its own free.
    nmg_e_and_v_tabulate(&et, &vt, &s->l.magic, nullptr);
    EXPECT_EQ(et.end, 12);
    EXPECT_EQ(vt.end, 8);
    ku_ptbl_free(&et);
    ku_ptbl_free(&vt);
    expect_two_pairs_per_edge(&s->l.magic);
    /* each face's loop starts at its first listed corner, edgeuse i running
     * from corner i to corner i+1 */
    for (int f = 0; f < 6; f++) {
        std::vector<struct vertex *> want;
        for (int k = 0; k < 4; k++)
            want.push_back(v[quad[f][k]]);
        EXPECT_EQ(loop_verts(first_lu(fu[f])), want) << "face " << f;
        EXPECT_EQ(fu[f]->orientation, OT_SAME);
        EXPECT_EQ(fu[f]->fumate_p->orientation, OT_OPPOSITE);
    }
    check("box");
}

TEST_F(Box, PlanesPointOutward)
{
    for (int f = 0; f < 6; f++) {
        // Asserted rather than expected, since the plane pointer is dereferenced below.
        ASSERT_EQ(nmg_fu_planeeqn(fu[f], &tol), 0) << f;
        /* outward: from the box centre towards the face's centre */
        double cen[3] = { 0, 0, 0 };
        // Sums to the face centre minus the box centre: four times 0.125 takes off 0.5 per axis.
        // For the face at z = 1 the result is (0, 0, 0.5), so an outward unit normal gives 0.5 and
        // an inward one -0.5.
        for (int k = 0; k < 4; k++)
            for (int a = 0; a < 3; a++)
                cen[a] += v[quad[f][k]]->vg_p->coord[a] / 4 - 0.125;
        const fastf_t *N = fu[f]->f_p->g.plane_p->N;
        EXPECT_GT(N[0] * cen[0] + N[1] * cen[1] + N[2] * cen[2], 0.49) << f;
        EXPECT_EQ(fu[f]->orientation, OT_SAME);
    }
    nmg_region_a(s->r_p, &tol);
    check("planes");
}

namespace {
// The handler is a plain function that ignores its arguments, so the count lives in a global,
// which has to be zeroed before each visit.
int g_faces;
void count_face(uint32_t *, void *, int)
{
    g_faces++;
}
} // namespace

TEST_F(Box, VisitorReachesTheFaceOncePerFaceuse)
{
    struct nmg_visit_handlers h = {};
    h.vis_face = count_face;
    g_faces = 0;
    nmg_visit(&fu[2]->l.magic, &h, nullptr, nullptr);
    EXPECT_EQ(g_faces, 1);
    g_faces = 0;
    // The shell holds both faceuses of its 6 faces, and the handler runs for each of them: 12
    // calls, not 6.
    nmg_visit(&s->l.magic, &h, nullptr, nullptr);
    EXPECT_EQ(g_faces, 12);
}

TEST_F(Faces, TorusGridIsClosedWithTwoPairsPerEdge)
{
    // Both sizes are above 2, so the neighbours before and after a vertex differ and no two grid
    // sides join the same two vertices. A torus has V - E + F = 0, here 35 - 70 + 35.
    const int n = 7, mm = 5;
    std::vector<struct vertex *> grid(n * mm, nullptr);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < mm; j++) {
            // The remainders close the grid in both directions: for i = 6, j = 4 the corners are
            // 34, 4, 0 and 30. No coordinates are set, as only the connections are tested.
            struct vertex **vp[4] = { &grid[i * mm + j], &grid[((i + 1) % n) * mm + j],
                                      &grid[((i + 1) % n) * mm + (j + 1) % mm],
                                      &grid[i * mm + (j + 1) % mm] };
            nmg_cmface(s, vp, 4);
        }
    check("torus");
    nw::Census c = nw::census(m);
    EXPECT_EQ(c.count("vertex"), (size_t)(n * mm));
    EXPECT_EQ(c.count("edge"), (size_t)(2 * n * mm));
    EXPECT_EQ(c.count("face"), (size_t)(n * mm));
    EXPECT_EQ(tab_count(nmg_vertex_tabulate, &s->l.magic), n * mm);
    EXPECT_EQ(tab_count(nmg_edge_tabulate, &s->l.magic), 2 * n * mm);
    EXPECT_EQ(tab_count(nmg_face_tabulate, &s->l.magic), n * mm);
    expect_two_pairs_per_edge(&s->l.magic);
}

TEST_F(Faces, RepeatedVerticesMakeSeamsOnOneEdge)
{
    // Noted before the face is made, so that the first new corner can be compared with it.
    struct vertex *lone = s->vu_p->v_p;
    struct vertex *S = nullptr, *N = nullptr;
    // Listing the same slot twice gives the same vertex twice, since the second entry sees what
    // the first one stored. The sides are S to S, S to N, N to N and N to S.
    struct vertex **vp[4] = { &S, &S, &N, &N };
    struct faceuse *fu = nmg_cmface(s, vp, 4);
    check("seams");
    EXPECT_EQ(S, lone); /* the shell's lone vertex becomes the first */
    ASSERT_NE(N, nullptr);
    std::vector<struct vertex *> want = { S, S, N, N };
    EXPECT_EQ(loop_verts(first_lu(fu)), want);
    /* S->N (second) and N->S (fourth) share one edge */
    std::vector<struct edgeuse *> eus;
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &first_lu(fu)->down_hd) eus.push_back(eu);
    ASSERT_EQ(eus.size(), 4u);
    EXPECT_EQ(eus[1]->e_p, eus[3]->e_p);
    // The sides S to S and N to N each begin and end at one vertex and keep separate edges.
    EXPECT_NE(eus[0]->e_p, eus[2]->e_p);
    // Both pairs come from this one face, so two pairs do not prove that two faces meet.
    EXPECT_EQ(pairs_of(eus[1]->e_p), 2);
}

TEST_F(Faces, OneAndTwoEntryLists)
{
    struct vertex *a = nullptr;
    // A single entry gives an edge from a back to a: the use and its mate start at the same
    // vertex, and the use is alone in its loop.
    struct vertex **one[1] = { &a };
    struct faceuse *f1 = nmg_cmface(s, one, 1);
    check("one entry");
    struct edgeuse *eu = NMG_LIST_FIRST(struct edgeuse, &first_lu(f1)->down_hd);
    EXPECT_EQ(eu->vu_p->v_p, a);
    EXPECT_EQ(eu->eumate_p->vu_p->v_p, a);
    EXPECT_EQ(eu->l.forw, &first_lu(f1)->down_hd);

    struct vertex *b = nullptr, *c = nullptr;
    struct vertex **two[2] = { &b, &c };
    struct faceuse *f2 = nmg_cmface(s, two, 2);
    check("two entries");
    struct edgeuse *e0 = NMG_LIST_FIRST(struct edgeuse, &first_lu(f2)->down_hd);
    struct edgeuse *e1 = (struct edgeuse *)e0->l.forw;
    // The sides b to c and c to b fall on one edge, so the loop pairs with itself.
    EXPECT_EQ(e0->e_p, e1->e_p);
    EXPECT_EQ(pairs_of(e0->e_p), 2);
}

TEST_F(Faces, SharedSideJoinsTwoFacesAndNotAThird)
{
    struct vertex *g[8] = {};
    struct vertex **q1[4] = { &g[0], &g[1], &g[2], &g[3] };
    struct vertex **q2[4] = { &g[1], &g[0], &g[4], &g[5] }; /* side 0-1 reversed */
    // Runs 0 to 1 like the first quad, on a side that already has its two pairs. The third quad
    // therefore gets an edge of its own, between the same two vertices.
    struct vertex **q3[4] = { &g[0], &g[1], &g[6], &g[7] };
    struct faceuse *f1 = nmg_cmface(s, q1, 4);
    struct faceuse *f2 = nmg_cmface(s, q2, 4);
    check("two quads");
    struct edgeuse *e1 = NMG_LIST_FIRST(struct edgeuse, &first_lu(f1)->down_hd); /* 0 -> 1 */
    struct edgeuse *e2 = NMG_LIST_FIRST(struct edgeuse, &first_lu(f2)->down_hd); /* 1 -> 0 */
    EXPECT_EQ(e1->e_p, e2->e_p);
    EXPECT_EQ(pairs_of(e1->e_p), 2);
    EXPECT_TRUE(e1->radial_p == e2 || e2->radial_p == e1);
    struct faceuse *f3 = nmg_cmface(s, q3, 4);
    check("third quad");
    struct edgeuse *e3 = NMG_LIST_FIRST(struct edgeuse, &first_lu(f3)->down_hd);
    EXPECT_NE(e3->e_p, e1->e_p);
    EXPECT_EQ(pairs_of(e1->e_p), 2);
    EXPECT_EQ(pairs_of(e3->e_p), 1);
    /* another shell never shares */
    struct shell *s2 = nmg_msv(s->r_p);
    // The slots still hold the vertices of the first shell, so only the shell differs, and that is
    // enough to get a new edge.
    struct faceuse *f4 = nmg_cmface(s2, q2, 4);
    check("other shell");
    EXPECT_EQ(pairs_of(NMG_LIST_FIRST(struct edgeuse, &first_lu(f4)->down_hd)->e_p), 1);
}

TEST_F(Faces, CfaceLoopOrderAndNoSharing)
{
    // nmg_cface takes an array of vertex pointers, not of slot addresses, and writes the vertices
    // it makes into the null entries.
    struct vertex *v[4] = {};
    struct faceuse *f1 = nmg_cface(s, v, 4);
    check("cface");
    // The loop starts at the last entry here, unlike nmg_cmface, whose loop starts at the first.
    std::vector<struct vertex *> want = { v[3], v[0], v[1], v[2] };
    EXPECT_EQ(loop_verts(first_lu(f1)), want);
    EXPECT_EQ(f1->orientation, OT_UNSPEC);
    // Names the side v[0] to v[1] of the first face in reverse, the order in which nmg_cmface
    // would have shared the edge.
    struct vertex *w[3] = { v[1], v[0], nullptr };
    struct faceuse *f2 = nmg_cface(s, w, 3);
    check("adjacent cface");
    ASSERT_NE(w[2], nullptr);
    nw::Census c = nw::census(m);
    EXPECT_EQ(c.count("edge"), 7u); /* 4 + 3: the common side is two edges */
    // With a null array all five vertices are new, and the caller gets no pointers to them.
    struct faceuse *f3 = nmg_cface(s, nullptr, 5);
    EXPECT_EQ(loop_verts(first_lu(f3)).size(), 5u);
    /* a hole in f1, and a loop making a face of its own */
    struct vertex *h[3] = {};
    EXPECT_EQ(nmg_add_loop_to_face(s, f1, h, 3, OT_OPPOSITE), f1);
    struct loopuse *hole = (struct loopuse *)f1->lu_hd.back; /* added at the tail */
    EXPECT_EQ(hole->orientation, OT_OPPOSITE);
    // With no face given, a new one is made and its loop becomes OT_SAME, whatever orientation was
    // asked for.
    struct faceuse *f4 = nmg_add_loop_to_face(s, nullptr, nullptr, 3, OT_OPPOSITE);
    EXPECT_EQ(first_lu(f4)->orientation, OT_SAME);
    (void)f2;
    check("loops added");
}

TEST_F(Faces, RefusalsNameTheMaker)
{
    struct vertex *a = nullptr;
    struct vertex **one[2] = { &a, nullptr };
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] { nmg_cmface(s, one, 0); }), "nmg_cmface() trying to make bogus face\n");
    EXPECT_EQ(fatal_of([&] { nmg_cmface(s, nullptr, 3); }), "nmg_cmface\n");
    EXPECT_NE(log.text.find("null pointer to array start"), std::string::npos);
    // A null slot address is refused, while the address of a slot holding null, such as &a, is a
    // valid request for a new vertex.
    struct vertex **nul[1] = { nullptr };
    EXPECT_EQ(fatal_of([&] { nmg_cmface(s, nul, 1); }), "nmg_cmface\n");
    // The first entry is acceptable and the second is not, so the log must name index 1.
    EXPECT_EQ(fatal_of([&] { nmg_cmface(s, one, 2); }), "nmg_cmface\n");
    EXPECT_NE(log.text.find("verts[1]=NULL"), std::string::npos);
    EXPECT_EQ(fatal_of([&] { nmg_cface(s, nullptr, 0); }),
              "nmg_cface() trying to make bogus face\n");
    EXPECT_EQ(fatal_of([&] { nmg_add_loop_to_face(s, nullptr, nullptr, 0, OT_SAME); }),
              "nmg_add_loop_to_face: request to make 0 faces\n");
    // After six refused calls the model must still pass the walk.
    check("after refusals");
}

/* ---- Planes ---- */

class Plane : public Faces {
  protected:
    struct faceuse *poly(const std::vector<std::array<double, 3>> &pts)
    {
        // The slot addresses collected below point into this vector, so it must not grow once they
        // are taken.
        std::vector<struct vertex *> v(pts.size(), nullptr);
        std::vector<struct vertex **> vp;
        for (auto &p : v)
            vp.push_back(&p);
        struct faceuse *fu = nmg_cmface(s, vp.data(), (int)vp.size());
        // Has to follow nmg_cmface, which fills the slots. Each point gets a vertex of its own,
        // even if two points coincide.
        for (size_t i = 0; i < pts.size(); i++)
            at(v[i], pts[i][0], pts[i][1], pts[i][2]);
        return fu;
    }
};

TEST_F(Plane, RefusedLoopsLeaveTheFaceAlone)
{
    kt::LogCapture log;
    // Three different vertices on one line: they span no plane, so the face is left without one.
    struct faceuse *line = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 } });
    EXPECT_EQ(nmg_fu_planeeqn(line, &tol), -1);
    EXPECT_EQ(log.text, "nmg_fu_planeeqn(): Cannot find three distinct vertices\n");
    EXPECT_EQ(line->f_p->g.magic_p, nullptr);
    log.text.clear();
    // A loop of a lone vertex has no edgeuses, which is refused with a different message from the
    // loop of one edgeuse below.
    struct faceuse *vl = nmg_mf(nmg_mlv(&s->l.magic, nullptr, OT_SAME));
    EXPECT_EQ(nmg_fu_planeeqn(vl, &tol), -1);
    EXPECT_EQ(log.text, "nmg_fu_planeeqn(): First loopuse does not contain edges\n");
    log.text.clear();
    struct faceuse *zl = poly({ { 5, 5, 5 } });
    EXPECT_EQ(nmg_fu_planeeqn(zl, &tol), -1);
    EXPECT_EQ(log.text, "nmg_fu_planeeqn(): First loopuse contains only one edgeuse\n");
    log.text.clear();
    /* a fourth corner off the plane of the first three: -1, plane kept */
    struct faceuse *bent = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0.01 } });
    // The return value alone does not tell whether the face has a plane: -1 left none on the
    // straight line above, but here the plane z = 0 stays.
    EXPECT_EQ(nmg_fu_planeeqn(bent, &tol), -1);
    EXPECT_NE(log.text.find("ERROR, verts are not within tol of face"), std::string::npos);
    ASSERT_NE(bent->f_p->g.magic_p, nullptr);
    EXPECT_DOUBLE_EQ(bent->f_p->g.plane_p->N[2], 1.0);
    check("planes refused");
}

TEST_F(Plane, ConcaveOutlineFacesItsWinding)
{
    /* an L counter-clockwise about +Z whose first corner B is reflex */
    struct faceuse *l =
        poly({ { 1, 1, 0 }, { 1, 2, 0 }, { 0, 2, 0 }, { 0, 0, 0 }, { 2, 0, 0 }, { 2, 1, 0 } });
    /* A = (1,1), B = (1,2), C = (0,2): a left turn, convex; rotate so that
     * the first three points turn right at a reflex corner */
    struct faceuse *r =
        poly({ { 2, 1, 1 }, { 1, 1, 1 }, { 1, 2, 1 }, { 0, 2, 1 }, { 0, 0, 1 }, { 2, 0, 1 } });
    ASSERT_EQ(nmg_fu_planeeqn(l, &tol), 0);
    // The first three points, (2,1), (1,1) and (1,2), turn right and alone would give a normal
    // along -Z. The expected +Z has to come from the winding of the whole outline.
    ASSERT_EQ(nmg_fu_planeeqn(r, &tol), 0);
    EXPECT_DOUBLE_EQ(l->f_p->g.plane_p->N[2], 1.0);
    EXPECT_DOUBLE_EQ(r->f_p->g.plane_p->N[2], 1.0);
    // The outline lies at z = 1, so the distance is 1 with the normal up; a flipped normal would
    // give -1.
    EXPECT_DOUBLE_EQ(r->f_p->g.plane_p->N[3], 1.0);
    /* a convex loop keeps the three-point plane exactly */
    struct faceuse *t = poly({ { 0, 0, 3 }, { 1, 0, 3 }, { 0, 1, 3.5 } });
    ASSERT_EQ(nmg_fu_planeeqn(t, &tol), 0);
    plane_t want;
    point_t a = { 0, 0, 3 }, b = { 1, 0, 3 }, c = { 0, 1, 3.5 };
    ASSERT_EQ(kn_make_plane_3pnts(want, a, b, c, &tol), 0);
    // Compared bit for bit, so the face has to use the same three points in the same order as the
    // direct call. The slope to 3.5 keeps the normal off the axes, where rounding would not show.
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(t->f_p->g.plane_p->N[k], want[k]);
    check("concave");
}

TEST_F(Plane, TriangleDumpAndSquareLoopBox)
{
    struct faceuse *tri = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } });
    kt::LogCapture log;
    nmg_pr_fu_brief(tri, nullptr);
    std::vector<size_t> indents;
    size_t pos = 0;
    while (pos < log.text.size()) {
        size_t e = log.text.find('\n', pos);
        // Measures the leading blanks of each line, so the test fixes the nesting but not the
        // wording of the dump.
        indents.push_back(log.text.find_first_not_of(' ', pos) - pos);
        pos = e + 1;
    }
    // Three blanks per level; the couple 6, 9 comes once for each of the triangle's three sides.
    std::vector<size_t> want = { 0, 3, 6, 9, 6, 9, 6, 9 };
    EXPECT_EQ(indents, want) << log.text;
    struct faceuse *sq = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    struct loop *l = first_lu(sq)->l_p;
    nmg_loop_g(l, &tol);
    // A flat loop has no thickness along Z, so the box is widened by 0.00025 each way there, while
    // X and Y keep their exact limits.
    EXPECT_DOUBLE_EQ(l->lg_p->min_pt[2], -0.00025);
    EXPECT_DOUBLE_EQ(l->lg_p->max_pt[2], 0.00025);
    EXPECT_EQ(l->lg_p->min_pt[0], 0);
    EXPECT_EQ(l->lg_p->max_pt[0], 1);
    EXPECT_EQ(l->lg_p->min_pt[1], 0);
    EXPECT_EQ(l->lg_p->max_pt[1], 1);
    check("dump and box");
}
