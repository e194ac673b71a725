/* Moving, joining, merging and reversing shells, regions and faces; the
 * clean-up passes; radial harmonisation. */
#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_loop.h"
#include "voziva/nmg_radial.h"
#include "voziva/nmg_shell.h"

namespace {

using V = std::vector<struct vertex *>;

// Reads the head of lu_hd as a loopuse, so fu must have at least one loop. Tests that add loops
// keep using this as the face's original loop, since the added ones go to the back.
struct loopuse *first_lu(struct faceuse *fu)
{
    return NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
}

// A face puts both its faceuse and the mate on fu_hd, so the list length is halved.
size_t faces_of(const struct shell *s)
{
    return nf::count(&s->fu_hd) / 2;
}

/* The edgeuse of lu starting at a and ending at b, or null. */
struct edgeuse *eu_of(const struct loopuse *lu, const struct vertex *a, const struct vertex *b)
{
    // Direction counts: the far end is read from the mate's vertex, so a use running b to a does
    // not match. The loop must be made of edges, since the entries are read as edgeuses.
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    if (eu->vu_p->v_p == a && eu->eumate_p->vu_p->v_p == b)
        return eu;
    return nullptr;
}

} // namespace

class Shells : public NmgShellModel {
  protected:
    // Slots match pts by index. Faces that name the same id share that vertex, and a slot stays
    // null until a face first names it.
    V p = V(16, nullptr);
    // Ids 0-3 are the unit square on z = 0. Ids 4-7 extend it into a row reaching x = 3, 8, 9, 14,
    // 15 are the same square at z = 1, and 10-13 stand apart at x 5 to 6.
    std::vector<nf::P3> pts = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 },
                                { 2, 0, 0 }, { 2, 1, 0 }, { 3, 0, 0 }, { 3, 1, 0 },
                                { 0, 0, 1 }, { 1, 0, 1 }, { 5, 5, 0 }, { 6, 5, 0 },
                                { 6, 6, 0 }, { 5, 6, 0 }, { 1, 1, 1 }, { 0, 1, 1 } };
    struct faceuse *make(struct shell *in, const std::vector<int> &ids)
    {
        return nf::face_ids(in, p, ids, pts, &tol);
    }
};

TEST_F(Shells, JoinShellsSharingAPlane)
{
    struct faceuse *a = make(s, { 0, 1, 2, 3 });
    struct shell *s2 = nmg_msv(r);
    struct faceuse *b = make(s2, { 10, 11, 12, 13 });
    // The two squares are apart, but with one plane record between them the join must fuse them
    // into one face of two loops, 1 + 1 = 2 in area.
    nmg_jfg(a->f_p, b->f_p);
    nmg_js(s, s2, nullptr, &tol);
    check("js shared plane");
    EXPECT_EQ(nf::count(&r->s_hd), 1u);
    ASSERT_EQ(faces_of(s), 1u);
    EXPECT_EQ(nf::count(&nf::same_fu(s)->lu_hd), 2u);
    EXPECT_DOUBLE_EQ(nf::face_area(nf::same_fu(s)), 2.0);
}

TEST_F(Shells, JoinShellMovesFacesAndLoneVertex)
{
    make(s, { 0, 1, 2, 3 });
    struct shell *s2 = nmg_msv(r);
    make(s2, { 8, 9, 14, 15 });
    struct shell *s3 = nmg_msv(r); /* a lone vertex only */
    // Taken before the join, because a joined shell is removed from the region and s3 can no
    // longer be read afterwards.
    struct vertex *lone = s3->vu_p->v_p;
    nmg_js(s, s2, nullptr, &tol);
    nmg_js(s, s3, nullptr, &tol);
    check("js faces and vertex");
    EXPECT_EQ(faces_of(s), 2u);
    bool found = false;
    struct loopuse *lu;
    // The magic is tested first: only a lone-vertex loop has a vertexuse at the head of down_hd,
    // and an edgeuse there must not be read as one.
    KU_LIST_FOR(lu, struct loopuse, &s->lu_hd)
    if (lu->down_hd.forw->magic == NMG_VERTEXUSE_MAGIC &&
        NMG_LIST_FIRST(struct vertexuse, &lu->down_hd)->v_p == lone) {
        found = true;
        EXPECT_EQ(lu->orientation, OT_SAME);
    }
    EXPECT_TRUE(found);
}

TEST_F(Shells, JoinShellRefusals)
{
    struct shell *s2 = nmg_msv(r);
    V v(3, nullptr);
    // nf::face_ids is bypassed because nmg_cface leaves the faceuses without an orientation. Such
    // faces are not moved, so s2 is not empty at the end and the join raises.
    nmg_cface(s2, v.data(), 3); /* OT_UNSPEC faceuses */
    EXPECT_EQ(fatal_of([&] { nmg_js(s, s2, nullptr, &tol); }), "nmg_js():  s2 still has faces!\n");
}

TEST_F(Shells, JoinShellWithItselfIsRefusedUntouched)
{
    make(s, { 0, 1, 2, 3 });
    make(s, { 1, 4, 5, 2 });
    EXPECT_EQ(fatal_of([&] { nmg_js(s, s, nullptr, &tol); }),
              "nmg_js():  s1 and s2 are the same shell\n");
    // The refusal has to come before any change, so the model must still pass the walk with both
    // faces in place.
    check("refused js");
    EXPECT_EQ(faces_of(s), 2u);
}

TEST_F(Shells, MergeRegions)
{
    make(s, { 0, 1, 2, 3 });
    struct nmgregion *r2 = nmg_mrsv(m);
    struct shell *s2 = NMG_LIST_FIRST(struct shell, &r2->s_hd);
    make(s2, { 10, 11, 12, 13 });
    nmg_msv(r2);
    nmg_merge_regions(r, r, &tol); /* no-op */
    check("merge with itself");
    EXPECT_EQ(nf::count(&m->r_hd), 2u);
    EXPECT_EQ(nf::count(&r->s_hd), 1u);
    nmg_merge_regions(r, r2, &tol);
    check("merged");
    EXPECT_EQ(nf::count(&m->r_hd), 1u);
    // One shell of r plus the two of r2: the one nmg_mrsv made and the one added by nmg_msv.
    EXPECT_EQ(nf::count(&r->s_hd), 3u);
    struct shell *x;
    // Moving a shell between lists is not enough; its r_p must also be set to the new region.
    KU_LIST_FOR(x, struct shell, &r->s_hd) EXPECT_EQ(x->r_p, r);
    // The region's box must grow with the merge: the square that came from r2 reaches x = 6, while
    // r alone ended at x = 1.
    EXPECT_DOUBLE_EQ(r->ra_p->max_pt[0], 6.0);
    struct model *m2 = nmg_mm();
    struct nmgregion *r3 = nmg_mrsv(m2);
    EXPECT_EQ(fatal_of([&] { nmg_merge_regions(r, r3, &tol); }),
              "nmg_merge_regions: Tried to merge regions from different models!!");
    // TearDown kills m alone and then compares live blocks with the start, so the second model has
    // to be killed here.
    nmg_km(m2);
}

TEST_F(Shells, ReverseFaceAndInvertShell)
{
    struct faceuse *a = make(s, { 0, 1, 2, 3 });
    struct faceuse *b = make(s, { 1, 4, 5, 2 });
    nmg_reverse_face(a);
    // Orientation and flip change together, so they cancel in nf::normal_of: a had OT_SAME with
    // flip 0 and now has OT_OPPOSITE with flip 1, both giving +N. It is the mate, now OT_SAME,
    // whose normal is -N.
    EXPECT_EQ(a->orientation, OT_OPPOSITE);
    EXPECT_EQ(a->fumate_p->orientation, OT_SAME);
    EXPECT_EQ(a->f_p->flip, 1);
    nmg_reverse_face(a);
    EXPECT_EQ(a->orientation, OT_SAME);
    EXPECT_EQ(a->f_p->flip, 0);
    nmg_invert_shell(s);
    check("inverted");
    EXPECT_EQ(a->f_p->flip, 1);
    EXPECT_EQ(b->f_p->flip, 1);
    EXPECT_EQ(a->orientation, OT_OPPOSITE);
    EXPECT_EQ(b->orientation, OT_OPPOSITE);
    /* the outward normal is turned, the area about it keeps its sign */
    EXPECT_DOUBLE_EQ(nf::face_area(a->fumate_p), 1.0);
    V v(3, nullptr);
    struct faceuse *bare = nmg_cface(s, v.data(), 3);
    EXPECT_NE(fatal_of([&] { nmg_reverse_face(bare); }), "");
}

TEST_F(Shells, RedundantWireStructure)
{
    struct faceuse *a = make(s, { 0, 1, 2, 3 });
    /* a wire edge on a face edge, a vertex loop on a face vertex, and one
     * on a vertex nothing else uses */
    struct edgeuse *w = nmg_me(p[0], p[1], s);
    // nmg_me gives the wire an edge of its own between the same vertices. The join moves it onto
    // the face's edge, which is what makes it redundant.
    nmg_je(eu_of(first_lu(a), p[0], p[1]), w);
    nmg_mlv(&s->l.magic, p[2], OT_SAME);
    struct loopuse *keep = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    at(NMG_LIST_FIRST(struct vertexuse, &keep->down_hd)->v_p, 9, 9, 9);
    nmg_rm_redundancies(s, nullptr, &tol);
    check("wires removed");
    EXPECT_TRUE(ku_list_is_empty(&s->eu_hd));
    // One loop is left, counted twice because its loopuse and mate are both on lu_hd. The loops
    // are compared by l_p since either of the two may come first.
    ASSERT_EQ(nf::count(&s->lu_hd), 2u);
    EXPECT_EQ(NMG_LIST_FIRST(struct loopuse, &s->lu_hd)->l_p, keep->l_p);
}

TEST_F(Shells, RedundantCoincidentHoleKillsFace)
{
    struct faceuse *a = make(s, { 0, 1, 2, 3 });
    // The same four corners in reverse order, so the hole covers the outer loop exactly but runs
    // against it.
    V hv = { p[0], p[3], p[2], p[1] };
    nmg_add_loop_to_face(s, a, hv.data(), 4, OT_OPPOSITE);
    struct loopuse *hole = (struct loopuse *)a->lu_hd.back;
    const int ring[4] = { 0, 1, 2, 3 };
    for (int i = 0; i < 4; i++) {
        struct vertex *u = p[ring[i]], *v = p[ring[(i + 1) % 4]];
        // The hole runs the other way, so its use of side u-v starts at v. For i = 3, u is p[3]
        // and v is p[0], and the hole's use goes from p[0] to p[3].
        struct edgeuse *h = eu_of(hole, v, u);
        ASSERT_NE(h, nullptr);
        nmg_je(eu_of(first_lu(a), u, v), h);
    }
    check("hole on outer");
    EXPECT_EQ(nmg_classify_lu_lu(first_lu(a), hole, nullptr, &tol), NMG_CLASS_AonBshared);
    nmg_rm_redundancies(s, nullptr, &tol);
    check("face gone");
    // Outer loop and hole cancel, and a face left without loops is removed with them.
    EXPECT_EQ(faces_of(s), 0u);
}

TEST_F(Shells, SanitizeRemovesMarkers)
{
    struct faceuse *a = make(s, { 0, 1, 2, 3 });
    nmg_mlv(&a->l.magic, p[0], OT_BOOLPLACE);
    // p[10] is still null here, so this marker gets a new vertex, while the one above sits on a
    // corner of the face. The pass must clear both the shell's own list and the lists of its
    // faces.
    nmg_mlv(&s->l.magic, p[10] ? p[10] : nullptr, OT_BOOLPLACE);
    nmg_sanitize_s_lv(s, OT_BOOLPLACE);
    check("sanitized");
    EXPECT_EQ(nf::count(&a->lu_hd), 1u);
    EXPECT_TRUE(ku_list_is_empty(&s->lu_hd));
}

/* Two adjacent quadrilaterals on z = 0 with planes of their own, and a
 * third face elsewhere. */
class Coplanar : public Shells {
  protected:
    struct faceuse *a = nullptr, *b = nullptr;
    void SetUp() override
    {
        Shells::SetUp();
        make(s, { 8, 9, 14, 15 }); /* z = 1, first in the walk */
        a = make(s, { 0, 1, 2, 3 });
        b = make(s, { 1, 4, 5, 2 });
        // With separate plane records the merge has to compare the plane values; a shared record
        // would let it succeed without doing so.
        ASSERT_NE(a->f_p->g.plane_p, b->f_p->g.plane_p);
    }
    /* The OT_SAME faceuse whose first vertex lies on z = 0. */
    struct faceuse *on_z0()
    {
        struct faceuse *fu;
        KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
        {
            // The exact test against zero holds because the coordinates come straight from pts.
            // Each first loop must consist of edges whose vertices have geometry.
            const struct edgeuse *eu = NMG_LIST_FIRST(const struct edgeuse, &first_lu(fu)->down_hd);
            if (fu->orientation == OT_SAME && eu->vu_p->v_p->vg_p->coord[2] == 0)
                return fu;
        }
        return nullptr;
    }
};

TEST_F(Coplanar, MergeIntoTwoLoops)
{
    // With 0 as the third argument the merged face keeps both squares as separate loops, still
    // meeting at edge 1-2.
    nmg_shell_coplanar_face_merge(s, &tol, 0, nullptr);
    check("merged");
    EXPECT_EQ(faces_of(s), 2u);
    struct faceuse *z0 = on_z0();
    ASSERT_NE(z0, nullptr);
    EXPECT_EQ(nf::count(&z0->lu_hd), 2u);
    EXPECT_DOUBLE_EQ(nf::face_area(z0), 2.0);
}

TEST_F(Coplanar, MergeAndSimplifyIntoOneLoop)
{
    nmg_shell_coplanar_face_merge(s, &tol, 1, nullptr);
    check("merged, simplified");
    struct faceuse *z0 = on_z0();
    ASSERT_NE(z0, nullptr);
    ASSERT_EQ(nf::count(&z0->lu_hd), 1u);
    // Two squares have 4 + 4 edgeuses, and dropping the two on the shared edge leaves 6. Vertices
    // 1 and 2 stay although they now lie in the middle of straight sides.
    EXPECT_EQ(nf::count(&first_lu(z0)->down_hd), 6u);
    EXPECT_DOUBLE_EQ(nf::face_area(z0), 2.0);
    EXPECT_TRUE(nf::orientations_agree(z0));
}

TEST_F(Coplanar, DistinctDistancesOrOpposedNormalsStay)
{
    /* b lifted by dist: its plane's distance differs by dist */
    b->f_p->g.plane_p->N[3] += tol.dist;
    nmg_shell_coplanar_face_merge(s, &tol, 0, nullptr);
    EXPECT_EQ(faces_of(s), 3u);
    // Undone first, so that the opposed normal alone keeps the faces apart in the second pass.
    b->f_p->g.plane_p->N[3] -= tol.dist;
    nmg_reverse_face(b);
    nmg_shell_coplanar_face_merge(s, &tol, 0, nullptr);
    EXPECT_EQ(faces_of(s), 3u);
    check("left alone");
}

TEST_F(Shells, SimplifyShellOfSpurEmpties)
{
    // Two ids give a loop that runs from p[0] to p[1] and back, enclosing nothing. Simplifying
    // removes it and then the face, and the result 1 reports the emptied shell.
    make(s, { 0, 1 });
    EXPECT_EQ(nmg_simplify_shell(s, nullptr), 1);
    check("spur shell");
    EXPECT_EQ(faces_of(s), 0u);
}

TEST_F(Shells, MarkFlipsOfAFan)
{
    struct faceuse *a = make(s, { 0, 1, 2, 3 });
    struct faceuse *b = make(s, { 1, 4, 5, 2 });
    /* radial entries by hand: SAME, SAME, OPP, OPP */
    struct faceuse *fus[4] = { a, b, a->fumate_p, b->fumate_p };
    struct ku_list hd;
    ku_list_init(&hd);
    struct nmg_radial rad[4] = {};
    for (int i = 0; i < 4; i++) {
        rad[i].l.magic = 0x52614421;
        rad[i].fu = fus[i];
        rad[i].s = s;
        rad[i].existing = 1;
        rad[i].eu = NMG_LIST_FIRST(struct edgeuse, &first_lu(fus[i])->down_hd);
        ku_list_insert(&hd, &rad[i].l);
    }
    EXPECT_EQ(nmg_radial_mark_flips(&hd, s, &tol), 2);
    // Orientations must alternate round the edge. Flipping entries 1 and 2 turns SAME, SAME, OPP,
    // OPP into SAME, OPP, SAME, OPP.
    EXPECT_EQ(rad[0].flip + rad[3].flip, 0);
    EXPECT_EQ(rad[1].flip + rad[2].flip, 2);
    /* an odd count answers the count */
    ku_list_dequeue(&rad[3].l);
    // The first call left its marks in the entries, so they are cleared before the three remaining
    // ones are passed.
    for (auto &x : rad)
        x.flip = 0;
    EXPECT_EQ(nmg_radial_mark_flips(&hd, s, &tol), 3);
}

TEST_F(Shells, HarmonizeRestoresAnExchangedUse)
{
    struct faceuse *a = make(s, { 0, 1, 2, 3 });
    // The loop 1, 9, 14, 2 closes from 2 to 1, against a's use from 1 to 2, and the two faces
    // share that edge.
    struct faceuse *b = make(s, { 1, 9, 14, 2 }); /* standing up on x = 1 */
    struct edgeuse *ea = eu_of(first_lu(a), p[1], p[2]);
    ASSERT_NE(ea, nullptr);
    ASSERT_NE(ea->radial_p, ea->eumate_p);
    struct edgeuse *before = ea->radial_p;
    /* exchange b's use of the edge with its mate */
    struct edgeuse *x = before->eumate_p == ea ? nullptr : before;
    ASSERT_NE(x, nullptr);
    // Both old neighbours are read before the writes below overwrite them. Radial links are
    // mutual, so the exchange sets four pointers: ea is paired with xm, and c with x.
    struct edgeuse *xm = x->eumate_p, *c = xm->radial_p, *d = x->radial_p;
    d->radial_p = xm;
    xm->radial_p = d;
    c->radial_p = x;
    x->radial_p = c;
    EXPECT_NE(ea->radial_p, before);
    nmg_s_radial_harmonize(s, nullptr, &tol);
    check("harmonized");
    EXPECT_EQ(ea->radial_p, before);
}

TEST_F(Shells, RedundantNestedOuterLoops)
{
    struct faceuse *a = make(s, { 0, 1, 2, 3 });
    V big(4, nullptr), island(4, nullptr), hole(4, nullptr), lone(4, nullptr);
    /* the face's loop is the unit square; add a 10 x 10 outer loop round it */
    struct loopuse *outer = nf::add_loop(
        s, a, big, { { -5, -5, 0 }, { 5, -5, 0 }, { 5, 5, 0 }, { -5, 5, 0 } }, OT_SAME, &tol);
    nf::add_loop(s, a, hole, { { 2, 2, 0 }, { 2, 4, 0 }, { 4, 4, 0 }, { 4, 2, 0 } }, OT_OPPOSITE,
                 &tol);
    struct loopuse *kept = nf::add_loop(
        s, a, island, { { 2.5, 2.5, 0 }, { 3.5, 2.5, 0 }, { 3.5, 3.5, 0 }, { 2.5, 3.5, 0 } },
        OT_SAME, &tol);
    nmg_rm_redundancies(s, nullptr, &tol);
    check("nested");
    /* the unit square lies in the big loop with no hole between: gone; the
     * island inside the hole stays */
    EXPECT_EQ(nf::count(&a->lu_hd), 3u);
    bool has_outer = false, has_island = false;
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &a->lu_hd)
    {
        // The pointers are only compared, never followed, so this works even if a loop was killed.
        has_outer |= lu == outer;
        has_island |= lu == kept;
    }
    EXPECT_TRUE(has_outer);
    EXPECT_TRUE(has_island);
}

/* Merge order: a row of three squares merges the first two (the second's
 * box touches the first's), the third stays apart; a face far away on the
 * first face's own plane record merges whatever its box. */
TEST_F(Shells, CoplanarMergeOrderAndSharedPlane)
{
    struct faceuse *a = make(s, { 0, 1, 2, 3 });
    make(s, { 1, 4, 5, 2 });
    // In x the boxes span 0 to 1, 1 to 2 and 2 to 3. This one touches the second square but not
    // the first, and the first face's box is what counts, even after it has taken in the second.
    make(s, { 4, 6, 7, 5 });
    struct faceuse *far = make(s, { 10, 11, 12, 13 });
    nmg_jfg(a->f_p, far->f_p);
    size_t before = faces_of(s);
    nmg_shell_coplanar_face_merge(s, &tol, 0, nullptr);
    check("ordered merge");
    EXPECT_EQ(before, 4u);
    /* the far face joined its plane record's face; of the row, two merged */
    EXPECT_EQ(faces_of(s), 2u);
    // Merging must not lose or double any area. Only OT_SAME sides are summed, because a mate's
    // area is positive about its own normal too and would bring the total to 8.
    double total = 0;
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    if (fu->orientation == OT_SAME)
        total += nf::face_area(fu);
    EXPECT_DOUBLE_EQ(total, 4.0);
}
