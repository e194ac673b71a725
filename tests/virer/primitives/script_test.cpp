/*
 * script_test.cpp: the script row: the body against bytes written out by
 * hand and read back through a database, the refusal of unreadable bodies,
 * the text slots, the plot's message and the ray slots of an object
 * without geometry.
 */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "aux_test_util.h"
#include "ku/list.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/script.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "kt_fatal.h"

namespace {

// Builds the record on the heap because the tests give it up rather than free it: it goes to
// wdb_export, or into an internal that rt_db_free_internal later releases.
struct rt_script_internal *new_script(const char *type)
{
    struct rt_script_internal *s =
        (struct rt_script_internal *)ku_calloc(1, sizeof(*s), "test script");
    s->magic = RT_SCRIPT_INTERNAL_MAGIC;
    ku_vls_init(&s->script_type);
    ku_vls_strcpy(&s->script_type, type);
    return s;
}

// Returns a copy of the text, so the result stays valid after the internal is freed. The internal
// must hold a script record, since idb_ptr is cast unchecked.
std::string type_of(const struct rt_db_internal *in)
{
    return ku_vls_addr(&((const struct rt_script_internal *)in->idb_ptr)->script_type);
}

// The body is four magic bytes, the text and one zero: "abc" gives 4 + 3 + 1 = 8 bytes, and an
// empty type still gives 5.
TEST(ScriptStorage, BodyIsMagicTextAndZeroAndReadsBackThroughADatabase)
{
    const struct {
        const char *type;
        aux::Bytes body;
    } cases[] = {
        { "abc", { 0x73, 0x63, 0x72, 0x69, 0x61, 0x62, 0x63, 0x00 } },
        { "", { 0x73, 0x63, 0x72, 0x69, 0x00 } },
        { "tcl 8.6", { 's', 'c', 'r', 'i', 't', 'c', 'l', ' ', '8', '.', '6', 0 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        aux::Db db;
        // The scale 25.4 must leave no trace: the expected bytes are the same as for a record
        // without lengths.
        ASSERT_EQ(wdb_export(db.wdb(), "s", new_script(c.type), ID_SCRIPT, 25.4), 0);
        EXPECT_EQ(db.body("s"), c.body);
        struct rt_db_internal in;
        ASSERT_EQ(db.get("s", &in), ID_SCRIPT);
        EXPECT_EQ(in.idb_meth, &OBJ[ID_SCRIPT]);
        EXPECT_EQ(in.idb_major_type, 1);
        EXPECT_EQ(type_of(&in), c.type);
        rt_db_free_internal(&in);
    }
}

// Four 'x' stand where the magic belongs and the body is still accepted. The text starts at byte 4
// and stops at the zero at byte 6, so "zz" is dropped and "py" remains.
TEST(ScriptStorage, TextEndsAtTheFirstZeroAndTheMagicIsNotCompared)
{
    aux::Bytes body = { 'x', 'x', 'x', 'x', 'p', 'y', 0, 'z', 'z', 0 };
    aux::Db db;
    ASSERT_EQ(db.put_body("s", ID_SCRIPT, body), 0);
    struct rt_db_internal in;
    ASSERT_EQ(db.get("s", &in), ID_SCRIPT);
    EXPECT_EQ(type_of(&in), "py");
    rt_db_free_internal(&in);
}

// The lengths 0, 1 and 3 end inside the magic, 4 has the magic but no text, and 6 has text without
// its closing zero.
TEST(ScriptStorage, BodiesWithoutReadableTextAreRefused)
{
    const aux::Bytes cases[] = {
        {},
        { 0x73 },
        { 0x73, 0x63, 0x72 },
        { 0x73, 0x63, 0x72, 0x69 },
        { 0x73, 0x63, 0x72, 0x69, 'a', 'b' },
    };
    for (const auto &b : cases) {
        SCOPED_TRACE(b.size());
        struct ku_external e = aux::view(b);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        // Captures the log so that the refusal can be shown to say something; the wording is left
        // free.
        kt::LogCapture cap;
        EXPECT_EQ(rt_script_import5(&in, &e, nullptr, nullptr, nullptr), RT_SCRIPT_BAD);
        EXPECT_EQ(in.idb_ptr, nullptr);
        EXPECT_NE(cap.text, "");
    }
    /* and through a database: the reader reports the failure */
    aux::Db db;
    // Uses the six-byte body, whose text is never closed. The null idb_ptr after the failed read
    // means there is nothing to free.
    ASSERT_EQ(db.put_body("s", ID_SCRIPT, cases[4]), 0);
    struct rt_db_internal in;
    kt::LogCapture cap;
    EXPECT_LT(db.get("s", &in), 0);
    EXPECT_EQ(in.idb_ptr, nullptr);
}

TEST(ScriptStorage, OtherTypesAndVersion4AreRefused)
{
    struct rt_db_internal in;
    aux::wrap(&in, ID_SCRIPT, new_script("a"));
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(rt_script_export4(&e, &in, 1.0, nullptr, nullptr), RT_SCRIPT_BAD);
    EXPECT_EQ(rt_script_import4(&in, &e, nullptr, nullptr, nullptr), RT_SCRIPT_BAD);
    // Only the type is changed, so the export must refuse on idb_type although the record itself
    // is a good script. It is set back below before the internal is freed.
    in.idb_type = ID_ELL;
    EXPECT_EQ(rt_script_export5(&e, &in, 1.0, nullptr, nullptr), RT_SCRIPT_BAD);
    // A refused export leaves the buffer unallocated, so e needs no release.
    EXPECT_EQ(e.ext_buf, nullptr);
    in.idb_type = ID_SCRIPT;
    rt_db_free_internal(&in);
    EXPECT_EQ(in.idb_ptr, nullptr);
}

TEST(ScriptText, DescribeGetAdjustAndForm)
{
    struct rt_db_internal in;
    aux::wrap(&in, ID_SCRIPT, new_script("lua"));
    struct ku_vls s = KU_VLS_INIT_ZERO;
    EXPECT_EQ(rt_script_describe(&s, &in, 0, 25.4), 0);
    EXPECT_STREQ(ku_vls_addr(&s), "Script \n\tScript type: lua\n\n");

    // Stale text shows that ft_get without an attribute replaces the string. With an attribute it
    // appends, hence the joined "scriptERROR" below.
    ku_vls_strcpy(&s, "whatever was here");
    EXPECT_EQ(OBJ[ID_SCRIPT].ft_get(&s, &in, nullptr), 0);
    EXPECT_STREQ(ku_vls_addr(&s), "script");
    EXPECT_EQ(OBJ[ID_SCRIPT].ft_get(&s, &in, "type"), RT_SCRIPT_ATTR);
    EXPECT_STREQ(ku_vls_addr(&s), "scriptERROR: Unknown attribute\n");

    const char *argv[] = { "type", "python", "x" };
    // Emptied first, so that the check after ft_adjust proves it wrote no message. The adjust
    // reports success yet ignores its arguments: the type stays "lua".
    ku_vls_free(&s);
    EXPECT_EQ(OBJ[ID_SCRIPT].ft_adjust(&s, &in, 3, argv), 0);
    EXPECT_EQ(type_of(&in), "lua");
    EXPECT_STREQ(ku_vls_addr(&s), "");
    EXPECT_EQ(OBJ[ID_SCRIPT].ft_form(&s, &OBJ[ID_SCRIPT]), 0);
    EXPECT_STREQ(ku_vls_addr(&s), " script type");
    ku_vls_free(&s);
    rt_db_free_internal(&in);
}

TEST(ScriptPlot, DrawsNothingAndLogsOnlyForAnEmptyType)
{
    for (const char *type : { "", "abc" }) {
        SCOPED_TRACE(type);
        struct rt_db_internal in;
        aux::wrap(&in, ID_SCRIPT, new_script(type));
        struct ku_list head;
        ku_list_init(&head);
        kt::LogCapture cap;
        EXPECT_EQ(OBJ[ID_SCRIPT].ft_plot(&head, &in, nullptr, nullptr, nullptr), 0);
        EXPECT_TRUE(ku_list_is_empty(&head));
        // An empty type is not an error for the plot: it still returns 0 and only the log differs.
        EXPECT_EQ(cap.text, *type ? "" : "Script data not found or not specified\n");
        rt_db_free_internal(&in);
    }
}

TEST(ScriptRay, PreparesWithoutStateAndNeverYieldsSegments)
{
    struct rt_db_internal in;
    aux::wrap(&in, ID_SCRIPT, new_script("a"));
    struct soltab st;
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    // A non-null dummy, so that the null seen after prep proves prep cleared it.
    st.st_specific = &st;
    EXPECT_EQ(rt_script_prep(nullptr, &in, nullptr), RT_SCRIPT_BAD);
    EXPECT_EQ(rt_script_prep(&st, &in, nullptr), 0);
    EXPECT_EQ(st.st_specific, nullptr);

    struct xray ray;
    memset(&ray, 0, sizeof(ray));
    ray.magic = RT_RAY_MAGIC;
    KN_VSET(ray.r_pt, 1, 2, 3);
    KN_VSET(ray.r_dir, 0, 0, 1);
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_AP_MAGIC;
    struct seg head;
    ku_list_init(&head.l);
    EXPECT_EQ(rt_script_shot(&st, &ray, &ap, &head), 0);
    EXPECT_TRUE(ku_list_is_empty(&head.l));
    // A null soltab is accepted, so the shot must not look at its solid.
    EXPECT_EQ(rt_script_shot(nullptr, &ray, &ap, &head), 0);

    struct hit h;
    memset(&h, 0, sizeof(h));
    h.hit_magic = RT_HIT_MAGIC;
    h.hit_dist = 4;
    KN_VSET(h.hit_normal, 0, 1, 0);
    // The hit point is worked out from the ray: z = 3 + 4 * 1 = 7. The normal set above must come
    // through unchanged.
    rt_script_norm(&h, &st, &ray);
    EXPECT_EQ(h.hit_point[2], 7);
    EXPECT_EQ(h.hit_normal[1], 1);
    struct hit_curvature cv;
    // Nonzero values, so that the zeros below can only come from rt_script_curve. The principal
    // direction must still be a unit vector square to the normal.
    cv.c1 = cv.c2 = 9;
    rt_script_curve(&cv, &h, &st);
    EXPECT_EQ(cv.c1, 0);
    EXPECT_EQ(cv.c2, 0);
    EXPECT_NEAR(KN_MAGNITUDE(cv.pdir), 1, 1e-12);
    EXPECT_NEAR(KN_VDOT(cv.pdir, h.hit_normal), 0, 1e-12);
    rt_script_free(&st);
    rt_db_free_internal(&in);
}

} // namespace
