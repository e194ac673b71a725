/*
 * tgc_tnurb_test.cpp: the cone's exact NURBS faces, evaluated by the
 * tests' own de Boor evaluation: three faces, three curved edges (two
 * circles, one seam) on two vertices, disk trims that map onto the end
 * ellipses, a side whose every point lies on the cone, and every
 * surface's own normal pointing out of the solid, for either handedness
 * of A, B and H.
 */
#include <math.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/tgc.h"
#include "kt_fatal.h"
#include "shell_check.h"
#include "tess_fixtures.h"

namespace {

using shell_check::TessRun;
using tess_fixture::tgc;
// The reference arithmetic runs in long double so that, where that type is wider than double, its
// own rounding stays small beside the 1e-12 tolerances.
typedef long double ld;

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

/* p - V = f H + x A/|A| + y B/|B| (Cramer). */
void coords(const struct rt_tgc_internal &t, const double p[3], ld out[3])
{
    // Only A and B are divided by their lengths. H keeps its own, so the first result is a
    // fraction, 0 at the base and 1 at the top, while x and y are lengths. A and B must not be
    // zero.
    ld la = KN_MAGNITUDE(t.a), lb = KN_MAGNITUDE(t.b), m[3][3], r[3];
    for (int k = 0; k < 3; k++) {
        m[k][0] = t.h[k];
        m[k][1] = t.a[k] / la;
        m[k][2] = t.b[k] / lb;
        // The cast comes before the subtraction, so the difference itself is formed in long
        // double.
        r[k] = (ld)p[k] - t.v[k];
    }
    auto det = [](ld q[3][3]) {
        return q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) -
               q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
               q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
    };
    // dm is zero when H, A and B lie in one plane, so callers have to pass a solid with a real
    // volume.
    ld dm = det(m);
    for (int col = 0; col < 3; col++) {
        ld q[3][3];
        memcpy(q, m, sizeof(q));
        // Cramer's rule: each unknown is the determinant with its own column replaced by r, over
        // dm. q is copied afresh for each column so that the last replacement does not linger.
        for (int k = 0; k < 3; k++)
            q[k][col] = r[k];
        out[col] = det(q) / dm;
    }
}

/* (x / a(f))^2 + (y / b(f))^2 - 1 at p, and its level f. */
double side_residual(const struct rt_tgc_internal &t, const double p[3], ld *f)
{
    ld q[3];
    coords(t, p, q);
    *f = q[0];
    ld la = KN_MAGNITUDE(t.a), lb = KN_MAGNITUDE(t.b);
    ld ca = KN_MAGNITUDE(t.c) / la, db = KN_MAGNITUDE(t.d) / lb;
    // The semi-axes shrink linearly with the level: |A| = 3 and a ratio of 0.5 give 2.25 halfway
    // up. With a zero C or D they vanish at level 1 and the division below fails, so an apex
    // cannot be tested this way.
    ld af = la * (1 + q[0] * (ca - 1)), bf = lb * (1 + q[0] * (db - 1));
    return (double)fabsl((q[1] / af) * (q[1] / af) + (q[2] / bf) * (q[2] / bf) - 1);
}

/* The OT_SAME faceuses of the region. */
std::vector<const struct faceuse *> faces_of(const TessRun &run, int *uses)
{
    std::vector<const struct faceuse *> out;
    *uses = 0;
    const struct shell *s = (const struct shell *)run.r->s_hd.forw;
    // The list is circular and ends on coming back to its head. Every faceuse is counted, but only
    // the OT_SAME one is kept, so each face appears once in the result.
    for (const struct ku_list *l = s->fu_hd.forw; l != &s->fu_hd; l = l->forw) {
        const struct faceuse *fu = (const struct faceuse *)l;
        ++*uses;
        if (fu->orientation == OT_SAME)
            out.push_back(fu);
    }
    return out;
}

/* The surface's own normal (du x dv) at (u, v), by central differences. */
void surface_normal(const struct face_g_snurb *g, double u, double v, double n[3])
{
    // The evaluation reaches e to either side, so (u, v) must lie at least that far inside the
    // surface's domain.
    const double e = 1e-6;
    double pu0[3], pu1[3], pv0[3], pv1[3], du[3], dv[3];
    shell_check::eval_snurb(g, u - e, v, pu0);
    shell_check::eval_snurb(g, u + e, v, pu1);
    shell_check::eval_snurb(g, u, v - e, pv0);
    shell_check::eval_snurb(g, u, v + e, pv1);
    // The differences are not divided by 2e: only the direction matters, as the cross product is
    // made unit length at the end.
    KN_VSUB2(du, pu1, pu0);
    KN_VSUB2(dv, pv1, pv0);
    KN_VCROSS(n, du, dv);
    kn_vec_unitize(n);
}

// The ASSERT checks leave only this function, not the test that calls it. The cone must not come
// to a point, because the ends are measured with side_residual.
void expect_faces(const struct rt_tgc_internal &t)
{
    TessRun run(ID_TGC, &t, sizeof(t), kTol, true);
    ASSERT_EQ(run.ret, 0);
    int uses = 0;
    std::vector<const struct faceuse *> fus = faces_of(run, &uses);
    // Three faces with two uses each, one per side of the surface.
    EXPECT_EQ(uses, 6);
    ASSERT_EQ(fus.size(), 3u);
    // Sets of pointers count shared topology once. The disks use one edge each and the side four,
    // so six uses must reduce to three edges: two circles shared with the disks, and the seam,
    // which the side uses twice.
    std::set<const struct edge *> edges;
    std::set<const struct vertex *> verts;
    point_t centre;
    KN_VJOIN1(centre, t.v, 0.5, t.h);
    int disks = 0, sides = 0;
    for (const struct faceuse *fu : fus) {
        // The face geometry is a union, so the magic number is checked before the snurb member is
        // read.
        ASSERT_EQ(*fu->f_p->g.magic_p, NMG_FACE_G_SNURB_MAGIC);
        const struct face_g_snurb *g = fu->f_p->g.snurb_p;
        const struct loopuse *lu = (const struct loopuse *)fu->lu_hd.forw;
        std::vector<const struct edgeuse *> eus;
        for (const struct ku_list *l = lu->down_hd.forw; l != &lu->down_hd; l = l->forw)
            eus.push_back((const struct edgeuse *)l);
        for (const struct edgeuse *eu : eus) {
            edges.insert(eu->e_p);
            verts.insert(eu->vu_p->v_p);
            ASSERT_NE(eu->g.magic_p, nullptr);
            EXPECT_EQ(*eu->g.magic_p, NMG_EDGE_G_CNURB_MAGIC);
        }
        /* the surface's own normal points away from the solid's middle */
        double n[3], p[3], out[3];
        double uv[2] = { 0.3, 0.6 };
        surface_normal(g, uv[0], uv[1], n);
        shell_check::eval_snurb(g, uv[0], uv[1], p);
        KN_VSUB2(out, p, centre);
        // The solid is convex and centre lies inside it, so an outward normal has a positive dot
        // product with the direction from centre to any point on the surface.
        EXPECT_GT(KN_VDOT(n, out), 0.0) << "face of " << eus.size() << " edges faces inward";
        // The number of edges tells the faces apart: a disk is bounded by one closed edge, the
        // side by four edge uses.
        if (eus.size() == 1) {
            disks++;
            EXPECT_EQ(g->pt_type, 100);
            EXPECT_EQ(g->s_size[0], 2);
            EXPECT_EQ(g->s_size[1], 2);
            /* the trim maps onto the end ellipse */
            const struct edge_g_cnurb *c = eus[0]->g.cnurb_p;
            EXPECT_EQ(c->order, 3);
            // Nine control points of order 3 are the usual exact circle: four quarter arcs of
            // three points each that share their ends.
            EXPECT_EQ(c->c_size, 9);
            EXPECT_EQ(c->pt_type, 103);
            for (int i = 0; i <= 32; i++) {
                double uvw[3], q[3];
                shell_check::eval_cnurb(c, i / 32.0, uvw);
                shell_check::eval_snurb(g, uvw[0], uvw[1], q);
                ld f;
                EXPECT_LT(side_residual(t, q, &f), 1e-12);
                // The residual alone would accept a curve anywhere on the side, so the level must
                // also be 0 or 1, which puts the point in an end plane.
                EXPECT_TRUE(fabsl(f) < 1e-12 || fabsl(f - 1) < 1e-12);
            }
            /* the vertex starts the trim */
            double uvw[3], q[3];
            shell_check::eval_cnurb(c, 0.0, uvw);
            shell_check::eval_snurb(g, uvw[0], uvw[1], q);
            EXPECT_TRUE(KN_VNEAR_EQUAL(q, eus[0]->vu_p->v_p->vg_p->coord, 1e-12));
        } else {
            sides++;
            ASSERT_EQ(eus.size(), 4u);
            EXPECT_EQ(g->pt_type, 135);
            EXPECT_EQ(g->s_size[0], 2);
            EXPECT_EQ(g->s_size[1], 9);
            double worst = 0;
            // The grid includes both limits of each parameter, so the seam and the two rims are
            // measured along with the interior.
            for (int i = 0; i <= 24; i++)
                for (int j = 0; j <= 24; j++) {
                    double q[3];
                    ld f;
                    shell_check::eval_snurb(g, i / 24.0, j / 24.0, q);
                    worst = fmax(worst, side_residual(t, q, &f));
                }
            EXPECT_LT(worst, 1e-12);
            for (const struct edgeuse *eu : eus) {
                double q[3];
                // The side meets each of its two vertices twice, at different parameters, so the
                // corner is read from the vertex use and not from the shared vertex.
                const fastf_t *prm = eu->vu_p->a.cnurb_p->param;
                shell_check::eval_snurb(g, prm[0], prm[1], q);
                EXPECT_TRUE(KN_VNEAR_EQUAL(q, eu->vu_p->v_p->vg_p->coord, 1e-12));
            }
        }
    }
    EXPECT_EQ(disks, 2);
    EXPECT_EQ(sides, 1);
    EXPECT_EQ(edges.size(), 3u);
    EXPECT_EQ(verts.size(), 2u);
    // The record must come back byte for byte as it went in, so building the faces may not reorder
    // or flip its vectors in place.
    EXPECT_EQ(memcmp(run.record(), &t, sizeof(t)), 0);
}

// kA and kB are not perpendicular, their dot product being 1 + 1 - 3 = -1. This is why coords
// solves a full system and does not simply project onto the axes.
const double kV[3] = { 2, -1, 3 }, kA[3] = { 2, 1, -2 }, kB[3] = { 0.5, 1, 1.5 };
const double kSlant[3] = { 4, 3, 6 };

TEST(TgcTnurb, ThreeExactFacesOutward)
{
    expect_faces(tgc(kV, kSlant, kA, kB, 0.5, 0.7));
}

TEST(TgcTnurb, LeftHandedRecordStillOutward)
{
    double left_b[3];
    // kA x kB is (3.5, -4, 1.5), whose dot product with kSlant is 11. Reversing B makes it -11, so
    // normals that simply followed the record's vectors would point inward.
    KN_VREVERSE(left_b, kB);
    expect_faces(tgc(kV, kSlant, kA, left_b, 0.5, 0.7));
}

TEST(TgcTnurb, ApexConeStillMakesThreeFaces)
{
    struct rt_tgc_internal t = tgc(kV, kSlant, kA, kB, 0, 0);
    TessRun run(ID_TGC, &t, sizeof(t), kTol, true);
    ASSERT_EQ(run.ret, 0);
    int uses = 0;
    std::vector<const struct faceuse *> fus = faces_of(run, &uses);
    EXPECT_EQ(uses, 6);
    /* the top disk collapses onto the apex */
    point_t apex;
    KN_VADD2(apex, t.v, t.h);
    for (const struct faceuse *fu : fus) {
        const struct face_g_snurb *g = fu->f_p->g.snurb_p;
        double p[3];
        ld f;
        if (g->pt_type == 135) {
            // This point is below the apex, where the semi-axes are not yet zero and the residual
            // can still be computed.
            shell_check::eval_snurb(g, 0.3, 0.5, p);
            EXPECT_LT(side_residual(t, p, &f), 1e-12);
            // v = 0 is the top rim, which has shrunk to one point here, so it is compared with the
            // apex directly.
            shell_check::eval_snurb(g, 0.3, 0.0, p);
            EXPECT_TRUE(KN_VNEAR_EQUAL(p, apex, 1e-12));
        }
    }
}

TEST(TgcTnurb, CylinderRowHasNoNurbFaces)
{
    EXPECT_NE(OBJ[ID_TGC].ft_tnurb, nullptr);
    EXPECT_EQ(OBJ[ID_REC].ft_tnurb, nullptr);
}

TEST(TgcTnurb, NonFiniteRecordMakesNothing)
{
    struct rt_tgc_internal t = tgc(kV, kSlant, kA, kB, 0.5, 0.7);
    // The bad value is the last of the eighteen, so a finiteness check that stops early would miss
    // it.
    t.d[2] = NAN;
    kt::LogCapture log;
    TessRun run(ID_TGC, &t, sizeof(t), kTol, true);
    EXPECT_EQ(run.ret, -1);
    // The refusal has to come before anything is built, so no partial shell may remain in the
    // model.
    EXPECT_TRUE(run.model_empty());
    EXPECT_NE(log.text.find("not finite"), std::string::npos);
}

} // namespace
