/*
 * db_walk_test.cpp: tree states, path following and the tree walk over
 * small in-memory databases: regions, accumulated matrices and looks,
 * the failure messages, and the same result on 1 and 8 workers.
 */
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/avs.h"
#include "ku/parallel.h"
#include "ku/str.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/comb.h"
#include "virer/db_i.h"
#include "virer/debug.h"
#include "virer/fullpath.h"
#include "virer/internal.h"
#include "virer/resource.h"
#include "virer/tree.h"
#include "virer/tree_state.h"
#include "virer/wdb.h"

#include "virer_test_util.h"
#include "walk_test_util.h"

namespace {

// One leaf callback's data as plain strings and ints, copied out so that it can be checked after
// the walk has released its state, path and solid. The matrix is kept as text, so a test compares
// the whole accumulated transform with one literal.
struct WalkLeaf {
    std::string path;
    std::string mat;
    int sofar;
    int type;
};

// What the tree state held when a region ended. The numbers start at zero and the strings empty,
// but end_cb overwrites every field, so a default seen in a test came from the walk itself.
struct WalkRegion {
    std::string path;
    std::string tree; /* text form; leaves are named by their paths */
    int sofar = 0;
    int regionid = 0, aircode = 0, gmater = 0, los = 0;
    int color_set = 0;
    float color[3] = { 0, 0, 0 };
    float temperature = 0;
    std::string shader;
    std::map<std::string, std::string> attrs;
};

// Collects what the callbacks see; each callback gets a pointer to it as the walk's client data.
// Several workers may call back at once, so the callbacks touch the containers only while holding
// mu. The mutex also makes the struct non-copyable, so it is handed around by pointer or
// reference.
struct WalkResult {
    std::mutex mu;
    std::vector<WalkLeaf> leaves;
    std::vector<WalkRegion> regions;
    std::vector<std::string> starts;
    std::set<std::string> drop; /* region paths the start callback refuses */
    // Worker ids seen by leaf_cb. Being a set, its size is the number of distinct workers that
    // handled a leaf, not the number of leaves.
    std::set<int> cpus;

    // Returns the first region with this path, so a path recorded twice has to be checked through
    // the vector. It takes no lock and is meant for use after the walk has returned. The pointer
    // goes stale once regions is cleared or grows.
    const WalkRegion *region(const std::string &path) const
    {
        for (const auto &r : regions)
            if (r.path == path)
                return &r;
        return nullptr;
    }
    // Linear search with the same limits as region(): first match, no lock, null when absent.
    // Tests that dereference the result directly rely on the leaf count having been asserted
    // before.
    const WalkLeaf *leaf(const std::string &path) const
    {
        for (const auto &l : leaves)
            if (l.path == path)
                return &l;
        return nullptr;
    }
};

// Turns a path into a std::string. The text from db_path_to_string belongs to the caller, so it is
// copied first and then released with ku_free.
std::string path_text(const struct db_full_path *pathp)
{
    char *s = db_path_to_string(pathp);
    std::string r = s;
    ku_free(s, "path string");
    return r;
}

// Renders a tree in the list form that the tests also use to describe combinations: "l" for a
// leaf, "u", "-" and "n" for the operators, "N" for a no-op. A null tree gets its own text, so a
// comparison fails readably instead of dereferencing null.
std::string tree_text(const union tree *tp)
{
    if (!tp)
        return "(null)";
    struct ku_vls v;
    ku_vls_init(&v);
    db_tree_list(&v, tp);
    std::string r = ku_vls_addr(&v);
    ku_vls_free(&v);
    return r;
}

// Notes the region's path and refuses the region with -1 when that path is in drop; 0 lets the
// walk go on. The path is recorded before the decision, so starts holds refused regions too.
int start_cb(struct db_tree_state *tsp, const struct db_full_path *pathp,
             const struct rt_comb_internal *, void *cd)
{
    (void)tsp;
    WalkResult *wr = static_cast<WalkResult *>(cd);
    std::string p = path_text(pathp);
    std::lock_guard<std::mutex> g(wr->mu);
    wr->starts.push_back(p);
    return wr->drop.count(p) ? -1 : 0;
}

// Answers with a tree leaf named by the full path instead of a processed solid. The region's tree
// text in end_cb then shows by which path each leaf was reached, as in "l /g/r/a". The lock covers
// just the shared containers, not the building of the path text or the new leaf.
union tree *leaf_cb(struct db_tree_state *tsp, const struct db_full_path *pathp,
                    struct rt_db_internal *ip, void *cd)
{
    WalkResult *wr = static_cast<WalkResult *>(cd);
    std::string p = path_text(pathp);
    {
        std::lock_guard<std::mutex> g(wr->mu);
        wr->leaves.push_back({ p, wt_mat_text(tsp->ts_mat), tsp->ts_sofar, ip->idb_type });
        wr->cpus.insert(ku_parallel_id());
    }
    return db_tree_new_leaf(p.c_str(), nullptr);
}

// Copies the finished region out of the tree state into a local record and locks only to append
// it, so workers do not wait on each other while the texts are built. It returns curtree
// unchanged, which hands the tree back to the walk; nothing here may free it or keep a pointer to
// it.
union tree *end_cb(struct db_tree_state *tsp, const struct db_full_path *pathp, union tree *curtree,
                   void *cd)
{
    WalkResult *wr = static_cast<WalkResult *>(cd);
    WalkRegion r;
    r.path = path_text(pathp);
    r.tree = tree_text(curtree);
    r.sofar = tsp->ts_sofar;
    r.regionid = tsp->ts_regionid;
    r.aircode = tsp->ts_aircode;
    r.gmater = tsp->ts_gmater;
    r.los = tsp->ts_los;
    r.color_set = tsp->ts_mater.ma_color_set;
    for (int i = 0; i < 3; i++)
        r.color[i] = tsp->ts_mater.ma_color[i];
    r.temperature = tsp->ts_mater.ma_temperature;
    // A std::string must not be built from a null pointer, so an unset shader is stored as an
    // empty string. Attribute values below are treated the same way.
    r.shader = tsp->ts_mater.ma_shader ? tsp->ts_mater.ma_shader : "";
    for (size_t i = 0; i < tsp->ts_attrs.count; i++)
        r.attrs[tsp->ts_attrs.avp[i].name] =
            tsp->ts_attrs.avp[i].value ? tsp->ts_attrs.avp[i].value : "";
    std::lock_guard<std::mutex> g(wr->mu);
    wr->regions.push_back(r);
    return curtree;
}

// Googletest builds a new fixture for each test, so wr starts empty there. Within one test the
// results of repeated walks add up; a test that walks twice clears the containers it counts.
class WalkTest : public WalkDbTest {
  protected:
    WalkResult wr;
    // Walks the named objects with the collecting callbacks. It defaults to one worker and no
    // start callback, so drop has no effect unless with_start is true. An empty list is passed on
    // as a count of zero, which MissingNamesAndMembers uses.
    int walk(std::vector<const char *> names, int ncpu = 1, bool with_start = false)
    {
        return db_walk_tree(dbip, (int)names.size(), names.data(), ncpu, &rt_initial_tree_state,
                            with_start ? start_cb : nullptr, end_cb, leaf_cb, &wr);
    }
};

} // namespace

// The two ways to get a starting state are not interchangeable. The ready-made
// rt_initial_tree_state is white with temperature -1, while db_init_tree_state leaves colour and
// temperature at zero. Both begin with an identity matrix.
TEST(TreeState, InitialAndInitDefaultsDiffer)
{
    EXPECT_EQ(rt_initial_tree_state.magic, DB_TREE_STATE_MAGIC);
    EXPECT_FLOAT_EQ(rt_initial_tree_state.ts_mater.ma_color[0], 1.0f);
    EXPECT_FLOAT_EQ(rt_initial_tree_state.ts_mater.ma_color[2], 1.0f);
    EXPECT_FLOAT_EQ(rt_initial_tree_state.ts_mater.ma_temperature, -1.0f);
    EXPECT_EQ(kn_mat_is_identity(rt_initial_tree_state.ts_mat), 1);
    EXPECT_EQ(rt_initial_tree_state.ts_attrs.magic, KU_AVS_MAGIC);
    EXPECT_EQ(rt_initial_tree_state.ts_attrs.max, 0u);

    struct db_tree_state ts;
    // Fill the struct with a non-zero pattern first, so that the zero and null fields checked
    // below must have been set by db_init_tree_state and are not left over from the stack.
    memset(&ts, 0x5a, sizeof(ts));
    db_init_tree_state(&ts, nullptr, nullptr);
    EXPECT_EQ(ts.magic, DB_TREE_STATE_MAGIC);
    EXPECT_EQ(ts.ts_resp, &rt_uniresource);
    EXPECT_EQ(ts.ts_mater.ma_color[0], 0.0f);
    EXPECT_EQ(ts.ts_mater.ma_temperature, 0.0f);
    EXPECT_EQ(ts.ts_mater.ma_shader, nullptr);
    EXPECT_EQ(kn_mat_is_identity(ts.ts_mat), 1);
    EXPECT_EQ(ts.ts_leaf_func, nullptr);
    db_free_tree_state(&ts);
}

TEST(TreeState, CopyOwnsItsShaderAndAttributes)
{
    struct db_tree_state a;
    db_init_tree_state(&a, nullptr, nullptr);
    a.ts_mater.ma_shader = ku_strdup("plastic sh=4", "ma_shader");
    ku_avs_add(&a.ts_attrs, "k1", "v1");
    ku_avs_add(&a.ts_attrs, "k2", "v2");
    a.ts_regionid = 77;

    // b is deliberately not initialized before the call: db_new_combined_tree_state fills the
    // whole state. The differing pointers checked below show that shader and attribute array are
    // separate allocations, which is why both states need their own db_free_tree_state.
    struct db_tree_state b;
    db_new_combined_tree_state(&b, &a);
    EXPECT_EQ(b.ts_regionid, 77);
    ASSERT_NE(b.ts_mater.ma_shader, nullptr);
    EXPECT_NE(b.ts_mater.ma_shader, a.ts_mater.ma_shader);
    EXPECT_STREQ(b.ts_mater.ma_shader, "plastic sh=4");
    EXPECT_EQ(b.ts_attrs.count, 2u);
    EXPECT_NE(b.ts_attrs.avp, a.ts_attrs.avp);
    EXPECT_STREQ(ku_avs_get(&b.ts_attrs, "k2"), "v2");
    db_free_tree_state(&a);
    /* b survives the release of a */
    EXPECT_STREQ(b.ts_mater.ma_shader, "plastic sh=4");
    EXPECT_STREQ(ku_avs_get(&b.ts_attrs, "k1"), "v1");
    db_free_tree_state(&b);

    /* An empty shader text is not copied. */
    db_init_tree_state(&a, nullptr, nullptr);
    a.ts_mater.ma_shader = ku_strdup("", "ma_shader");
    db_new_combined_tree_state(&b, &a);
    EXPECT_EQ(b.ts_mater.ma_shader, nullptr);
    db_free_tree_state(&a);
    db_free_tree_state(&b);
}

TEST_F(WalkDbTest, CombinedStatePrintsStateAndPath)
{
    ASSERT_EQ(wt_sphere(wdbp, "s1", 0), 0);
    struct db_tree_state ts;
    db_init_tree_state(&ts, dbip, nullptr);
    ts.ts_sofar = TS_SOFAR_REGION | TS_SOFAR_MINUS;
    ts.ts_regionid = 12;
    ku_avs_add(&ts.ts_attrs, "material", "steel");
    struct db_full_path path;
    db_full_path_init(&path);
    db_full_path_append(&path, dir("s1"));
    struct combined_tree_state *ctsp = db_make_combined_tree_state(&ts, &path);
    // Path and state are released before anything is printed, so the output below can come only
    // from the copies held by the combined state.
    db_free_full_path(&path);
    db_free_tree_state(&ts);
    {
        kt::LogCapture cap;
        db_pr_combined_tree_state(ctsp);
        EXPECT_TRUE(contains(cap.text, "db_pr_combined_tree_state("));
        // The flags are printed as a hexadecimal sum followed by their names: the region and minus
        // bits together make x5.
        EXPECT_TRUE(contains(cap.text, " ts_sofar=x5 <REGION,MINUS>\n")) << cap.text;
        EXPECT_TRUE(contains(cap.text, " ts_regionid=12\n"));
        EXPECT_FALSE(contains(cap.text, "ma_color="));
        EXPECT_TRUE(contains(cap.text, " ts_mater.ma_shader=\n"));
        EXPECT_TRUE(contains(cap.text, "\tmaterial = steel\n"));
        EXPECT_TRUE(contains(cap.text, " path='/s1'\n"));
    }
    db_free_combined_tree_state(ctsp);
}

TEST_F(WalkTest, BareSolidBecomesItsOwnRegion)
{
    ASSERT_EQ(wt_sphere(wdbp, "s1", 3), 0);
    // rt_debug is a process-wide global, so its value is saved and put back after the walk;
    // otherwise the extra messages would leak into the log captured by later tests.
    uint32_t saved = rt_debug;
    rt_debug |= RT_DEBUG_REGIONS;
    int ret;
    {
        kt::LogCapture cap;
        ret = walk({ "s1" });
        EXPECT_TRUE(contains(cap.text,
                             "NOTICE: db_recurse(): solid '/s1' not contained in a region, "
                             "creating a region for it of the same name.\n"))
            << cap.text;
    }
    rt_debug = saved;
    EXPECT_EQ(ret, 0);
    ASSERT_EQ(wr.regions.size(), 1u);
    EXPECT_EQ(wr.regions[0].path, "/s1");
    EXPECT_EQ(wr.regions[0].tree, "l /s1");
    EXPECT_TRUE(wr.regions[0].sofar & TS_SOFAR_REGION);
    ASSERT_EQ(wr.leaves.size(), 1u);
    // The leaf callback runs before the solid is turned into a region, so its state lacks the
    // region bit, while the state given to end_cb has it.
    EXPECT_FALSE(wr.leaves[0].sofar & TS_SOFAR_REGION);
    EXPECT_EQ(wr.leaves[0].type, ID_ELL);
}

// One region with every kind of data, placed under a plain group, shows that a region's own values
// reach end_cb and that the arcs above and inside it are combined for each leaf.
TEST_F(WalkTest, RegionCarriesItsDataTreeAndMatrices)
{
    ASSERT_EQ(wt_sphere(wdbp, "a", 0), 0);
    ASSERT_EQ(wt_sphere(wdbp, "b", 5), 0);
    ASSERT_EQ(wt_sphere(wdbp, "c", 9), 0);
    wt_comb_opts o;
    o.region = 1;
    o.region_id = 42;
    o.aircode = 3;
    o.gmater = 8;
    o.los = 50;
    // Colours are given as bytes and arrive as fractions of 255: 255 becomes 1.0 and 51 becomes
    // 0.2. The shader's braced list likewise arrives as name=value pairs.
    o.rgb[0] = 255, o.rgb[1] = 0, o.rgb[2] = 51;
    o.shader = "plastic {sh 4 sp .5}";
    std::string t = "u {l a " + wt_xlate(1, 2, 3) + "} {- {l b} {l c " + wt_xlate(0, 0, 7) + "}}";
    ASSERT_EQ(wt_comb(wdbp, "r", t.c_str(), o), 0);
    std::string g = "l r " + wt_xlate(10, 0, 0);
    ASSERT_EQ(wt_comb(wdbp, "g", g.c_str()), 0);

    EXPECT_EQ(walk({ "g" }), 0);
    ASSERT_EQ(wr.regions.size(), 1u);
    const WalkRegion &r = wr.regions[0];
    EXPECT_EQ(r.path, "/g/r");
    EXPECT_EQ(r.tree, "u {l /g/r/a} {- {l /g/r/b} {l /g/r/c}}");
    EXPECT_EQ(r.regionid, 42);
    EXPECT_EQ(r.aircode, 3);
    EXPECT_EQ(r.gmater, 8);
    EXPECT_EQ(r.los, 50);
    EXPECT_TRUE(r.color_set);
    EXPECT_FLOAT_EQ(r.color[0], 1.0f);
    EXPECT_FLOAT_EQ(r.color[1], 0.0f);
    EXPECT_FLOAT_EQ(r.color[2], 0.2f);
    EXPECT_EQ(r.shader, "plastic sh=4 sp=.5");
    EXPECT_EQ(r.attrs.count("region_id"), 1u);

    ASSERT_EQ(wr.leaves.size(), 3u);
    // Translations add up along the path. For a the arc g to r gives (10,0,0) and r to a gives
    // (1,2,3), together (11,2,3). b has no matrix of its own and keeps (10,0,0); c adds 7 in z.
    EXPECT_EQ(wr.leaf("/g/r/a")->mat, "1 0 0 11  0 1 0 2  0 0 1 3  0 0 0 1");
    EXPECT_EQ(wr.leaf("/g/r/b")->mat, "1 0 0 10  0 1 0 0  0 0 1 0  0 0 0 1");
    EXPECT_EQ(wr.leaf("/g/r/c")->mat, "1 0 0 10  0 1 0 0  0 0 1 7  0 0 0 1");
    // The minus bit marks the right operand of a subtraction. c stands there; b is the left
    // operand of the same node and stays unmarked, although both lie in the right branch of the
    // union.
    EXPECT_TRUE(wr.leaf("/g/r/c")->sofar & TS_SOFAR_MINUS);
    EXPECT_FALSE(wr.leaf("/g/r/b")->sofar & TS_SOFAR_MINUS);
}

// A region's record waits between the walk's phases with room for its own
// path only; the second phase descends far below it (here 12 levels, more
// than a path copy's first room), with a matrix on the way.
TEST_F(WalkTest, RegionsDeepBelowAndAboveWalkOnOneAndEightWorkers)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 1), 0);
    std::string below = "s", expect_leaf;
    // Builds the chain from the bottom up: c11 holds s, c10 holds c11, and so on to c0. The one
    // matrix sits on the arc from c6 to c7, so it is met in the middle of the descent and must
    // show up in every leaf as z = 5.
    for (int i = 11; i >= 0; i--) {
        std::string name = "c" + std::to_string(i);
        std::string t = "l " + below + (i == 6 ? " " + wt_xlate(0, 0, 5) : "");
        ASSERT_EQ(wt_comb(wdbp, name.c_str(), t.c_str()), 0);
        below = name;
    }
    for (int k = 0; k < 6; k++) {
        wt_comb_opts o;
        o.region = 1;
        std::string r = "r" + std::to_string(k);
        ASSERT_EQ(wt_comb(wdbp, r.c_str(), "l c0", o), 0);
    }
    // The six regions hang under g9 in a balanced union, which gives the workers several pieces to
    // share. The loop below puts nine single-member groups on top, with g0 as the root, so each
    // region path has eleven entries.
    ASSERT_EQ(wt_comb(wdbp, "g9", "u {u {u {l r0} {l r1}} {u {l r2} {l r3}}} {u {l r4} {l r5}}"), 0);
    for (int i = 8; i >= 0; i--) {
        std::string name = "g" + std::to_string(i), t = "l g" + std::to_string(i + 1);
        ASSERT_EQ(wt_comb(wdbp, name.c_str(), t.c_str()), 0);
    }
    std::string above, inside;
    for (int i = 0; i <= 9; i++)
        above += "/g" + std::to_string(i);
    for (int i = 0; i <= 11; i++)
        inside += "/c" + std::to_string(i);
    // With eight workers the order of the callbacks is not fixed, so the results are counted first
    // and then looked up by path rather than by index. Both containers are cleared for each round
    // because their sizes are asserted.
    for (int ncpu : { 1, 8 }) {
        SCOPED_TRACE(ncpu);
        wr.leaves.clear();
        wr.regions.clear();
        EXPECT_EQ(walk({ "g0" }, ncpu), 0);
        ASSERT_EQ(wr.regions.size(), 6u);
        ASSERT_EQ(wr.leaves.size(), 6u);
        for (int k = 0; k < 6; k++) {
            std::string region = above + "/r" + std::to_string(k);
            const WalkRegion *rp = wr.region(region);
            ASSERT_NE(rp, nullptr) << region;
            std::string leaf = region + inside + "/s";
            EXPECT_EQ(rp->tree, "l " + leaf);
            ASSERT_NE(wr.leaf(leaf), nullptr) << leaf;
            EXPECT_EQ(wr.leaf(leaf)->mat, "1 0 0 0  0 1 0 0  0 0 1 5  0 0 0 1");
        }
    }
}

TEST_F(WalkTest, PathIsFollowedBeforeWalking)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    wt_comb_opts reg;
    reg.region = 1;
    reg.region_id = 5;
    ASSERT_EQ(wt_comb(wdbp, "b", "l s", reg), 0);
    ASSERT_EQ(wt_comb(wdbp, "other", "l s", reg), 0);
    wt_comb_opts col;
    col.rgb[0] = 0, col.rgb[1] = 255, col.rgb[2] = 0;
    // a has two regions, but the walk names a/b, so other must not appear. The colour of a and the
    // arc's translation of 4 in y must still reach b, since following the path applies them before
    // the walk begins.
    std::string t = "u {l other} {l b " + wt_xlate(0, 4, 0) + "}";
    ASSERT_EQ(wt_comb(wdbp, "a", t.c_str(), col), 0);

    EXPECT_EQ(walk({ "a/b" }), 0);
    ASSERT_EQ(wr.regions.size(), 1u);
    EXPECT_EQ(wr.regions[0].path, "/a/b");
    EXPECT_TRUE(wr.regions[0].color_set);
    EXPECT_FLOAT_EQ(wr.regions[0].color[1], 1.0f);
    ASSERT_EQ(wr.leaves.size(), 1u);
    EXPECT_EQ(wr.leaves[0].path, "/a/b/s");
    EXPECT_EQ(wr.leaves[0].mat, "1 0 0 0  0 1 0 4  0 0 1 0  0 0 0 1");
}

TEST_F(WalkTest, TwoNamesUnionTheirTrees)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_sphere(wdbp, "t", 0), 0);
    wt_comb_opts reg;
    reg.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "r", "l s", reg), 0);
    ASSERT_EQ(wt_comb(wdbp, "g1", "u {l r} {l t}"), 0);
    ASSERT_EQ(wt_comb(wdbp, "g2", "l r"), 0);

    EXPECT_EQ(walk({ "g1", "g2" }), 0);
    // A multiset ignores the order in which regions finish but still counts duplicates. The bare
    // solid t under g1 is expected as a region of its own, next to the one region r reached by two
    // paths.
    std::multiset<std::string> paths;
    for (const auto &r : wr.regions)
        paths.insert(r.path);
    EXPECT_EQ(paths, (std::multiset<std::string>{ "/g1/r", "/g1/t", "/g2/r" }));

    /* the same region named twice is handed over twice */
    wr.regions.clear();
    EXPECT_EQ(walk({ "r", "r" }), 0);
    ASSERT_EQ(wr.regions.size(), 2u);
    EXPECT_EQ(wr.regions[0].path, "/r");
    EXPECT_EQ(wr.regions[1].path, "/r");
}

TEST_F(WalkTest, CyclicReferenceIsSkipped)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_sphere(wdbp, "t", 0), 0);
    wt_comb_opts reg;
    reg.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "c", "u {u {l s} {l c}} {l t}", reg), 0);
    kt::LogCapture cap;
    EXPECT_EQ(walk({ "c" }), 0);
    EXPECT_TRUE(contains(cap.text, "Detected cyclic reference of c\nPath stack is:\n"
                                   "\tPath depth 1 is c\n\tPath depth 0 is c\n"
                                   "WARNING: skipping the cyclic reference lookup\n"))
        << cap.text;
    // The cycle costs just the one member: its place in the tree becomes a no-op, the walk still
    // returns 0, and the region is delivered with its other members.
    ASSERT_EQ(wr.regions.size(), 1u);
    /* the member after the cycle still has the right path */
    EXPECT_EQ(wr.regions[0].tree, "u {u {l /c/s} {N}} {l /c/t}");
}

// A region below another region loses its own data, but its solids still join the outer tree. When
// it is unioned in, the walk warns; when it is subtracted, the same nesting is accepted silently.
TEST_F(WalkTest, RegionInsideRegionIsIgnoredUnlessSubtracted)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_sphere(wdbp, "t", 0), 0);
    wt_comb_opts inner;
    inner.region = 1;
    inner.region_id = 2;
    ASSERT_EQ(wt_comb(wdbp, "inner", "l s", inner), 0);
    wt_comb_opts outer;
    outer.region = 1;
    outer.region_id = 1;
    ASSERT_EQ(wt_comb(wdbp, "outer", "u {l t} {l inner}", outer), 0);
    ASSERT_EQ(wt_comb(wdbp, "cut", "- {l t} {l inner}", outer), 0);
    {
        kt::LogCapture cap;
        EXPECT_EQ(walk({ "outer" }), 0);
        EXPECT_TRUE(contains(cap.text,
                             "WARNING: region unioned into region at '/outer/inner', lower "
                             "region info ignored\n"))
            << cap.text;
    }
    ASSERT_EQ(wr.regions.size(), 1u);
    EXPECT_EQ(wr.regions[0].regionid, 1);
    EXPECT_EQ(wr.regions[0].tree, "u {l /outer/t} {l /outer/inner/s}");

    wr.regions.clear();
    {
        kt::LogCapture cap;
        EXPECT_EQ(walk({ "cut" }), 0);
        EXPECT_FALSE(contains(cap.text, "region unioned into region")) << cap.text;
    }
    ASSERT_EQ(wr.regions.size(), 1u);
    EXPECT_EQ(wr.regions[0].tree, "- {l /cut/t} {l /cut/inner/s}");
}

TEST_F(WalkTest, StartCallbackCanDropRegion)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    wt_comb_opts reg;
    reg.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "keep", "l s", reg), 0);
    ASSERT_EQ(wt_comb(wdbp, "gone", "l s", reg), 0);
    ASSERT_EQ(wt_comb(wdbp, "g", "u {l keep} {l gone}"), 0);
    // The callback compares full paths, so the entry has to be "/g/gone" rather than the object's
    // name.
    wr.drop.insert("/g/gone");
    EXPECT_EQ(walk({ "g" }, 1, true), 0);
    ASSERT_EQ(wr.regions.size(), 1u);
    EXPECT_EQ(wr.regions[0].path, "/g/keep");
    // Both regions contain s, so a single leaf shows that the refused region's solids were not
    // handed to the leaf callback at all.
    EXPECT_EQ(wr.leaves.size(), 1u);
}

// A combination without a tree is not an error. As a member it becomes a no-op in its parent's
// tree, and as a region it still reaches end_cb, with a tree that is just "N".
TEST_F(WalkTest, EmptyCombinationsWalkAsNoOps)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    wt_comb_opts reg;
    reg.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "empty", nullptr), 0);
    ASSERT_EQ(wt_comb(wdbp, "hollow", nullptr, reg), 0);
    ASSERT_EQ(wt_comb(wdbp, "r", "u {l s} {l empty}", reg), 0);

    EXPECT_EQ(walk({ "hollow", "r" }), 0);
    ASSERT_NE(wr.region("/hollow"), nullptr);
    EXPECT_EQ(wr.region("/hollow")->tree, "N");
    ASSERT_NE(wr.region("/r"), nullptr);
    EXPECT_EQ(wr.region("/r")->tree, "u {l /r/s} {N}");
}

TEST_F(WalkTest, MissingNamesAndMembers)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    wt_comb_opts reg;
    reg.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "r", "u {l s} {l nosuch}", reg), 0);
    {
        kt::LogCapture cap;
        // Names that cannot be found are skipped and counted: ghost and r/phantom give -2, while r
        // is still walked. The missing member nosuch is not part of that count; it is logged and
        // leaves a no-op in the region's tree.
        EXPECT_EQ(walk({ "ghost", "r", "r/phantom" }), -2);
        EXPECT_TRUE(contains(cap.text, "db_walk_tree: warning - ghost not found.\n"));
        EXPECT_TRUE(contains(cap.text, "db_walk_tree: warning - r/phantom not found.\n"));
        EXPECT_TRUE(contains(cap.text, "db_lookup(nosuch) failed in /r\n")) << cap.text;
        EXPECT_TRUE(contains(cap.text, "db_walk_tree: 2 items not found.\n"));
    }
    ASSERT_EQ(wr.regions.size(), 1u);
    EXPECT_EQ(wr.regions[0].tree, "u {l /r/s} {N}");

    wr.regions.clear();
    {
        kt::LogCapture cap;
        // When no name is left to walk the result is -1, not minus the number of missing names, so
        // two missing names give -1 here and -2 above. An empty list and an empty name also give
        // -1.
        EXPECT_EQ(walk({ "ghost", "spook" }), -1);
    }
    EXPECT_TRUE(wr.regions.empty());
    EXPECT_EQ(walk({}), -1);
    EXPECT_EQ(walk({ "" }), -1);
}

TEST_F(WalkTest, SolidUnderSkewedMatrixIsDropped)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_sphere(wdbp, "t", 0), 0);
    mat_t shear;
    KN_MAT_IDN(shear);
    // The first two rows are now (1, 0.5, 0) and (0, 1, 0), whose dot product is 0.5. The tree is
    // built node by node so that the leaf can carry this matrix directly.
    shear[1] = 0.5; /* X.Y no longer 0 */
    union tree *u = db_tree_new_node(OP_UNION);
    u->tr_b.tb_left = db_tree_new_leaf("s", shear);
    u->tr_b.tb_right = db_tree_new_leaf("t", nullptr);
    wt_comb_opts reg;
    reg.region = 1;
    ASSERT_EQ(wt_comb_tree(wdbp, "r", u, reg), 0);
    kt::LogCapture cap;
    EXPECT_EQ(walk({ "r" }), 0);
    EXPECT_TRUE(
        contains(cap.text, "db_recurse(s):  matrix does not preserve axis perpendicularity.\n"))
        << cap.text;
    ASSERT_EQ(wr.regions.size(), 1u);
    // Dropping the solid leaves a no-op in its place and does not fail the walk; its sibling t is
    // still processed.
    EXPECT_EQ(wr.regions[0].tree, "u {N} {l /r/t}");
}

TEST_F(WalkTest, ColourAndShaderInheritance)
{
    /* upper colour wins only when the upper combination says inherit */
    struct Case {
        int upper_inherit;
        int lower_has;
        // Green is enough to tell the two colours apart: the lower region is pure green and the
        // upper combination pure red, so 1.0 means the lower colour won and 0.0 the upper one.
        float expect_green;
    } cases[] = {
        { 0, 1, 1.0f }, /* the lower region's own colour */
        { 1, 1, 0.0f }, /* upper red overrides */
        { 0, 0, 0.0f }, /* no lower colour: upper red stays */
    };
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    int n = 0;
    for (const Case &c : cases) {
        // All cases share one database, so each gets its own pair of object names: reg0 and top0,
        // reg1 and top1, and so on.
        std::string reg = "reg" + std::to_string(n), top = "top" + std::to_string(n);
        n++;
        wt_comb_opts lo;
        lo.region = 1;
        if (c.lower_has)
            lo.rgb[0] = 0, lo.rgb[1] = 255, lo.rgb[2] = 0;
        ASSERT_EQ(wt_comb(wdbp, reg.c_str(), "l s", lo), 0);
        wt_comb_opts up;
        up.rgb[0] = 255, up.rgb[1] = 0, up.rgb[2] = 0;
        up.inherit = c.upper_inherit;
        std::string t = "l " + reg;
        ASSERT_EQ(wt_comb(wdbp, top.c_str(), t.c_str(), up), 0);
        wr.regions.clear();
        EXPECT_EQ(walk({ top.c_str() }), 0);
        ASSERT_EQ(wr.regions.size(), 1u);
        EXPECT_FLOAT_EQ(wr.regions[0].color[1], c.expect_green) << top;
    }

    /* a shader below the region start is refused with a warning */
    wt_comb_opts sh;
    sh.shader = "glass";
    ASSERT_EQ(wt_comb(wdbp, "coat", "l s", sh), 0);
    wt_comb_opts reg;
    reg.region = 1;
    reg.shader = "plastic";
    ASSERT_EQ(wt_comb(wdbp, "body", "l coat", reg), 0);
    wr.regions.clear();
    kt::LogCapture cap;
    EXPECT_EQ(walk({ "body" }), 0);
    EXPECT_TRUE(contains(cap.text, "db_apply_state_from_comb(): WARNING: material property spec in "
                                   "combination below region '/body/coat', ignored\n"))
        << cap.text;
    ASSERT_EQ(wr.regions.size(), 1u);
    EXPECT_EQ(wr.regions[0].shader, "plastic");
}

/* A caller's leaf function may change the attributes of the state it is
 * handed; that must stay its own: the next leaf and the region still see
 * the combination's attributes alone, and nothing is freed under them. */
union tree *growing_leaf_cb(struct db_tree_state *tsp, const struct db_full_path *pathp,
                            struct rt_db_internal *, void *cd)
{
    WalkResult *wr = static_cast<WalkResult *>(cd);
    std::string seen;
    // The attributes are written down before this call adds its own, so the text shows what the
    // leaf was handed. If a previous leaf's additions had spread, their "leaf" names would appear
    // in it.
    for (size_t i = 0; i < tsp->ts_attrs.count; i++)
        seen += std::string(tsp->ts_attrs.avp[i].name) + "=" +
                (tsp->ts_attrs.avp[i].value ? tsp->ts_attrs.avp[i].value : "") + ";";
    for (int i = 0; i < 64; i++) /* grows the set past any spare room */
        ku_avs_add(&tsp->ts_attrs, ("leaf" + std::to_string(i)).c_str(), "x");
    std::string p = path_text(pathp);
    std::lock_guard<std::mutex> g(wr->mu);
    // starts holds attribute texts in this test, not region paths; that works because the walk is
    // run without a start callback.
    wr->starts.push_back(seen);
    return db_tree_new_leaf(p.c_str(), nullptr);
}

TEST_F(WalkTest, LeafFunctionsChangeOnlyTheirOwnAttributes)
{
    for (const char *s : { "a", "b", "c", "d" })
        ASSERT_EQ(wt_sphere(wdbp, s, 0), 0);
    wt_comb_opts reg;
    reg.region = 1;
    reg.region_id = 7;
    ASSERT_EQ(wt_comb(wdbp, "r", "u {u {l a} {l b}} {u {l c} {l d}}", reg), 0);
    for (int ncpu : { 1, 8 }) {
        wr.starts.clear();
        wr.regions.clear();
        const char *names[] = { "r" };
        ASSERT_EQ(db_walk_tree(dbip, 1, names, ncpu, &rt_initial_tree_state, nullptr, end_cb,
                               growing_leaf_cb, &wr),
                  0);
        // Four leaves mean four recorded texts. They must all be equal and free of "leaf" names,
        // and the region must still report region_id as 7, on one worker as on eight.
        ASSERT_EQ(wr.starts.size(), 4u) << ncpu;
        for (const std::string &seen : wr.starts) {
            EXPECT_EQ(seen, wr.starts[0]) << ncpu;
            EXPECT_EQ(seen.find("leaf"), std::string::npos) << ncpu;
        }
        EXPECT_NE(wr.starts[0].find("region_id=7"), std::string::npos) << wr.starts[0];
        ASSERT_EQ(wr.regions.size(), 1u);
        EXPECT_EQ(wr.regions[0].attrs.count("leaf0"), 0u) << ncpu;
        EXPECT_EQ(wr.regions[0].attrs.at("region_id"), "7") << ncpu;
    }
}

TEST_F(WalkDbTest, ApplyCombTemperatureAndRegionData)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    struct db_full_path path;
    db_full_path_init(&path);
    db_full_path_append(&path, dir("s"));
    struct rt_comb_internal *comb = rt_comb_new();
    comb->temperature = 350;
    comb->is_region = 1;
    comb->region_id = 9;
    comb->fastgen = 2;
    comb->los = 40;

    struct db_tree_state ts;
    db_init_tree_state(&ts, dbip, nullptr);
    // The return value tells whether the combination began a region: 1 here, and 0 for the second
    // call, when the state is already inside one.
    EXPECT_EQ(db_apply_state_from_comb(&ts, &path, comb), 1);
    EXPECT_FLOAT_EQ(ts.ts_mater.ma_temperature, 350.0f);
    EXPECT_TRUE(ts.ts_sofar & TS_SOFAR_REGION);
    EXPECT_EQ(ts.ts_regionid, 9);
    EXPECT_EQ(ts.ts_is_fastgen, 2);
    EXPECT_EQ(ts.ts_los, 40);

    /* a second region below it changes nothing and says so ... */
    comb->temperature = 400;
    comb->region_id = 10;
    {
        kt::LogCapture cap;
        EXPECT_EQ(db_apply_state_from_comb(&ts, &path, comb), 0);
        EXPECT_TRUE(contains(cap.text,
                             "db_apply_state_from_comb(): WARNING: temperature in combination "
                             "below region '/s', ignored\n"));
        EXPECT_TRUE(contains(cap.text, "WARNING: region unioned into region at '/s'"));
    }
    EXPECT_FLOAT_EQ(ts.ts_mater.ma_temperature, 350.0f);
    EXPECT_EQ(ts.ts_regionid, 9);
    /* ... except on the right of a subtraction, where it is quiet */
    ts.ts_sofar |= TS_SOFAR_MINUS;
    {
        kt::LogCapture cap;
        EXPECT_EQ(db_apply_state_from_comb(&ts, &path, comb), 0);
        EXPECT_EQ(cap.text, "");
    }
    db_free_tree_state(&ts);
    db_free_full_path(&path);
    // The combination was made by hand and not read from the database, so it is wrapped in an
    // rt_db_internal with the matching method table; rt_db_free_internal can then release it as a
    // combination.
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = 1;
    intern.idb_type = ID_COMBINATION;
    intern.idb_meth = &OBJ[ID_COMBINATION];
    intern.idb_ptr = comb;
    rt_db_free_internal(&intern);
}

TEST_F(WalkTest, TraceListsTreesPiecesAndSteps)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_sphere(wdbp, "t", 0), 0);
    wt_comb_opts reg;
    reg.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "r", "l s", reg), 0);
    ASSERT_EQ(wt_comb(wdbp, "g", "u {l r} {n {l t} {l s}}"), 0);
    uint32_t saved = rt_debug;
    rt_debug |= RT_DEBUG_TREEWALK;
    int ret;
    kt::LogCapture cap;
    ret = walk({ "g" });
    // The global flag is restored before the first check, so a failing expectation cannot leave
    // tracing switched on.
    rt_debug = saved;
    EXPECT_EQ(ret, 0);
    EXPECT_TRUE(contains(cap.text, "tree after db_recurse():\n"));
    EXPECT_TRUE(contains(cap.text, "tree after db_non_union_push():\n"));
    EXPECT_TRUE(contains(cap.text, "Same tree in another form:\n"));
    // The top union is split into two pieces. The first is already a region and is listed by path;
    // the second is still an operator tree of bare solids and is listed by its operator number.
    EXPECT_TRUE(contains(cap.text, "2 waiting regions:\n0 '/g/r'\n1: op=3\n")) << cap.text;
    EXPECT_TRUE(contains(cap.text, "end of waiting regions\n"));
    EXPECT_TRUE(contains(cap.text, "***** _db_walk_dispatcher() on item 1\n"));
    EXPECT_TRUE(contains(cap.text, "db_follow_path() returns total_path='/g'\n"));
    EXPECT_TRUE(contains(cap.text, "db_recurse() return curtree="));
    /* the intersection of bare solids is one region, named by its first */
    ASSERT_EQ(wr.regions.size(), 2u);
    ASSERT_NE(wr.region("/g/t"), nullptr);
    EXPECT_EQ(wr.region("/g/t")->tree, "n {l /g/t} {l /g/s}");
}

TEST(WalkVersion4, RegionDataComesFromTheRecord)
{
    char path[128];
    // The process id in the name keeps test processes that run at the same time from using the
    // same file.
    snprintf(path, sizeof(path), "/tmp/korvid-walk-%d-v4.g", (int)getpid());
    struct db_i *dbip = db_create(path, 4);
    ASSERT_NE(dbip, nullptr);
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK);
    ASSERT_NE(wdbp, nullptr);
    ASSERT_EQ(wt_sphere(wdbp, "s", 2), 0);
    wt_comb_opts reg;
    reg.region = 1;
    reg.region_id = 321;
    reg.gmater = 7;
    reg.rgb[0] = 0, reg.rgb[1] = 0, reg.rgb[2] = 255;
    std::string t = "l s " + wt_xlate(0, 0, 1);
    ASSERT_EQ(wt_comb(wdbp, "r", t.c_str(), reg), 0);

    WalkResult wr;
    const char *names[] = { "r" };
    // The checks repeat those made on the other database for region number, material code, colour
    // and matrix, so a caller can treat a version 4 walk the same way. The blue of 255 must again
    // arrive as 1.0.
    EXPECT_EQ(
        db_walk_tree(dbip, 1, names, 2, &rt_initial_tree_state, nullptr, end_cb, leaf_cb, &wr), 0);
    ASSERT_EQ(wr.regions.size(), 1u);
    EXPECT_EQ(wr.regions[0].regionid, 321);
    EXPECT_EQ(wr.regions[0].gmater, 7);
    EXPECT_FLOAT_EQ(wr.regions[0].color[2], 1.0f);
    ASSERT_EQ(wr.leaves.size(), 1u);
    EXPECT_EQ(wr.leaves[0].mat, "1 0 0 0  0 1 0 0  0 0 1 1  0 0 0 1");
    wdb_close(wdbp);
    unlink(path);
}

TEST_F(WalkTest, FollowPathRejectsLeafInTheMiddle)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_comb(wdbp, "g", "l s"), 0);
    struct db_tree_state ts;
    db_init_tree_state(&ts, dbip, nullptr);
    struct db_full_path total, np;
    db_full_path_init(&total);
    ASSERT_EQ(db_string_to_path(&np, dbip, "g/s/s"), 0);
    {
        kt::LogCapture cap;
        // The first two entries, g and s, can be followed, but s is a solid and cannot lead to a
        // third entry, so the call returns -1 and names the leaf where the path ended.
        EXPECT_EQ(db_follow_path(&ts, &total, &np, 1, 0), -1);
        EXPECT_TRUE(contains(cap.text,
                             "db_follow_path() ERROR: path ended in leaf at 's', additional "
                             "path specified '/g/s/s'\n"))
            << cap.text;
    }
    db_free_full_path(&np);
    db_free_full_path(&total);

    /* depth -1 stops one entry short of the end */
    db_full_path_init(&total);
    ASSERT_EQ(db_string_to_path(&np, dbip, "g/s"), 0);
    // A depth of 0 above means the whole path; a negative one counts back from its end. With g/s
    // and -1 the total path therefore stops at /g.
    EXPECT_EQ(db_follow_path(&ts, &total, &np, 1, -1), 0);
    EXPECT_EQ(path_text(&total), "/g");
    db_free_full_path(&np);
    db_free_full_path(&total);
    db_free_tree_state(&ts);
}

TEST_F(WalkDbTest, PathToMatAccumulatesArcs)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    std::string t = "l s " + wt_xlate(1, 0, 0);
    ASSERT_EQ(wt_comb(wdbp, "b", t.c_str()), 0);
    t = "l b " + wt_xlate(0, 2, 0);
    ASSERT_EQ(wt_comb(wdbp, "a", t.c_str()), 0);
    struct db_full_path p;
    ASSERT_EQ(db_string_to_path(&p, dbip, "a/b/s"), 0);
    mat_t m;
    // The arc a to b moves 2 in y and b to s moves 1 in x, so the full path gives (1,2,0). With
    // depth -1 below, the path ends at b and just the 2 in y remains. The result is 1 for success.
    EXPECT_EQ(db_path_to_mat(dbip, &p, m, 0, nullptr), 1);
    EXPECT_EQ(wt_mat_text(m), "1 0 0 1  0 1 0 2  0 0 1 0  0 0 0 1");
    EXPECT_EQ(db_path_to_mat(dbip, &p, m, -1, nullptr), 1);
    EXPECT_EQ(wt_mat_text(m), "1 0 0 0  0 1 0 2  0 0 1 0  0 0 0 1");
    db_free_full_path(&p);

    /* s is not a member of a: the matrix so far is still handed back */
    ASSERT_EQ(db_string_to_path(&p, dbip, "a/s"), 0);
    {
        kt::LogCapture cap;
        EXPECT_EQ(db_path_to_mat(dbip, &p, m, 0, nullptr), 0);
        EXPECT_TRUE(contains(cap.text, "db_follow_path() ERROR: unable to apply member s state\n"));
    }
    // The failure comes at the arc from a to s, before any matrix was applied, so the matrix
    // handed back is still the identity even though the call returned 0.
    EXPECT_EQ(kn_mat_is_identity(m), 1);
    db_free_full_path(&p);
}

TEST_F(WalkDbTest, SecondRegionStartIsRefused)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    wt_comb_opts reg;
    reg.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "r", "l s", reg), 0);
    struct db_tree_state ts;
    db_init_tree_state(&ts, dbip, nullptr);
    struct db_full_path p;
    ASSERT_EQ(db_string_to_path(&p, dbip, "r"), 0);
    struct combined_tree_state *first = db_make_combined_tree_state(&ts, &p);
    // statep already points to a state, as if a region had begun further up. db_recurse then must
    // not start another one: it returns null, for the region r here and for the bare solid s
    // below.
    struct combined_tree_state *statep = first;
    {
        kt::LogCapture cap;
        EXPECT_EQ(db_recurse(&ts, &p, &statep, nullptr), nullptr);
        EXPECT_TRUE(
            contains(cap.text, "db_recurse() ERROR at start of a region, *region_start_statepp = "))
            << cap.text;
    }
    db_free_full_path(&p);
    ASSERT_EQ(db_string_to_path(&p, dbip, "s"), 0);
    {
        kt::LogCapture cap;
        EXPECT_EQ(db_recurse(&ts, &p, &statep, nullptr), nullptr);
        EXPECT_TRUE(contains(cap.text, "db_recurse(/s) ERROR at start of a region (bare solid), "
                                       "*region_start_statepp = "))
            << cap.text;
    }
    // The refused calls must leave the caller's pointer alone. The test still owns that state and
    // frees it once, through first.
    EXPECT_EQ(statep, first);
    db_free_combined_tree_state(first);
    db_free_full_path(&p);
    db_free_tree_state(&ts);
}

namespace {

// Hands _db_walk_subtree a tree whose leaf has not been through the first phase of the walk. That
// function expects prepared pieces, so a plain database leaf is a fatal error and not a return
// value.
void walk_db_leaf_piece(void *arg)
{
    struct combined_tree_state *statep = nullptr;
    _db_walk_subtree(static_cast<union tree *>(arg), &statep, nullptr, nullptr, &rt_uniresource);
}

struct follow_arg {
    struct db_i *dbip;
    struct db_full_path *path;
};

// Asks for a depth of -5 on a path of two entries, which would stop before the path begins. The
// call is expected to end in a fatal error, so no result is looked at.
void follow_too_deep(void *a)
{
    follow_arg *fa = static_cast<follow_arg *>(a);
    struct db_tree_state ts;
    db_init_tree_state(&ts, fa->dbip, nullptr);
    struct db_full_path total;
    db_full_path_init(&total);
    (void)db_follow_path(&ts, &total, fa->path, 0, -5);
}

} // namespace

TEST_F(WalkDbTest, BrokenInvariantsAreFatal)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_comb(wdbp, "g", "l s"), 0);
    std::string msg;
    {
        kt::LogCapture cap;
        union tree *tp = db_tree_new_leaf("s", nullptr);
        EXPECT_TRUE(kt::raises_fatal([&] { walk_db_leaf_piece(tp); }, &msg));
        EXPECT_EQ(msg, "_db_walk_subtree() unexpected DB_LEAF\n");
        // The leaf was rejected, not consumed, so it still belongs to the test and is freed here
        // after the fatal error has been caught.
        db_free_tree(tp, nullptr);
    }
    struct db_full_path p;
    ASSERT_EQ(db_string_to_path(&p, dbip, "g/s"), 0);
    follow_arg fa = { dbip, &p };
    {
        kt::LogCapture cap;
        EXPECT_TRUE(kt::raises_fatal([&] { follow_too_deep(&fa); }, &msg));
        EXPECT_EQ(msg, "db_follow_path() depth exceeded provided path\n");
    }
    db_free_full_path(&p);
}

/* ---- the same regions on 1 and 8 workers ----------------------------- */

namespace {

/* 10 groups of 20 regions, each region a - (b n shared), every arc with
 * its own translation. */
void build_forest(struct rt_wdb *wdbp)
{
    // A failed ASSERT in a helper returns from that helper alone; the calling test goes on and
    // fails later on its own counts.
    ASSERT_EQ(wt_sphere(wdbp, "shared", 0, 0, 0, 2), 0);
    std::string all = "";
    for (int g = 0; g < 10; g++) {
        std::string group;
        for (int r = 0; r < 20; r++) {
            // Numbers the regions across all groups, so object names stay unique: group 3, region
            // 5 gives k = 65 and the objects a65, b65 and r65, with region number 1065.
            int k = g * 20 + r;
            std::string a = "a" + std::to_string(k), b = "b" + std::to_string(k);
            ASSERT_EQ(wt_sphere(wdbp, a.c_str(), k), 0);
            ASSERT_EQ(wt_sphere(wdbp, b.c_str(), 0, k), 0);
            wt_comb_opts o;
            o.region = 1;
            o.region_id = 1000 + k;
            // Each arc moves by its own amount: a by r in z, shared by (r,1,0), the region by g in
            // x and, further below, the group by 100 * g in y. An arc that was lost or applied
            // twice would change the leaf's matrix text.
            std::string t = "- {l " + a + " " + wt_xlate(0, 0, r) + "} {n {l " + b +
                            "} {l shared " + wt_xlate(r, 1, 0) + "}}";
            std::string reg = "r" + std::to_string(k);
            ASSERT_EQ(wt_comb(wdbp, reg.c_str(), t.c_str(), o), 0);
            std::string leaf = "l " + reg + " " + wt_xlate(g, 0, 0);
            // The first member stands alone and each later one wraps the text so far as the left
            // operand, which gives a deep left-leaning union rather than a balanced tree.
            group = group.empty() ? leaf : "u {" + group + "} {" + leaf + "}";
        }
        std::string gname = "g" + std::to_string(g);
        ASSERT_EQ(wt_comb(wdbp, gname.c_str(), group.c_str()), 0);
        std::string leaf = "l " + gname + " " + wt_xlate(0, 100 * g, 0);
        all = all.empty() ? leaf : "u {" + all + "} {" + leaf + "}";
    }
    ASSERT_EQ(wt_comb(wdbp, "all", all.c_str()), 0);
}

// Flattens a result into lines that can be compared as a whole. Regions and leaves carry different
// prefixes, and sorting removes the order in which the workers happened to finish; duplicates stay
// visible.
std::vector<std::string> summary(const WalkResult &wr)
{
    std::vector<std::string> out;
    for (const auto &r : wr.regions)
        out.push_back("R " + r.path + " id=" + std::to_string(r.regionid) + " " + r.tree);
    for (const auto &l : wr.leaves)
        out.push_back("L " + l.path + " " + l.mat);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST_F(WalkDbTest, OneAndEightWorkersGiveTheSameRegions)
{
    build_forest(wdbp);
    WalkResult one, eight;
    const char *names[] = { "all" };
    ASSERT_EQ(
        db_walk_tree(dbip, 1, names, 1, &rt_initial_tree_state, nullptr, end_cb, leaf_cb, &one), 0);
    ASSERT_EQ(
        db_walk_tree(dbip, 1, names, 8, &rt_initial_tree_state, nullptr, end_cb, leaf_cb, &eight),
        0);
    // Ten groups of twenty regions make 200, and each region has the three leaves a, b and shared,
    // hence 600. With one worker all of them carry worker id 0.
    EXPECT_EQ(one.regions.size(), 200u);
    EXPECT_EQ(one.leaves.size(), 600u);
    EXPECT_EQ(one.cpus, std::set<int>{ 0 });
    EXPECT_EQ(summary(one), summary(eight));
    /* with 8 workers every region is handled off the calling thread */
    EXPECT_EQ(eight.cpus.count(0), 0u);
    EXPECT_LE(eight.cpus.size(), 8u);

    /* spot check one region against the arithmetic of its arcs */
    const WalkLeaf *l = one.leaf("/all/g3/r65/shared");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->mat, "1 0 0 8  0 1 0 301  0 0 1 0  0 0 0 1");
    EXPECT_EQ(one.region("/all/g3/r65")->tree,
              "- {l /all/g3/r65/a65} {n {l /all/g3/r65/b65} {l /all/g3/r65/shared}}");
}
