/*
 * brep_conv_shoot_test.cpp: converted B-reps traced like the shapes: each
 * record's B-rep is prepared as a B-rep solid and shot with the same
 * random rays through its box as the shape's own row; the segments'
 * count and, for hits not grazing (|D . N| >= 0.1 on the shape), their
 * distances must agree within 1e-6 of the shape's size.
 */
#include <math.h>
#include <string.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "brep_conv_shapes.h"
#include "brep_ray_test_util.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "prim_ray_test_util.h"
#include "virer/functab.h"

namespace {

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

/* Shoots n rays from a sphere round the shape's box through random points
 * of it at both; the disagreements counted. */
void expect_same_segments(const char *name, int n, uint64_t seed)
{
    SCOPED_TRACE(name);
    conv_shapes::ShapeCase sc = conv_shapes::shape_named(name);
    std::unique_ptr<PrimSolid> made(sc.make());
    ASSERT_NE(made, nullptr);
    PrimSolid &shape = *made;
    kon::ON_Brep *b = new kon::ON_Brep();
    OBJ[shape.in.idb_type].ft_brep(&b, &shape.in, &kTol);
    ASSERT_GT(b->m_F.Count(), 0);
    ASSERT_EQ(shape.prep(), 0);
    BrepSolid solid;
    ASSERT_EQ(solid.prep(b), 0);
    double lo[3], hi[3], mid[3];
    KN_VMOVE(lo, shape.st.st_min);
    KN_VMOVE(hi, shape.st.st_max);
    KN_VADD2(mid, lo, hi);
    KN_VSCALE(mid, mid, 0.5);
    double size_of = KN_MAGNITUDE(hi) + KN_MAGNITUDE(lo), rad = 0;
    for (int i = 0; i < 3; i++)
        rad = fmax(rad, hi[i] - lo[i]);
    PrimShot ps;
    BrepShot bs;
    int count_diff = 0, dist_diff = 0, hits = 0;
    double worst = 0;
    for (int k = 0; k < n; k++) {
        double from[3], to[3], dir[3];
        for (int i = 0; i < 3; i++) {
            from[i] = mid[i] + prim_rand(&seed, -2, 2) * rad;
            to[i] = prim_rand(&seed, lo[i], hi[i]);
        }
        KN_VSUB2(dir, to, from);
        kn_vec_unitize(dir);
        ps.aim(from, dir);
        std::vector<struct seg *> a = shape.row() ? ps.shoot(shape) : std::vector<struct seg *>();
        std::vector<BrepSeg> b = bs.shoot(solid, from, dir);
        if (a.size() != b.size()) {
            /* a ray grazing the shape may split or drop a segment */
            bool grazing = false;
            for (struct seg *s : a)
                for (struct hit *h : { &s->seg_in, &s->seg_out }) {
                    shape.norm(h, &ps.ap.a_ray);
                    grazing |= fabs(KN_VDOT(h->hit_normal, dir)) < 0.1;
                }
            count_diff += !grazing;
            continue;
        }
        for (size_t i = 0; i < a.size(); i++) {
            struct hit *h[2] = { &a[i]->seg_in, &a[i]->seg_out };
            double d[2] = { b[i].in, b[i].out };
            for (int e = 0; e < 2; e++) {
                shape.norm(h[e], &ps.ap.a_ray);
                if (fabs(KN_VDOT(h[e]->hit_normal, dir)) < 0.1)
                    continue;
                hits++;
                double err = fabs(h[e]->hit_dist - d[e]);
                worst = fmax(worst, err);
                dist_diff += err > 1e-6 * size_of;
            }
        }
    }
    EXPECT_EQ(count_diff, 0);
    EXPECT_EQ(dist_diff, 0) << "worst " << worst << " of size " << size_of;
    EXPECT_GT(hits, n / 4);
}

TEST(BrepConvShoot, SphereEllipsoidConeTorusAsTheirOwnRows)
{
    expect_same_segments("ellipsoid (left-handed)", 400, 1);
    expect_same_segments("general cone (tgc)", 400, 2);
    expect_same_segments("torus", 400, 3);
}

TEST(BrepConvShoot, ConicSolidsAsTheirOwnRows)
{
    expect_same_segments("parabolic cylinder (rpc)", 400, 4);
    expect_same_segments("hyperboloid of one sheet", 400, 5);
}

TEST(BrepConvShoot, ParticleAndDomedSolidsAsTheirOwnRows)
{
    expect_same_segments("particle (cone)", 400, 7);
    expect_same_segments("hyperbolic cylinder (rhc)", 400, 8);
    expect_same_segments("paraboloid (epa)", 400, 9);
    expect_same_segments("hyperboloid (ehy)", 400, 10);
}

} // namespace
