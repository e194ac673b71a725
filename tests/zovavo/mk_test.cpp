/*
 * Tests of the object writers: each writes through a handle, is read
 * back through the directory and the internal form and compared field
 * by field; the cone records are checked for perpendicular axes of the
 * right lengths along and against every coordinate direction.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "kt_fatal.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/comb.h"
#include "virer/db_i.h"
#include "virer/dirbuild.h"
#include "virer/db_dir.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/tgc.h"
#include "virer/resource.h"
#include "virer/tree.h"
#include "virer/wdb.h"
#include "zovavo/cone_fill.h"
#include "zovavo/wdb.h"

namespace {

/* A database of the given version in a temporary file, with its handle. */
class MkTest : public ::testing::TestWithParam<int> {
  protected:
    // A test that closes the handle itself must set wdbp back to null, because TearDown closes a
    // handle that is not null.
    struct db_i *dbip = nullptr;
    struct rt_wdb *wdbp = nullptr;
    std::string path;
    void SetUp() override
    {
        open(GetParam());
    }
    // A failed ASSERT leaves just this function, but googletest skips the test body once SetUp has
    // recorded a fatal failure, so tests can rely on both pointers being set.
    void open(int version)
    {
        char tmpl[] = "/tmp/mk_test_XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path = std::string(tmpl) + ".g";
        rename(tmpl, path.c_str());
        dbip = db_create(path.c_str(), version);
        ASSERT_NE(dbip, nullptr);
        wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK);
        ASSERT_NE(wdbp, nullptr);
    }
    void TearDown() override
    {
        if (wdbp)
            wdb_close(wdbp);
        unlink(path.c_str());
    }
    struct directory *dir(const char *name)
    {
        return db_lookup(dbip, name, 0);
    }
    /* Read name; its type id, or negative. */
    int get(const char *name, struct rt_db_internal *in)
    {
        // Done before the lookup so that in is initialised even when the name is absent. The -100
        // returned then matches no type id, and a caller's ASSERT_EQ stops before idb_ptr is read.
        RT_DB_INTERNAL_INIT(in);
        struct directory *dp = dir(name);
        if (!dp)
            return -100;
        return rt_db_get_internal(in, dp, dbip, nullptr, &rt_uniresource);
    }
    // An unchecked cast: call it after get has returned ID_COMBINATION. The result belongs to in
    // and is gone after rt_db_free_internal.
    struct rt_comb_internal *comb_of(struct rt_db_internal *in) const
    {
        return (struct rt_comb_internal *)in->idb_ptr;
    }
    // Copies the text into a std::string so that the buffer from rt_pr_tree_str can be released
    // here and callers have nothing to free.
    std::string tree_text(const struct rt_comb_internal *comb)
    {
        char *s = rt_pr_tree_str(comb->tree);
        std::string out = s;
        ku_free(s, "rt_pr_tree_str: return string");
        return out;
    }
};

INSTANTIATE_TEST_SUITE_P(Versions, MkTest, ::testing::Values(5, 4));

/* Whether the row of id can write and read its record in a database of
 * the given version (the writers refuse while it cannot). */
bool row_stores(int id, int version)
{
    const struct rt_functab *ft = &OBJ[id];
    // A version other than 4 is judged by the version 5 pair. Reading also needs ft_ifree, to
    // release the internal form afterwards.
    if (version == 4)
        return ft->ft_export4 && ft->ft_import4 && ft->ft_ifree;
    return ft->ft_export5 && ft->ft_import5 && ft->ft_ifree;
}

double dot(const fastf_t *a, const fastf_t *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double len(const fastf_t *a)
{
    return sqrt(dot(a, a));
}

} // namespace

/* Axes along and against every coordinate direction, and oblique ones. */
TEST(MkConeFill, AxesArePerpendicularAndOfTheRadii)
{
    // With three scales and three pairs of radii, these nine directions give 81 cones. Those along
    // an axis have two zero components, where a perpendicular built from a badly chosen component
    // would vanish.
    const double dirs[][3] = { { 1, 0, 0 },  { -1, 0, 0 },   { 0, 1, 0 },
                               { 0, -1, 0 }, { 0, 0, 1 },    { 0, 0, -1 },
                               { 1, 1, 1 },  { -3, 0.5, 2 }, { 0, 1e-3, -7 } };
    const double radii[][2] = { { 2, 2 }, { 3, 0.5 }, { 0.25, 4 } };
    for (const auto &d : dirs)
        for (double scale : { 1e-3, 1.0, 10.0 })
            for (const auto &r : radii) {
                point_t base = { 1, -2, 3 };
                vect_t h = { d[0] * scale, d[1] * scale, d[2] * scale };
                struct rt_tgc_internal tgc;
                ASSERT_EQ(mk_cone_fill(&tgc, base, h, r[0], r[1]), 0);
                double hl = len(h);
                EXPECT_EQ(tgc.magic, RT_TGC_INTERNAL_MAGIC);
                for (int i = 0; i < 3; i++) {
                    // The vertex and height must be taken over unchanged, hence the exact
                    // comparison; the four computed axes below get a tolerance.
                    EXPECT_EQ(tgc.v[i], base[i]);
                    EXPECT_EQ(tgc.h[i], h[i]);
                }
                // The tolerance is scaled by the radius, so a radius of 0.25 is held to the same
                // relative accuracy as one of 4.
                EXPECT_NEAR(len(tgc.a), r[0], 1e-12 * r[0]);
                EXPECT_NEAR(len(tgc.b), r[0], 1e-12 * r[0]);
                EXPECT_NEAR(len(tgc.c), r[1], 1e-12 * r[1]);
                EXPECT_NEAR(len(tgc.d), r[1], 1e-12 * r[1]);
                // Dividing by both lengths turns the dot product into a cosine, so one limit
                // serves a height of 0.001 as well as one of 70.
                EXPECT_NEAR(dot(tgc.a, h) / (r[0] * hl), 0.0, 1e-12);
                EXPECT_NEAR(dot(tgc.b, h) / (r[0] * hl), 0.0, 1e-12);
                EXPECT_NEAR(dot(tgc.a, tgc.b) / (r[0] * r[0]), 0.0, 1e-12);
                /* c and d are a and b rescaled to the top radius. */
                for (int i = 0; i < 3; i++) {
                    // Tests c = a * r1 / r0 multiplied out. With radii 3 and 0.5, three times c
                    // must equal half of a.
                    EXPECT_NEAR(tgc.c[i] * r[0], tgc.a[i] * r[1], 1e-12 * r[0] * r[1]);
                    EXPECT_NEAR(tgc.d[i] * r[0], tgc.b[i] * r[1], 1e-12 * r[0] * r[1]);
                }
                /* b points along a x h */
                vect_t axh;
                KN_VCROSS(axh, tgc.a, h);
                // A cosine of 1 demands the same direction. A b that is perpendicular but reversed
                // would pass the checks above and give -1 here.
                EXPECT_NEAR(dot(axh, tgc.b) / (len(axh) * r[0]), 1.0, 1e-12);
            }
    struct rt_tgc_internal tgc;
    // Cleared first so that a magic still 0 after the refusal shows that the structure was not
    // filled in.
    memset(&tgc, 0, sizeof(tgc));
    // Short but not exactly zero: the height is refused by a threshold on its size, not just when
    // all components are 0.
    vect_t tiny = { 3e-20, 0, 0 };
    point_t o = { 0, 0, 0 };
    EXPECT_EQ(mk_cone_fill(&tgc, o, tiny, 1, 1), -1);
    EXPECT_EQ(tgc.magic, 0u);
}

TEST_P(MkTest, ConesOfNoHeightWriteNothing)
{
    point_t base = { 0, 0, 0 };
    vect_t zero = { 0, 0, 0 };
    // Both writers must refuse before anything is stored, so the names must also be missing from
    // the directory.
    EXPECT_EQ(mk_rcc(wdbp, "c0", base, zero, 2.0), MK_BAD_ARG);
    EXPECT_EQ(mk_trc_h(wdbp, "c1", base, zero, 2.0, 1.0), MK_BAD_ARG);
    EXPECT_EQ(dir("c0"), nullptr);
    EXPECT_EQ(dir("c1"), nullptr);
}

TEST_P(MkTest, ConesRoundTrip)
{
    point_t base = { 1, 2, 3 };
    vect_t h = { 0, 0, 10 };
    int ret = mk_rcc(wdbp, "rcc", base, h, 2.0);
    int ret2 = mk_trc_h(wdbp, "trc", base, h, 2.0, 1.0);
    // Checked ahead of the return values so that a table row without its functions is reported as
    // such and not as a failed write.
    ASSERT_TRUE(row_stores(ID_TGC, GetParam()));
    ASSERT_EQ(ret, 0);
    ASSERT_EQ(ret2, 0);
    struct rt_db_internal in;
    ASSERT_EQ(get("trc", &in), ID_TGC);
    struct rt_tgc_internal want;
    // The expected cone comes from mk_cone_fill itself, so this test covers storing and reading
    // back; the shape is checked by MkConeFill. The tolerance allows for rounding on the way
    // through the record.
    mk_cone_fill(&want, base, h, 2.0, 1.0);
    const struct rt_tgc_internal *got = (const struct rt_tgc_internal *)in.idb_ptr;
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(got->v[i], want.v[i], 1e-6);
        EXPECT_NEAR(got->h[i], want.h[i], 1e-6);
        EXPECT_NEAR(got->a[i], want.a[i], 1e-6);
        EXPECT_NEAR(got->b[i], want.b[i], 1e-6);
        EXPECT_NEAR(got->c[i], want.c[i], 1e-6);
        EXPECT_NEAR(got->d[i], want.d[i], 1e-6);
    }
    rt_db_free_internal(&in);
}

TEST_P(MkTest, BoxesRoundTrip)
{
    point_t min = { 0, 0, 0 }, max = { 1, 2, 3 };
    int ret = mk_rpp(wdbp, "box", min, max);
    ASSERT_TRUE(row_stores(ID_ARB8, GetParam()));
    ASSERT_EQ(ret, 0);
    struct rt_db_internal in;
    ASSERT_EQ(get("box", &in), ID_ARB8);
    // The four corners at the largest x come first, then the four at the smallest. Within each
    // group y and z run (min, min), (max, min), (max, max), (min, max), so corner i + 4 lies
    // opposite corner i along x.
    const double want[8][3] = { { 1, 0, 0 }, { 1, 2, 0 }, { 1, 2, 3 }, { 1, 0, 3 },
                                { 0, 0, 0 }, { 0, 2, 0 }, { 0, 2, 3 }, { 0, 0, 3 } };
    const struct rt_arb_internal *arb = (const struct rt_arb_internal *)in.idb_ptr;
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(arb->pt[i][k], want[i][k]) << i;
    rt_db_free_internal(&in);
}

TEST(MkAddmember, RefusesBadMembersAndCopiesGoodOnes)
{
    struct ku_list head;
    ku_list_init(&head);
    kt::LogCapture cap;
    // A null head is refused silently: the log below holds two lines for the empty and null names
    // and one for the operator, and none for this call.
    EXPECT_EQ(mk_addmember("a", nullptr, nullptr, 'u'), nullptr);
    EXPECT_EQ(mk_addmember("", &head, nullptr, 'u'), nullptr);
    EXPECT_EQ(mk_addmember(nullptr, &head, nullptr, 'u'), nullptr);
    // The message gives the operator in hexadecimal, and 'x' is 0x78 in ASCII, hence op=x78.
    EXPECT_EQ(mk_addmember("a", &head, nullptr, 'x'), nullptr);
    EXPECT_TRUE(ku_list_is_empty(&head));
    EXPECT_EQ(cap.text, "mk_addmember() cannot make a member with an empty name\n"
                        "mk_addmember() cannot make a member with an empty name\n"
                        "mk_addmember() op=x78 is bad\n");

    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(mat_t));
    m[3] = 5;
    char name[] = "first";
    struct wmember *a = mk_addmember(name, &head, m, '-');
    struct wmember *b = mk_addmember("second", &head, nullptr, '+');
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Changing the caller's name and matrix after the call shows that the member holds its own
    // copies: it must still read "first" and 5.
    name[0] = 'X';
    m[3] = 9;
    EXPECT_STREQ(a->wm_name, "first");
    EXPECT_EQ(a->wm_mat[3], 5.0);
    EXPECT_EQ(a->wm_op, '-');
    // A null matrix is stored as the identity, so code that walks the list always finds a matrix
    // in a member.
    EXPECT_EQ(memcmp(b->wm_mat, kn_mat_identity, sizeof(mat_t)), 0);
    // Members are appended at the tail. The order matters because the tree is built from head to
    // tail.
    EXPECT_EQ(head.forw, &a->l);
    EXPECT_EQ(head.back, &b->l);
    mk_freemembers(&head);
    EXPECT_TRUE(ku_list_is_empty(&head));

    /* A node with a bad magic on the list is fatal. */
    struct wmember *c = mk_addmember("c", &head, nullptr, 'u');
    c->l.magic = 0;
    EXPECT_TRUE(kt::raises_fatal([&] { mk_freemembers(&head); }));
    // The magic is put back so that the member, still on the list after the fatal call, can be
    // freed normally.
    c->l.magic = WDB_WMEMBER_MAGIC;
    mk_freemembers(&head);
}

// Each member's operator joins it to the tree built so far: a, then a - b, then (a - b) + c, where
// + is intersection. The root is therefore the last operator and the first member lies deepest on
// the left.
TEST_P(MkTest, CombinationIsLeftDeepWithRegionData)
{
    struct ku_list head;
    ku_list_init(&head);
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(mat_t));
    m[7] = 4;
    mk_addmember("a", &head, nullptr, '-'); /* first op is not used */
    mk_addmember("b", &head, m, '-');
    mk_addmember("c", &head, nullptr, '+');
    const unsigned char rgb[3] = { 10, 20, 30 };
    // After the colour come region id 1001, air code 2, material 7, line-of-sight 55 and inherit
    // 1. The last two zeros turn off appending and the version 4 tree form. Kind 'P' makes a
    // region with fastgen 1.
    ASSERT_EQ(
        mk_comb(wdbp, "r", &head, 'P', "plastic", "sh=4 sp=0.5", rgb, 1001, 2, 7, 55, 1, 0, 0), 0);
    // mk_comb consumes the members, so the head can be filled again at once, as later tests do.
    EXPECT_TRUE(ku_list_is_empty(&head));

    struct directory *dp = dir("r");
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->d_flags & (RT_DIR_COMB | RT_DIR_REGION), RT_DIR_COMB | RT_DIR_REGION);
    struct rt_db_internal in;
    ASSERT_EQ(get("r", &in), ID_COMBINATION);
    struct rt_comb_internal *comb = comb_of(&in);
    EXPECT_EQ(tree_text(comb), "(a - b) + c");
    ASSERT_EQ(comb->tree->tr_op, OP_INTERSECT);
    const union tree *minus = comb->tree->tr_b.tb_left;
    ASSERT_EQ(minus->tr_op, OP_SUBTRACT);
    // The identity that mk_addmember gave a becomes a null leaf matrix, while b's real matrix is
    // kept. Code reading leaves must accept null as no transformation.
    EXPECT_EQ(minus->tr_b.tb_left->tr_l.tl_mat, nullptr);
    ASSERT_NE(minus->tr_b.tb_right->tr_l.tl_mat, nullptr);
    EXPECT_EQ(minus->tr_b.tb_right->tr_l.tl_mat[7], 4.0);
    EXPECT_EQ(comb->is_region, 1);
    EXPECT_EQ(comb->region_id, 1001);
    EXPECT_EQ(comb->aircode, 2);
    EXPECT_EQ(comb->VELTmater, 7);
    EXPECT_EQ(comb->los, 55);
    EXPECT_EQ(comb->has_color, 1);
    EXPECT_EQ(memcmp(comb->rgb, rgb, 3), 0);
    EXPECT_EQ(comb->inherit, 1);
    // These two are compared for version 5 alone. There the shader name and its key=value
    // parameters are joined into list form, so sh=4 becomes sh 4 inside braces.
    if (GetParam() == 5) {
        EXPECT_EQ(comb->fastgen, 1);
        EXPECT_STREQ(ku_vls_addr(&comb->shader), "plastic {sh 4 sp 0.5}");
    }
    rt_db_free_internal(&in);
}

TEST_P(MkTest, PlainCombinationAndRegionKinds)
{
    // Zero makes a plain combination; 1 and 'R' make an ordinary region, and 'V' one with fastgen
    // 2. The unknown letter 'Q' is not an error: it logs a warning and is stored as an ordinary
    // region.
    struct Case {
        int kind;
        int is_region, fastgen;
        bool warns;
    } cases[] = { { 0, 0, 0, false },
                  { 1, 1, 0, false },
                  { 'R', 1, 0, false },
                  { 'V', 1, 2, false },
                  { 'Q', 1, 0, true } };
    int n = 0;
    for (const Case &c : cases) {
        // A fresh name per case, k0 to k4, keeps a case from meeting the object written by the one
        // before.
        std::string name = "k" + std::to_string(n++);
        struct ku_list head;
        ku_list_init(&head);
        mk_addmember("m", &head, nullptr, 'u');
        kt::LogCapture cap;
        ASSERT_EQ(mk_comb(wdbp, name.c_str(), &head, c.kind, nullptr, nullptr, nullptr, 0, 0, 0, 0,
                          0, 0, 0),
                  0);
        // Compares in both directions, so a warning for a known kind fails just as a missing one
        // for 'Q' does.
        EXPECT_EQ(cap.text.find("unknown region_kind") != std::string::npos, c.warns);
        struct rt_db_internal in;
        ASSERT_EQ(get(name.c_str(), &in), ID_COMBINATION);
        EXPECT_EQ(comb_of(&in)->is_region, c.is_region) << c.kind;
        if (GetParam() == 5)
            EXPECT_EQ(comb_of(&in)->fastgen, c.fastgen) << c.kind;
        EXPECT_EQ(comb_of(&in)->has_color, 0);
        EXPECT_EQ(tree_text(comb_of(&in)), "m");
        rt_db_free_internal(&in);
    }
}

TEST_P(MkTest, AppendExtendsAndKeepsRegionData)
{
    struct ku_list head;
    ku_list_init(&head);
    mk_addmember("a", &head, nullptr, 'u');
    ASSERT_EQ(mk_comb(wdbp, "g", &head, 1, nullptr, nullptr, nullptr, 500, 0, 3, 0, 0, 0, 0), 0);
    mk_addmember("b", &head, nullptr, 'u');
    mk_addmember("c", &head, nullptr, '-');
    // The 1 before the last argument asks for appending. The kind 0 and the nines must be ignored,
    // since the stored object's own region data, id 500 and material 3, take precedence.
    ASSERT_EQ(mk_comb(wdbp, "g", &head, 0, nullptr, nullptr, nullptr, 9, 9, 9, 9, 0, 1, 0), 0);
    struct rt_db_internal in;
    ASSERT_EQ(get("g", &in), ID_COMBINATION);
    /* version 4 records hold unions of chains: the subtraction is pushed */
    EXPECT_EQ(tree_text(comb_of(&in)), GetParam() == 5 ? "(a u b) - c" : "(a - c) u (b - c)");
    EXPECT_EQ(comb_of(&in)->is_region, 1);
    EXPECT_EQ(comb_of(&in)->region_id, 500);
    EXPECT_EQ(comb_of(&in)->VELTmater, 3);
    rt_db_free_internal(&in);

    /* Without the append flag the object is replaced. */
    mk_addmember("z", &head, nullptr, 'u');
    // Kind 0 makes the replacement a plain combination, so is_region falling to 0 shows that
    // nothing of the old region was carried over.
    ASSERT_EQ(mk_comb(wdbp, "g", &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(get("g", &in), ID_COMBINATION);
    EXPECT_EQ(tree_text(comb_of(&in)), "z");
    EXPECT_EQ(comb_of(&in)->is_region, 0);
    rt_db_free_internal(&in);
}

// In this form a union starts a new group, and other operators bind to the group's members first:
// a - b and c + d are built separately, then united. Joined strictly left to right, the same list
// would give ((a - b) u c) + d.
TEST_P(MkTest, VersionFourTreeGroupsUnions)
{
    struct ku_list head;
    ku_list_init(&head);
    mk_addmember("a", &head, nullptr, 'u');
    mk_addmember("b", &head, nullptr, '-');
    mk_addmember("c", &head, nullptr, 'u');
    mk_addmember("d", &head, nullptr, '+');
    // The last argument selects the version 4 form. It is independent of the database version, so
    // the grouping is expected in both.
    ASSERT_EQ(mk_comb(wdbp, "v", &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 1), 0);
    /* appending in version 4 form continues the groups */
    mk_addmember("e", &head, nullptr, 'u');
    ASSERT_EQ(mk_comb(wdbp, "v", &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 1, 1), 0);
    struct rt_db_internal in;
    ASSERT_EQ(get("v", &in), ID_COMBINATION);
    EXPECT_EQ(tree_text(comb_of(&in)), "((a - b) u (c + d)) u e");
    // Zero means that the tree read back is acceptable as a version 4 union of groups.
    EXPECT_EQ(db_ck_v4velt_tree(comb_of(&in)->tree), 0);
    rt_db_free_internal(&in);
}

// Calls the tree builder directly, without a database. An empty list is a success that leaves the
// tree null.
TEST(MkTreeVelt, UnknownRelationIsUnionAndEmptyListDoesNothing)
{
    struct rt_comb_internal *comb = rt_comb_new();
    struct ku_list head;
    ku_list_init(&head);
    EXPECT_EQ(mk_tree_velt(comb, &head), MK_OK);
    EXPECT_EQ(comb->tree, nullptr);
    mk_addmember("a", &head, nullptr, 'u');
    struct wmember *b = mk_addmember("b", &head, nullptr, '-');
    // mk_addmember refuses 'x', so the bad operator has to be written into the finished member. It
    // goes on the second one because the first member's operator is not used.
    b->wm_op = 'x';
    kt::LogCapture cap;
    EXPECT_EQ(mk_tree_velt(comb, &head), MK_OK);
    EXPECT_EQ(cap.text, "mk_tree_velt() unrecognized relation x (assuming UNION)\n");
    char *s = rt_pr_tree_str(comb->tree);
    EXPECT_STREQ(s, "a u b");
    ku_free(s, "rt_pr_tree_str: return string");
    // Unlike mk_comb, mk_tree_velt leaves the members on the list, so they are freed here.
    mk_freemembers(&head);
    // Wraps the bare combination in an internal form by hand, so that rt_db_free_internal can find
    // the combination's own free routine and release the tree with it.
    struct rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_COMBINATION;
    in.idb_meth = &OBJ[ID_COMBINATION];
    in.idb_ptr = comb;
    rt_db_free_internal(&in);
}

// The same bad operator that mk_tree_velt logs and treats as a union stops mk_tree_pure. The two
// builders differ here, so one cannot simply stand in for the other.
TEST(MkTreePure, BadOpIsFatal)
{
    struct rt_comb_internal *comb = rt_comb_new();
    struct ku_list head;
    ku_list_init(&head);
    mk_addmember("a", &head, nullptr, 'u');
    mk_addmember("b", &head, nullptr, 'u')->wm_op = 'x';
    std::string msg;
    EXPECT_TRUE(kt::raises_fatal([&] { mk_tree_pure(comb, &head); }, &msg));
    EXPECT_NE(msg.find("mk_tree_pure() bad wm_op"), std::string::npos);
    mk_freemembers(&head);
    struct rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_COMBINATION;
    in.idb_meth = &OBJ[ID_COMBINATION];
    in.idb_ptr = comb;
    rt_db_free_internal(&in);
}

TEST_P(MkTest, FailedCombinationsStoreNothing)
{
    /* An existing object of the name that is not a combination. */
    struct rt_ell_internal *e = (struct rt_ell_internal *)ku_calloc(1, sizeof(*e), "test ell");
    // The structure starts zeroed, so the magic and three perpendicular unit axes are set by hand,
    // giving a sphere of radius 1 at the origin.
    e->magic = RT_ELL_INTERNAL_MAGIC;
    KN_VSET(e->a, 1, 0, 0);
    KN_VSET(e->b, 0, 1, 0);
    KN_VSET(e->c, 0, 0, 1);
    ASSERT_EQ(wdb_export(wdbp, "ball", e, ID_ELL, 1.0), 0);
    struct directory *before = dir("ball");
    ASSERT_NE(before, nullptr);
    // Remembers where the record lies in the file; the same address afterwards shows that the
    // failed call did not move the object.
    int64_t addr = before->d_un.d_addr;
    struct ku_list head;
    ku_list_init(&head);
    mk_addmember("a", &head, nullptr, 'u');
    kt::LogCapture cap;
    // Appending needs an existing combination, and ball is an ellipsoid, so the call fails.
    EXPECT_EQ(mk_comb(wdbp, "ball", &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 1, 0),
              MK_FAIL);
    // The members are consumed on failure too. A caller must not expect to retry with the same
    // list.
    EXPECT_TRUE(ku_list_is_empty(&head));
    struct rt_db_internal in;
    EXPECT_EQ(get("ball", &in), ID_ELL);
    EXPECT_EQ(dir("ball")->d_un.d_addr, addr);
    rt_db_free_internal(&in);
}

TEST_P(MkTest, RegionOfOneMember)
{
    // An empty and a null member name are both refused before a region is created, as the lookup
    // below confirms.
    EXPECT_EQ(mk_region1(wdbp, "r0", "", nullptr, nullptr, nullptr), MK_BAD_ARG);
    EXPECT_EQ(mk_region1(wdbp, "r0", nullptr, nullptr, nullptr, nullptr), MK_BAD_ARG);
    EXPECT_EQ(dir("r0"), nullptr);
    const unsigned char rgb[3] = { 255, 0, 7 };
    // With no parameters the shader is the bare name, which reads back the same in both versions.
    // The ids and line-of-sight value, which mk_region1 does not take, come back as 0.
    ASSERT_EQ(mk_region1(wdbp, "r1", "s1", "light", nullptr, rgb), 0);
    struct rt_db_internal in;
    ASSERT_EQ(get("r1", &in), ID_COMBINATION);
    struct rt_comb_internal *comb = comb_of(&in);
    EXPECT_EQ(tree_text(comb), "s1");
    EXPECT_EQ(comb->is_region, 1);
    EXPECT_EQ(comb->region_id, 0);
    EXPECT_EQ(comb->aircode, 0);
    EXPECT_EQ(comb->los, 0);
    EXPECT_EQ(comb->has_color, 1);
    EXPECT_EQ(memcmp(comb->rgb, rgb, 3), 0);
    EXPECT_STREQ(ku_vls_addr(&comb->shader), "light");
    rt_db_free_internal(&in);
}

TEST_P(MkTest, TitleIsStoredAndReadBack)
{
    ASSERT_EQ(mk_id(wdbp, "Writers at work"), 0);
    // mk_id also updates the title held in memory, so reading it here says nothing about the file;
    // that is why the database is reopened below.
    EXPECT_STREQ(dbip->dbi_title, "Writers at work");
    wdb_close(wdbp);
    wdbp = nullptr;
    struct db_i *again = db_open(path.c_str(), "r");
    ASSERT_NE(again, nullptr);
    // The directory is built from the file before the title and units are compared, so that these
    // come from the stored records.
    ASSERT_EQ(db_dirbuild(again), 0);
    EXPECT_STREQ(again->dbi_title, "Writers at work");
    // A factor of 1 means that mk_id leaves the database in millimetres.
    EXPECT_EQ(again->dbi_local2mm, 1.0);
    db_close(again);
}

/* Objects written through one handle read back after reopening. */
TEST_P(MkTest, WrittenObjectsSurviveReopening)
{
    struct ku_list head;
    ku_list_init(&head);
    mk_addmember("x", &head, nullptr, 'u');
    mk_addmember("y", &head, nullptr, '-');
    ASSERT_EQ(mk_comb(wdbp, "keep", &head, 1, nullptr, nullptr, nullptr, 42, 0, 0, 0, 0, 0, 0), 0);
    // Closes the writing handle before the file is opened again, so that the reader depends on
    // what reached the disk.
    wdb_close(wdbp);
    wdbp = nullptr;
    struct db_i *again = db_open(path.c_str(), "r");
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(db_dirbuild(again), 0);
    struct directory *dp = db_lookup(again, "keep", 0);
    ASSERT_NE(dp, nullptr);
    struct rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    // Reads through the new handle. The fixture's get would use dbip, the database that was
    // written, and so would not test reopening.
    ASSERT_EQ(rt_db_get_internal(&in, dp, again, nullptr, &rt_uniresource), ID_COMBINATION);
    EXPECT_EQ(tree_text(comb_of(&in)), "x - y");
    EXPECT_EQ(comb_of(&in)->region_id, 42);
    rt_db_free_internal(&in);
    db_close(again);
}
