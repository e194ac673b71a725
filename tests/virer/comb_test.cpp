/*
 * comb_test.cpp: the combination row of OBJ through the generic internal
 * form: region data from and to attributes (plate and volume mode kept
 * through a whole stored object), describe, get, adjust, form, make and
 * the directory flags.
 */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "ku/avs.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/comb.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/tree.h"
#include "tree_test_util.h"

namespace {

// The form in owns the combination, and comb is only a borrowed pointer to the same record.
// Anything a test hangs on comb, such as a tree or shader text, is released with the form in
// TearDown, so a test must not free comb itself.
class Comb : public ::testing::Test {
  protected:
    struct rt_db_internal in;
    struct rt_comb_internal *comb = nullptr;

    void SetUp() override
    {
        rt_db_internal_init(&in);
        OBJ[ID_COMBINATION].ft_make(&OBJ[ID_COMBINATION], &in);
        comb = (struct rt_comb_internal *)in.idb_ptr;
    }
    void TearDown() override
    {
        rt_db_free_internal(&in);
    }

    // Replaces the tree and frees the old one first, since comb owns it. The text is in prefix
    // form: "- {l a} {l b}" stands for a - b, n is intersection and l a leaf.
    void set_tree(const char *text)
    {
        db_free_tree(comb->tree, NULL);
        comb->tree = tt_parse(text);
    }
    std::string describe(int verbose)
    {
        struct ku_vls v = KU_VLS_INIT_ZERO;
        EXPECT_EQ(rt_comb_describe(&v, &in, verbose, 1.0), 0);
        // The text has to be copied into a std::string before the vls that holds it is freed.
        std::string s = ku_vls_addr(&v);
        ku_vls_free(&v);
        return s;
    }
    // Returns the status of the call and hands back the text in either case, because a refused
    // item puts its reason in the same string. A NULL item asks for the whole combination.
    int get(const char *item, std::string *out)
    {
        struct ku_vls v = KU_VLS_INIT_ZERO;
        int r = rt_comb_get(&v, &in, item);
        *out = ku_vls_addr(&v);
        ku_vls_free(&v);
        return r;
    }
    // The arguments are name and value pairs, as in { "id", "5" }. The message is copied out
    // whatever the status, so a failing call can be checked for both.
    int adjust(std::initializer_list<const char *> args, std::string *out = nullptr)
    {
        std::vector<const char *> argv(args);
        struct ku_vls v = KU_VLS_INIT_ZERO;
        int r = rt_comb_adjust(&v, &in, (int)argv.size(), argv.data());
        if (out)
            *out = ku_vls_addr(&v);
        ku_vls_free(&v);
        return r;
    }
    std::string attr(const char *name)
    {
        const char *v = ku_avs_get(&in.idb_avs, name);
        // The marker keeps a missing attribute apart from one that is present with an empty value.
        return v ? v : "(absent)";
    }
};

/* Import body into a fresh form carrying the given attributes. */
int import_with(struct rt_db_internal *ip, const struct ku_external *body,
                std::initializer_list<std::pair<const char *, const char *>> attrs)
{
    // The attributes must be in the set before the import runs, because the body supplies the tree
    // while the region data is taken from the set.
    rt_db_internal_init(ip);
    for (const auto &a : attrs)
        ku_avs_add(&ip->idb_avs, a.first, a.second);
    return rt_comb_import5(ip, body, NULL, NULL, NULL);
}

} // namespace

TEST_F(Comb, MakeGivesAnEmptyCombination)
{
    EXPECT_EQ(in.idb_major_type, 1);
    EXPECT_EQ(in.idb_type, ID_COMBINATION);
    EXPECT_EQ(in.idb_meth, &OBJ[ID_COMBINATION]);
    ASSERT_TRUE(comb);
    EXPECT_EQ(comb->magic, RT_COMB_MAGIC);
    EXPECT_EQ(comb->tree, nullptr);
    // The directory flags follow the current is_region field, so setting it afterwards is enough
    // to add the region flag.
    EXPECT_EQ(db_internal_dir_flags(&in), RT_DIR_COMB);
    comb->is_region = 1;
    EXPECT_EQ(db_internal_dir_flags(&in), RT_DIR_COMB | RT_DIR_REGION);
}

TEST_F(Comb, RegionDataFromAttributes)
{
    set_tree("u {l a} {l b}");
    struct ku_external body;
    KU_EXTERNAL_INIT(&body);
    // One body, exported from a plain combination, serves every case below, so whatever differs
    // between the imported records comes from the attributes alone.
    ASSERT_EQ(rt_comb_export5(&body, &in, 1.0, NULL, NULL), 0);

    // Letters and digits are two spellings of the same modes: P and 1 give fastgen 1, V and 2 give
    // fastgen 2, and R and 0 give 0. An unknown value such as x is logged but still makes a
    // region, with fastgen 0. Without the attribute there is no region.
    struct {
        const char *region;
        int is_region, fastgen;
        bool logged;
    } modes[] = {
        { "R", 1, 0, false }, { "P", 1, 1, false }, { "V", 1, 2, false }, { "1", 1, 1, false },
        { "2", 1, 2, false }, { "0", 1, 0, false }, { "x", 1, 0, true },  { nullptr, 0, 0, false },
    };
    for (const auto &m : modes) {
        struct rt_db_internal ip;
        kt::LogCapture log;
        if (m.region)
            ASSERT_EQ(import_with(&ip, &body,
                                  { { "region", m.region },
                                    { "region_id", "42" },
                                    { "aircode", "3" },
                                    { "material_id", "8" },
                                    { "los", "50" },
                                    { "color", "1/2/3" },
                                    { "inherit", "1" },
                                    { "shader", "plastic {sh 4}" } }),
                      0);
        else
            ASSERT_EQ(import_with(&ip, &body, { { "region_id", "42" }, { "color", "bad" } }), 0);
        const struct rt_comb_internal *c = (const struct rt_comb_internal *)ip.idb_ptr;
        EXPECT_EQ(c->is_region, m.is_region) << (m.region ? m.region : "none");
        EXPECT_EQ(c->fastgen, m.fastgen) << (m.region ? m.region : "none");
        // The search result is compared with the flag, so the message must appear for x and must
        // not appear in the other cases.
        EXPECT_EQ(log.text.find("unable to parse 'region' attribute 'x'\n") != std::string::npos,
                  m.logged);
        if (m.region) {
            EXPECT_EQ(c->region_id, 42);
            EXPECT_EQ(c->aircode, 3);
            EXPECT_EQ(c->VELTmater, 8);
            EXPECT_EQ(c->los, 50);
            EXPECT_EQ(c->has_color, 1);
            EXPECT_EQ(c->rgb[2], 3);
            EXPECT_EQ(c->inherit, 1);
            EXPECT_STREQ(ku_vls_addr(&c->shader), "plastic {sh 4}");
        } else {
            /* region numbers are read only for regions */
            EXPECT_EQ(c->region_id, 0);
            EXPECT_EQ(c->has_color, 0);
            // The colour is parsed for non-regions too, which is why its bad value is reported
            // here. The message says rgb although the attribute was given as color.
            EXPECT_NE(log.text.find("unable to parse 'rgb' attribute 'bad'\n"), std::string::npos);
        }
        // The tree comes from the body, so it is the same in every case, even after an attribute
        // failed to parse.
        EXPECT_EQ(tt_str(c->tree), "a u b");
        rt_db_free_internal(&ip);
    }
    // The imports only read the buffer. It stays with the test and is freed once, after the last
    // of them.
    ku_free(body.ext_buf, "body");
}

TEST_F(Comb, ExportWritesRegionAttributes)
{
    comb->is_region = 1;
    comb->fastgen = 2;
    comb->region_id = 1000;
    comb->los = 70;
    comb->has_color = 1;
    comb->rgb[0] = 255;
    comb->rgb[1] = 128;
    comb->inherit = 1;
    ku_vls_strcpy(&comb->shader, "plastic");
    // Both values are stale on purpose. The export has to drop color in favour of the rgb it
    // writes from the fields, and to drop aircode because the field in comb is 0.
    ku_avs_add(&in.idb_avs, "color", "9/9/9"); /* as a read set holds it */
    ku_avs_add(&in.idb_avs, "aircode", "5");
    struct ku_external body;
    KU_EXTERNAL_INIT(&body);
    ASSERT_EQ(rt_comb_export5(&body, &in, 1.0, NULL, NULL), 0);
    // The export also updates the attribute set of in, and that set is what gets checked, so the
    // body can go at once.
    ku_free(body.ext_buf, "body");
    EXPECT_EQ(attr("region"), "V");
    EXPECT_EQ(attr("inherit"), "1");
    EXPECT_EQ(attr("rgb"), "255/128/0");
    EXPECT_EQ(attr("color"), "(absent)");
    EXPECT_EQ(attr("shader"), "plastic");
    // The shader is written under two names, and both must hold the same text.
    EXPECT_EQ(attr("oshader"), "plastic");
    EXPECT_EQ(attr("region_id"), "1000");
    EXPECT_EQ(attr("los"), "70");
    EXPECT_EQ(attr("aircode"), "(absent)");
    EXPECT_EQ(attr("material_id"), "(absent)");

    // The second export runs on the set the first one filled, so clearing a field must remove its
    // attribute and not merely skip writing it.
    comb->is_region = 0;
    comb->has_color = 0;
    comb->inherit = 0;
    ku_vls_trunc(&comb->shader, 0);
    KU_EXTERNAL_INIT(&body);
    ASSERT_EQ(rt_comb_export5(&body, &in, 1.0, NULL, NULL), 0);
    ku_free(body.ext_buf, "body");
    for (const char *n : { "region", "inherit", "rgb", "shader", "oshader" })
        EXPECT_EQ(attr(n), "(absent)") << n;
}

TEST_F(Comb, PlateAndVolumeModeSurviveAStoredObject)
{
    char path[] = "/tmp/korvid_comb_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp is used for a unique name only. The descriptor is closed because db_create works
    // from the path.
    close(fd);
    struct db_i *dbip = db_create(path, 5);
    ASSERT_TRUE(dbip);

    set_tree("- {l a} {l b}");
    // The modes 0, 1 and 2 are no mode, plate and volume. The same form is converted in each
    // round, which works because the conversion leaves in and its tree intact.
    for (int mode = 0; mode < 3; mode++) {
        comb->is_region = 1;
        comb->fastgen = (uint8_t)mode;
        comb->region_id = 7;
        struct ku_external obj;
        KU_EXTERNAL_INIT(&obj);
        ASSERT_EQ(rt_db_cvt_to_external5(&obj, "r.r", &in, 1.0, dbip, NULL, 1), 0);

        struct rt_db_internal back;
        rt_db_internal_init(&back);
        ASSERT_EQ(rt_db_external5_to_internal5(&back, &obj, "r.r", dbip, NULL, NULL),
                  ID_COMBINATION);
        const struct rt_comb_internal *c = (const struct rt_comb_internal *)back.idb_ptr;
        EXPECT_EQ(c->is_region, 1);
        // The mode must be read from the record. After reading, the region attribute says R for
        // all three modes, so the set no longer tells them apart.
        EXPECT_EQ(c->fastgen, mode);
        EXPECT_EQ(c->region_id, 7);
        /* the set itself is normalised as every reader expects */
        EXPECT_STREQ(ku_avs_get(&back.idb_avs, "region"), "R");
        EXPECT_EQ(tt_str(c->tree), "a - b");
        rt_db_free_internal(&back);
        ku_free(obj.ext_buf, "obj");
    }
    db_close(dbip);
    unlink(path);
}

TEST_F(Comb, TreesABodyCannotHoldAreRefused)
{
    // The node that cannot be stored sits beside a leaf, at the root and below a subtraction, so
    // the check has to cover the whole tree and not just its top.
    for (const char *t : { "u {l a} {N}", "G {l a}", "- {l a} {X {l b}}" }) {
        set_tree(t);
        struct ku_external body;
        KU_EXTERNAL_INIT(&body);
        kt::LogCapture log;
        EXPECT_EQ(rt_comb_export5(&body, &in, 1.0, NULL, NULL), -1) << t;
        // A refusal must leave no buffer behind, since the test frees nothing on this path.
        EXPECT_EQ(body.ext_buf, nullptr);
        EXPECT_NE(log.text.find("which a combination body cannot store"), std::string::npos);
    }
}

TEST_F(Comb, MalformedBodyLeavesNoRecord)
{
    uint8_t bad[] = { 0, 0, 1, 3, 1, 1, 'a', 0, 5, 1 };
    struct ku_external ext;
    KU_EXTERNAL_INIT(&ext);
    // The buffer is a local array, so ext must never be handed to ku_free.
    ext.ext_buf = bad;
    ext.ext_nbytes = sizeof(bad);
    struct rt_db_internal ip;
    rt_db_internal_init(&ip);
    kt::LogCapture log;
    EXPECT_EQ(rt_comb_import5(&ip, &ext, NULL, NULL, NULL), -1);
    // The failed import has to release what it built and clear the pointer. The free that follows
    // then meets a form without a record.
    EXPECT_EQ(ip.idb_ptr, nullptr);
    rt_db_free_internal(&ip);
}

TEST_F(Comb, Describe)
{
    EXPECT_EQ(describe(0), "--\n(empty tree)\n");

    comb->is_region = 1;
    comb->region_id = 5;
    comb->aircode = 1;
    comb->los = 30;
    comb->VELTmater = 2;
    comb->fastgen = 1;
    ku_vls_strcpy(&comb->shader, "plastic");
    comb->has_color = 1;
    comb->rgb[0] = 10;
    comb->inherit = 1;
    set_tree("u {l a} {- {l b} {l c}}");
    // The short form prints the tree on one line, with brackets around each operand and a trailing
    // space. The verbose form further down prints one member per line.
    EXPECT_EQ(describe(0), "REGION id=5 (air=1, los=30, VELTmater=2) (FASTGEN plate mode) --\n"
                           "Shader 'plastic'\nColor 10 0 0\n"
                           "(These material properties override all lower ones in the tree)\n"
                           " (a) u ( (b) - (c) ) ");
    comb->fastgen = 2;
    // With inherit cleared, the line about overriding lower materials must vanish while the shader
    // and colour lines stay.
    comb->inherit = 0;
    EXPECT_EQ(describe(1), "REGION id=5 (air=1, los=30, VELTmater=2) (FASTGEN volume mode) --\n"
                           "Shader 'plastic'\nColor 10 0 0\n"
                           "   u a\n   u b\n   - c\n");
}

TEST_F(Comb, VerboseDescribeOfMatricesAndOfTreesWithoutMemberList)
{
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(m));
    // Element 15 divides the result, so 0.5 there enlarges by 1 / 0.5 = 2, which is printed as
    // "scale 2".
    m[15] = 0.5;
    set_tree("- {l a} {u {l b} {l c}}");
    // The leaf gets its own copy of the matrix, which lets m be reset and reused for the next leaf
    // and lets the tree free what it holds.
    comb->tree->tr_b.tb_left->tr_l.tl_mat = kn_mat_dup(m);
    memcpy(m, kn_mat_identity, sizeof(m));
    m[3] = 1;
    m[7] = 2;
    m[11] = 3;
    // In a - (b u c) the left child of the right operand is b. Its matrix moves by elements 3, 7
    // and 11, hence [1, 2, 3].
    comb->tree->tr_b.tb_right->tr_b.tb_left->tr_l.tl_mat = kn_mat_dup(m);
    std::string before = tt_list(comb->tree);
    EXPECT_EQ(describe(1), "--\n   u a scale 2\n   - b [1, 2, 3]\n   - c\n");
    EXPECT_EQ(tt_list(comb->tree), before); /* described from a copy */

    /* No member list can express these: the one-line form is given. */
    set_tree("u {l a} {^ {l b} {l c}}");
    EXPECT_EQ(describe(1), "--\n   (a) u ( (b) ^ (c) ) \n");
    // Listed as - b, - c this would read (a - b) - c. A point inside all three solids belongs to a
    // - (b - c) but not to that list, so the one-line form is used.
    set_tree("- {l a} {- {l b} {l c}}");
    EXPECT_EQ(describe(1), "--\n   (a) - ( (b) - (c) ) \n");
}

TEST(CombV4Helpers, MatrixKind)
{
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(m));
    // The kind is a sum of bits, and both a missing matrix and an identity matrix give 0.
    EXPECT_EQ(db_comb_mat_kind(NULL), 0);
    EXPECT_EQ(db_comb_mat_kind(m), 0);
    m[7] = 3;
    EXPECT_EQ(db_comb_mat_kind(m), 2);
    m[7] = 0;
    m[15] = 0.5;
    EXPECT_EQ(db_comb_mat_kind(m), 8);
    m[15] = 1;
    // Elements 7 and 15 are back at their identity values, so bits 2 and 8 are gone. The changes
    // to m[13] and m[5] add one bit each, 4 + 1 = 5.
    m[13] = 0.1;
    m[5] = 0.5;
    EXPECT_EQ(db_comb_mat_kind(m), 5);
}

TEST_F(Comb, GetValues)
{
    std::string out;
    set_tree("u {l a} {l {b c}}");
    EXPECT_EQ(get(NULL, &out), 0);
    // For a non-region the listing skips the region numbers. A leaf name containing a space is put
    // in braces so that the tree text can be parsed again.
    EXPECT_EQ(out, "comb region no tree {u {l a} {l {b c}}}");
    // The region numbers cannot be asked for on their own either: the status is 1 and the reason
    // takes the place of the value.
    EXPECT_EQ(get("id", &out), 1);
    EXPECT_EQ(out, "item not valid for non-region");

    comb->is_region = 1;
    comb->region_id = 12;
    comb->los = 4;
    comb->has_color = 1;
    comb->rgb[1] = 200;
    comb->inherit = 1;
    ku_vls_strcpy(&comb->shader, "glass");
    ku_vls_strcpy(&comb->material, "steel");
    EXPECT_EQ(get(NULL, &out), 0);
    // Air and VELTmater are 0 and therefore left out of the full listing, yet asking for either by
    // name below returns "0". Item names match without regard to case, as ID shows.
    EXPECT_EQ(out, "comb region yes id 12 los 4 rgb {0 200 0} shader {glass} material steel "
                   "inherit yes tree {u {l a} {l {b c}}}");
    struct {
        const char *item;
        int ret;
        const char *text;
    } cases[] = {
        { "region", 0, "yes" },
        { "ID", 0, "12" },
        { "air", 0, "0" },
        { "los", 0, "4" },
        { "VELTmater", 0, "0" },
        { "rgb", 0, "0 200 0" },
        { "shader", 0, "glass" },
        { "material", 0, "steel" },
        { "inherit", 0, "yes" },
        { "tree", 0, "u {l a} {l {b c}}" },
        { "colour", 1, "no such attribute" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(get(c.item, &out), c.ret) << c.item;
        EXPECT_EQ(out, c.text) << c.item;
    }
    comb->has_color = 0;
    // A missing colour is not an error: the status stays 0 and the text says so, even though
    // rgb[1] still holds 200.
    EXPECT_EQ(get("rgb", &out), 0);
    EXPECT_EQ(out, "invalid");
}

TEST_F(Comb, AdjustValues)
{
    std::string msg;
    EXPECT_EQ(adjust({ "id", "5" }, &msg), 1);
    EXPECT_EQ(msg, "adjusting attribute id is not valid for a non-region combination.");

    // Pairs are applied from left to right. Region has to come before ID, because the id was just
    // refused while the combination was not yet a region.
    EXPECT_EQ(adjust({ "region",    "yes",
                       "ID",        "5",
                       "air",       "2",
                       "los",       "40",
                       "VELTmater", "9",
                       "temp",      "300.5",
                       "rgb",       "1 2 3",
                       "shader",    "  plastic {sh 4}  ",
                       "material",  "steel",
                       "inherit",   "1",
                       "tree",      "- {l a} {l b}" }),
              0);
    EXPECT_EQ(comb->is_region, 1);
    EXPECT_EQ(comb->region_id, 5);
    EXPECT_EQ(comb->aircode, 2);
    EXPECT_EQ(comb->los, 40);
    EXPECT_EQ(comb->VELTmater, 9);
    EXPECT_FLOAT_EQ(comb->temperature, 300.5f);
    EXPECT_EQ(comb->has_color, 1);
    EXPECT_EQ(comb->rgb[2], 3);
    // Blanks around the shader text are trimmed, while those inside it are kept.
    EXPECT_STREQ(ku_vls_addr(&comb->shader), "plastic {sh 4}");
    EXPECT_STREQ(ku_vls_addr(&comb->material), "steel");
    EXPECT_EQ(comb->inherit, 1);
    EXPECT_EQ(tt_str(comb->tree), "a - b");
    /* the region fields went into the attribute set */
    EXPECT_EQ(attr("region"), "R");
    EXPECT_EQ(attr("region_id"), "5");
    // Adjusting stores the colour under color, whereas the export writes it under rgb.
    EXPECT_EQ(attr("color"), "1/2/3");

    EXPECT_EQ(adjust({ "rgb", "1 2" }, &msg), 1);
    EXPECT_EQ(msg, "adjust 1 2: not valid rgb 3-tuple\n");
    // The value none clears a field in any letter case. The tree comes last and fails for want of
    // a second operand, but the pairs before it stay applied: there is no rollback.
    EXPECT_EQ(adjust({ "color", "none", "shader", "NONE", "id", "none", "tree", "u {l a}" }, &msg),
              1);
    EXPECT_EQ(comb->has_color, 0);
    EXPECT_EQ(ku_vls_strlen(&comb->shader), 0u);
    EXPECT_EQ(comb->region_id, 0);
    EXPECT_NE(msg.find("db adjust tree: bad tree 'u {l a}'\n"), std::string::npos) << msg;
    EXPECT_EQ(tt_str(comb->tree), "a - b"); /* the old tree stays */

    EXPECT_EQ(adjust({ "bogus", "1" }, &msg), 1);
    EXPECT_EQ(msg, "db adjust bogus : no such attribute");
    EXPECT_EQ(adjust({ "id", "twelve" }), 1);
    // For the tree, none means an empty tree and not a parse error, so the status is 0 and the old
    // tree is dropped.
    EXPECT_EQ(adjust({ "tree", "none", "region", "no", "inherit", "off" }), 0);
    EXPECT_EQ(comb->tree, nullptr);
    EXPECT_EQ(comb->is_region, 0);
    EXPECT_EQ(comb->inherit, 0);
    EXPECT_EQ(attr("region"), "(absent)");
}

TEST_F(Comb, FormTemplate)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    // The template depends only on the table row, so it needs no combination.
    EXPECT_EQ(rt_comb_form(&v, &OBJ[ID_COMBINATION]), 0);
    EXPECT_STREQ(ku_vls_addr(&v),
                 "region {%s} id {%d} air {%d} los {%d} VELTmater {%d} "
                 "rgb {%d %d %d} shader {%s} material {%s} inherit {%s} tree {%s}");
    ku_vls_free(&v);
}

TEST_F(Comb, ReferenceRecountCountsEveryLeaf)
{
    char path[] = "/tmp/korvid_nref_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    struct db_i *dbip = db_create(path, 5);
    ASSERT_TRUE(dbip);
    unsigned char solid = 3, combo = 31;
    // The entries a and b have a phony address and no stored body. They exist so that the leaf
    // names have something to be counted against.
    struct directory *a = db_diradd(dbip, "a", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &solid);
    struct directory *b = db_diradd(dbip, "b", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &solid);
    struct directory *dp = db_diradd(dbip, "c1", RT_DIR_PHONY_ADDR, 0, RT_DIR_COMB, &combo);
    ASSERT_TRUE(a && b && dp);
    set_tree("u {l a} {- {l a} {l b}}");
    ASSERT_EQ(rt_db_put_internal(dp, dbip, &in, NULL), 0); /* frees the form */
    // The put released the record, so comb now dangles and must not be used again. Resetting in
    // gives TearDown an empty form to free.
    rt_db_internal_init(&in);
    db_update_nref(dbip, NULL);
    // Leaves are counted, not distinct names: a occurs twice in the tree and b once. Nothing
    // refers to c1, so its count is 0.
    EXPECT_EQ(a->d_nref, 2);
    EXPECT_EQ(b->d_nref, 1);
    EXPECT_EQ(dp->d_nref, 0);
    db_close(dbip);
    unlink(path);
}
