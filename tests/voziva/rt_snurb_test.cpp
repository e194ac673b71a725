/* Rays against faces carrying NURBS surfaces: hit points worked out in
 * closed form on twisted, flat, rational and sphere patches, trimming by
 * outer and hole loops, flipped faces and seams between patches. */
#include <cmath>

#include "nmg_fixture.h"
#include "nurb_make.h"
#include "voziva/nmg_manif.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_rt.h"
#include "voziva/nurb_util.h"

namespace {

class RtSnurb : public NmgShellModel {
  protected:
    struct faceuse *fu = nullptr;
    struct ray_data rd = {};
    struct xray ray = {};
    char *manif = nullptr;

    void TearDown() override
    {
        nmg_hitmiss_free_thread();
        NmgShellModel::TearDown();
    }
    /* A square trimming loop [a, b]^2 in (u, v) added to the face. */
    void trim(double a, double b, int orientation)
    {
        std::vector<struct vertex *> v(4, nullptr);
        const double uv[4][2] = { { a, a }, { b, a }, { b, b }, { a, b } };
        int o[4] = { 0, 1, 2, 3 };
        if (orientation == OT_OPPOSITE)
            std::swap(o[1], o[3]);
        struct loopuse *lu;
        if (!fu) {
            fu = nmg_cface(s, v.data(), 4);
            lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
        } else {
            nmg_add_loop_to_face(s, fu, v.data(), 4, orientation);
            lu = (struct loopuse *)fu->lu_hd.back;
        }
        std::vector<struct edgeuse *> eus;
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
        eus.push_back(eu);
        for (int i = 0; i < 4; i++) {
            const double *p = uv[o[i]], *q = uv[o[(i + 1) % 4]];
            if (!eus[i]->vu_p->v_p->vg_p)
                at(eus[i]->vu_p->v_p, p[0], p[1], 0);
            fastf_t pa[3] = { p[0], p[1], 1 }, pb[3] = { q[0], q[1], 1 };
            nmg_vertexuse_a_cnurb(eus[i]->vu_p, pa);
            nmg_vertexuse_a_cnurb(eus[i]->eumate_p->vu_p, pb);
        }
        pending.insert(pending.end(), eus.begin(), eus.end());
    }
    std::vector<struct edgeuse *> pending; /* edges waiting for the surface */
    /* Gives the face the surface (copied) and a box holding all of it. */
    void surface(const struct face_g_snurb *g)
    {
        if (fu->orientation != OT_SAME)
            fu = fu->fumate_p;
        int nc = g->pt_type >> 5;
        fastf_t *uk = (fastf_t *)nmg_malloc(sizeof(fastf_t) * g->u.k_size, "uk");
        fastf_t *vk = (fastf_t *)nmg_malloc(sizeof(fastf_t) * g->v.k_size, "vk");
        size_t np = (size_t)g->s_size[0] * g->s_size[1] * nc;
        fastf_t *mesh = (fastf_t *)nmg_malloc(sizeof(fastf_t) * np, "mesh");
        std::copy(g->u.knots, g->u.knots + g->u.k_size, uk);
        std::copy(g->v.knots, g->v.knots + g->v.k_size, vk);
        std::copy(g->ctl_points, g->ctl_points + np, mesh);
        nmg_face_g_snurb(fu, g->order[0], g->order[1], g->u.k_size, g->v.k_size, uk, vk,
                         g->s_size[0], g->s_size[1], g->pt_type, mesh);
        for (int i = 0; i < 3; i++) {
            fu->f_p->min_pt[i] = -10;
            fu->f_p->max_pt[i] = 10;
        }
        for (auto *e : pending) {
            nmg_edge_g_cnurb_plinear(e);
            e->g.cnurb_p->pt_type = nm::PT_UV;
        }
        pending.clear();
    }
    /* Shoots o + t d at the face alone; the hits, nearest first. */
    std::vector<const struct nmg_hitmiss *> shoot(const double o[3], const double d[3],
                                                  int classifying = 0)
    {
        if (!manif)
            manif = nmg_manifolds(m);
        nmg_rt_give_back(&rd);
        if (rd.rd_table)
            nmg_free(rd.rd_table, "table");
        ray.magic = RT_RAY_MAGIC;
        double len = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        rd = {};
        rd.magic = NMG_RAY_DATA_MAGIC;
        rd.rd_model = m;
        rd.rd_manifolds = manif;
        for (int i = 0; i < 3; i++) {
            ray.r_pt[i] = o[i];
            ray.r_dir[i] = d[i] / len;
            rd.rd_inv_dir[i] = ray.r_dir[i] == 0 ? INFINITY : 1 / ray.r_dir[i];
        }
        rd.rd_ray = &ray;
        rd.rd_tol = &tol;
        rd.rd_table = (struct nmg_hitmiss **)nmg_calloc((size_t)m->maxindex, sizeof(void *), "table");
        ku_list_init(&rd.rd_hit);
        ku_list_init(&rd.rd_miss);
        ku_list_init(&rd.rd_table_only);
        rd.rd_classifying = classifying;
        isect_ray_snurb_face(&rd, fu, fu->f_p->g.snurb_p);
        std::vector<const struct nmg_hitmiss *> h;
        const struct nmg_hitmiss *a;
        KU_LIST_FOR(a, const struct nmg_hitmiss, &rd.rd_hit) h.push_back(a);
        return h;
    }
    void done()
    {
        nmg_rt_give_back(&rd);
        if (rd.rd_table)
            nmg_free(rd.rd_table, "table");
        rd.rd_table = nullptr;
        if (manif)
            nmg_free(manif, "manif");
        manif = nullptr;
    }
};

/* An entry faces the ray, an exit faces along it. */
void expect_state_follows_normal(const struct nmg_hitmiss *a, const double d[3])
{
    double c = a->hit.hit_normal[0] * d[0] + a->hit.hit_normal[1] * d[1] + a->hit.hit_normal[2] * d[2];
    EXPECT_EQ(a->in_out, c > 0 ? HMG_HIT_IN_OUT : HMG_HIT_OUT_IN);
}

} // namespace

/* z = xy as a bilinear patch is not a parallelogram: the ray along y
 * through (0.5, 0, 0.25) meets it at y = 0.5 (taking it for the plane of
 * three of its corners would put the hit at y = -1.75, off the surface). */
TEST_F(RtSnurb, TwistedBilinearPatchIsHitOnTheSurface)
{
    trim(0, 1, OT_SAME);
    struct face_g_snurb *g = nm::srf(2, 2, { 0, 0, 1, 1 }, { 0, 0, 1, 1 }, 2, 2, nm::PT_XYZ,
                                     { 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1 });
    surface(g);
    nmg_nurb_free_snurb(g);
    const double o[3] = { 0.5, 0, 0.25 }, d[3] = { 0, 1, 0 };
    auto h = shoot(o, d);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(h[0]->hit.hit_dist, 0.5, 1e-5);
    EXPECT_NEAR(h[0]->hit.hit_point[1], 0.5, 1e-5);
    EXPECT_NEAR(h[0]->hit.hit_point[2], 0.25, 1e-5);
    expect_state_follows_normal(h[0], d);
    done();
}

/* A flat parallelogram patch: the line parameter times the direction's
 * length, the plane normal; a rational one (four coordinates) too. */
TEST_F(RtSnurb, FlatPatchesPlainAndRational)
{
    trim(0, 1, OT_SAME);
    struct face_g_snurb *g = nm::srf(2, 2, { 0, 0, 1, 1 }, { 0, 0, 1, 1 }, 2, 2, nm::PT_XYZW,
                                     { 0, 0, 0, 2, 2, 0, 0, 2, 0, 2, 0, 2, 2, 2, 0, 2 });
    surface(g);
    nmg_nurb_free_snurb(g);
    const double o[3] = { 0.3, 0.6, 3 }, d[3] = { 0, 0, -2 };
    auto h = shoot(o, d);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(h[0]->hit.hit_dist, 3, 1e-9);
    EXPECT_NEAR(fabs(h[0]->hit.hit_normal[2]), 1, 1e-12);
    expect_state_follows_normal(h[0], d);
    /* outside the patch: no record at all */
    const double o2[3] = { 1.3, 0.6, 3 };
    EXPECT_TRUE(shoot(o2, d).empty());
    EXPECT_EQ(rd.rd_table[fu->f_p->index], nullptr);
    done();
}

TEST_F(RtSnurb, HolesAndFlipping)
{
    trim(0, 1, OT_SAME);
    trim(0.25, 0.5, OT_OPPOSITE);
    struct face_g_snurb *g = nm::srf(2, 2, { 0, 0, 1, 1 }, { 0, 0, 1, 1 }, 2, 2, nm::PT_XYZ,
                                     { 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0 });
    surface(g);
    nmg_nurb_free_snurb(g);
    const double d[3] = { 0, 0, -1 };
    const double in_hole[3] = { 0.4, 0.4, 1 }, beside[3] = { 0.7, 0.8, 1 };
    EXPECT_TRUE(shoot(in_hole, d).empty());
    auto h = shoot(beside, d);
    ASSERT_EQ(h.size(), 1u);
    int state = h[0]->in_out;
    double nz = h[0]->hit.hit_normal[2];
    fu->f_p->flip = 1;
    h = shoot(beside, d);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0]->hit.hit_normal[2], -nz);
    EXPECT_EQ(h[0]->in_out, state == HMG_HIT_OUT_IN ? HMG_HIT_IN_OUT : HMG_HIT_OUT_IN);
    done();
}

/* Two patches of one surface meet at u = 0.5: a ray through the seam
 * finds the point from both and is recorded once. */
TEST_F(RtSnurb, SeamHitIsRecordedOnce)
{
    trim(0, 1, OT_SAME);
    struct face_g_snurb *g =
        nm::srf(2, 2, { 0, 0, 0.5, 1, 1 }, { 0, 0, 1, 1 }, 2, 3, nm::PT_XYZ,
                { 0, 0, 0, 0.5, 0, 0.2, 1, 0, 0, 0, 1, 0, 0.5, 1, 0.2, 1, 1, 0 });
    surface(g);
    nmg_nurb_free_snurb(g);
    const double o[3] = { 0.5, 0.5, 2 }, d[3] = { 0, 0, -1 };
    auto h = shoot(o, d);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(h[0]->hit.hit_point[2], 0.2, 1e-5);
    done();
}

/* The octant of a rational sphere of radius R: hits at the closed-form
 * distance, and the exit through it from the centre. */
TEST_F(RtSnurb, RationalSphereOctantAtClosedFormDistances)
{
    const double R = 2, w = sqrt(0.5);
    const double prof[3][3] = { { 0, 1, 1 }, { 1, 1, w }, { 1, 0, 1 } };
    const double arc[3][3] = { { 1, 0, 1 }, { 1, 1, w }, { 0, 1, 1 } };
    std::vector<double> pts;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            double wt = prof[r][2] * arc[c][2];
            pts.insert(pts.end(), { wt * R * prof[r][0] * arc[c][0], wt * R * prof[r][0] * arc[c][1],
                                    wt * R * prof[r][1], wt });
        }
    trim(0, 1, OT_SAME);
    struct face_g_snurb *g = nm::srf(3, 3, { 0, 0, 0, 1, 1, 1 }, { 0, 0, 0, 1, 1, 1 }, 3, 3,
                                     nm::PT_XYZW, pts);
    surface(g);
    nmg_nurb_free_snurb(g);
    const double dirs[][3] = { { 1, 1, 1 }, { 1, 2, 3 }, { 3, 1, 0.5 }, { 0.2, 0.3, 2 } };
    for (auto &dd : dirs) {
        const double o[3] = { 0, 0, 0 };
        auto h = shoot(o, dd);
        ASSERT_EQ(h.size(), 1u);
        EXPECT_NEAR(h[0]->hit.hit_dist, R, 1e-5 * R);
        double n = sqrt(dd[0] * dd[0] + dd[1] * dd[1] + dd[2] * dd[2]);
        const double d[3] = { dd[0] / n, dd[1] / n, dd[2] / n };
        expect_state_follows_normal(h[0], d);
        /* from outside along -d: the same point */
        const double o2[3] = { 3 * R * d[0], 3 * R * d[1], 3 * R * d[2] };
        const double back[3] = { -d[0], -d[1], -d[2] };
        h = shoot(o2, back);
        ASSERT_EQ(h.size(), 1u);
        EXPECT_NEAR(h[0]->hit.hit_dist, 2 * R, 1e-5 * R);
    }
    done();
}
