/*
 * db5_update_test.cpp: reading stored attributes; rewriting them: merge, replace, one
 * attribute by object name, and the refusals (read-only, missing object,
 * malformed stored block) with the ownership of the set handed in.
 */
#include "dbi_test_util.h"
#include "virer/db5_update.h"

namespace {

// Each test starts from a small database file on disk with two objects, obj with two attributes
// and next with none. The tests that rewrite attributes check the result through stored_attrs,
// which opens the file a second time, so they compare what reached the disk and not the state of
// the handle that wrote it. A set passed to a successful update or replace comes back emptied,
// leaving just its struct to free, while a refused call leaves both the pairs and the struct to
// the caller.
typedef std::vector<std::pair<std::string, std::string>> pairs_t;

struct Update : ::testing::Test {
    dbi_tmpdir tmp;
    std::string path;
    struct db_i *dbip = NULL;
    // The bytes all differ, so a body that was shifted, cut or partly overwritten by a rewrite
    // fails the comparison.
    dbi_bytes body = dbi_bytes{ 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    void SetUp() override
    {
        path = tmp / "u.g";
        dbi_bytes img = dbi_header();
        dbi_cat(img, dbi_global());
        dbi_cat(img, dbi_object("obj", 1, 7, { { "a", "1" }, { "b", "2" } }, body, 1));
        // Placed directly behind obj, so a grown obj written back over its old space would run
        // into this record.
        dbi_cat(img, dbi_object("next", 1, 1, {}, dbi_bytes(8, 3)));
        ASSERT_TRUE(dbi_write_file(path, img));
        dbip = db_open(path.c_str(), "rw");
        ASSERT_NE(dbip, nullptr);
        ASSERT_EQ(db_dirbuild(dbip), 0);
    }
    void TearDown() override
    {
        // gtest runs TearDown even when an ASSERT in SetUp failed, and dbip is still NULL if that
        // happened before the open.
        if (dbip)
            db_close(dbip);
    }
    /* Attributes of the stored object as pairs in stored order, read
     * again from the file through a fresh open. */
    pairs_t stored_attrs(const char *name, dbi_bytes *body_out = NULL, int *hidden = NULL,
                         int *minor = NULL)
    {
        struct db_i *d = db_open(path.c_str(), "rw");
        EXPECT_EQ(db_dirbuild(d), 0);
        // b holds its own copy of the record, so the second handle can be closed before the
        // parsing starts.
        dbi_bytes b = dbi_stored(d, name);
        db_close(d);
        struct db5_raw_internal raw;
        pairs_t out;
        // A record that does not parse gives an empty list, just as an object without attributes
        // does, and leaves the out parameters as they were.
        if (!db5_get_raw_internal_ptr(&raw, b.data(), b.size()))
            return out;
        if (body_out)
            *body_out = dbi_bytes(raw.body.ext_buf, raw.body.ext_buf + raw.body.ext_nbytes);
        if (hidden)
            *hidden = raw.h_name_hidden != 0;
        if (minor)
            *minor = raw.minor_type;
        // An object without attributes skips the import, which is expected here to return more
        // than 0.
        if (raw.attributes.ext_nbytes) {
            struct ku_attribute_value_set avs;
            ku_avs_init_empty(&avs);
            EXPECT_GT(db5_import_attributes(&avs, &raw.attributes), 0);
            for (size_t i = 0; i < avs.count; i++)
                out.push_back({ avs.avp[i].name, avs.avp[i].value });
            ku_avs_free(&avs);
        }
        return out;
    }
    // The caller releases the struct with ku_free under the same "test set" label, and first the
    // pairs with ku_avs_free if the call under test did not take them.
    struct ku_attribute_value_set *new_set(const pairs_t &p)
    {
        struct ku_attribute_value_set *avs = ku_avs_new(4, "test set");
        for (auto &kv : p)
            ku_avs_add(avs, kv.first.c_str(), kv.second.c_str());
        return avs;
    }
};

TEST_F(Update, MergeKeepsBodyTypesAndHiddenFlag)
{
    dbi_bytes next_before = dbi_stored(dbip, "next");
    struct ku_attribute_value_set *avs =
        new_set({ { "b", "22" }, { "c", "a much longer value to grow it" } });
    // b is in both sets and takes the new value at its old place, c is new and goes to the end,
    // and a is not named and stays, giving a=1, b=22, c.
    ASSERT_EQ(db5_update_attributes(db_lookup(dbip, "obj", 0), avs, dbip), 0);
    EXPECT_EQ(avs->count, 0u) << "the set is freed after the rewrite";
    ku_free(avs, "test set");
    dbi_bytes b;
    int hidden = 0, minor = 0;
    EXPECT_EQ(stored_attrs("obj", &b, &hidden, &minor),
              (pairs_t{ { "a", "1" }, { "b", "22" }, { "c", "a much longer value to grow it" } }));
    EXPECT_EQ(b, body);
    // SetUp stored obj as hidden with minor type 7. The update call is given neither, so both have
    // to be carried over from the old record.
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(minor, 7);
    EXPECT_EQ(dbi_stored(dbip, "next"), next_before);
}

TEST_F(Update, ReplaceStoresExactlyTheNewSet)
{
    struct ku_attribute_value_set *avs = new_set({ { "z", "26" } });
    ASSERT_EQ(db5_replace_attributes(db_lookup(dbip, "obj", 0), avs, dbip), 0);
    ku_free(avs, "test set");
    dbi_bytes b;
    EXPECT_EQ(stored_attrs("obj", &b), (pairs_t{ { "z", "26" } }));
    EXPECT_EQ(b, body);
    // Replacing with an empty set is allowed and removes the attributes, here the z=26 just
    // stored.
    avs = new_set({});
    ASSERT_EQ(db5_replace_attributes(db_lookup(dbip, "obj", 0), avs, dbip), 0);
    ku_free(avs, "test set");
    EXPECT_EQ(stored_attrs("obj"), pairs_t{});
}

TEST_F(Update, OneAttributeByObjectName)
{
    ASSERT_EQ(db5_update_attribute("obj", "a", "one", dbip), 0);
    EXPECT_EQ(stored_attrs("obj"), (pairs_t{ { "a", "one" }, { "b", "2" } }));
    dbi_log log;
    EXPECT_EQ(db5_update_attribute("nothing", "a", "1", dbip), -1);
    EXPECT_TRUE(log.has("nothing does not exist")) << log.text;
}

TEST_F(Update, ReadOnlyRefusesAndLeavesTheSetWithTheCaller)
{
    // The file was opened "rw", so it is this flag on the handle that makes the calls refuse.
    dbip->dbi_read_only = 1;
    struct ku_attribute_value_set *avs = new_set({ { "b", "3" } });
    dbi_log log;
    EXPECT_EQ(db5_update_attributes(db_lookup(dbip, "obj", 0), avs, dbip), -1);
    EXPECT_EQ(db5_replace_attributes(db_lookup(dbip, "obj", 0), avs, dbip), -1);
    EXPECT_TRUE(log.has("db5_update_attributes(obj):  READ-ONLY file")) << log.text;
    EXPECT_TRUE(log.has("db5_replace_attributes(obj):  READ-ONLY file")) << log.text;
    // The set is intact after two refusals, which is also why the same one could be passed to both
    // calls.
    EXPECT_EQ(avs->count, 1u);
    ku_avs_free(avs);
    ku_free(avs, "test set");
}

TEST_F(Update, MalformedStoredAttributesAreNotMerged)
{
    // Names and values alternate, each ended by a zero: a=b is complete, but c has neither a
    // terminator nor a value.
    uint8_t bad[] = { 'a', 0, 'b', 0, 'c' };
    struct ku_external ae = { KU_EXTERNAL_MAGIC, sizeof(bad), bad };
    struct ku_external out = KU_EXTERNAL_INIT_ZERO;
    db5_export_object3(&out, 0, "broken", 0, &ae, NULL, 1, 1, 0, 0);
    ASSERT_EQ(dbi_store(dbip, "broken", dbi_ext_bytes(&out)), 0);
    struct ku_attribute_value_set *avs = new_set({ { "b", "3" } });
    dbi_log log;
    // The -8 keeps a bad stored block apart from the -1 of a read-only file. The set was not
    // consumed and is freed in full below.
    EXPECT_EQ(db5_update_attributes(db_lookup(dbip, "broken", 0), avs, dbip), -8);
    EXPECT_TRUE(log.has("mal-formed attributes in database")) << log.text;
    ku_avs_free(avs);
    ku_free(avs, "test set");
}

TEST_F(Update, GetReadsTheStoredPairsIntoAFreshSet)
{
    struct ku_attribute_value_set avs;
    memset(&avs, 0x5a, sizeof avs); /* a version 5 read initialises the set itself */
    ASSERT_EQ(db5_get_attributes(dbip, &avs, db_lookup(dbip, "obj", 0)), 0);
    ASSERT_EQ(avs.count, 2u);
    EXPECT_STREQ(ku_avs_get(&avs, "a"), "1");
    EXPECT_STREQ(ku_avs_get(&avs, "b"), "2");
    ku_avs_free(&avs);

    // Having no attributes is a success with an empty set, not an error.
    ASSERT_EQ(db5_get_attributes(dbip, &avs, db_lookup(dbip, "next", 0)), 0);
    EXPECT_EQ(avs.count, 0u);
    ku_avs_free(&avs);
}

TEST_F(Update, GetReportsMalformedStoredAttributes)
{
    uint8_t bad[] = { 'a', 0, 'b', 0, 'c' };
    struct ku_external ae = { KU_EXTERNAL_MAGIC, sizeof(bad), bad };
    struct ku_external out = KU_EXTERNAL_INIT_ZERO;
    db5_export_object3(&out, 0, "broken", 0, &ae, NULL, 1, 1, 0, 0);
    ASSERT_EQ(dbi_store(dbip, "broken", dbi_ext_bytes(&out)), 0);
    struct ku_attribute_value_set avs;
    dbi_log log;
    EXPECT_EQ(db5_get_attributes(dbip, &avs, db_lookup(dbip, "broken", 0)), -3);
    // Although a=b comes before the broken part, no pair is left in the set, and it is initialised
    // well enough to be freed.
    EXPECT_EQ(avs.count, 0u);
    ku_avs_free(&avs);
}

TEST_F(Update, GetOnAVersion4DatabaseLeavesTheSetAlone)
{
    struct ku_attribute_value_set avs;
    // Unlike a version 5 read, this one does not initialise the set, so it has to be valid
    // beforehand.
    ku_avs_init_empty(&avs);
    ku_avs_add(&avs, "kept", "1");
    int v = dbip->dbi_version;
    dbip->dbi_version = 4;
    EXPECT_EQ(db5_get_attributes(dbip, &avs, db_lookup(dbip, "obj", 0)), 0);
    // The real version is put back before the handle is used again and closed in TearDown.
    dbip->dbi_version = v;
    EXPECT_STREQ(ku_avs_get(&avs, "kept"), "1");
    ku_avs_free(&avs);
}

} // namespace
