/*
 * cut_pipeline_test.cpp: the partition as preparation builds it from a
 * database of spheres and ellipsoids prepared by their own rows: each
 * solid is listed in every cell that holds a point of it, and a ray walked
 * through the cells and shot at what they list finds each sphere it
 * passes, at the distances of the closed form.
 */
#include <math.h>

#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "virer/rt_cut.h"
#include "virer/rt_ray.h"
#include "virer/rt_walk.h"
#include "rt_test_util.h"

namespace {

/* The database fixture with the rows' own preparation. */
class CutPipeline : public RtTest {
  protected:
    void SetUp() override
    {
        RtTest::SetUp();
        // Cleared after the base SetUp(), so that nothing set there can stand in for the rows' own
        // preparation.
        rt_tree_prep_override = nullptr;
    }
};

struct Ball {
    double c[3], r;
};

// A point exactly on a cutting plane goes to the right, so one point leads to exactly one leaf.
const union cutter *leaf_of(const union cutter *cutp, const double p[3])
{
    while (cutp->cut_type == CUT_CUTNODE)
        cutp = p[cutp->cn.cut_axis] >= cutp->cn.cut_point ? cutp->cn.cut_right : cutp->cn.cut_left;
    return cutp;
}

// Solids are compared by address, and just the list of whole solids is searched, not the piece
// lists.
bool lists(const union cutter *cutp, const struct soltab *stp)
{
    for (size_t i = 0; i < cutp->bn.box_count; i++)
        if (cutp->bn.box_solids[i] == stp)
            return true;
    return false;
}

TEST_F(CutPipeline, PreparedSpheresAreListedInEveryCellTheyReach)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> pos(0, 60), rad(0.3, 4), u(-1, 1);
    std::map<std::string, Ball> balls;
    std::string tree;
    for (int i = 0; i < 150; i++) {
        std::string name = "s" + std::to_string(i);
        // Braced initialisers are evaluated left to right, so with the fixed seed the draws for x,
        // y, z and radius keep their order.
        Ball b = { { pos(rng), pos(rng), pos(rng) }, rad(rng) };
        ASSERT_EQ(0, wt_sphere(wdbp, name.c_str(), b.c[0], b.c[1], b.c[2], b.r));
        balls[name] = b;
        tree = tree.empty() ? "l " + name : "u {" + tree + "} {l " + name + "}";
    }
    ASSERT_EQ(0, wt_comb(wdbp, "r", tree.c_str(), region()));
    struct rt_i *r = instance();
    ASSERT_EQ(0, rt_gettree(r, "r"));
    rt_prep(r);
    ASSERT_EQ(150u, r->nsolids);
    // With an uncut root, the membership checks below would hold trivially.
    ASSERT_EQ(CUT_CUTNODE, r->rti_cut_root.cut_type);

    /* Points inside each sphere land in cells that list it. */
    for (const auto &kv : balls) {
        struct soltab *stp = rt_test_find_solid(r, kv.first.c_str());
        ASSERT_NE(nullptr, stp);
        EXPECT_EQ(ID_SPH, stp->st_id);
        for (int k = 0; k < 40; k++) {
            double d[3] = { u(rng), u(rng), u(rng) }, p[3];
            // Dividing by the length of d makes the offset 0.999 r |u| long, which is below r:
            // with r = 2 and u = 0.5 it is 0.999. The 1e-30 avoids a division by zero.
            double s = kv.second.r * 0.999 / sqrt(KN_MAGSQ(d) + 1e-30) * fabs(u(rng));
            for (int j = 0; j < 3; j++)
                p[j] = kv.second.c[j] + s * d[j];
            EXPECT_TRUE(lists(leaf_of(&r->rti_cut_root, p), stp)) << kv.first;
        }
    }
}

TEST_F(CutPipeline, WalkAndShootFindsEverySphereOnTheRay)
{
    /* A row of spheres along X at y = z = 5, and others off the line. */
    std::string tree;
    for (int i = 0; i < 12; i++) {
        std::string name = "on" + std::to_string(i);
        ASSERT_EQ(0, wt_sphere(wdbp, name.c_str(), 10.0 * i, 5, 5, 1 + 0.25 * (i % 3)));
        tree = tree.empty() ? "l " + name : "u {" + tree + "} {l " + name + "}";
        name = "off" + std::to_string(i);
        // These spheres reach down to y = 20 - 1.5 = 18.5, well clear of the ray at y = 5.
        ASSERT_EQ(0, wt_sphere(wdbp, name.c_str(), 10.0 * i + 5, 20, 5 + i, 1.5));
        tree = "u {" + tree + "} {l " + name + "}";
    }
    ASSERT_EQ(0, wt_comb(wdbp, "r", tree.c_str(), region()));
    struct rt_i *r = instance();
    ASSERT_EQ(0, rt_gettree(r, "r"));
    rt_prep(r);

    struct resource res;
    memset(&res, 0, sizeof(res));
    rt_init_resource(&res, 5, NULL);
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_AP_MAGIC;
    ap.a_rt_i = r;
    ap.a_resource = &res;
    KN_VSET(ap.a_ray.r_pt, -50, 5, 5);
    KN_VSET(ap.a_ray.r_dir, 1, 0, 0);

    struct rt_shootray_status ss;
    memset(&ss, 0, sizeof(ss));
    ss.ap = &ap;
    ss.resp = &res;
    // The ray runs along +X, so the inverses of its zero Y and Z components are infinite, and
    // their step signs stay 0 from the memset.
    KN_VSET(ss.inv_dir, 1, INFINITY, INFINITY);
    ss.step_sign[0] = 1;
    // This call must come first: it sets r_min and r_max, which start the walk below and are
    // copied into newray.
    ASSERT_EQ(1, rt_in_rpp(&ap.a_ray, ss.inv_dir, r->rti_model_min, r->rti_model_max));
    ss.model_start = ss.box_start = ap.a_ray.r_min;
    ss.model_end = ss.box_end = ap.a_ray.r_max;
    ss.curcut = ss.lastcell = &r->rti_cut_root;
    KN_VMOVE(ss.walk_min, r->rti_model_min);
    KN_VMOVE(ss.walk_max, r->rti_model_max);
    ss.newray = ap.a_ray;

    std::map<std::string, std::pair<double, double>> found;
    struct seg head;
    memset(&head, 0, sizeof(head));
    // An empty list head points to itself, so zeroed memory is not enough.
    ku_list_init(&head.l);
    const union cutter *cutp;
    while ((cutp = rt_advance_to_next_cell(&ss)) != nullptr) {
        for (size_t i = 0; i < cutp->bn.box_count; i++) {
            struct soltab *stp = cutp->bn.box_solids[i];
            // A sphere can be listed in several cells. Once hit it is skipped, so it adds one
            // segment; one that was missed is shot again wherever it is listed.
            if (found.count(stp->st_dp->d_namep))
                continue;
            if (stp->st_functab->ft_shot(stp, &ss.newray, &ap, &head) > 0) {
                // The newest segment is at the back of the list. The cast relies on the list links
                // being the first member of struct seg. Adding dist_corr turns distances along
                // newray into distances from the original start point.
                struct seg *segp = (struct seg *)head.l.back;
                found[stp->st_dp->d_namep] = { segp->seg_in.hit_dist + ss.dist_corr,
                                               segp->seg_out.hit_dist + ss.dist_corr };
            }
        }
        // The next cell begins where this one ended; the caller has to move the start forward
        // before advancing again.
        ss.box_start = ss.box_end;
    }
    // Exactly 12 means that no sphere off the line was hit.
    ASSERT_EQ(12u, found.size());
    for (int i = 0; i < 12; i++) {
        std::string name = "on" + std::to_string(i);
        ASSERT_EQ(1u, found.count(name)) << name;
        // The ray starts at x = -50, so sphere 4, centred at x = 40 with radius 1.25, is entered
        // at 88.75 and left at 91.25.
        double rad = 1 + 0.25 * (i % 3), centre = 50 + 10.0 * i;
        EXPECT_NEAR(centre - rad, found[name].first, 1e-9) << name;
        EXPECT_NEAR(centre + rad, found[name].second, 1e-9) << name;
    }
    // The segments go back to the resource's own list before it is cleaned up, since the cleanup
    // is not given this local list.
    while (!ku_list_is_empty(&head.l)) {
        struct ku_list *lp = head.l.forw;
        ku_list_dequeue(lp);
        ku_list_insert(&res.re_seg, lp);
    }
    rt_clean_resource_complete(NULL, &res);
}

} // namespace
