/*
 * db_anim_test.cpp: applying animations to matrices and material, their
 * path matching, their effect on a walk, and their release.
 */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/anim.h"
#include "virer/debug.h"
#include "virer/fullpath.h"
#include "virer/tree_state.h"

#include "virer_test_util.h"
#include "walk_test_util.h"

namespace {

// Animations are first applied by calling db_do_anim directly on matrices and a material, then by
// hanging them on a database and walking its trees. During a walk the leaf callback records each
// leaf's matrix as text and the region end callback records the shader, so a test sees what an
// animation changed. Animations passed directly are freed with free_anim; those hung on a
// directory entry or on dbi_anim belong to the database and go with db_free_anim or when it
// closes. Matrices are row by row, with the translation in elements 3, 7 and 11.
void mat_xlate(mat_t m, double x, double y, double z)
{
    KN_MAT_IDN(m);
    m[3] = x, m[7] = y, m[11] = z;
}

void mat_scale(mat_t m, double s)
{
    KN_MAT_IDN(m);
    m[0] = m[5] = m[10] = s;
}

// The struct is zeroed, so an_next ends the list and the path is empty but valid to free. For
// AN_PROPERTY the caller must still initialise an_shader, because free_anim frees it.
struct animate *new_anim(uint32_t kind)
{
    struct animate *anp = (struct animate *)ku_calloc(1, sizeof(*anp), "animate");
    anp->magic = RT_ANIMATE_MAGIC;
    anp->an_kind = kind;
    db_full_path_init(&anp->an_path);
    return anp;
}

struct animate *new_mat_anim(int op, const mat_t m)
{
    struct animate *anp = new_anim(AN_MATRIX);
    anp->an_mat_op = op;
    KN_MAT_COPY(anp->an_mat, m);
    return anp;
}

// For animations that were never attached; attached ones are released by the database, and freeing
// them here as well would free them twice.
void free_anim(struct animate *anp)
{
    if (anp->an_kind == AN_PROPERTY)
        ku_vls_free(&anp->an_shader);
    db_free_full_path(&anp->an_path);
    ku_free(anp, "animate");
}

// Exact comparison is enough, as the test matrices hold small whole numbers whose products are
// exact in a double.
bool mat_eq(const mat_t a, const mat_t b)
{
    for (int i = 0; i < 16; i++)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

TEST(Anim, MatrixOperations)
{
    mat_t T, S, stack0, arc0;
    mat_xlate(T, 1, 2, 3);
    mat_scale(S, 2);
    mat_xlate(stack0, 10, 0, 0);
    KN_MAT_COPY(arc0, S);

    // The two products differ, so a wrong order shows: T x S keeps the translation 1 2 3, while S
    // x T doubles it to 2 4 6.
    mat_t TxS, SxT;
    kn_mat_mul(TxS, T, S);
    kn_mat_mul(SxT, S, T);
    mat_t idn;
    KN_MAT_IDN(idn);
    // stack and arc are the results expected from stack0 and arc0. ANM_RSTACK and ANM_RARC replace
    // one matrix with T, ANM_LMUL and ANM_RMUL put T before or after the arc, and ANM_RBOTH puts T
    // in the stack and resets the arc to identity.
    struct Case {
        int op;
        const double *stack;
        const double *arc;
    } cases[] = {
        { ANM_RSTACK, T, S },      { ANM_RARC, stack0, T }, { ANM_LMUL, stack0, TxS },
        { ANM_RMUL, stack0, SxT }, { ANM_RBOTH, T, idn },
    };
    for (const Case &c : cases) {
        struct animate *anp = new_mat_anim(c.op, T);
        mat_t stack, arc;
        // db_do_anim writes into the matrices it is given, so each case needs fresh copies.
        KN_MAT_COPY(stack, stack0);
        KN_MAT_COPY(arc, arc0);
        EXPECT_EQ(db_do_anim(anp, stack, arc, nullptr), 0) << c.op;
        EXPECT_TRUE(mat_eq(stack, c.stack)) << c.op;
        EXPECT_TRUE(mat_eq(arc, c.arc)) << c.op;
        free_anim(anp);
    }

    /* unknown operation and unknown kind change nothing */
    for (int bad : { 0, 6 }) {
        struct animate *anp = new_mat_anim(bad, T);
        mat_t stack, arc;
        KN_MAT_COPY(stack, stack0);
        KN_MAT_COPY(arc, arc0);
        EXPECT_EQ(db_do_anim(anp, stack, arc, nullptr), -1);
        EXPECT_TRUE(mat_eq(stack, stack0));
        EXPECT_TRUE(mat_eq(arc, arc0));
        free_anim(anp);
    }
    struct animate *anp = new_anim(4);
    struct mater_info m;
    memset(&m, 0, sizeof(m));
    mat_t stack, arc;
    KN_MAT_COPY(stack, stack0);
    KN_MAT_COPY(arc, arc0);
    // A material is supplied, so the refusal is due to the kind alone.
    EXPECT_EQ(db_do_anim(anp, stack, arc, &m), -1);
    EXPECT_TRUE(mat_eq(stack, stack0));
    free_anim(anp);
}

TEST(Anim, MaterialOperations)
{
    mat_t stack, arc;
    KN_MAT_IDN(stack);
    KN_MAT_IDN(arc);
    struct mater_info m;
    memset(&m, 0, sizeof(m));

    struct animate *col = new_anim(AN_COLOR);
    col->an_rgb[0] = 255, col->an_rgb[1] = 0, col->an_rgb[2] = 128;
    EXPECT_EQ(db_do_anim(col, stack, arc, &m), 0);
    EXPECT_TRUE(m.ma_color_set);
    // The values match (v + 0.5) / 255, so 255 ends slightly above 1 and 0 slightly above 0:
    // 255.5/255 = 1.00196 and 0.5/255 = 0.00196.
    EXPECT_NEAR(m.ma_color[0], 1.00196, 5e-6);
    EXPECT_NEAR(m.ma_color[1], 0.00196, 5e-6);
    EXPECT_NEAR(m.ma_color[2], 0.50392, 5e-6);

    struct animate *tmp = new_anim(AN_TEMPERATURE);
    tmp->an_temp = 273.5f;
    EXPECT_EQ(db_do_anim(tmp, stack, arc, &m), 0);
    EXPECT_FLOAT_EQ(m.ma_temperature, 273.5f);

    struct animate *rep = new_anim(AN_PROPERTY);
    rep->an_prop_op = AN_PROP_REPLACE;
    ku_vls_init(&rep->an_shader);
    ku_vls_strcpy(&rep->an_shader, "plastic");
    struct animate *app = new_anim(AN_PROPERTY);
    app->an_prop_op = AN_PROP_APPEND;
    ku_vls_init(&app->an_shader);
    ku_vls_strcpy(&app->an_shader, "sh=8");

    // Runs before the replace so that ma_shader is still null; the separating space is added even
    // then.
    EXPECT_EQ(db_do_anim(app, stack, arc, &m), 0);
    EXPECT_STREQ(m.ma_shader, " sh=8"); /* appended to nothing */
    EXPECT_EQ(db_do_anim(rep, stack, arc, &m), 0);
    EXPECT_STREQ(m.ma_shader, "plastic");
    EXPECT_EQ(db_do_anim(app, stack, arc, &m), 0);
    EXPECT_STREQ(m.ma_shader, "plastic sh=8");

    app->an_prop_op = 9;
    {
        kt::LogCapture cap;
        // Unlike an unknown matrix operation, which returns -1, an unknown property operation is
        // only logged and returns 0.
        EXPECT_EQ(db_do_anim(app, stack, arc, &m), 0);
        EXPECT_TRUE(contains(cap.text, "Unknown anp_op=9\n"));
    }
    EXPECT_STREQ(m.ma_shader, "plastic sh=8");

    /* below a region there is no material: each kind says so */
    {
        kt::LogCapture cap;
        EXPECT_EQ(db_do_anim(rep, stack, arc, nullptr), 0);
        EXPECT_EQ(db_do_anim(col, stack, arc, nullptr), 0);
        EXPECT_EQ(db_do_anim(tmp, stack, arc, nullptr), 0);
        EXPECT_TRUE(
            contains(cap.text, "ERROR db_do_anim() property animation below region, ignored\n"));
        EXPECT_TRUE(
            contains(cap.text, "ERROR db_do_anim() color animation below region, ignored\n"));
        EXPECT_TRUE(
            contains(cap.text, "ERROR db_do_anim() temperature animation below region, ignored\n"));
    }
    // db_do_anim left an allocated string in m, which belongs to the test by now.
    ku_free(m.ma_shader, "ma_shader");
    free_anim(col);
    free_anim(tmp);
    free_anim(rep);
    free_anim(app);
}

class AnimWalkTest : public WalkDbTest {
  protected:
    std::vector<std::string> leaf_mats;
    std::vector<std::string> shaders;
    static union tree *leaf(struct db_tree_state *tsp, const struct db_full_path *,
                            struct rt_db_internal *, void *cd)
    {
        static_cast<AnimWalkTest *>(cd)->leaf_mats.push_back(wt_mat_text(tsp->ts_mat));
        // A placeholder node gives the walk a tree for the region without any real geometry.
        return db_tree_new_node(OP_NOP);
    }
    static union tree *end(struct db_tree_state *tsp, const struct db_full_path *, union tree *t,
                           void *cd)
    {
        static_cast<AnimWalkTest *>(cd)->shaders.push_back(
            tsp->ts_mater.ma_shader ? tsp->ts_mater.ma_shader : "");
        return t;
    }
    int walk(const char *name)
    {
        // Cleared on each call, so a test can walk repeatedly and entry 0 belongs to the latest
        // walk.
        leaf_mats.clear();
        shaders.clear();
        return db_walk_tree(dbip, 1, &name, 1, &rt_initial_tree_state, nullptr, end, leaf, this);
    }
    /* Attach anp to the last entry of path text p. */
    void attach(struct animate *anp, const char *p)
    {
        // For "a/b" the animation goes to the front of the list on b, while an_path keeps the
        // whole path for matching. The database owns anp from here on.
        ASSERT_EQ(db_string_to_path(&anp->an_path, dbip, p), 0);
        struct directory *dp = anp->an_path.fp_names[anp->an_path.fp_len - 1];
        anp->an_next = dp->d_anim;
        dp->d_anim = anp;
    }
    void TearDown() override
    {
        // Harmless for tests that have already released theirs, as a second call with nothing left
        // changes nothing.
        db_free_anim(dbip);
        WalkDbTest::TearDown();
    }
};

TEST_F(AnimWalkTest, MatrixAnimationsChangeTheWalkedPlacement)
{
    ASSERT_EQ(wt_sphere(wdbp, "b", 0), 0);
    std::string t = "l b " + wt_xlate(0, 5, 0);
    wt_comb_opts reg;
    reg.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "a", t.c_str(), reg), 0);
    ASSERT_EQ(walk("a"), 0);
    ASSERT_EQ(leaf_mats.size(), 1u);
    EXPECT_EQ(leaf_mats[0], "1 0 0 0  0 1 0 5  0 0 1 0  0 0 0 1");

    /* stack x arc x T */
    mat_t T;
    mat_scale(T, 2);
    // With a scale of 2 and an x shift of 1, the order of multiplication is visible: arc x T
    // leaves the arc's y offset at 5, while T x arc doubles it to 10.
    T[3] = 1;
    attach(new_mat_anim(ANM_RMUL, T), "a/b");
    ASSERT_EQ(walk("a"), 0);
    ASSERT_EQ(leaf_mats.size(), 1u);
    EXPECT_EQ(leaf_mats[0], "2 0 0 1  0 2 0 5  0 0 2 0  0 0 0 1");
    db_free_anim(dbip);
    EXPECT_EQ(dir("b")->d_anim, nullptr);

    /* stack x T x arc */
    attach(new_mat_anim(ANM_LMUL, T), "a/b");
    ASSERT_EQ(walk("a"), 0);
    EXPECT_EQ(leaf_mats[0], "2 0 0 1  0 2 0 10  0 0 2 0  0 0 0 1");
    db_free_anim(dbip);

    /* a shorter animation path matches the longer walk path: /b at /a/b */
    mat_t X;
    mat_xlate(X, 7, 7, 7);
    attach(new_mat_anim(ANM_RBOTH, X), "b");
    ASSERT_EQ(walk("a"), 0);
    // ANM_RBOTH drops the arc as well, so the y offset of 5 from the combination is gone and only
    // X remains.
    EXPECT_EQ(leaf_mats[0], "1 0 0 7  0 1 0 7  0 0 1 7  0 0 0 1");
    db_free_anim(dbip);

    /* a path that differs above does not */
    ASSERT_EQ(wt_comb(wdbp, "other", "l b"), 0);
    // This also hangs on b, so the walk of a/b meets it; comparing the parents, other against a,
    // is what rules it out.
    attach(new_mat_anim(ANM_RBOTH, X), "other/b");
    ASSERT_EQ(walk("a"), 0);
    EXPECT_EQ(leaf_mats[0], "1 0 0 0  0 1 0 5  0 0 1 0  0 0 0 1");
}

TEST_F(AnimWalkTest, PropertyAnimationAppliesOnlyAboveTheRegion)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    wt_comb_opts reg;
    reg.region = 1;
    reg.shader = "plastic";
    ASSERT_EQ(wt_comb(wdbp, "r", "l s", reg), 0);
    ASSERT_EQ(wt_comb(wdbp, "g", "l r"), 0);

    struct animate *above = new_anim(AN_PROPERTY);
    above->an_prop_op = AN_PROP_REPLACE;
    ku_vls_init(&above->an_shader);
    ku_vls_strcpy(&above->an_shader, "glass");
    attach(above, "g/r");
    struct animate *below = new_anim(AN_PROPERTY);
    below->an_prop_op = AN_PROP_REPLACE;
    ku_vls_init(&below->an_shader);
    ku_vls_strcpy(&below->an_shader, "mirror");
    attach(below, "r/s");
    mat_t X;
    mat_xlate(X, 0, 0, 3);
    // Goes in front of the property animation on s. Both are processed in the walk, since the
    // ignored one is just reported.
    attach(new_mat_anim(ANM_RARC, X), "r/s");

    kt::LogCapture cap;
    ASSERT_EQ(walk("g"), 0);
    // The message names the animation's own path, /r/s, not the walked path /g/r/s.
    EXPECT_TRUE(
        contains(cap.text, "ERROR db_do_anim(/r/s) property animation below region, ignored\n"))
        << cap.text;
    /* the region's own shader is applied after the animation reached it */
    ASSERT_EQ(shaders.size(), 1u);
    EXPECT_EQ(shaders[0], "plastic");
    /* the matrix animation below the region still applies */
    ASSERT_EQ(leaf_mats.size(), 1u);
    EXPECT_EQ(leaf_mats[0], "1 0 0 0  0 1 0 0  0 0 1 3  0 0 0 1");
}

TEST_F(AnimWalkTest, RootAnimationsApplyAtTheTopObject)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    mat_t X;
    mat_xlate(X, 0, 9, 0);
    struct animate *anp = new_mat_anim(ANM_RSTACK, X);
    ASSERT_EQ(db_string_to_path(&anp->an_path, dbip, "s"), 0);
    // Set directly instead of through attach, because root animations hang on the database and not
    // on a directory entry.
    dbip->dbi_anim = anp;
    ASSERT_EQ(walk("s"), 0);
    ASSERT_EQ(leaf_mats.size(), 1u);
    EXPECT_EQ(leaf_mats[0], "1 0 0 0  0 1 0 9  0 0 1 0  0 0 0 1");
    db_free_anim(dbip);
    EXPECT_EQ(dbip->dbi_anim, nullptr);
    db_free_anim(dbip); /* nothing left: no change */
}

TEST(AnimClose, ClosingTheDatabaseReleasesItsAnimations)
{
    /* Nothing frees these but db_close; the leak check sees any left. */
    struct db_i *dbip = db_create_inmem();
    ASSERT_NE(dbip, nullptr);
    mat_t X;
    mat_xlate(X, 1, 2, 3);
    struct animate *anp = new_mat_anim(ANM_RSTACK, X);
    // _GLOBAL is already present in a new in-memory database, so no object has to be created to
    // get a valid path.
    ASSERT_EQ(db_string_to_path(&anp->an_path, dbip, "_GLOBAL"), 0);
    dbip->dbi_anim = anp;
    struct directory *dp = db_lookup(dbip, "_GLOBAL", 0);
    ASSERT_NE(dp, nullptr);
    struct animate *onp = new_mat_anim(ANM_RSTACK, X);
    ASSERT_EQ(db_string_to_path(&onp->an_path, dbip, "_GLOBAL"), 0);
    // One animation hangs on the database and one on a directory entry, so closing has to release
    // both kinds.
    dp->d_anim = onp;
    // Closing through dbi_wdb closes the database too, so dbip and both animations are gone
    // afterwards.
    wdb_close(dbip->dbi_wdb);
}

TEST_F(AnimWalkTest, TraceNamesOperationsAndMatches)
{
    ASSERT_EQ(wt_sphere(wdbp, "b", 0), 0);
    ASSERT_EQ(wt_comb(wdbp, "a", "l b"), 0);
    ASSERT_EQ(wt_comb(wdbp, "z", "l b"), 0);
    mat_t T;
    mat_xlate(T, 1, 0, 0);
    // z/b ends in the same object as the walked a/b but has a different parent, which produces the
    // mismatch line checked below.
    attach(new_mat_anim(ANM_RMUL, T), "z/b");
    attach(new_mat_anim(7, T), "b");
    uint32_t saved = rt_debug;
    rt_debug |= 0x600;
    kt::LogCapture cap;
    int ret = walk("a");
    // rt_debug is global, so it is put back right after the walk, before the checks, and later
    // tests run with the old value.
    rt_debug = saved;
    // db_do_anim returns -1 for operation 7, yet the walk still succeeds.
    EXPECT_EQ(ret, 0);
    EXPECT_TRUE(contains(cap.text, "Animate /a/b with...\n")) << cap.text;
    // Both last indices are 1 and both last entries are b, so the comparison moves up one level
    // and stops at z against a.
    EXPECT_TRUE(contains(cap.text, "\t/z/b\tan_path.fp_len-1:1  pathp->fp_len-1:1\nz != a\n"))
        << cap.text;
    EXPECT_TRUE(contains(cap.text, "matrix, op=eh? (7)\n"));
    EXPECT_TRUE(contains(cap.text, "on original arc"));
    EXPECT_FALSE(contains(cap.text, "arc result")); /* the unknown operation stops before */
}
