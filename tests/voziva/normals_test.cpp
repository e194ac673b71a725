/* Outward normals: the top face of a solid in each direction and its
 * refusals. */
#include <math.h>

#include <string.h>

#include <string>

#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_decompose.h"
#include "voziva/nmg_manif.h"
#include "voziva/nmg_normals.h"

namespace {

/* Gives fu's face the bilinear patch z = 1 over the unit square: rows along
 * v, columns along u, so (u, v) is (x, y). */
void unit_top_patch(struct faceuse *fu)
{
    // Order 2 both ways with four knots each and a 2 by 2 mesh. Knots and control points are
    // passed as null and filled in below.
    nmg_face_g_snurb(fu, 2, 2, 4, 4, nullptr, nullptr, 2, 2, (3 << 5) | (2 << 1), nullptr);
    struct face_g_snurb *fg = fu->f_p->g.snurb_p;
    // With order 2, the knots 0, 0, 1, 1 make each parameter run linearly from 0 to 1.
    const fastf_t kv[4] = { 0, 0, 1, 1 };
    for (int i = 0; i < 4; i++)
        fg->u.knots[i] = fg->v.knots[i] = kv[i];
    // Three coordinates a point: i = 2 fills ctl_points[6] to [8] with (0, 1, 1), the corner at u
    // = 0, v = 1.
    const double pts[4][3] = { { 0, 0, 1 }, { 1, 0, 1 }, { 0, 1, 1 }, { 1, 1, 1 } };
    for (int i = 0; i < 4; i++)
        for (int a = 0; a < 3; a++)
            fg->ctl_points[i * 3 + a] = pts[i][a];
}

} // namespace

// Adds a pyramid to the shell fixture; tests that want a box build it themselves.
class Normals : public NmgShellModel {
  protected:
    /* A square pyramid, base z = 0 corners (+-1, +-1), apex (0, 0, 2),
     * faces wound outward; base first, then the four sides. */
    struct faceuse *pyr[5] = {};
    // Null until the first side is made; that nmg_cmface call fills it in and the other three
    // sides then share the vertex.
    struct vertex *apex = nullptr;
    void pyramid()
    {
        struct vertex *b[4] = {};
        // Taken in the order 0, 3, 2, 1, the base is clockwise seen from above, so it faces down.
        // It runs from b[1] to b[0] where side 0 runs from b[0] to b[1], as neighbours in an
        // outward solid must.
        struct vertex **base[4] = { &b[0], &b[3], &b[2], &b[1] };
        pyr[0] = nmg_cmface(s, base, 4);
        for (int i = 0; i < 4; i++) {
            struct vertex **side[3] = { &b[i], &b[(i + 1) % 4], &apex };
            pyr[1 + i] = nmg_cmface(s, side, 3);
        }
        // Coordinates can be set only now, since the vertices did not exist before the faces were
        // made, and they must be set before the planes are fitted.
        const double c[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
        for (int i = 0; i < 4; i++)
            at(b[i], c[i][0], c[i][1], 0);
        at(apex, 0, 0, 2);
        // A failed ASSERT here leaves pyramid() only; the calling test carries on.
        for (struct faceuse *fu : pyr)
            ASSERT_EQ(nmg_fu_planeeqn(fu, &tol), 0);
        check("pyramid");
        ASSERT_GT(ns::shell_volume(s), 0);
    }
};

TEST_F(Normals, TopFaceOfBoxInEachDirection)
{
    // The box comes before the flags, since flags is indexed by record index and needs maxindex
    // entries for the finished model.
    ns::Box b = ns::box(s, 0, 0, 0, 1, &tol);
    std::vector<int32_t> flags((size_t)m->maxindex, 0);
    /* the +x, +y and +z faces */
    EXPECT_EQ(nmg_find_top_face_in_dir(s, 0, flags.data()), b.fu[5]->f_p);
    EXPECT_EQ(nmg_find_top_face_in_dir(s, 1, flags.data()), b.fu[3]->f_p);
    EXPECT_EQ(nmg_find_top_face_in_dir(s, 2, flags.data()), b.fu[1]->f_p);
    /* with the top face flagged, the search reaches one beside it */
    flags[b.fu[1]->f_p->index] = 1;
    // The vertices at z = 1 still touch the four sides, so one of those must come back. The bottom
    // has no vertex up there and cannot.
    struct face *f = nmg_find_top_face_in_dir(s, 2, flags.data());
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f, b.fu[1]->f_p);
    EXPECT_NE(f, b.fu[0]->f_p);
    // With all six faces flagged no candidate is left, so the result is null and the reason is
    // logged.
    for (struct faceuse *fu : b.fu)
        flags[fu->f_p->index] = 1;
    kt::LogCapture log;
    EXPECT_EQ(nmg_find_top_face_in_dir(s, 2, flags.data()), nullptr);
    EXPECT_NE(log.text.find("Find_top_face_in_dir: Could not find extreme vertex"),
              std::string::npos);
    check("box");
}

TEST_F(Normals, IllegalDirection)
{
    // Only 0, 1 and 2 name an axis. One value past each end is tried, and both must give null and
    // a message.
    ns::box(s, 0, 0, 0, 1, &tol);
    std::vector<int32_t> flags((size_t)m->maxindex, 0);
    kt::LogCapture log;
    EXPECT_EQ(nmg_find_top_face_in_dir(s, 3, flags.data()), nullptr);
    EXPECT_EQ(nmg_find_top_face_in_dir(s, -1, flags.data()), nullptr);
    EXPECT_NE(log.text.find("nmg_find_top_face_in_dir: illegal direction: 3\n"), std::string::npos);
    EXPECT_NE(log.text.find("nmg_find_top_face_in_dir: illegal direction: -1\n"),
              std::string::npos);
}

/* Standing on its base, the topmost face in +Z is a side at the apex (the
 * base is flat at the bottom); its outward normal climbs. */
TEST_F(Normals, PyramidTopFaceIsASide)
{
    pyramid();
    std::vector<int32_t> flags((size_t)m->maxindex, 0);
    struct face *f = nmg_find_top_face_in_dir(s, 2, flags.data());
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f, pyr[0]->f_p);
    // Stays -1 if the face found is none of the four sides, which the ASSERT below turns into a
    // failure.
    int side = -1;
    for (int i = 1; i < 5; i++)
        if (pyr[i]->f_p == f)
            side = i;
    ASSERT_GE(side, 1);
    // The side through (-1,-1,0), (1,-1,0) and (0,0,2) has a normal along (0,-4,2), about (0,
    // -0.894, 0.447) at unit length. Hence the bounds 0.4 for the climb here and 0.8 for the
    // sideways part below.
    EXPECT_GT(ns::outward(pyr[side])[2], 0.4);
    /* in -x terms nothing changes: +x finds a side facing +x */
    struct face *fx = nmg_find_top_face_in_dir(s, 0, flags.data());
    ASSERT_NE(fx, nullptr);
    for (int i = 1; i < 5; i++)
        if (pyr[i]->f_p == fx)
            EXPECT_GT(ns::outward(pyr[i])[0], 0.8);
}

/* A box whose top is a bilinear NURBS patch: the search evaluates the
 * surface's normal at the vertexuses and still finds the top. */
TEST_F(Normals, NurbsTopFace)
{
    ns::Box b;
    ns::box_faces(s, b);
    ns::box_place(b, 0, 0, 0, 1);
    // Face 1, the top, gets no plane because the patch is to be its geometry.
    for (int f = 0; f < 6; f++)
        if (f != 1)
            ASSERT_EQ(nmg_fu_planeeqn(b.fu[f], &tol), 0);
    unit_top_patch(b.fu[1]);
    // Each faceuse has vertexuses of its own, so both sides of the face need parameters. As the
    // patch maps (u, v) to (x, y), the corner (1, 0, 1) simply gets (1, 0).
    for (struct faceuse *fu : { b.fu[1], b.fu[1]->fumate_p }) {
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->down_hd)
        {
            const fastf_t *p = eu->vu_p->v_p->vg_p->coord;
            fastf_t uvw[3] = { p[0], p[1], 0 };
            nmg_vertexuse_a_cnurb(eu->vu_p, uvw);
        }
    }
    check("nurbs top");
    std::vector<int32_t> flags((size_t)m->maxindex, 0);
    EXPECT_EQ(nmg_find_top_face_in_dir(s, 2, flags.data()), b.fu[1]->f_p);
    EXPECT_EQ(nmg_find_top_face_in_dir(s, 0, flags.data()), b.fu[5]->f_p);
}

namespace {

/* Box [o, o + size] with the faces listed in flipped wound inward; planes
 * follow the windings. */
ns::Box wound_box(struct shell *s, double o, double size, std::initializer_list<int> flipped,
                  const struct kn_tol *tol)
{
    // One bit a face, as box_faces expects: { 1, 4 } gives 2 + 16 = 18. A face listed twice
    // changes nothing.
    unsigned mask = 0;
    for (int x : flipped)
        mask |= 1u << x;
    ns::Box b;
    ns::box_faces(s, b, mask);
    ns::box_place(b, o, o, o, size);
    for (int f = 0; f < 6; f++)
        nmg_fu_planeeqn(b.fu[f], tol);
    return b;
}

/* Each face of the box points away from (sign +1) or towards (-1) its
 * centre; its OT_SAME loop winds about its outward normal. */
void expect_box_facing(const ns::Box &b, int sign, const std::string &what)
{
    // The mean of the eight corners is the centre of the box.
    double c[3] = { 0, 0, 0 };
    for (int i = 0; i < 8; i++)
        for (int a = 0; a < 3; a++)
            c[a] += b.v[i]->vg_p->coord[a] / 8;
    for (int f = 0; f < 6; f++) {
        // A fix may have turned the face over, leaving b.fu[f] as its OT_OPPOSITE use, so the
        // OT_SAME use is looked up afresh.
        const struct faceuse *fu = ns::same_of(b.fu[f]);
        std::array<double, 3> n = ns::outward(fu);
        const struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
        double cen[3] = { 0, 0, 0 }, newell[3] = { 0, 0, 0 };
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            const fastf_t *p = eu->vu_p->v_p->vg_p->coord;
            // The far end of the edge is the vertex of the mate, which runs the other way.
            const fastf_t *q = eu->eumate_p->vu_p->v_p->vg_p->coord;
            for (int a = 0; a < 3; a++)
                cen[a] += p[a] / 4;
            // Newell's sum gives a vector along the loop's winding normal, twice the loop's area
            // in length. For the unit box's top, (0,0), (1,0), (1,1), (0,1), only the third edge
            // adds to z: (1 - 0) * (1 + 1) = 2.
            newell[0] += (p[1] - q[1]) * (p[2] + q[2]);
            newell[1] += (p[2] - q[2]) * (p[0] + q[0]);
            newell[2] += (p[0] - q[0]) * (p[1] + q[1]);
        }
        double d = 0, w = 0;
        for (int a = 0; a < 3; a++) {
            // d is positive when the normal points away from the centre; on an outward unit box it
            // is 0.5 for each face.
            d += n[a] * (cen[a] - c[a]);
            w += n[a] * newell[a];
        }
        // Only d is multiplied by sign. In a void the faces point at the centre, but each loop
        // must still wind about its own normal, so w has to be positive either way.
        EXPECT_GT(sign * d, 0) << what << " face " << f;
        EXPECT_GT(w, 0) << what << " face " << f << " winds against its plane";
    }
}

} // namespace

TEST_F(Normals, BoxWithTwoFacesReversed)
{
    // Faces 1 (+z) and 4 (-x) share an edge, so the fix meets both a reversed pair side by side
    // and reversed faces next to good ones.
    ns::Box b = wound_box(s, 0, 1, { 1, 4 }, &tol);
    nmg_region_a(r, &tol);
    check("two reversed");
    nmg_fix_decomposed_shell_normals(s, &tol);
    check("fixed");
    expect_box_facing(b, 1, "fixed box");
    EXPECT_NEAR(ns::shell_volume(s), 1, 1e-12);
    EXPECT_EQ(ns::face_count(s), 6);
    // The table is indexed by record index, here that of the faceuse; the caller frees it.
    char *t = nmg_manifolds(m);
    for (int f = 0; f < 6; f++)
        EXPECT_EQ(t[b.fu[f]->index], NMG_MANIFOLD_SOLID) << f;
    nmg_free(t, "manifolds");
}

TEST_F(Normals, BoxAllInsideOut)
{
    // All six windings agree with each other, so only the direction of the whole is wrong: a box
    // of side 2 measures -8 instead of 8.
    ns::Box b = wound_box(s, 0, 2, { 0, 1, 2, 3, 4, 5 }, &tol);
    EXPECT_NEAR(ns::shell_volume(s), -8, 1e-12);
    nmg_fix_decomposed_shell_normals(s, &tol);
    check("fixed");
    expect_box_facing(b, 1, "turned box");
    EXPECT_NEAR(ns::shell_volume(s), 8, 1e-12);
}

TEST_F(Normals, PyramidTopFaceAfterFixing)
{
    pyramid();
    /* turn every face inside out, then let the fix restore them */
    for (struct faceuse *fu : pyr)
        nmg_reverse_face_and_radials(ns::same_of(fu) == fu ? fu : fu->fumate_p, &tol);
    EXPECT_LT(ns::shell_volume(s), 0);
    nmg_fix_decomposed_shell_normals(s, &tol);
    check("fixed pyramid");
    // Base area 4 times height 2, over 3.
    EXPECT_NEAR(ns::shell_volume(s), 4.0 * 2 / 3, 1e-12);
    std::vector<int32_t> flags((size_t)m->maxindex, 0);
    struct face *f = nmg_find_top_face_in_dir(s, 2, flags.data());
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f, pyr[0]->f_p);
    // f->fu_p may be either use of the face, so the OT_SAME one is taken before asking for the
    // normal.
    EXPECT_GT(ns::outward(ns::same_of(f->fu_p))[2], 0.4);
}

TEST_F(Normals, UndecomposedShellIsFatal)
{
    // The boxes share no edge, so a walk from face to face over the edges stays on one of them and
    // the six faces of the other are missed.
    wound_box(s, 0, 1, {}, &tol);
    wound_box(s, 5, 1, {}, &tol);
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] { nmg_fix_decomposed_shell_normals(s, &tol); }),
              "nmg_fix_decomposed_shell_normals: missed faces in shell (was it decomposed?)\n");
    EXPECT_NE(log.text.find("missed 6 faces in shell"), std::string::npos) << log.text;
}

TEST_F(Normals, ReverseFaceAndRadialsTwiceRestores)
{
    ns::Box b = wound_box(s, 0, 1, {}, &tol);
    struct faceuse *fu = b.fu[2];
    // Radials are saved before the reversal, the only time the original ring can still be read.
    std::vector<std::pair<struct edgeuse *, struct edgeuse *>> rad;
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->down_hd)
    rad.push_back({ eu, eu->radial_p });
    nmg_reverse_face_and_radials(fu, &tol);
    check("reversed");
    EXPECT_EQ(fu->orientation, OT_OPPOSITE);
    EXPECT_EQ(fu->f_p->flip, 1);
    for (auto &p : rad)
        EXPECT_EQ(p.first->eumate_p->radial_p, p.second) << "the mate takes the use's place";
    // The first call made the mate the OT_SAME use, so the way back starts from the mate.
    nmg_reverse_face_and_radials(fu->fumate_p, &tol);
    for (auto &p : rad)
        EXPECT_EQ(p.first->radial_p, p.second);
    EXPECT_EQ(fu->orientation, OT_SAME);
    EXPECT_EQ(fu->f_p->flip, 0);
    check("restored");
}


/* One face inside out with its uses placed in the rings as the geometry
 * has them: the walk reaches it through OT_OPPOSITE uses and turns the
 * face alone; as the top face itself (+x is searched first) it is turned
 * with its radials and the walk swaps its neighbours' instead. */
void inside_out_in_geometric_rings(struct model *m, struct shell *s, int face,
                                   const struct kn_tol *tol)
{
    ns::Box b = wound_box(s, 0, 1, { face }, tol);
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &b.fu[face]->lu_hd)->down_hd)
    {
        // Both old radials are read before any link is written. The pairs eu-a and mate-c become
        // mate-a and eu-c, so the face's two uses trade places in the ring and every radial link
        // still points back.
        struct edgeuse *mate = eu->eumate_p, *a = eu->radial_p, *c = mate->radial_p;
        a->radial_p = mate, mate->radial_p = a;
        c->radial_p = eu, eu->radial_p = c;
    }
    nmg_fix_decomposed_shell_normals(s, tol);
    expect_box_facing(b, 1, "fixed");
    EXPECT_NEAR(ns::shell_volume(s), 1, 1e-12);
    char *t = nmg_manifolds(m);
    for (int f = 0; f < 6; f++)
        EXPECT_EQ(t[ns::same_of(b.fu[f])->index], NMG_MANIFOLD_SOLID) << f;
    nmg_free(t, "manifolds");
}

TEST_F(Normals, InsideOutFaceInGeometricRings)
{
    // Face 1 is +z, which the walk comes to from a neighbour.
    inside_out_in_geometric_rings(m, s, 1, &tol);
    check("fixed");
}

TEST_F(Normals, InsideOutTopFaceInGeometricRings)
{
    // Face 5 is +x, the face the search starts from.
    inside_out_in_geometric_rings(m, s, 5, &tol);
    check("fixed");
}

TEST_F(Normals, TwoDisjointBoxes)
{
    ns::Box b1 = wound_box(s, 0, 1, {}, &tol);
    ns::Box b2 = wound_box(s, 5, 2, { 0, 1, 2, 3, 4, 5 }, &tol);
    nmg_region_a(r, &tol);
    // Taken after the boxes and the region attributes are made, so any difference later comes from
    // the fix alone.
    long before = nmg_live_blocks();
    nmg_fix_normals(s, nullptr, &tol);
    check("fixed");
    EXPECT_EQ(nmg_live_blocks(), before) << "the scratch model is gone";
    EXPECT_EQ(ns::face_count(s), 12);
    expect_box_facing(b1, 1, "first");
    expect_box_facing(b2, 1, "second");
    // The unit box gives 1 and the box of side 2 gives 8; the second started at -8.
    EXPECT_NEAR(ns::shell_volume(s), 9, 1e-12);
    EXPECT_EQ(NMG_LIST_FIRST(struct shell, &r->s_hd), s);
    // The shell's forward link is the list head again, so s is the region's only shell.
    EXPECT_EQ(s->l.forw, &r->s_hd) << "no shell left behind";
}

TEST_F(Normals, InnerBoxBecomesAVoid)
{
    ns::Box outer = wound_box(s, 0, 4, {}, &tol);
    // The inner box spans 1 to 2 on each axis, well inside 0 to 4. Both start outward and measure
    // 64 + 1 = 65; turning the inner one into a void gives 63.
    ns::Box inner = wound_box(s, 1, 1, {}, &tol);
    nmg_fix_normals(s, nullptr, &tol);
    check("fixed");
    expect_box_facing(outer, 1, "outer");
    expect_box_facing(inner, -1, "void");
    EXPECT_NEAR(ns::shell_volume(s), 64 - 1, 1e-12);
}

TEST_F(Normals, NestedBoxesFromTheWrongSides)
{
    // Starts at -64 - 1 = -65, so the outer box has to turn while the inner one is already wound
    // as a void should be.
    ns::Box outer = wound_box(s, 0, 4, { 0, 1, 2, 3, 4, 5 }, &tol);
    ns::Box inner = wound_box(s, 1, 1, { 0, 1, 2, 3, 4, 5 }, &tol);
    nmg_fix_normals(s, nullptr, &tol);
    check("fixed");
    expect_box_facing(outer, 1, "outer");
    expect_box_facing(inner, -1, "void");
    EXPECT_NEAR(ns::shell_volume(s), 63, 1e-12);
}

TEST_F(Normals, NonPlanarFaceIsLeftAlone)
{
    ns::Box b;
    ns::box_faces(s, b, 1u << 1); /* the top wound inward */
    ns::box_place(b, 0, 0, 0, 1);
    // Takes faces 0, 5, 2, 3, 4: index 1 is replaced by 5, which leaves just the top without a
    // plane.
    for (int f = 0; f < 5; f++)
        ASSERT_EQ(nmg_fu_planeeqn(b.fu[f == 1 ? 5 : f], &tol), 0);
    /* face 1 stays without geometry first */
    {
        // In a block of its own, so this capture ends before the second one starts.
        kt::LogCapture log;
        nmg_fix_normals(s, nullptr, &tol);
        EXPECT_NE(log.text.find("nmg_fix_normals failed, found a face with no geometry"),
                  std::string::npos)
            << log.text;
    }
    /* then a bilinear patch */
    unit_top_patch(b.fu[1]);
    // Works without a plane on the top, since loop_volume reads only vertex coordinates. From the
    // origin each of +x, +y and +z adds a third, and the reversed top takes one away, leaving
    // about 1/3.
    double vol = ns::shell_volume(s);
    int orient[6];
    for (int f = 0; f < 6; f++)
        orient[f] = b.fu[f]->orientation;
    kt::LogCapture log;
    nmg_fix_normals(s, nullptr, &tol);
    EXPECT_NE(log.text.find("nmg_fix_normals: non-planar face found"), std::string::npos);
    EXPECT_NE(log.text.find("\tcannot fix normals\n"), std::string::npos);
    // An exact comparison is right here: if the refused call leaves loops and coordinates as they
    // were, the same sums come out bit for bit.
    EXPECT_EQ(ns::shell_volume(s), vol);
    for (int f = 0; f < 6; f++)
        EXPECT_EQ(b.fu[f]->orientation, orient[f]);
    check("nurbs");
}

TEST_F(Normals, MoveShellToRegion)
{
    struct shell *s2 = nmg_msv(r);
    struct nmgregion *r2 = nmg_mrsv(m);
    nmg_mv_shell_to_region(s2, r2);
    EXPECT_EQ(s2->r_p, r2);
    // r2 already had the shell made with it, so this also shows that a moved shell goes to the
    // front of the list.
    EXPECT_EQ(NMG_LIST_FIRST(struct shell, &r2->s_hd), s2);
    check("moved");
    kt::LogCapture log;
    // Moving to the region it is already in is only logged; moving to another model, below, is
    // fatal.
    nmg_mv_shell_to_region(s2, r2);
    EXPECT_NE(log.text.find("nmg_mv_shell_to_region: Attempt to move shell to region it is "
                            "already in\n"),
              std::string::npos);
    struct model *m2 = nmg_mm();
    struct nmgregion *other = nmg_mrsv(m2);
    EXPECT_EQ(fatal_of([&] { nmg_mv_shell_to_region(s2, other); }),
              "nmg_mv_shell_to_region: Cannot move shell to a different model\n");
    // The second model belongs to this test, so it is destroyed here.
    nmg_km(m2);
}


/* The whole-shell entry on one connected solid: the scratch copy finds one
 * shell and the source is oriented in place. */
TEST_F(Normals, FixNormalsOfOneSolid)
{
    ns::Box b = wound_box(s, 0, 1, { 1, 4 }, &tol);
    nmg_region_a(r, &tol);
    long before = nmg_live_blocks();
    nmg_fix_normals(s, nullptr, &tol);
    check("fixed");
    EXPECT_EQ(nmg_live_blocks(), before);
    expect_box_facing(b, 1, "fixed box");
    EXPECT_NEAR(ns::shell_volume(s), 1, 1e-12);
    EXPECT_EQ(NMG_LIST_FIRST(struct shell, &r->s_hd), s);
    EXPECT_EQ(NMG_LIST_FIRST(struct nmgregion, &m->r_hd), r);
    // From the head to r and back to the head: r is the model's only region.
    EXPECT_EQ(m->r_hd.forw->forw, &m->r_hd) << "the scratch region is gone";
}

TEST_F(Normals, FixNormalsOfAnInsideOutPyramid)
{
    pyramid();
    // The faces are fresh from pyramid(), so each fu is still the OT_SAME use and needs no lookup.
    // The reversal makes it OT_OPPOSITE, and the last loop checks that the fix has turned it back.
    for (struct faceuse *fu : pyr)
        nmg_reverse_face_and_radials(fu, &tol);
    EXPECT_LT(ns::shell_volume(s), 0);
    nmg_fix_normals(s, nullptr, &tol);
    check("fixed");
    EXPECT_NEAR(ns::shell_volume(s), 8.0 / 3, 1e-12);
    for (struct faceuse *fu : pyr)
        EXPECT_EQ(fu->orientation, OT_SAME);
}

TEST_F(Normals, DecompositionRefusesAnUnorientedFirstFace)
{
    wound_box(s, 0, 1, {}, &tol);
    struct faceuse *head = NMG_LIST_FIRST(struct faceuse, &s->fu_hd);
    // Both uses are changed, because an OT_SAME mate would still give the decomposition a side to
    // start from.
    head->orientation = head->fumate_p->orientation = OT_UNSPEC;
    EXPECT_EQ(fatal_of([&] { nmg_decompose_shell(s, nullptr, &tol); }),
              "First face in shell has no OT_SAME uses!\n");
    // Gives the pair opposite orientations again, so the shell is not left with an unoriented face
    // when the test ends.
    head->orientation = OT_SAME;
    head->fumate_p->orientation = OT_OPPOSITE;
}
