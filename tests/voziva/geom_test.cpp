/* Geometry and boxes: sharing, widening, NURBS records and their refusals. */
#include <math.h>

#include "nmg_fixture.h"
#include "voziva/nurb_util.h"

// Fixture with one region in the model m and s as its first shell. That shell starts out holding
// nothing but a lone vertexuse, which several tests take from s->vu_p as a ready vertex.
class Geom : public NmgModel {
  protected:
    struct shell *s = nullptr;
    void SetUp() override
    {
        // The base SetUp has to run first, because the next line builds its region in m.
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    }
    /* A face of one vertex loop at p. */
    struct faceuse *point_face(struct vertex *v)
    {
        return nmg_mf(nmg_mlv(&s->l.magic, v, OT_SAME));
    }
};

TEST_F(Geom, VertexLoopBoxIsWidenedByHalfTheTolerance)
{
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    at(((struct vertexuse *)lu->down_hd.forw)->v_p, 1, 2, 3);
    nmg_loop_g(lu->l_p, &tol);
    const struct loop_g *lg = lu->l_p->lg_p;
    double want[3] = { 1, 2, 3 };
    for (int k = 0; k < 3; k++) {
        // The box of a single point would have no thickness. Half the tolerance is added on both
        // sides: x = 1 gives 0.99975 to 1.00025.
        EXPECT_DOUBLE_EQ(lg->min_pt[k], want[k] - 0.00025);
        EXPECT_DOUBLE_EQ(lg->max_pt[k], want[k] + 0.00025);
    }
    // The shell box is built from the loop box and the region box from the shell box, so the order
    // of the calls matters. Neither step widens again: the shell minimum is still 0.99975 and the
    // region maximum 3.00025.
    nmg_shell_a(s, &tol);
    EXPECT_DOUBLE_EQ(s->sa_p->min_pt[0], 1 - 0.00025);
    nmg_region_a(s->r_p, &tol);
    EXPECT_DOUBLE_EQ(s->r_p->ra_p->max_pt[2], 3 + 0.00025);
    check("boxes");
}

TEST_F(Geom, RegionWithoutShellsKeepsTheEmptyBox)
{
    struct nmgregion *r = s->r_p;
    nmg_ks(s);
    nmg_region_a(r, &tol);
    // With nothing to bound, the box stays inside out, minimum above maximum, so that the first
    // point merged into it would set both ends.
    EXPECT_EQ(r->ra_p->min_pt[0], 1e73);
    EXPECT_EQ(r->ra_p->max_pt[0], -1e73);
    check("empty region box");
}

TEST_F(Geom, FacePlaneHonoursFlipAndSharing)
{
    struct vertex *v = s->vu_p->v_p;
    at(v, 0, 0, 0);
    // Two separate faces over one vertex. They share no plane until nmg_jfg() puts fb on the plane
    // of fa.
    struct faceuse *fa = point_face(v);
    struct faceuse *fb = point_face(v);
    plane_t pl = { 1, 2, 3, 4 };
    nmg_face_g(fa, pl);
    EXPECT_EQ(fa->orientation, OT_SAME);
    EXPECT_EQ(fa->fumate_p->orientation, OT_OPPOSITE);
    nmg_jfg(fa->f_p, fb->f_p);
    EXPECT_EQ(fb->f_p->g.plane_p, fa->f_p->g.plane_p);
    // Both faces are linked on the list of the plane record, and its length tells how many faces
    // use the plane.
    EXPECT_EQ(ku_list_len(&fa->f_p->g.plane_p->f_hd), 2u);
    check("shared plane");

    // A flipped face stores its plane negated, here (-1, -2, -3, -4). The record is shared, so fa
    // sees the new values too.
    fb->f_p->flip = 1;
    nmg_face_g(fb, pl);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(fa->f_p->g.plane_p->N[k], -pl[k]);

    struct face_g_plane *old = fa->f_p->g.plane_p;
    // Unlike nmg_face_g(), this call must not disturb the other face: as the plane is shared, fb
    // gets a fresh record holding pl as given, with flip cleared, and fa keeps the old one.
    nmg_face_new_g(fb, pl);
    EXPECT_NE(fb->f_p->g.plane_p, old);
    EXPECT_EQ(fb->f_p->flip, 0);
    EXPECT_EQ(fb->f_p->g.plane_p->N[3], 4);
    EXPECT_EQ(fa->f_p->g.plane_p, old);
    nmg_face_new_g(fb, pl); /* alone on its plane now: rewritten in place */
    EXPECT_EQ(ku_list_len(&fb->f_p->g.plane_p->f_hd), 1u);
    check("new plane");
}

TEST_F(Geom, FaceBoxLeavesOutBoolplaceLoops)
{
    struct vertex *v = s->vu_p->v_p;
    at(v, 0, 0, 0);
    struct faceuse *fu = point_face(v);
    struct loopuse *far = nmg_mlv(&fu->l.magic, nullptr, OT_BOOLPLACE);
    at(((struct vertexuse *)far->down_hd.forw)->v_p, 10, 10, 10);
    nmg_face_bb(fu->f_p, &tol);
    // Only the loop at the origin counts towards the face box. The far loop still gets a box of
    // its own from the same call, as the next line shows.
    EXPECT_DOUBLE_EQ(fu->f_p->max_pt[0], 0.00025);
    EXPECT_DOUBLE_EQ(far->l_p->lg_p->max_pt[0], 10.00025);
    check("boolplace box");
}

TEST_F(Geom, WireEdgeLineIsSharedAcrossTheFan)
{
    struct edgeuse *eu = nmg_me(nullptr, nullptr, s);
    at(eu->vu_p->v_p, 1, 0, 0);
    at(eu->eumate_p->vu_p->v_p, 0, 0, 0);
    nmg_edge_g(eu);
    const struct edge_g_lseg *eg = eu->g.lseg_p;
    EXPECT_EQ(eu->eumate_p->g.lseg_p, eg);
    // The direction is this use's vertex minus its mate's, (1, 0, 0) - (0, 0, 0), and the line
    // starts at this use's own vertex.
    EXPECT_EQ(eg->e_dir[0], 1.0);
    EXPECT_EQ(eg->e_pt[0], 1.0);
    // Each of the two edgeuses is linked on the list of the line.
    EXPECT_EQ(ku_list_len(&eg->eu_hd2), 2u);
    EXPECT_EQ(fatal_of([&] { nmg_edge_g(eu); }), "nmg_edge_g() geometry already assigned\n");
    check("line");
}

TEST_F(Geom, ZeroLengthEdgesAreRefused)
{
    // An edge that leaves and enters the same vertex is refused by its topology. The second edge,
    // e2, has two distinct vertices at one position and is refused by its computed length.
    struct edgeuse *eu = nmg_meonvu(s->vu_p);
    at(eu->vu_p->v_p, 0, 0, 0);
    EXPECT_EQ(fatal_of([&] { nmg_edge_g(eu); }),
              "nmg_edge_g(): Warning - edge runs from+to same vertex, 0 len!\n");
    struct edgeuse *e2 = nmg_me(nullptr, nullptr, s);
    at(e2->vu_p->v_p, 5, 5, 5);
    at(e2->eumate_p->vu_p->v_p, 5, 5, 5);
    kt::LogCapture log;
    // Counted after the edge and its coordinates exist, so a difference can come only from the
    // refused call.
    long before = nmg_live_blocks();
    EXPECT_EQ(fatal_of([&] { nmg_edge_g(e2); }), "nmg_edge_g():  0 length edge\n");
    EXPECT_NE(log.text.find("nmg_edge_g(): e_dir too small (0.000000, 0.000000, 0.000000)\n"),
              std::string::npos);
    EXPECT_NE(log.text.find("nmg_edge_g(): Forcing e_dir to (1.000000, 0.000000, 0.000000)\n"),
              std::string::npos);
    /* the refusal comes before the line is made */
    EXPECT_EQ(nmg_live_blocks() - before, 0);
    check("after refusal");
}

TEST_F(Geom, VertexuseNormalsAndParameters)
{
    struct edgeuse *eu = nmg_me(nullptr, nullptr, s);
    vect_t n = { 0, 0, 2 };
    nmg_vertexuse_nv(eu->vu_p, n);
    // Setting a normal twice is allowed, while a second set of curve parameters is refused further
    // down. The normal is stored without being scaled to unit length.
    nmg_vertexuse_nv(eu->vu_p, n);
    EXPECT_EQ(eu->vu_p->a.plane_p->N[2], 2.0);
    double uvw[3] = { 0.5, 0.25, 0 };
    nmg_vertexuse_a_cnurb(eu->eumate_p->vu_p, uvw);
    EXPECT_EQ(fatal_of([&] { nmg_vertexuse_nv(eu->eumate_p->vu_p, n); }),
              "nmg_vertexuse_nv() Illegal assignment of normal vector to edge_g_cnurb vertexuse\n");
    EXPECT_EQ(fatal_of([&] { nmg_vertexuse_a_cnurb(eu->eumate_p->vu_p, uvw); }),
              "nmg_vertexuse_a_cnurb() vu has attribute already\n");
    check("attributes");
}

TEST_F(Geom, EmptyShellBoxIsRefused)
{
    // Killing the lone vertexuse leaves the shell with nothing to take a box from.
    nmg_kvu(s->vu_p);
    EXPECT_EQ(fatal_of([&] { nmg_shell_a(s, &tol); }), "nmg_shell_a\n");
}

TEST(NurbUtil, KvknotAndSurfaceBound)
{
    struct knot_vector kv = { 0, 0, nullptr };
    // Order 3 with one interior knot gives 2 * 3 + 1 = 7 knots: three at the lower end, 0.5 in the
    // middle and three at the upper end.
    nmg_nurb_kvknot(&kv, 3, 0.0, 1.0, 1);
    ASSERT_EQ(kv.k_size, 7);
    double want[7] = { 0, 0, 0, 0.5, 1, 1, 1 };
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(kv.knots[i], want[i]);
    // The magic number is left to the caller; nmg_edge_g_cnurb() does set it. The knots are the
    // caller's to free.
    EXPECT_EQ(kv.magic, 0u);
    nmg_free(kv.knots, "test knots");

    point_t lo, hi;
    // A null surface returns -1, but the bounds have already been reset to an empty box.
    EXPECT_EQ(nmg_nurb_s_bound(nullptr, lo, hi), -1);
    EXPECT_EQ(lo[0], INFINITY);
    struct face_g_snurb srf = {};
    // Points are stored as x, y, z, weight. The first, (2, 4, 6) over weight 2, becomes (1, 2, 3).
    // The second cannot be divided by its weight of 0, which is logged without failing the call.
    double pts[2 * 4] = { 2, 4, 6, 2, /* weight 0 */ 1, 1, 1, 0 };
    srf.s_size[0] = 1;
    srf.s_size[1] = 2;
    srf.pt_type = (4 << 5) | (2 << 1) | 1;
    srf.ctl_points = pts;
    kt::LogCapture log;
    EXPECT_EQ(nmg_nurb_s_bound(&srf, lo, hi), 0);
    EXPECT_EQ(lo[0], 1.0);
    EXPECT_EQ(hi[2], 3.0);
    EXPECT_NE(log.text.find("nurb_s_bound:  H too small\n"), std::string::npos);
}

// Adds a face on a surface whose loop is one edge running from a vertex back to itself. The
// parameters of its two ends differ, (0, 0) and (1, 1), so a curve on the surface can still have
// length.
class Nurbs : public Geom {
  protected:
    struct faceuse *fu = nullptr;
    struct edgeuse *eu = nullptr;
    void SetUp() override
    {
        Geom::SetUp();
        struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
        fu = nmg_mf(lu);
        eu = nmg_meonvu((struct vertexuse *)lu->down_hd.forw);
        at(eu->vu_p->v_p, 0, 0, 0);
        // The surface comes before the parameters and curves that refer to it. Order 2 with 4
        // knots each way has no interior knots and goes with 4 - 2 = 2 points each way.
        nmg_face_g_snurb(fu, 2, 2, 4, 4, nullptr, nullptr, 2, 2, (3 << 5) | (2 << 1), nullptr);
        double a[3] = { 0, 0, 0 }, b[3] = { 1, 1, 0 };
        nmg_vertexuse_a_cnurb(eu->vu_p, a);
        nmg_vertexuse_a_cnurb(eu->eumate_p->vu_p, b);
    }
};

TEST_F(Nurbs, DefaultCurveGetsItsEndsFromTheParameters)
{
    EXPECT_EQ(fu->orientation, OT_SAME);
    EXPECT_EQ(
        fatal_of([&] { nmg_face_g_snurb(fu, 2, 2, 4, 4, nullptr, nullptr, 2, 2, 100, nullptr); }),
        "nmg_face_g_snurb() face already has geometry\n");
    // Order 2 with 5 knots gives 0, 0, 0.5, 1, 1 and goes with 5 - 2 = 3 control points.
    nmg_edge_g_cnurb(eu, 2, 5, nullptr, 3, (4 << 5) | 1, nullptr);
    const struct edge_g_cnurb *eg = eu->g.cnurb_p;
    ASSERT_EQ(eg->k.k_size, 5);
    EXPECT_EQ(eg->k.knots[2], 0.5);
    EXPECT_EQ(eg->k.magic, NMG_KNOT_VECTOR_MAGIC);
    // Each point takes four values, so the last one starts at index 8. The end points come from
    // the vertexuse parameters with weight 1; the middle point is left at zero for the caller to
    // fill.
    EXPECT_EQ(eg->ctl_points[3], 1.0);
    EXPECT_EQ(eg->ctl_points[4 * 2 + 0], 1.0);
    EXPECT_EQ(eg->ctl_points[4 * 2 + 3], 1.0);
    EXPECT_EQ(eg->ctl_points[4 * 1 + 3], 0.0);
    EXPECT_EQ(eu->eumate_p->g.cnurb_p, eg);
    nmg_face_bb(fu->f_p, &tol);
    check("curve on surface");
}

TEST_F(Nurbs, DefaultKnotVectorShorterThanTwiceTheOrderIsRefused)
{
    /* n_knots - 2 x order would be negative: the end knots would overrun. */
    EXPECT_EQ(fatal_of([&] { nmg_edge_g_cnurb(eu, 3, 4, nullptr, 3, 3 << 5, nullptr); }),
              "nmg_edge_g_cnurb() n_knots < 2 * order\n");
    // Here the 4 knots are just enough for order 2, so the point count is what fails. In the next
    // call both are acceptable and the coordinate count of 5 fails.
    EXPECT_EQ(fatal_of([&] { nmg_edge_g_cnurb(eu, 2, 4, nullptr, 1, 3 << 5, nullptr); }),
              "nmg_edge_g_cnurb() n_pts < 2\n");
    EXPECT_EQ(fatal_of([&] { nmg_edge_g_cnurb(eu, 2, 4, nullptr, 2, 5 << 5, nullptr); }),
              "nmg_edge_g_cnurb() bad ncoord?\n");
    check("after refusals");
}

TEST_F(Nurbs, PiecewiseLinearCurve)
{
    nmg_edge_g_cnurb_plinear(eu);
    // Order 0 without knots is how a straight piece in parameter space is marked; code that reads
    // knots has to test for it first.
    EXPECT_EQ(eu->g.cnurb_p->order, 0);
    EXPECT_EQ(eu->g.cnurb_p->k.knots, nullptr);
    EXPECT_EQ(fatal_of([&] { nmg_edge_g_cnurb_plinear(eu); }),
              "nmg_edge_g_cnurb_plinear() geometry already assigned\n");
    check("plinear");
}
