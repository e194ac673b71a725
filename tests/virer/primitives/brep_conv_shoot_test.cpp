/*
 * brep_conv_shoot_test.cpp: converted B-reps traced like the shapes: each
 * record's B-rep is prepared as a B-rep solid and shot with the same
 * random rays through its box as the shape's own row; the segments'
 * count and, for hits not grazing (|D . N| >= 0.1 on the shape), their
 * distances must agree within 1e-6 of the shape's size.
 */
#include <math.h>
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"
#include "virer/primitives/ehy.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/epa.h"
#include "virer/primitives/hyp.h"
#include "virer/primitives/part.h"
#include "virer/primitives/rhc.h"
#include "virer/primitives/rpc.h"
#include "virer/primitives/tgc.h"
#include "virer/primitives/tor.h"
#include "brep_conv_check.h"
#include "brep_ray_test_util.h"
#include "prim_ray_test_util.h"

namespace {

using namespace brep_conv_check;

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

/* Shoots n rays from a sphere round the shape's box through random points
 * of it at both; the disagreements counted. */
void expect_same_segments(int id, const void *rec, size_t size, int n, uint64_t seed)
{
    SCOPED_TRACE(OBJ[id].ft_label);
    Conv c = convert(id, rec, size, &kTol);
    ASSERT_GT(c.added_faces(), 0);
    PrimSolid shape(id, rec, size);
    ASSERT_EQ(shape.prep(), 0);
    BrepSolid solid;
    ASSERT_EQ(solid.prep(c.brep.release()), 0);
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
    struct rt_ell_internal e;
    memset(&e, 0, sizeof(e));
    e.magic = RT_ELL_INTERNAL_MAGIC;
    KN_VSET(e.v, 1, 2, -3);
    KN_VSET(e.a, 4, 2, -4);
    KN_VSET(e.b, 1, 2, 2);
    KN_VSET(e.c, -1.2, 1.2, -0.6); /* left-handed */
    expect_same_segments(ID_ELL, &e, sizeof(e), 400, 1);

    struct rt_tgc_internal t;
    memset(&t, 0, sizeof(t));
    t.magic = RT_TGC_INTERNAL_MAGIC;
    KN_VSET(t.v, 0, 0, 0);
    KN_VSET(t.h, 2, 1, 6);
    KN_VSET(t.a, 0, 4, 0);
    KN_VSET(t.b, -1, 0, 0);
    KN_VSET(t.c, 0, 2, 0);
    KN_VSET(t.d, -3, 0, 0);
    expect_same_segments(ID_TGC, &t, sizeof(t), 400, 2);

    struct rt_tor_internal r;
    memset(&r, 0, sizeof(r));
    r.magic = RT_TOR_INTERNAL_MAGIC;
    KN_VSET(r.v, 3, -4, 7);
    KN_VSET(r.h, 0, 0.6, 0.8);
    KN_VSET(r.a, 6, 0, 0);
    KN_VSET(r.b, 0, 4.8, -3.6);
    r.r_a = r.r_b = 6;
    r.r_h = 1.5;
    expect_same_segments(ID_TOR, &r, sizeof(r), 400, 3);
}

TEST(BrepConvShoot, ConicSolidsAsTheirOwnRows)
{
    struct rt_rpc_internal p;
    memset(&p, 0, sizeof(p));
    p.magic = RT_RPC_INTERNAL_MAGIC;
    KN_VSET(p.V, 1, 1, 1);
    KN_VSET(p.H, 0, 0, 5);
    KN_VSET(p.B, 2, 0, 0);
    p.r = 1.5;
    expect_same_segments(ID_RPC, &p, sizeof(p), 400, 4);

    struct rt_hyp_internal y;
    memset(&y, 0, sizeof(y));
    y.magic = RT_HYP_INTERNAL_MAGIC;
    KN_VSET(y.V, 0, 0, 0);
    KN_VSET(y.H, 0, 0, 6);
    KN_VSET(y.A, 3, 0, 0);
    y.b = 2;
    y.bnr = 0.4;
    expect_same_segments(ID_HYP, &y, sizeof(y), 400, 5);
}

TEST(BrepConvShoot, ParticleAndDomedSolidsAsTheirOwnRows)
{
    struct rt_part_internal q;
    memset(&q, 0, sizeof(q));
    q.magic = RT_PART_INTERNAL_MAGIC;
    KN_VSET(q.part_V, 1, -2, 3);
    KN_VSET(q.part_H, 4, 4, 2);
    q.part_vrad = 3;
    q.part_hrad = 1;
    q.part_type = PART_TYPE_CONE;
    expect_same_segments(ID_PARTICLE, &q, sizeof(q), 400, 7);

    struct rt_rhc_internal h;
    memset(&h, 0, sizeof(h));
    h.magic = RT_RHC_INTERNAL_MAGIC;
    KN_VSET(h.V, 1, 1, 1);
    KN_VSET(h.H, 0, 0, 5);
    KN_VSET(h.B, 2, 0, 0);
    h.r = 1.5;
    h.c = 0.7;
    expect_same_segments(ID_RHC, &h, sizeof(h), 400, 8);

    struct rt_epa_internal a;
    memset(&a, 0, sizeof(a));
    a.magic = RT_EPA_INTERNAL_MAGIC;
    KN_VSET(a.V, 0, 0, 0);
    KN_VSET(a.H, 0, 0, 6);
    KN_VSET(a.Au, 1, 0, 0);
    a.r_1 = 3;
    a.r_2 = 2;
    expect_same_segments(ID_EPA, &a, sizeof(a), 400, 9);

    struct rt_ehy_internal y;
    memset(&y, 0, sizeof(y));
    y.magic = RT_EHY_INTERNAL_MAGIC;
    KN_VSET(y.V, 0, 0, 0);
    KN_VSET(y.H, 0, 0, 6);
    KN_VSET(y.Au, 1, 0, 0);
    y.r_1 = 3;
    y.r_2 = 2;
    y.c = 1.5;
    expect_same_segments(ID_EHY, &y, sizeof(y), 400, 10);
}

} // namespace
