/*
 * constraint_test.cpp: the constraint row: a record built by hand written
 * through the database's generic write and its raw body compared with the
 * text written out by hand, the refusal of another type, the release, and
 * the row's missing reader.
 */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "aux_test_util.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "virer/constraint.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "kt_fatal.h"

namespace {

// Builds a zeroed heap record with its magic set and its own copy of the text, so the literal
// passed as ex need not outlive the call. Whoever receives the record must release both the text
// and the struct, as rt_constraint_ifree does below.
struct rt_constraint_internal *new_constraint(int id, int n, const char *ex)
{
    struct rt_constraint_internal *c =
        (struct rt_constraint_internal *)ku_calloc(1, sizeof(*c), "test constraint");
    c->magic = RT_CONSTRAINT_MAGIC;
    c->id = id;
    c->n = n;
    ku_vls_init(&c->expression);
    ku_vls_strcpy(&c->expression, ex);
    return c;
}

aux::Bytes bytes_of(const char *s)
{
    aux::Bytes b;
    aux::text(b, s);
    return b;
}

TEST(ConstraintStorage, GenericWriteStoresTheWholeTextAndItsZeroByte)
{
    // The second case has quotes inside the expression: they go out as they are, with no escape.
    // The third shows that an empty expression still gets its pair of quotes.
    const struct {
        int id, n;
        const char *ex, *body;
    } cases[] = {
        { 5, 2, "a+b", "ID=5 N=2 Ex=\"a+b\"" },
        { -1, 0, "say \"hi\"", "ID=-1 N=0 Ex=\"say \"hi\"\"" },
        { 7, 3, "", "ID=7 N=3 Ex=\"\"" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        aux::Db db;
        // The units factor of 25.4 must leave the text untouched, since the numbers in it are not
        // lengths.
        ASSERT_EQ(wdb_export(db.wdb(), "c", new_constraint(c.id, c.n, c.ex), ID_CONSTRAINT, 25.4),
                  0);
        aux::Bytes want = bytes_of(c.body);
        EXPECT_EQ(db.body("c"), want);
    }
    aux::Db db;
    ASSERT_EQ(wdb_export(db.wdb(), "c", new_constraint(5, 2, "a+b"), ID_CONSTRAINT, 1), 0);
    // "ID=5 N=2 Ex="a+b"" is 17 characters, and the zero byte makes 18, with no padding after it.
    EXPECT_EQ(db.body("c").size(), 18u);

    /* nothing reads a constraint back */
    struct rt_db_internal in;
    kt::LogCapture cap;
    EXPECT_LT(db.get("c", &in), 0);
    // The form was not initialised here, so the null pointer has to come from the failed get.
    EXPECT_EQ(in.idb_ptr, nullptr);
}

TEST(ConstraintStorage, AnotherTypeIsFatalAndReleaseToleratesNoRecord)
{
    struct rt_db_internal in;
    aux::wrap(&in, ID_CONSTRAINT, new_constraint(1, 1, "x"));
    // Only the type is changed, so the record itself is still a good constraint when the export
    // refuses it.
    in.idb_type = ID_SCRIPT;
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    std::string msg;
    EXPECT_TRUE(
        kt::raises_fatal([&] { rt_constraint_export(&e, &in, 1, nullptr, nullptr); }, &msg));
    EXPECT_NE(msg.find("rt_constraint_export() type not ID_CONSTRAINT"), std::string::npos);
    in.idb_type = ID_CONSTRAINT;
    rt_constraint_ifree(&in);
    EXPECT_EQ(in.idb_ptr, nullptr);
    // The second release starts from the null pointer that the first one left.
    rt_constraint_ifree(&in);
    EXPECT_EQ(in.idb_ptr, nullptr);
}

TEST(ConstraintRow, OnlyWriteAndReleaseAreFilled)
{
    const struct rt_functab &r = OBJ[ID_CONSTRAINT];
    EXPECT_EQ(r.ft_export5, rt_constraint_export);
    EXPECT_EQ(r.ft_ifree, rt_constraint_ifree);
    EXPECT_EQ(r.ft_import5, nullptr);
    EXPECT_EQ(r.ft_describe, nullptr);
    EXPECT_EQ(r.ft_xform, nullptr);
    EXPECT_EQ(r.ft_internal_size, 0u);
    EXPECT_EQ(r.ft_use_rpp, 0);
}

} // namespace
