/*
 * obj_prep_test.cpp: the preparation dispatchers' own answers: missing
 * arguments, type ids outside the table, rows without the slot and bad
 * records.
 */
#include <string.h>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/obj_prep.h"
#include "virer/rt_tree.h"
#include "kt_fatal.h"

namespace {

// Arguments valid enough to reach the dispatchers' own checks, so that a test can spoil one of
// them and know which one caused the answer.
struct PrepArgs {
    struct soltab st;
    struct rt_db_internal in;
    struct ku_external ext;
    size_t version = 0;
    PrepArgs()
    {
        // The zeroing has to come before the magic is stored, or it would wipe it out again.
        memset(&st, 0, sizeof(st));
        st.l.magic = RT_SOLTAB_MAGIC;
        rt_db_internal_init(&in);
        in.idb_magic = RT_DB_INTERNAL_MAGIC;
        KU_EXTERNAL_INIT(&ext);
    }
};

TEST(RtObjPrep, MissingArgumentsBadIdsAndEmptySlots)
{
    PrepArgs p;
    EXPECT_EQ(rt_obj_prep(nullptr, &p.in, nullptr), -1);
    EXPECT_EQ(rt_obj_prep(&p.st, nullptr, nullptr), -1);
    EXPECT_EQ(rt_obj_prep_serialize(&p.st, &p.in, nullptr, &p.version), -1);
    EXPECT_EQ(rt_obj_prep_serialize(&p.st, &p.in, &p.ext, nullptr), -1);
    struct {
        int id;
        int want;
    } cases[] = {
        { -1, -2 },      { ID_MAXIMUM + 1, -2 }, { ID_MAXIMUM, -4 }, { ID_COMBINATION, -4 },
        { ID_NULL, -4 },
    };
    // The id is tested against ID_MAXIMUM inclusively: -1 and ID_MAXIMUM + 1 give -2, while
    // ID_MAXIMUM itself gives -4, as a row with an empty slot does.
    for (auto &c : cases) {
        p.st.st_id = c.id;
        EXPECT_EQ(rt_obj_prep(&p.st, &p.in, nullptr), c.want) << c.id;
        EXPECT_EQ(rt_obj_prep_serialize(&p.st, &p.in, &p.ext, &p.version), c.want) << c.id;
    }
}

TEST(RtObjPrep, BadMagicIsFatal)
{
    PrepArgs p;
    // Only the solid's magic is spoiled; the record keeps its own, so it cannot be the cause.
    p.st.l.magic = 0;
    EXPECT_TRUE(kt::raises_fatal_quiet([&] { rt_obj_prep(&p.st, &p.in, nullptr); }));
}

} // namespace
