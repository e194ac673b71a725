/* A point against one loop of a face, a loop against another, and the
 * crack test of an edgeuse. */
#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "voziva/nmg_class.h"

/* A 4 x 4 square at z = 1 with a 2 x 2 hole in its middle. */
class ClassLoop : public NmgModel {
  protected:
    struct shell *s = nullptr;
    struct faceuse *fu = nullptr;
    struct loopuse *outer = nullptr, *hole = nullptr;
    // The slots start null and are handed to the face builder; later tests hang a vertex loop on
    // ov[0] and a wire edge on ov[0] and ov[1].
    std::vector<struct vertex *> ov = std::vector<struct vertex *>(4, nullptr);
    std::vector<struct vertex *> hv = std::vector<struct vertex *>(4, nullptr);
    void SetUp() override
    {
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
        fu = nf::face(s, ov, { { 0, 0, 1 }, { 4, 0, 1 }, { 4, 4, 1 }, { 0, 4, 1 } }, &tol);
        outer = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
        nmg_loop_g(outer->l_p, &tol);
        // These corners run clockwise seen from +z, against the outer loop's counter-clockwise
        // ones, so the side of the loop that counts as inside is the face around the square.
        hole = nf::add_loop(s, fu, hv, { { 1, 1, 1 }, { 1, 3, 1 }, { 3, 3, 1 }, { 3, 1, 1 } },
                            OT_OPPOSITE, &tol);
    }
    // skip names an edge the test must leave out of account; null leaves none out.
    int pt_class(double x, double y, double z, const struct loopuse *lu,
                 const struct edge *skip = nullptr)
    {
        point_t p = { x, y, z };
        return nmg_class_pnt_lu_except(p, lu, skip, nullptr, &tol);
    }
};

TEST_F(ClassLoop, PointsAgainstOuterLoopAndHole)
{
    struct {
        double x, y;
        // vs_hole follows the loop's sense, not the square's: (5, 2) lies outside the 2 x 2 square
        // and is AinB, while (2, 2) in its middle is AoutB.
        int vs_outer, vs_hole;
    } cases[] = {
        { 0.5, 0.5, NMG_CLASS_AinB, NMG_CLASS_AinB },        /* in the face */
        { 2, 2, NMG_CLASS_AinB, NMG_CLASS_AoutB },           /* in the hole */
        { 5, 2, NMG_CLASS_AoutB, NMG_CLASS_AinB },           /* beyond both boxes */
        { 2, 0, NMG_CLASS_AonBshared, NMG_CLASS_AinB },      /* on the outer edge */
        { 1, 2, NMG_CLASS_AinB, NMG_CLASS_AonBshared },      /* on the hole's edge */
        { 3, 3, NMG_CLASS_AinB, NMG_CLASS_AonBshared },      /* a hole corner */
        { 4.0001, 2, NMG_CLASS_AonBshared, NMG_CLASS_AinB }, /* within dist */
    };
    for (auto &c : cases) {
        EXPECT_EQ(pt_class(c.x, c.y, 1, outer), c.vs_outer) << c.x << "," << c.y;
        EXPECT_EQ(pt_class(c.x, c.y, 1, hole), c.vs_hole) << c.x << "," << c.y;
    }
}

TEST_F(ClassLoop, PointOffThePlaneIsTakenIntoIt)
{
    // Six above the plane, the point drops to (2, 2, 1) and gets the same answer as in the table
    // above.
    EXPECT_EQ(pt_class(2, 2, 7, hole), NMG_CLASS_AoutB);
    EXPECT_EQ(pt_class(0.5, 0.5, -3, outer), NMG_CLASS_AinB);
}

TEST_F(ClassLoop, IgnoredEdgeDoesNotTouch)
{
    const struct edgeuse *eu = NMG_LIST_FIRST(const struct edgeuse, &outer->down_hd);
    // An edgeuse holds only its starting vertex; the other end is the start of its mate.
    const double *a = eu->vu_p->v_p->vg_p->coord, *b = eu->eumate_p->vu_p->v_p->vg_p->coord;
    double x = (a[0] + b[0]) / 2, y = (a[1] + b[1]) / 2;
    EXPECT_EQ(pt_class(x, y, 1, outer), NMG_CLASS_AonBshared);
    // Without its edge the midpoint still sits on the boundary, so either in or out is accepted,
    // just not on.
    EXPECT_NE(pt_class(x, y, 1, outer, eu->e_p), NMG_CLASS_AonBshared);
}

TEST_F(ClassLoop, VertexLoopIsRefused)
{
    struct loopuse *vl = nmg_mlv(&fu->l.magic, ov[0], OT_SAME);
    EXPECT_EQ(fatal_of([&] { pt_class(1, 1, 1, vl); }), "giving up\n");
    nmg_klu(vl);
}

TEST_F(ClassLoop, LoopsAgainstLoops)
{
    EXPECT_EQ(nmg_classify_lu_lu(hole, outer, nullptr, &tol), NMG_CLASS_AinB);
    // Containment decides between loops, not the hole's sense: as a point, (2, 0) on the outer
    // edge is AinB against the hole, yet the whole outer loop is AoutB.
    EXPECT_EQ(nmg_classify_lu_lu(outer, hole, nullptr, &tol), NMG_CLASS_AoutB);
    // The mate runs over the same edges the other way round, so the two loops coincide.
    EXPECT_EQ(nmg_classify_lu_lu(outer, outer->lumate_p, nullptr, &tol), NMG_CLASS_AonBshared);
    /* a second outer loop beside the first: out of it both ways */
    std::vector<struct vertex *> w(4, nullptr);
    struct loopuse *beside = nf::add_loop(
        s, fu, w, { { 6, 0, 1 }, { 7, 0, 1 }, { 7, 1, 1 }, { 6, 1, 1 } }, OT_SAME, &tol);
    EXPECT_EQ(nmg_classify_lu_lu(beside, outer, nullptr, &tol), NMG_CLASS_AoutB);
    EXPECT_EQ(nmg_classify_lu_lu(outer, beside, nullptr, &tol), NMG_CLASS_AoutB);
    /* a vertex loop inside the hole and one in the face */
    struct vertex *vin = nullptr, *vface = nullptr;
    struct loopuse *l1 = nmg_mlv(&fu->l.magic, nullptr, OT_SAME);
    // A vertex loop's down_hd holds a vertexuse instead of edgeuses, and the vertex made for the
    // null argument is reached through it.
    vin = NMG_LIST_FIRST(struct vertexuse, &l1->down_hd)->v_p;
    at(vin, 2, 2, 1);
    struct loopuse *l2 = nmg_mlv(&fu->l.magic, nullptr, OT_SAME);
    vface = NMG_LIST_FIRST(struct vertexuse, &l2->down_hd)->v_p;
    at(vface, 0.5, 3.5, 1);
    // (2, 2) as a bare point was AoutB against this same loop; as a vertex loop it is AinB, being
    // enclosed by the square.
    EXPECT_EQ(nmg_classify_lu_lu(l1, hole, nullptr, &tol), NMG_CLASS_AinB);
    EXPECT_EQ(nmg_classify_lu_lu(l2, hole, nullptr, &tol), NMG_CLASS_AoutB);
    EXPECT_EQ(nmg_classify_lu_lu(l2, outer, nullptr, &tol), NMG_CLASS_AinB);
    EXPECT_EQ(nmg_classify_lu_lu(l1, l2, nullptr, &tol), NMG_CLASS_AoutB);
    EXPECT_EQ(nmg_classify_lu_lu(l1, l1, nullptr, &tol), NMG_CLASS_AonBshared);
    // A loop with area cannot lie within a single point, so the answer is out even though it
    // surrounds that point.
    EXPECT_EQ(nmg_classify_lu_lu(outer, l1, nullptr, &tol), NMG_CLASS_AoutB);
    check("loops against loops");
}

TEST_F(ClassLoop, LoopsOfTwoFacesAreNotClassified)
{
    std::vector<struct vertex *> w(3, nullptr);
    struct faceuse *other = nf::face(s, w, { { 0, 0, 5 }, { 1, 0, 5 }, { 0, 1, 5 } }, &tol);
    // Dropped onto z = 1 the triangle's corners would all touch the outer square, but -1, which is
    // no class, comes back because the faces differ.
    EXPECT_EQ(
        nmg_classify_lu_lu(NMG_LIST_FIRST(struct loopuse, &other->lu_hd), outer, nullptr, &tol),
        -1);
}

TEST_F(ClassLoop, CrackEdgeuses)
{
    /* A, B, C, B, D: B-C and C-B run back along each other */
    struct vertex *v[4] = {};
    // Slots 1 and 3 point to the same v[1], so B is one vertex used twice; separate slots would
    // give two vertices and no crack.
    struct vertex **q[5] = { &v[0], &v[1], &v[2], &v[1], &v[3] };
    struct faceuse *f = nmg_cmface(s, q, 5);
    struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &f->lu_hd);
    int cracks = 0;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        int c = nmg_eu_is_part_of_crack(eu);
        if (c)
            EXPECT_TRUE((eu->vu_p->v_p == v[1] && eu->eumate_p->vu_p->v_p == v[2]) ||
                        (eu->vu_p->v_p == v[2] && eu->eumate_p->vu_p->v_p == v[1]));
        cracks += c;
    }
    // The five edgeuses are A-B, B-C, C-B, B-D and D-A; only the middle pair counts, each adding
    // 1.
    EXPECT_EQ(cracks, 2);
    KU_LIST_FOR(eu, const struct edgeuse, &outer->down_hd)
    EXPECT_EQ(nmg_eu_is_part_of_crack(eu), 0);
    // The new edge joins the same two corners as a side of the outer loop, but hangs directly from
    // the shell.
    struct edgeuse *w = nmg_me(ov[0], ov[1], s);
    EXPECT_EQ(nmg_eu_is_part_of_crack(w), 0); /* a wire edge is in no loop */
}
