/*
 * rt_gettree_test.cpp: tree loading: sharing of prepared solids, paths
 * they record, failed and never-hit solids, dropped regions, model
 * bounds, missing names, attributes, loading on 8 workers, and large
 * loads and preparations that one worker and eight make alike.
 */
#include <math.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/hash.h"
#include "ku/log.h"
#include "ku/parallel.h"
#include "ku/ptbl.h"
#include "kn/mat.h"
#include "virer/db5_attr.h"
#include "virer/db5_update.h"
#include "virer/debug.h"
#include "virer/rt_cut.h"
#include "virer/rt_prep.h"
#include "rt_test_util.h"

namespace {

/* Tree text tree with member name added by union; "l name" when tree
 * is empty. */
std::string union_with(const std::string &tree, const std::string &name)
{
    return tree.empty() ? "l " + name : "u {" + tree + "} {l " + name + "}";
}

TEST_F(RtTest, IdenticalLeavesShareOneSolid)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_comb(wdbp, "r", "u {l s} {l s}", region()), 0);
    struct rt_i *r = instance();
    ASSERT_EQ(rt_gettree(r, "r"), 0);
    EXPECT_EQ(r->nsolids, 1u);
    struct soltab *stp = rt_test_find_solid(r, "s");
    ASSERT_NE(stp, nullptr);
    EXPECT_EQ(stp->st_uses, 2);
    EXPECT_EQ(stp->st_matp, nullptr);
    EXPECT_EQ(stp->st_id, ID_ELL);
    EXPECT_EQ(stp->st_functab, &OBJ[ID_ELL]);
    EXPECT_EQ(stp->st_bit, 0);
    EXPECT_EQ(stp->st_prep_state, RT_SOLTAB_PREP_DONE);
    EXPECT_EQ(rt_test_counts().of("s"), 1);
    /* The leaf sits right below its region: no path recorded. */
    EXPECT_EQ(stp->st_path.magic, 0u);
    EXPECT_EQ(dir("s")->d_uses, 1);
}

TEST_F(RtTest, WithoutSharingEveryLeafGetsItsOwnSolidAndPath)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_comb(wdbp, "r", "u {l s} {l s}", region()), 0);
    struct rt_i *r = instance();
    r->rti_no_sharing = 1;
    ASSERT_EQ(rt_gettree(r, "r"), 0);
    EXPECT_EQ(r->nsolids, 2u);
    for (int n = 0; n < 2; n++) {
        struct soltab *stp = rt_test_find_solid(r, "s", n);
        ASSERT_NE(stp, nullptr);
        EXPECT_EQ(stp->st_uses, 1);
        ASSERT_EQ(stp->st_path.magic, DB_FULL_PATH_MAGIC);
        char *text = db_path_to_string(&stp->st_path);
        EXPECT_STREQ(text, "/r/s");
        ku_free(text, "path string");
    }
    EXPECT_EQ(rt_test_counts().of("s"), 2);
}

TEST_F(RtTest, PlacementDecidesSharingAndNearIdentityIsUnplaced)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    std::string t = "u {u {l s " + wt_xlate(0, 0, 1e-5) + "} {l s " + wt_xlate(5, 0, 0) +
                    "}} {l s " + wt_xlate(5, 0, 0) + "}";
    ASSERT_EQ(wt_comb(wdbp, "r", t.c_str(), region()), 0);
    struct rt_i *r = instance();
    ASSERT_EQ(rt_gettree(r, "r"), 0);
    EXPECT_EQ(r->nsolids, 2u);
    struct soltab *a = rt_test_find_solid(r, "s", 0);
    struct soltab *b = rt_test_find_solid(r, "s", 1);
    ASSERT_TRUE(a && b);
    if (a->st_matp)
        std::swap(a, b);
    EXPECT_EQ(a->st_matp, nullptr);
    EXPECT_EQ(a->st_uses, 1);
    ASSERT_NE(b->st_matp, nullptr);
    EXPECT_DOUBLE_EQ(b->st_matp[3], 5.0);
    EXPECT_EQ(b->st_uses, 2);
}

TEST_F(RtTest, SearchStopsOnceAnObjectMadeOneHundredSolids)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_comb(wdbp, "r", "u {l s} {l s}", region()), 0);
    struct rt_i *r = instance();
    ASSERT_EQ(rt_gettree(r, "r"), 0);
    ASSERT_EQ(r->nsolids, 1u);
    dir("s")->d_uses = 100;
    ASSERT_EQ(wt_comb(wdbp, "r2", "l s", region()), 0);
    ASSERT_EQ(rt_gettree(r, "r2"), 0);
    EXPECT_EQ(r->nsolids, 2u);
    EXPECT_EQ(rt_test_find_solid(r, "s", 0)->st_uses, 2);
    EXPECT_EQ(rt_test_find_solid(r, "s", 1)->st_uses, 1);
    EXPECT_EQ(dir("s")->d_uses, 101);
}

TEST_F(RtTest, PathBelowTheNearestRegionIsRecorded)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_comb(wdbp, "g", "l s"), 0);
    ASSERT_EQ(wt_comb(wdbp, "r", "l g", region()), 0);
    ASSERT_EQ(wt_comb(wdbp, "top", "l r"), 0);
    struct rt_i *r = instance();
    ASSERT_EQ(rt_gettree(r, "top"), 0);
    struct soltab *stp = rt_test_find_solid(r, "s");
    ASSERT_NE(stp, nullptr);
    ASSERT_EQ(stp->st_path.magic, DB_FULL_PATH_MAGIC);
    char *text = db_path_to_string(&stp->st_path);
    EXPECT_STREQ(text, "/g/s");
    ku_free(text, "path string");
    ASSERT_NE(rt_test_find_region(r, "/top/r"), nullptr);
}

TEST_F(RtTest, FailedSolidIsDroppedLoggedPerLeafAndLeavesNoDeadSolid)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_sphere(wdbp, "bad", 10), 0);
    ASSERT_EQ(wt_comb(wdbp, "r1", "u {l s} {l bad}", region()), 0);
    ASSERT_EQ(wt_comb(wdbp, "r2", "l bad", region()), 0);
    ASSERT_EQ(wt_comb(wdbp, "g", "u {l r1} {l r2}"), 0);
    struct rt_i *r = instance();
    std::string text;
    {
        kt::LogCapture log;
        ASSERT_EQ(rt_gettree(r, "g"), 0);
        text = log.text;
    }
    EXPECT_EQ(rt_test_counts().of("bad"), 1);
    /* Only the leaf that prepared it reports the failure. */
    const std::string fail = "_rt_gettree_leaf(bad):  prep failure\n";
    size_t p = text.find(fail);
    ASSERT_NE(p, std::string::npos);
    EXPECT_EQ(text.find(fail, p + 1), std::string::npos);
    EXPECT_TRUE(contains(text, "rt_gettrees() cleaning up dead solid 'bad'\n"));
    EXPECT_EQ(rt_test_nchained(r), 1);
    EXPECT_TRUE(ku_list_is_empty(&dir("bad")->d_use_hd));
    /* r2 had nothing left: never made. */
    EXPECT_EQ(r->nregions, 1u);
    ASSERT_NE(rt_test_find_region(r, "/g/r1"), nullptr);
    EXPECT_DOUBLE_EQ(r->rti_model_max[0], 1.0);
    EXPECT_DOUBLE_EQ(r->rti_model_min[0], -1.0);
}

TEST_F(RtTest, RegionOfNeverHitSolidsIsDroppedAndBoundsStayFinite)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_sphere(wdbp, "grip", 50), 0);
    ASSERT_EQ(wt_comb(wdbp, "ra", "l s", region()), 0);
    ASSERT_EQ(wt_comb(wdbp, "rg", "l grip", region()), 0);
    std::string tb = "l s " + wt_xlate(4, 0, 0);
    ASSERT_EQ(wt_comb(wdbp, "rb", tb.c_str(), region()), 0);
    struct rt_i *r = instance();
    const char *names[] = { "ra", "rg", "rb" };
    std::string text;
    {
        kt::LogCapture log;
        ASSERT_EQ(rt_gettrees(r, 3, names, 1), 0);
        text = log.text;
    }
    EXPECT_TRUE(contains(text, "region /rg has no live primitives, dropped"));
    ASSERT_EQ(r->nregions, 2u);
    EXPECT_EQ(rt_test_find_region(r, "/rg"), nullptr);
    EXPECT_EQ(rt_test_find_region(r, "/ra")->reg_bit, 0);
    EXPECT_EQ(rt_test_find_region(r, "/rb")->reg_bit, 1);
    EXPECT_EQ(rt_test_find_solid(r, "grip"), nullptr);
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(std::isfinite(r->rti_model_min[i]));
        EXPECT_TRUE(std::isfinite(r->rti_model_max[i]));
    }
    EXPECT_DOUBLE_EQ(r->rti_model_max[0], 5.0);
    rt_prep(r);
    EXPECT_EQ(r->Regions[0], rt_test_find_region(r, "/ra"));
    EXPECT_EQ(r->Regions[1], rt_test_find_region(r, "/rb"));
    EXPECT_DOUBLE_EQ(r->rti_model_max[0], 5.0);
}

TEST_F(RtTest, UnboundedRegionDoesNotGrowTheBounds)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_sphere(wdbp, "half", 0), 0);
    ASSERT_EQ(wt_comb(wdbp, "rh", "l half", region()), 0);
    ASSERT_EQ(wt_comb(wdbp, "rs", "l s", region()), 0);
    struct rt_i *r = instance();
    ASSERT_EQ(rt_gettree(r, "rh"), 0);
    EXPECT_EQ(r->rti_model_min[0], INFINITY);
    EXPECT_EQ(r->rti_model_max[0], -INFINITY);
    ASSERT_EQ(rt_gettree(r, "rs"), 0);
    EXPECT_DOUBLE_EQ(r->rti_model_min[0], -1.0);
    EXPECT_DOUBLE_EQ(r->rti_model_max[2], 1.0);
}

TEST_F(RtTest, MissingNames)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_comb(wdbp, "r", "l s", region()), 0);
    struct rt_i *r = instance();
    kt::LogCapture log;
    EXPECT_EQ(rt_gettree(r, "nothing"), -1);
    const char *two[] = { "nothing", "r" };
    EXPECT_EQ(rt_gettrees(r, 2, two, 1), 0);
    EXPECT_TRUE(contains(log.text, "db_walk_tree: 1 item not found.\n"));
    EXPECT_EQ(r->nregions, 1u);
    const char *none[] = { "nothing", "nada" };
    EXPECT_EQ(rt_gettrees(r, 2, none, 1), -1);
    EXPECT_EQ(rt_gettrees(r, 0, none, 1), -1);
}

TEST_F(RtTest, LoadingAfterPreparationIsRefused)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_comb(wdbp, "r", "l s", region()), 0);
    struct rt_i *r = instance();
    ASSERT_EQ(rt_gettree(r, "r"), 0);
    rt_prep(r);
    kt::LogCapture log;
    EXPECT_EQ(rt_gettree(r, "r"), -1);
    EXPECT_TRUE(contains(log.text, "ERROR: rt_gettree() called again after rt_prep!\n"));
}

TEST_F(RtTest, AirRegionsAreSkippedUnlessAsked)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_comb(wdbp, "air", "l s", region(0, 2)), 0);
    struct rt_i *r = instance();
    (void)rt_gettree(r, "air");
    EXPECT_EQ(r->nregions, 0u);
    EXPECT_EQ(r->nsolids, 0u);
    EXPECT_EQ(r->rti_air_skips, 1);
    rt_clean(r);
    r->rti_use_air = 1;
    ASSERT_EQ(rt_gettree(r, "air"), 0);
    EXPECT_EQ(r->nregions, 1u);
    EXPECT_EQ(rt_test_find_region(r, "/air")->reg_aircode, 2);
}

TEST_F(RtTest, RegionRecordsStateColourAndAttributes)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    wt_comb_opts o = region(42);
    o.gmater = 7;
    o.los = 80;
    o.rgb[0] = 255;
    o.rgb[1] = 0;
    o.rgb[2] = 0;
    o.shader = "plastic";
    ASSERT_EQ(wt_comb(wdbp, "r", "l s", o), 0);
    ASSERT_EQ(db5_update_attribute("r", "owner", "me", dbip), 0);
    struct rt_i *r = instance();
    const char *attrs[] = { "owner", "absent", nullptr };
    const char *names[] = { "r" };
    ASSERT_EQ(rt_gettrees_and_attrs(r, attrs, 1, names, 1), 0);
    struct region *rp = rt_test_find_region(r, "/r");
    ASSERT_NE(rp, nullptr);
    EXPECT_EQ(rp->reg_region_id, 42);
    EXPECT_EQ(rp->reg_material_code, 7);
    EXPECT_EQ(rp->reg_line_of_sight, 80);
    EXPECT_EQ(rp->reg_instance, 0);
    EXPECT_EQ(rp->reg_all_unions, 1);
    EXPECT_TRUE(rp->reg_material.ma_color_set);
    EXPECT_FLOAT_EQ(rp->reg_material.ma_color[0], 1.0f);
    ASSERT_NE(rp->reg_material.ma_shader, nullptr);
    EXPECT_STREQ(rp->reg_material.ma_shader, "plastic");
    EXPECT_STREQ(ku_avs_get(&rp->reg_attributes, "owner"), "me");
    EXPECT_EQ(ku_avs_get(&rp->reg_attributes, "absent"), nullptr);
    /* The region object's own attributes come along (the walk merges
     * them into the state), the requested ones first. */
    ASSERT_GE(rp->reg_attributes.count, 2u);
    /* Every node knows its region after loading. */
    EXPECT_EQ(rp->reg_treetop->tr_a.tu_regionp, rp);
}

TEST_F(RtTest, RegionEndStoresInverseForFendraRegions)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    struct rt_i *r = instance();
    r->rti_fendra_inverses = ku_hash_create(64);
    struct db_tree_state ts = rt_initial_tree_state;
    ts.ts_dbip = dbip;
    ts.ts_rtip = r;
    ts.ts_resp = &rt_uniresource;
    ku_avs_init(&ts.ts_attrs, 1, "test avs");
    ku_avs_add(&ts.ts_attrs, "FENDRA_Comp", "1");
    KN_MAT_IDN(ts.ts_mat);
    ts.ts_mat[3] = 2;
    struct db_full_path path;
    db_full_path_init(&path);
    db_full_path_append(&path, dir("s"));
    struct rt_gettree_data data = { r->rti_fendra_inverses, nullptr };
    union tree *tp = db_tree_new_node(OP_NOP);
    EXPECT_EQ(_rt_gettree_region_end(&ts, &path, tp, &data), tp);
    EXPECT_EQ(r->nregions, 0u);
    db_free_tree(tp, nullptr);
    ASSERT_EQ(wt_comb(wdbp, "unused", "l s"), 0);
    union tree *leaf = db_tree_new_node(OP_SOLID);
    leaf->tr_a.tu_stp = rt_share_solid(nullptr, dir("s"), r);
    leaf->tr_a.tu_stp->st_aradius = 1;
    EXPECT_EQ(_rt_gettree_region_end(&ts, &path, leaf, &data), nullptr);
    ASSERT_EQ(r->nregions, 1u);
    int32_t key = 0;
    const fastf_t *inv =
        (const fastf_t *)ku_hash_get(r->rti_fendra_inverses, (const uint8_t *)&key, sizeof(key));
    ASSERT_NE(inv, nullptr);
    EXPECT_DOUBLE_EQ(inv[3], -2.0);
    ku_avs_free(&ts.ts_attrs);
    db_free_full_path(&path);
}

/* Many regions on 8 workers, all meeting the same slow solid (and a slow
 * failing one) while it is still being prepared. */
TEST_F(RtTest, ParallelLoadPreparesEachSharedSolidOnce)
{
    ASSERT_EQ(wt_sphere(wdbp, "slow", 0), 0);
    ASSERT_EQ(wt_sphere(wdbp, "slowbad", 3), 0);
    const int n = 64;
    std::string top;
    for (int i = 0; i < n; i++) {
        std::string name = "r" + std::to_string(i);
        std::string s = "s" + std::to_string(i);
        ASSERT_EQ(wt_sphere(wdbp, s.c_str(), 4 * i), 0);
        std::string t = "u {u {l slow} {l slowbad}} {l " + s + "}";
        ASSERT_EQ(wt_comb(wdbp, name.c_str(), t.c_str(), region(i)), 0);
        top = union_with(top, name);
    }
    ASSERT_EQ(wt_comb(wdbp, "top", top.c_str()), 0);
    struct rt_i *r = instance();
    const char *names[] = { "top" };
    kt::LogCapture log;
    ku_debug |= 0x10; /* keep all 8 workers on small machines */
    ASSERT_EQ(rt_gettrees(r, 1, names, 8), 0);
    ku_debug &= ~0x10U;
    EXPECT_EQ(rt_test_counts().of("slow"), 1);
    EXPECT_EQ(rt_test_counts().of("slowbad"), 1);
    EXPECT_EQ(r->nregions, (uint64_t)n);
    struct soltab *slow = rt_test_find_solid(r, "slow");
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(slow->st_uses, n);
    EXPECT_EQ(rt_test_find_solid(r, "slowbad"), nullptr);
    EXPECT_EQ(rt_test_find_solid(r, "slow", 1), nullptr);
    EXPECT_EQ(rt_test_nchained(r), n + 1);
    /* Region numbers are dense and in list order. */
    int bit = 0;
    struct region *rp;
    KU_LIST_FOR(rp, struct region, &r->HeadRegion)
    EXPECT_EQ(rp->reg_bit, bit++);
    rt_prep(r);
    EXPECT_EQ(slow->st_regions.end, n);
}

} // namespace

namespace {

/* The cut tree as text: cuts by axis and place, leaves by the sorted
 * names and placements of their solids, so that two builds compare
 * whatever their solid numbering. */
void cut_text(const union cutter *cutp, std::string &out)
{
    if (cutp->cut_type == CUT_CUTNODE) {
        char buf[64];
        snprintf(buf, sizeof(buf), "(%d %.17g ", cutp->cn.cut_axis, cutp->cn.cut_point);
        out += buf;
        cut_text(cutp->cn.cut_left, out);
        out += " ";
        cut_text(cutp->cn.cut_right, out);
        out += ")";
        return;
    }
    std::vector<std::string> names;
    for (size_t i = 0; i < cutp->bn.box_count; i++) {
        const struct soltab *stp = cutp->bn.box_solids[i];
        char buf[64];
        snprintf(buf, sizeof(buf), "@%.17g", stp->st_center[0]);
        names.push_back(std::string(stp->st_dp->d_namep) + buf);
    }
    std::sort(names.begin(), names.end());
    out += "[";
    for (const std::string &n : names)
        out += n + ",";
    out += "]";
}

/* Everything a load and preparation made that must not depend on the
 * worker count: regions with their data and trees, solids with their
 * boxes, uses and region lists, the model box and the partition. */
std::vector<std::string> loaded_text(struct rt_i *rtip)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < rtip->nregions; i++) {
        const struct region *rp = rtip->Regions[i];
        char *tree = rt_pr_tree_str(rp->reg_treetop);
        out.push_back("R " + std::string(rp->reg_name) + " id=" +
                      std::to_string(rp->reg_region_id) + " " + tree);
        ku_free(tree, "tree text");
    }
    for (size_t i = 0; i < rtip->nsolids; i++) {
        const struct soltab *stp = rtip->rti_Solids[i];
        if (!stp)
            continue;
        char buf[256];
        snprintf(buf, sizeof(buf), "S %s uses=%ld regions=%zu min=%.17g,%.17g,%.17g max=%.17g",
                 stp->st_dp->d_namep, (long)stp->st_uses, (size_t)stp->st_regions.end,
                 stp->st_min[0], stp->st_min[1], stp->st_min[2], stp->st_max[0]);
        out.push_back(buf);
    }
    std::sort(out.begin(), out.end());
    char box[160];
    snprintf(box, sizeof(box), "B %.17g %.17g %.17g %.17g %.17g %.17g", rtip->rti_model_min[0],
             rtip->rti_model_min[1], rtip->rti_model_min[2], rtip->rti_model_max[0],
             rtip->rti_model_max[1], rtip->rti_model_max[2]);
    out.push_back(box);
    std::string cut;
    cut_text(&rtip->rti_cut_root, cut);
    out.push_back("C " + cut);
    return out;
}

} // namespace

/* 10,000 regions under 100 groups (spheres, and every tenth region a
 * sphere minus the intersection of a second sphere and one solid shared
 * by all of them under a matrix of its own): one worker and eight give the
 * same regions, solids and partition, and region numbers stay dense. */
TEST_F(WalkDbTest, LoadAndPrepOnOneAndEightWorkersAgree)
{
    const int groups = 100, per = 100;
    ASSERT_EQ(wt_sphere(wdbp, "shared", 0, 0, 0, 3), 0);
    std::string all;
    for (int g = 0; g < groups; g++) {
        std::string group;
        for (int k = g * per; k < (g + 1) * per; k++) {
            std::string s = "s" + std::to_string(k), r = "r" + std::to_string(k);
            ASSERT_EQ(wt_sphere(wdbp, s.c_str(), (k % 97) * 3.0, (k / 97) * 3.0, g, 1 + k % 3), 0);
            std::string t = "l " + s;
            if (k % 10 == 0) {
                std::string b = "b" + std::to_string(k);
                ASSERT_EQ(wt_sphere(wdbp, b.c_str(), (k % 97) * 3.0 + 1, (k / 97) * 3.0, g), 0);
                t = "- {l " + s + "} {n {l " + b + "} {l shared " + wt_xlate(k % 7, 0, 0) + "}}";
            }
            wt_comb_opts o;
            o.region = 1;
            o.region_id = k;
            ASSERT_EQ(wt_comb(wdbp, r.c_str(), t.c_str(), o), 0);
            group = union_with(group, r);
        }
        std::string gname = "g" + std::to_string(g);
        ASSERT_EQ(wt_comb(wdbp, gname.c_str(), group.c_str()), 0);
        all = union_with(all, gname);
    }
    ASSERT_EQ(wt_comb(wdbp, "all", all.c_str()), 0);

    const char *names[] = { "all" };
    std::vector<std::string> seen[2];
    const int workers[2] = { 1, 8 };
    ku_debug |= 0x10; /* keep all 8 workers on small machines */
    for (int i = 0; i < 2; i++) {
        struct rt_i *rtip = rt_new_rti(dbip);
        ASSERT_EQ(rt_gettrees(rtip, 1, names, workers[i]), 0);
        rt_prep_parallel(rtip, workers[i]);
        EXPECT_EQ(rtip->nregions, (uint64_t)(groups * per));
        EXPECT_EQ(rtip->nsolids, (uint64_t)(groups * per + groups * per / 10 + 7));
        for (size_t k = 0; k < rtip->nregions; k++)
            EXPECT_EQ(rtip->Regions[k]->reg_bit, (int)k);
        seen[i] = loaded_text(rtip);
        rt_free_rti(rtip);
    }
    ku_debug &= ~0x10U;
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (size_t k = 0; k < seen[0].size(); k++)
        EXPECT_EQ(seen[0][k], seen[1][k]) << "entry " << k;
}

namespace {

/* The lines of text that start with one of the prefixes, sorted. */
std::vector<std::string> log_lines(const std::string &text, const char *const *prefixes)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        for (const char *const *p = prefixes; *p; p++)
            if (line.compare(0, strlen(*p), *p) == 0)
                out.push_back(line);
        at = end + 1;
    }
    std::sort(out.begin(), out.end());
    return out;
}

/* The solids of a tree's leaves, left to right. */
void tree_solids(const union tree *tp, std::vector<const struct soltab *> &out)
{
    switch (db_tree_op_arity(tp->tr_op)) {
    case DB_TREE_ARITY_BINARY:
        tree_solids(tp->tr_b.tb_left, out);
        tree_solids(tp->tr_b.tb_right, out);
        return;
    case DB_TREE_ARITY_UNARY: tree_solids(tp->tr_b.tb_left, out); return;
    default:
        if (tp->tr_op == OP_SOLID)
            out.push_back(tp->tr_a.tu_stp);
    }
}

/* What the passes after a load and a preparation must leave, found here
 * from the list, the chains and the trees alone: region numbers dense in
 * list order; each solid's regions in region order (a region as often as
 * its tree names the solid); each type table in chain order; the piece
 * solids numbered in chain order; every solid in its slot. */
void expect_tables_in_order(struct rt_i *rtip)
{
    std::vector<struct region *> regions;
    struct region *rp;
    KU_LIST_FOR(rp, struct region, &rtip->HeadRegion)
    regions.push_back(rp);
    ASSERT_EQ(regions.size(), (size_t)rtip->nregions);
    std::map<const struct soltab *, std::vector<const struct region *>> uses;
    for (size_t i = 0; i < regions.size(); i++) {
        EXPECT_EQ(regions[i]->reg_bit, (int)i);
        EXPECT_EQ(rtip->Regions[i], regions[i]);
        std::vector<const struct soltab *> leaves;
        tree_solids(regions[i]->reg_treetop, leaves);
        for (const struct soltab *stp : leaves)
            uses[stp].push_back(regions[i]);
    }
    std::vector<std::vector<const struct soltab *>> by_type(RT_NTYPES);
    int pieces = 0;
    size_t solids = 0;
    for (int c = 0; c < RT_NHASH; c++) {
        struct soltab *stp;
        KU_LIST_FOR(stp, struct soltab, &rtip->rti_solidheads[c])
        {
            solids++;
            by_type[stp->st_id].push_back(stp);
            if (stp->st_npieces > 1)
                EXPECT_EQ(stp->st_piece_state_index, pieces++);
            ASSERT_LT((uint64_t)stp->st_bit, rtip->nsolids + 8);
            EXPECT_EQ(rtip->rti_Solids[stp->st_bit], stp);
            std::vector<const struct region *> got;
            for (int64_t k = 0; k < stp->st_regions.end; k++)
                got.push_back((const struct region *)stp->st_regions.buffer[k]);
            EXPECT_TRUE(got == uses[stp]) << stp->st_dp->d_namep;
        }
    }
    size_t slots = 0;
    for (size_t i = 0; i < rtip->nsolids + 8; i++)
        slots += rtip->rti_Solids[i] != nullptr;
    EXPECT_EQ(solids, slots);
    EXPECT_EQ((uint64_t)pieces, rtip->rti_piece_solids);
    for (int t = 0; t < RT_NTYPES; t++) {
        ASSERT_EQ(rtip->rti_type_count[t], (int)by_type[t].size()) << "type " << t;
        for (size_t k = 0; k < by_type[t].size(); k++)
            EXPECT_EQ(rtip->rti_sol_by_type[t][k], by_type[t][k]) << "type " << t << " #" << k;
    }
}

} // namespace

/* 6,000 regions under 60 groups, with failing solids, never-hit ones,
 * regions left with nothing, solids with pieces, unbounded regions and
 * one solid that every tenth region names (every thirtieth twice):
 * cleaned, swept, bounded and tabled on eight workers, the instance is
 * what one worker makes, and its tables keep list, chain and region
 * order. */
TEST_F(RtTest, CleanUpAndTablesOnEightWorkersKeepTheirOrder)
{
    const int groups = 60, per = 100;
    ASSERT_EQ(wt_sphere(wdbp, "shared", 0, 0, 0, 3), 0);
    std::string all;
    uint64_t kept = 0, pieces = 0;
    for (int g = 0; g < groups; g++) {
        std::string group;
        for (int k = g * per; k < (g + 1) * per; k++) {
            std::string s = (k % 41 == 0 ? "piece" : "s") + std::to_string(k);
            bool dropped = k % 50 == 3 || k % 100 == 9;
            kept += !dropped;
            pieces += !dropped && k % 41 == 0;
            std::string r = "r" + std::to_string(k);
            ASSERT_EQ(wt_sphere(wdbp, s.c_str(), (k % 97) * 3.0, (k / 97) * 3.0, g, 1 + k % 3), 0);
            std::string t = "l " + s;
            if (k % 50 == 3) {
                std::string b = "bad" + std::to_string(k);
                ASSERT_EQ(wt_sphere(wdbp, b.c_str(), 0), 0);
                t = "l " + b; /* the region is dropped */
            } else if (k % 50 == 9) {
                std::string z = "grip" + std::to_string(k);
                ASSERT_EQ(wt_sphere(wdbp, z.c_str(), -500.0 - k), 0);
                t = (k % 100 == 9) ? "l " + z : "u {l " + s + "} {l " + z + "}";
            } else if (k % 1499 == 1) {
                std::string h = "half" + std::to_string(k);
                ASSERT_EQ(wt_sphere(wdbp, h.c_str(), 0), 0);
                t = "u {l " + s + "} {l " + h + "}"; /* unbounded: grows by s alone */
            } else if (k % 30 == 0) {
                t = "u {l shared} {- {l " + s + "} {l shared}}";
            } else if (k % 10 == 0) {
                t = "u {l " + s + "} {l shared}";
            }
            ASSERT_EQ(wt_comb(wdbp, r.c_str(), t.c_str(), region(k)), 0);
            group = union_with(group, r);
        }
        std::string gname = "g" + std::to_string(g);
        ASSERT_EQ(wt_comb(wdbp, gname.c_str(), group.c_str()), 0);
        all = union_with(all, gname);
    }
    ASSERT_EQ(wt_comb(wdbp, "all", all.c_str()), 0);

    const char *names[] = { "all" };
    const char *said[] = { "rt_gettrees", nullptr };
    std::vector<std::string> logs[2], seen[2];
    const int workers[2] = { 1, 8 };
    ku_debug |= 0x10; /* keep all 8 workers on small machines */
    for (int i = 0; i < 2; i++) {
        struct rt_i *r = rt_new_rti(dbip);
        {
            kt::LogCapture log;
            ASSERT_EQ(rt_gettrees(r, 1, names, workers[i]), 0);
            rt_prep_parallel(r, workers[i]);
            logs[i] = log_lines(log.text, said);
        }
        EXPECT_EQ(r->nregions, kept);
        EXPECT_EQ(r->rti_piece_solids, pieces);
        expect_tables_in_order(r);
        seen[i] = loaded_text(r);
        rt_free_rti(r);
    }
    ku_debug &= ~0x10U;
    EXPECT_NE(std::find(logs[0].begin(), logs[0].end(),
                        "rt_gettrees(): region /all/g0/r9 has no live primitives, dropped"),
              logs[0].end());
    EXPECT_NE(
        std::find(logs[0].begin(), logs[0].end(), "rt_gettrees() cleaning up dead solid 'bad103'"),
        logs[0].end());
    EXPECT_TRUE(logs[0] == logs[1]);
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (size_t k = 0; k < seen[0].size(); k++)
        EXPECT_EQ(seen[0][k], seen[1][k]) << "entry " << k;
}

namespace {

/* The attributes a region of dp should get when names are asked for:
 * the names with no value, the object's own attributes (standardized, as
 * reading the object gives them) merged in, last first, as a region's
 * state takes them; then each name of that, last first, with the value
 * the object stores.  Built from the object, not from the walk. */
std::vector<std::string> expected_region_attrs(struct db_i *dbip, struct directory *dp,
                                               const char *const *asked)
{
    struct ku_attribute_value_set obj, state;
    ku_avs_init_empty(&obj);
    EXPECT_EQ(db5_get_attributes(dbip, &obj, dp), 0);
    struct ku_attribute_value_set read;
    ku_avs_init(&read, obj.count + 1, "read");
    ku_avs_merge(&read, &obj);
    ku_avs_init(&state, obj.count + 1, "reversed");
    ku_avs_merge(&state, &read); /* the object's order again */
    ku_avs_free(&read);
    (void)db5_standardize_avs(&state); /* as reading the object gives it */
    read = state;
    ku_avs_init_empty(&state);
    for (const char *const *a = asked; *a; a++)
        ku_avs_add(&state, *a, nullptr);
    ku_avs_merge(&state, &read);
    ku_avs_free(&read);
    std::vector<std::string> out;
    for (size_t i = state.count; i-- > 0;) {
        const char *v = ku_avs_get(&obj, state.avp[i].name);
        out.push_back(std::string(state.avp[i].name) + "=" + (v ? v : "(null)"));
    }
    ku_avs_free(&state);
    ku_avs_free(&obj);
    return out;
}

std::vector<std::string> region_attrs(const struct region *rp)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < rp->reg_attributes.count; i++) {
        const char *v = rp->reg_attributes.avp[i].value;
        out.push_back(std::string(rp->reg_attributes.avp[i].name) + "=" + (v ? v : "(null)"));
    }
    return out;
}

} // namespace

/* Regions below groups (enough members for the first phase to run on
 * workers), some with attributes of their own, loaded with names asked
 * for (one every region has, one some have, one none has) on one worker
 * and on eight: each region records exactly the attributes its object
 * gives, in order. */
TEST_F(WalkDbTest, RegionAttributesAreTheObjectsOnOneAndEightWorkers)
{
    std::string all;
    for (int g = 0; g < 3; g++) {
        std::string group;
        for (int k = g * 8; k < (g + 1) * 8; k++) {
            std::string s = "s" + std::to_string(k), r = "r" + std::to_string(k);
            ASSERT_EQ(wt_sphere(wdbp, s.c_str(), k * 3.0, 0, 0), 0);
            wt_comb_opts o;
            o.region = 1;
            o.region_id = 100 + k;
            o.los = k % 2 ? 50 : 0;
            ASSERT_EQ(wt_comb(wdbp, r.c_str(), ("l " + s).c_str(), o), 0);
            if (k % 3 == 0)
                ASSERT_EQ(db5_update_attribute(r.c_str(), "owner", ("o" + s).c_str(), dbip), 0);
            if (k % 4 == 1)
                ASSERT_EQ(db5_update_attribute(r.c_str(), "note", "n", dbip), 0);
            group = union_with(group, r);
        }
        std::string gname = "g" + std::to_string(g);
        ASSERT_EQ(wt_comb(wdbp, gname.c_str(), group.c_str()), 0);
        all = union_with(all, gname);
    }
    ASSERT_EQ(wt_comb(wdbp, "all", all.c_str()), 0);

    const char *asked[] = { "owner", "absent", "region_id", nullptr };
    const char *names[] = { "all" };
    ku_debug |= 0x10; /* keep all 8 workers on small machines */
    for (int w : { 1, 8 }) {
        struct rt_i *rtip = rt_new_rti(dbip);
        ASSERT_EQ(rt_gettrees_and_attrs(rtip, asked, 1, names, w), 0);
        ASSERT_EQ(rtip->nregions, 24u);
        struct region *rp;
        KU_LIST_FOR(rp, struct region, &rtip->HeadRegion)
        {
            const char *leaf = strrchr(rp->reg_name, '/') + 1;
            struct directory *dp = db_lookup(dbip, leaf, 0);
            ASSERT_NE(dp, nullptr) << rp->reg_name;
            EXPECT_EQ(region_attrs(rp), expected_region_attrs(dbip, dp, asked))
                << rp->reg_name << " on " << w << " workers";
        }
        rt_free_rti(rtip);
    }
    ku_debug &= ~0x10U;
}

/* Regions are listed a worker's batch at a time: on one worker the list
 * still follows the walk (member order), numbers and instances with it,
 * across several batches and a part-filled last one; a region whose
 * inverse matrix is filed under its number gets its number first; on
 * eight workers no region is lost or listed twice. */
TEST_F(RtTest, RegionsListedInBatchesKeepWalkOrderAndNumbers)
{
    const int n = 203, twice_a = 70, twice_b = 150, fendra = 100;
    ASSERT_EQ(wt_sphere(wdbp, "st", 0, 0, -9, 1), 0);
    ASSERT_EQ(wt_comb(wdbp, "twice", "l st", region(1)), 0);
    std::vector<std::string> expect;
    std::string all;
    for (int k = 0; k < n; k++) {
        std::string r = "r" + std::to_string(k);
        if (k == twice_a || k == twice_b) {
            r = "twice";
        } else {
            std::string s = "s" + std::to_string(k);
            ASSERT_EQ(wt_sphere(wdbp, s.c_str(), k * 3.0, 0, 0, 1), 0);
            ASSERT_EQ(wt_comb(wdbp, r.c_str(), ("l " + s).c_str(), region(k)), 0);
        }
        if (k == fendra)
            ASSERT_EQ(db5_update_attribute(r.c_str(), "FENDRA_Comp", "7", dbip), 0);
        expect.push_back("/all/" + r);
        all = all.empty() ? ("l " + r) : ("u {" + all + "} {l " + r + "}");
    }
    ASSERT_EQ(wt_comb(wdbp, "all", all.c_str()), 0);

    const char *asked[] = { "FENDRA_Comp", nullptr };
    const char *names[] = { "all" };
    ku_debug |= 0x10; /* keep all 8 workers on small machines */
    for (int w : { 1, 8 }) {
        struct rt_i *r = rt_new_rti(dbip);
        ASSERT_EQ(rt_gettrees_and_attrs(r, asked, 1, names, w), 0);
        ASSERT_EQ(r->nregions, (uint64_t)n);
        std::vector<std::string> got;
        std::vector<long> twice_instances;
        int bit = 0, fendra_bit = -1;
        struct region *rp;
        KU_LIST_FOR(rp, struct region, &r->HeadRegion)
        {
            EXPECT_EQ(rp->reg_bit, bit) << rp->reg_name << " on " << w;
            got.push_back(rp->reg_name);
            if (got.back() == "/all/twice")
                twice_instances.push_back((long)rp->reg_instance);
            else
                EXPECT_EQ(rp->reg_instance, 0) << rp->reg_name;
            if (got.back() == "/all/r" + std::to_string(fendra))
                fendra_bit = bit;
            bit++;
        }
        if (w == 1) {
            EXPECT_EQ(got, expect);
            EXPECT_EQ(twice_instances, (std::vector<long>{ 0, 1 }));
            EXPECT_EQ(fendra_bit, fendra);
        } else {
            std::vector<std::string> a = got, b = expect;
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b);
            std::sort(twice_instances.begin(), twice_instances.end());
            EXPECT_EQ(twice_instances, (std::vector<long>{ 0, 1 }));
        }
        /* the one inverse is filed under its region's number */
        size_t filed = 0;
        for (struct ku_hash_entry *e = ku_hash_next(r->rti_fendra_inverses, nullptr); e;
             e = ku_hash_next(r->rti_fendra_inverses, e)) {
            if (ku_hash_value(e, nullptr))
                filed++;
        }
        EXPECT_EQ(filed, 1u) << w;
        int32_t key = fendra_bit;
        EXPECT_NE(ku_hash_get(r->rti_fendra_inverses, (const uint8_t *)&key, sizeof(key)), nullptr)
            << "on " << w << " workers";
        rt_free_rti(r);
    }
    ku_debug &= ~0x10U;
}

/* With the region messages asked for, each region's comes right after
 * its end is traced, past the size of a batch too. */
TEST_F(RtTest, RegionMessagesKeepTheirPlaceWhenAskedFor)
{
    const int n = 70;
    std::vector<std::string> expect;
    std::string all;
    for (int k = 0; k < n; k++) {
        std::string s = "s" + std::to_string(k), r = "r" + std::to_string(k);
        ASSERT_EQ(wt_sphere(wdbp, s.c_str(), k * 3.0, 0, 0, 1), 0);
        ASSERT_EQ(wt_comb(wdbp, r.c_str(), ("l " + s).c_str(), region(k)), 0);
        expect.push_back("_rt_gettree_region_end() /all/" + r);
        expect.push_back("Add Region /all/" + r + " instnum 0");
        all = all.empty() ? ("l " + r) : ("u {" + all + "} {l " + r + "}");
    }
    ASSERT_EQ(wt_comb(wdbp, "all", all.c_str()), 0);
    const char *names[] = { "all" };
    struct rt_i *r = rt_new_rti(dbip);
    std::string text;
    const uint32_t saved = rt_debug;
    {
        kt::LogCapture log;
        rt_debug |= RT_DEBUG_REGIONS | RT_DEBUG_TREEWALK;
        EXPECT_EQ(rt_gettrees(r, 1, names, 1), 0);
        rt_debug = saved;
        text = log.text;
    }
    std::vector<std::string> got;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.rfind("_rt_gettree_region_end() ", 0) == 0 || line.rfind("Add Region ", 0) == 0)
            got.push_back(line);
        at = end + 1;
    }
    EXPECT_EQ(got, expect);
    rt_free_rti(r);
}
