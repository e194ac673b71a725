/*
 * isect_shells_test.cpp: two shells cracked against each other, judged by
 * the closed forms of the Values and by the brute-force checks: no edge
 * of one crosses a face of the other away from a shared vertex, every
 * vertex on the other's surface is used there, both shells stay closed
 * with their volumes.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "isect_check.h"
#include "isect_fixture.h"
#include "isect_spheres.h"
#include "isect_wires.h"
#include "nmg_solids.h"
#include "voziva/nmg_decompose.h"
#include "voziva/nmg_isect.h"
#include "voziva/nmg_shell.h"

namespace {

// Each test lays out the fixture's shells s and s2 in model m, or builds a model of its own,
// cracks the pair and inspects the topology that results. crack() must run once both shells stand:
// it records volume and area before the cut, since the cut changes the faces, and judge() then
// compares the cut shells with those records. The finders and counters turn expected coordinates
// into vertices and ask which shells and faces use them. Tests on wires and lone vertices skip
// judge(), because a shell without faces has no volume to keep.
class IsectShells : public IsectModel {
  protected:
    struct vertex *vat(double x, double y, double z)
    {
        point_t p = { x, y, z };
        return nmg_find_pnt_in_model(m, p, &tol);
    }
    // Counts the vertices of the whole model, so a vertex that both shells use counts once; the
    // expected totals below rely on that.
    size_t verts() const
    {
        struct ku_ptbl t;
        nmg_vertex_tabulate(&t, &m->magic, nullptr);
        size_t n = (size_t)t.end;
        ku_ptbl_free(&t);
        return n;
    }
    // A face has two uses, one per side; taking the OT_SAME use alone adds each face's area once.
    static double area_of(const struct shell *sh)
    {
        double a = 0;
        const struct faceuse *fu;
        KU_LIST_FOR(fu, const struct faceuse, &sh->fu_hd)
        if (fu->orientation == OT_SAME)
            a += nf::face_area(fu);
        return a;
    }
    /* An edge a-b whose fan holds a face of each shell. */
    static bool edge_in_both(const struct vertex *a, const struct vertex *b,
                             const struct shell *sa, const struct shell *sb)
    {
        if (!a || !b)
            return false;
        const struct vertexuse *vu;
        KU_LIST_FOR(vu, const struct vertexuse, &a->vu_hd)
        {
            // A vertexuse may also hang from a loop or a shell, and up is a union, so the magic
            // must be checked before eu_p is read.
            if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC)
                continue;
            const struct edgeuse *eu = vu->up.eu_p;
            // An edgeuse starts at its own vertex and its mate starts at the other end, so this
            // keeps the edges running from a to b.
            if (eu->eumate_p->vu_p->v_p != b)
                continue;
            bool ina = false, inb = false;
            const struct edgeuse *r = eu;
            do {
                // Wire edgeuses belong to no face, hence the null checks on fu below.
                const struct faceuse *fu = nmg_find_fu_of_eu(r);
                if (fu && fu->s_p == sa)
                    ina = true;
                if (fu && fu->s_p == sb)
                    inb = true;
                // Going to the mate and then to its radial neighbour turns to the next face around
                // the same edge; the ring is closed, so the walk comes back to eu.
                r = r->eumate_p->radial_p;
            } while (r != eu);
            if (ina && inb)
                return true;
        }
        return false;
    }
    // The order matters: bounds are refreshed after the vertices were placed by hand, and the
    // reference measures are taken while the shells are still uncut.
    void crack()
    {
        nmg_rebound(m, &tol);
        vol1 = ns::shell_volume(s);
        vol2 = ns::shell_volume(s2);
        area1 = area_of(s);
        area2 = area_of(s2);
        nmg_crackshells(s, s2, nullptr, &tol);
        check("after the crack");
    }
    /* The independent checks of a crack of two closed shells. */
    void judge()
    {
        // The fault check is asked in both directions, since an edge of s through a face of s2 is
        // a different case from the reverse.
        EXPECT_EQ(ic::crack_faults(s, s2, tol.dist), "");
        EXPECT_EQ(ic::crack_faults(s2, s, tol.dist), "");
        EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
        EXPECT_EQ(nmg_check_closed_shell(s2, &tol), 0);
        // Joining vertices may shift the surface by about the tolerance, which changes the volume
        // by at most roughly dist times the area: for a unit box, 6 * dist.
        EXPECT_NEAR(ns::shell_volume(s), vol1, tol.dist * area1);
        EXPECT_NEAR(ns::shell_volume(s2), vol2, tol.dist * area2);
    }
    // Written by crack() before the cut and read by judge(); they mean nothing until crack() has
    // run.
    double vol1 = 0, vol2 = 0, area1 = 0, area2 = 0;
};

TEST_F(IsectShells, TwoCornersOverlappingMeetInAHexagon)
{
    ns::box(s, 0, 0, 0, 1, &tol);
    ns::Box b;
    ns::box_faces(s2, b);
    const double lo[3] = { 0.5, 0.25, 0.125 };
    // The three bits of i choose the low or high side in x, y and z: i = 5 is binary 101 and gives
    // (1.5, 0.25, 1.125).
    for (int i = 0; i < 8; i++) {
        point_t p = { lo[0] + (i & 1), lo[1] + ((i >> 1) & 1), lo[2] + ((i >> 2) & 1) };
        nmg_vertex_gv(b.v[i], p);
    }
    // Planes are fitted only after all eight corners have coordinates, because each face takes its
    // plane from its vertices.
    for (int f = 0; f < 6; f++)
        nmg_fu_planeeqn(b.fu[f], &tol);
    crack();
    // 8 corners of each box and the 6 hexagon corners, each shared by both shells: 8 + 8 + 6 = 22.
    // Crossings left unjoined would raise the count.
    EXPECT_EQ(verts(), 22u);
    // Each corner is where an edge of one box pierces a face of the other, the boxes taking turns:
    // (1, 1, 0.125) is the first box's edge x = y = 1 meeting z = 0.125, and (1, 0.25, 0.125) is
    // the second box's edge meeting x = 1. Listed in order round the hexagon, so neighbours here
    // are joined by a side.
    const std::array<std::array<double, 3>, 6> hex = { { { 1, 1, 0.125 },
                                                         { 1, 0.25, 0.125 },
                                                         { 1, 0.25, 1 },
                                                         { 0.5, 0.25, 1 },
                                                         { 0.5, 1, 1 },
                                                         { 0.5, 1, 0.125 } } };
    struct vertex *hv[6];
    for (int k = 0; k < 6; k++) {
        hv[k] = vat(hex[k][0], hex[k][1], hex[k][2]);
        ASSERT_NE(hv[k], nullptr) << k;
        EXPECT_NE(nmg_find_v_in_shell(hv[k], s, 1), nullptr) << k;
        EXPECT_NE(nmg_find_v_in_shell(hv[k], s2, 1), nullptr) << k;
    }
    // The modulo closes the ring, pairing corner 5 with corner 0.
    for (int k = 0; k < 6; k++)
        EXPECT_TRUE(edge_in_both(hv[k], hv[(k + 1) % 6], s, s2)) << "hexagon side " << k;
    judge();
}

TEST_F(IsectShells, ABoxStandingOnAnotherIsPrintedIntoItsTopFace)
{
    ns::Box a;
    ns::box_faces(s, a);
    // The lower box fills [0,2] x [0,2] x [0,1].
    for (int i = 0; i < 8; i++) {
        point_t p = { 2.0 * (i & 1), 2.0 * ((i >> 1) & 1), 1.0 * ((i >> 2) & 1) };
        nmg_vertex_gv(a.v[i], p);
    }
    ns::Box b;
    ns::box_faces(s2, b);
    // The upper box's bottom is the square [0.5,1.5]^2 at z = 1, strictly inside the lower box's
    // top face, so the two surfaces touch in a plane and no edges cross.
    for (int i = 0; i < 8; i++) {
        point_t p = { 0.5 + (i & 1), 0.5 + ((i >> 1) & 1), 1.0 + ((i >> 2) & 1) };
        nmg_vertex_gv(b.v[i], p);
    }
    for (int f = 0; f < 6; f++) {
        nmg_fu_planeeqn(a.fu[f], &tol);
        nmg_fu_planeeqn(b.fu[f], &tol);
    }
    crack();
    // Only the 8 + 8 original corners: the print in the top face reuses the upper box's bottom
    // corners.
    EXPECT_EQ(verts(), 16u);
    // Corners 2 and 3 are swapped against the bit order so that the walk follows the sides:
    // (0.5,0.5), (1.5,0.5), (1.5,1.5), (0.5,1.5). In plain order, 1 to 2 would be a diagonal.
    const int bottom[4] = { 0, 1, 3, 2 };
    for (int k = 0; k < 4; k++) {
        struct vertex *p = b.v[bottom[k]], *q = b.v[bottom[(k + 1) % 4]];
        EXPECT_NE(nmg_find_v_in_face(p, ns::same_of(a.fu[1])), nullptr) << k;
        EXPECT_TRUE(edge_in_both(p, q, s, s2)) << "bottom side " << k;
    }
    judge();
}

// gap is the distance in x between the facing sides of the two boxes; tried tells whether the
// crack should look at any pair of faces at all.
struct ApartCase {
    const char *name;
    double gap;
    bool tried;
};

TEST_F(IsectShells, BoxesApartBeyondTheToleranceAreNotTried)
{
    const std::vector<ApartCase> cases = {
        /* flat face boxes are padded by dist / 2 on their flat axis */
        { "apart", 4.0 * tol.dist, false },
        { "within the tolerance", 0.25 * tol.dist, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ns::box(s, 0, 0, 0, 1, &tol);
        // The small box spans 0.25 to 0.75 in y and z, so it faces the middle of the side x = 1
        // and the gap alone decides the outcome.
        ns::box(s2, 1 + c.gap, 0.25, 0.25, 0.5, &tol);
        size_t before = verts();
        crack();
        struct nmg_crack_stats st;
        nmg_crackshells_stats(&st);
        EXPECT_EQ(st.pairs > 0, c.tried);
        // Even the pair that is tried makes no new vertex, since the small box's corners
        // themselves lie on the big face within tolerance.
        EXPECT_EQ(verts(), before);
        // The next case builds its boxes in the same shells, so both are emptied first. The list
        // head is read afresh each time because the kill unlinks the entry.
        while (s->fu_hd.forw != &s->fu_hd)
            nmg_kfu((struct faceuse *)s->fu_hd.forw);
        while (s2->fu_hd.forw != &s2->fu_hd)
            nmg_kfu((struct faceuse *)s2->fu_hd.forw);
    }
}

TEST_F(IsectShells, AShellOfOneVertexMeetsTheFaceItLiesOn)
{
    ASSERT_NE(s->vu_p, nullptr);
    struct vertex *v = s->vu_p->v_p;
    // The centre of the box's side x = 1, away from its edges, so exactly one of the six faces
    // should gain a use of the vertex.
    at(v, 1, 0.5, 0.5);
    ns::box(s2, 0, 0, 0, 1, &tol);
    crack();
    int faces_with_v = 0;
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s2->fu_hd)
    if (fu->orientation == OT_SAME)
        faces_with_v += nmg_find_v_in_face(v, fu) != nullptr;
    EXPECT_EQ(faces_with_v, 1);
}

TEST_F(IsectShells, ShellTwosLoneVertexAndWireLoopMeetShellOnesFaces)
{
    ns::box(s, 0, 0, 0, 1, &tol);
    ASSERT_NE(s2->vu_p, nullptr);
    struct vertex *v = s2->vu_p->v_p;
    // The same meeting with the roles exchanged: the vertex is now in the second shell and the
    // faces are in the first, at the centre of the side z = 0.
    at(v, 0.5, 0.5, 0);
    crack();
    int with_v = 0;
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    if (fu->orientation == OT_SAME)
        with_v += nmg_find_v_in_face(v, fu) != nullptr;
    EXPECT_EQ(with_v, 1) << "a use in the bottom face only";
}

/* The loop is broken at its crossings with the top face while the faces
 * are visited; the final edge mending joins the pieces again (the
 * crossing vertices carry only marker loops of the face), and what stays
 * is the crossing's use in the face. */
TEST_F(IsectShells, AWireLoopOfShellTwoLeavesItsCrossingsInShellOnesFace)
{
    ns::Box b = ns::box(s, 0, 0, 0, 1, &tol);
    // One corner is inside the box and two are above it. The two slanting sides rise from z = 0.5
    // to 1.5 and cross z = 1 halfway, at x = 0.6 and x = 0.4; the third side stays above the box.
    iw::loop(s2, { { 0.5, 0.5, 0.5 }, { 0.7, 0.5, 1.5 }, { 0.3, 0.5, 1.5 } }, &tol);
    crack();
    const struct faceuse *top = ns::same_of(b.fu[1]);
    for (double x : { 0.6, 0.4 }) {
        struct vertex *c = vat(x, 0.5, 1);
        ASSERT_NE(c, nullptr) << x;
        struct vertexuse *vu = nmg_find_v_in_face(c, top);
        ASSERT_NE(vu, nullptr) << x;
        EXPECT_EQ(*vu->up.magic_p, NMG_LOOPUSE_MAGIC) << x;
        EXPECT_EQ(vu->up.lu_p->orientation, OT_BOOLPLACE) << x;
    }
}

TEST_F(IsectShells, AWireEdgeLeavingTheOtherShellIsBrokenAndItsInnerPieceCopied)
{
    ns::box(s2, 0, 0, 0, 1, &tol);
    struct edgeuse *eu = iw::edge(s, { 0.5, 0.5, 0.5 }, { 0.5, 0.5, 2 });
    // The shell's lone vertex is gone once the shell holds an edge.
    ASSERT_EQ(s->vu_p, nullptr);
    crack();
    struct vertex *top = vat(0.5, 0.5, 1);
    ASSERT_NE(top, nullptr);
    // The break keeps eu as the piece from the original start, so its mate now starts at the
    // crossing and eu is the inner piece.
    EXPECT_EQ(eu->eumate_p->vu_p->v_p, top);
    int faces_with_top = 0;
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s2->fu_hd)
    if (fu->orientation == OT_SAME)
        faces_with_top += nmg_find_v_in_face(top, fu) != nullptr;
    EXPECT_EQ(faces_with_top, 1);
    /* the inner piece, copied into the box as a wire loop (with its mate) */
    EXPECT_EQ(nf::count(&s2->lu_hd), 2u);
    EXPECT_EQ(ic::crack_faults(s, s2, tol.dist), "");
}

/* The corner overlap with a wire edge through both and one in a face's
 * plane, cracked in a fresh model; the model's vertices afterwards. */
static std::vector<std::array<double, 3>> corner_crack(unsigned debug, const struct kn_tol *tol)
{
    // The model is private to this call, so two runs start from equal input and differ only in the
    // debug flags.
    struct model *mm = nmg_mm();
    struct nmgregion *rr = nmg_mrsv(mm);
    struct shell *a = (struct shell *)rr->s_hd.forw;
    struct shell *b = nmg_msv(rr);
    ns::box(a, 0, 0, 0, 1, tol);
    ns::box(b, 0.5, 0.25, 0.125, 1, tol);
    // This wire runs upright through both boxes and crosses b's faces at z = 0.125 and z = 1.125.
    iw::edge(a, { 0.75, 0.6, -1 }, { 0.75, 0.6, 3 });
    /* and one of b lying in a's top plane, crossing b's x = 0.5 face */
    iw::edge(b, { 0.2, 0.6, 1 }, { 0.9, 0.6, 1 });
    nmg_rebound(mm, tol);
    // nmg_debug is global, so it is set for the crack alone and then put back.
    unsigned saved = nmg_debug;
    nmg_debug = debug;
    nmg_crackshells(a, b, nullptr, tol);
    nmg_debug = saved;
    struct ku_ptbl t;
    nmg_vertex_tabulate(&t, &mm->magic, nullptr);
    std::vector<std::array<double, 3>> out;
    for (int64_t i = 0; i < t.end; i++) {
        // Coordinates are copied out by value, because the model and its vertices are freed before
        // the return.
        const fastf_t *c = ((struct vertex *)t.buffer[i])->vg_p->coord;
        out.push_back({ c[0], c[1], c[2] });
    }
    ku_ptbl_free(&t);
    nmg_km(mm);
    return out;
}

TEST_F(IsectShells, TracingAndVerifyingChangeNothing)
{
    std::vector<std::array<double, 3>> quiet = corner_crack(0, &tol), loud;
    {
        kt::LogCapture log;
        loud = corner_crack(0x20 | 0x40 | 0x200000, &tol);
        EXPECT_NE(log.text.find("nmg_isect_two_face3p("), std::string::npos);
        EXPECT_NE(log.text.find("nmg_isect_edge3p_shell("), std::string::npos);
        EXPECT_NE(log.text.find("nmg_isect_edge2p_face2p("), std::string::npos);
    }
    // Compares exact coordinates in table order, so a changed order of vertex creation may show up
    // as well as a moved point.
    EXPECT_EQ(quiet, loud);
    // 16 box corners and 6 hexagon corners come from the boxes alone; anything above 22 comes from
    // the two wires.
    EXPECT_GT(quiet.size(), 16u + 6u);
}

TEST_F(IsectShells, ShellsOfTwoModelsAreRefused)
{
    struct model *m2 = nmg_mm();
    struct nmgregion *r2 = nmg_mrsv(m2);
    struct shell *o = (struct shell *)r2->s_hd.forw;
    // Both shells are prepared by hand, since crack() rebounds only the fixture's own model.
    nmg_shell_a(o, &tol);
    nmg_shell_a(s, &tol);
    EXPECT_EQ(fatal_of([&] { nmg_crackshells(s, o, nullptr, &tol); }),
              "nmg_crackshells(): shells are not in the same model");
    nmg_km(m2);
}

/* What a crack produced, independent of record addresses. */
static std::vector<std::array<double, 3>> vertex_list(struct model *mm)
{
    struct ku_ptbl t;
    nmg_vertex_tabulate(&t, &mm->magic, nullptr);
    std::vector<std::array<double, 3>> out;
    for (int64_t i = 0; i < t.end; i++) {
        const fastf_t *c = ((struct vertex *)t.buffer[i])->vg_p->coord;
        out.push_back({ c[0], c[1], c[2] });
    }
    ku_ptbl_free(&t);
    return out;
}

TEST_F(IsectShells, OverlappingSpheresCrackTheSameWithAndWithoutTheSearchAids)
{
    // Results are indexed by plain: 0 is the run with the search aids, 1 the run with the plain
    // loops.
    std::vector<std::array<double, 3>> got[2];
    size_t edges[2] = { 0, 0 };
    for (int plain = 0; plain < 2; plain++) {
        struct model *mm = nmg_mm();
        struct nmgregion *rr = nmg_mrsv(mm);
        struct shell *a = (struct shell *)rr->s_hd.forw;
        struct shell *b = nmg_msv(rr);
        isp::sphere(a, 0, 0, 0, 1, 8, 12, &tol);
        // The centres are about 1.17 apart with radii of 1, so the surfaces cross, and the
        // different ring and sector counts give the two spheres different facets.
        isp::sphere(b, 0.9, 0.6, 0.45, 1, 9, 11, &tol);
        nmg_rebound(mm, &tol);
        double va = ns::shell_volume(a), vb = ns::shell_volume(b);
        double aa = area_of(a), ab = area_of(b);
        EXPECT_GT(va, 0);
        // A global switch, cleared straight after the crack so that later tests run with the aids
        // on.
        nmg_isect_plain_loops = plain;
        nmg_crackshells(a, b, nullptr, &tol);
        nmg_isect_plain_loops = 0;
        EXPECT_EQ(fatal_of([&] { nmg_vregion(mm); }), "");
        EXPECT_EQ(ic::crack_faults(a, b, tol.dist), "") << plain;
        EXPECT_EQ(ic::crack_faults(b, a, tol.dist), "") << plain;
        EXPECT_EQ(nmg_check_closed_shell(a, &tol), 0);
        EXPECT_EQ(nmg_check_closed_shell(b, &tol), 0);
        EXPECT_NEAR(ns::shell_volume(a), va, tol.dist * aa);
        EXPECT_NEAR(ns::shell_volume(b), vb, tol.dist * ab);
        got[plain] = vertex_list(mm);
        struct ku_ptbl t;
        nmg_edgeuse_tabulate(&t, &mm->magic, nullptr);
        edges[plain] = (size_t)t.end;
        ku_ptbl_free(&t);
        nmg_km(mm);
    }
    EXPECT_GT(got[0].size(), 2u * (2 + 7 * 12));
    EXPECT_EQ(got[0], got[1]);
    // Equal vertices could still be joined differently, so the number of edgeuses is compared too.
    EXPECT_EQ(edges[0], edges[1]);
}

} // namespace
