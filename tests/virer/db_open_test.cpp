/*
 * db_open_test.cpp: opening (mapped read-only and read-write), version
 * detection, creation, sharing by use count, closing, and the region
 * colour table's lifetime across several open databases.
 */
#include "dbi_test_util.h"
#include "virer/debug.h"
#include "virer/mater.h"

namespace {

// Each test gets its own scratch directory, so file names can't clash and no earlier open of the
// same path can be shared.
struct DbOpen : ::testing::Test {
    dbi_tmpdir tmp;
};

TEST_F(DbOpen, ReadOnlyOpensOfOneFileShareTheRecord)
{
    std::string p = tmp / "share.g";
    dbi_bytes img = dbi_header();
    dbi_cat(img, dbi_global());
    ASSERT_TRUE(dbi_write_file(p, img));
    struct db_i *a = db_open(p.c_str(), "r");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->dbi_read_only);
    EXPECT_EQ(a->dbi_version, 5);
    EXPECT_EQ(a->dbi_eof, (int64_t)img.size());
    // A second read-only open of the same path returns the same record and raises its use count,
    // so each open needs its own db_close.
    struct db_i *b = db_open(p.c_str(), "r");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->dbi_uses, 2);
    db_close(b);
    // The first close only drops the count from 2 to 1; the record must stay usable, as the
    // directory build that follows shows.
    EXPECT_EQ(a->dbi_magic, RT_DBI_MAGIC);
    EXPECT_EQ(db_dirbuild(a), 0);
    EXPECT_STREQ(a->dbi_title, "T");
    int before = db_open_count();
    db_close(a);
    EXPECT_EQ(db_open_count(), before - 1);

    /* After the last close a new open makes a new record. */
    struct db_i *c = db_open(p.c_str(), "r");
    // The use count is what tells a new record from the old one; the pointer could be equal by
    // chance if the allocator reuses the address.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->dbi_uses, 1);
    db_close(c);
}

TEST_F(DbOpen, ReadWriteNeedsAnExistingFileAndCreateMakesOne)
{
    std::string p = tmp / "new.g";
    // Opening "rw" never creates the file; a missing one gives NULL, and so does a NULL mode or a
    // NULL name.
    EXPECT_EQ(db_open(p.c_str(), "rw"), nullptr);
    EXPECT_EQ(db_open(p.c_str(), NULL), nullptr);
    EXPECT_EQ(db_open(NULL, "r"), nullptr);
    struct db_i *d = db_create(p.c_str(), 5);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->dbi_read_only);
    EXPECT_STREQ(d->dbi_title, "Untitled Korvid Database");
    EXPECT_EQ(d->dbi_local2mm, 1.0);
    ASSERT_NE(db_lookup(d, "_GLOBAL", 0), nullptr);
    // The search path is the current directory, then the directory that holds the file, ended by a
    // NULL.
    EXPECT_STREQ(d->dbi_filepath[0], ".");
    EXPECT_EQ(std::string(d->dbi_filepath[1]), tmp.path);
    EXPECT_EQ(d->dbi_filepath[2], nullptr);
    db_close(d);

    /* The file is the header followed by _GLOBAL with title and units. */
    dbi_bytes expect = dbi_header();
    // Compared byte for byte, so the default title and the exact text of the units factor are part
    // of what db_create must write.
    dbi_cat(expect, dbi_global("Untitled Korvid Database", "1.0000000000000000000000000e+00"));
    EXPECT_EQ(dbi_read_file(p), expect);
}

TEST_F(DbOpen, CreateWithAnUnknownVersionWritesVersion5)
{
    std::string p = tmp / "v7.g";
    dbi_log log;
    // An unknown version is only warned about: the database is made as version 5. A missing
    // directory, tried at the end, is what makes creation fail.
    struct db_i *d = db_create(p.c_str(), 7);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(log.has("WARNING: db_create() was provided an unrecognized version number: 7"))
        << log.text;
    EXPECT_EQ(d->dbi_version, 5);
    db_close(d);
    EXPECT_EQ(db_create((tmp / "nodir/x.g").c_str(), 5), nullptr);
}

TEST_F(DbOpen, VersionComesFromTheFirstBytes)
{
    struct Case {
        const char *name;
        dbi_bytes bytes;
        // -1 means that neither format was recognised.
        int version;
        // Text expected in the log, or NULL when the log is not checked.
        const char *msg;
    };
    // One 128-byte record of zeros that starts with 'I' is enough to be taken for version 4.
    dbi_bytes v4(128, 0);
    v4[0] = 'I';
    const Case cases[] = {
        { "v5.g", dbi_header(), 5, NULL },
        { "v4.g", v4, 4, NULL },
        { "short.g", { 0x76, 1, 0, 0, 0 }, -1, "ERROR: file (" },
        { "text.g", dbi_bytes(64, 'x'), -1, NULL },
    };
    for (const Case &c : cases) {
        std::string p = tmp / c.name;
        ASSERT_TRUE(dbi_write_file(p, c.bytes));
        dbi_log log;
        struct db_i *d = db_open(p.c_str(), "rw");
        // Even a file of no known format opens; callers have to look at dbi_version, or let
        // db_dirbuild refuse it.
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->dbi_version, c.version) << c.name;
        if (c.msg)
            EXPECT_TRUE(log.has(c.msg) && log.has("too short to be a Korvid database")) << log.text;
        db_close(d);
    }
}

TEST_F(DbOpen, NonDatabaseReportsVersion1AndCannotBeBuilt)
{
    std::string p = tmp / "junk.g";
    ASSERT_TRUE(dbi_write_file(p, dbi_bytes(64, 'x')));
    struct db_i *d = db_open(p.c_str(), "r");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->dbi_version, -1);
    // db_version does not pass on the -1 held in the field: it gives 1 for an unrecognised file
    // and keeps -1 for a NULL database.
    EXPECT_EQ(db_version(d), 1);
    dbi_log log;
    EXPECT_EQ(db_dirbuild(d), -1);
    EXPECT_TRUE(log.has("does not seem to be in Korvid geometry database format")) << log.text;
    db_close(d);
    EXPECT_EQ(db_version(NULL), -1);
}

TEST_F(DbOpen, CloseOfNullAndCloneCounting)
{
    db_close(NULL);
    db_close_client(NULL, NULL);
    struct db_i *d = db_create((tmp / "c.g").c_str(), 5);
    ASSERT_NE(d, nullptr);
    // Only the address matters; it identifies the client.
    int client = 0;
    EXPECT_EQ(db_clone(d, &client), d);
    EXPECT_EQ(db_clone(d, &client), d);
    EXPECT_EQ(d->dbi_uses, 3);
    // Both clones add a use, 1 + 2 = 3, but the same client is listed only once.
    EXPECT_EQ(d->dbi_clients.end, 1);
    // Removes the client from the list and gives back one use, which leaves two for the plain
    // closes below.
    db_close_client(d, &client);
    EXPECT_EQ(d->dbi_clients.end, 0);
    EXPECT_EQ(d->dbi_uses, 2);
    db_close(d);
    db_close(d);
}

TEST_F(DbOpen, ColourTableLivesUntilTheLastDatabaseCloses)
{
    // The table is shared by all databases in the process, so entries from earlier tests are
    // dropped first; otherwise they could answer the lookups.
    rt_color_free();
    std::string p1 = tmp / "c1.g", p2 = tmp / "c2.g";
    dbi_bytes img = dbi_header();
    dbi_cat(img, dbi_global("T", "1", "{1 10 255 0 0} {11 20 0 255 0}"));
    ASSERT_TRUE(dbi_write_file(p1, img));
    img = dbi_header();
    dbi_cat(img, dbi_global("U", "1", "{30 40 0 0 255}"));
    ASSERT_TRUE(dbi_write_file(p2, img));

    int before = rt_color_table_users();
    struct db_i *a = db_open(p1.c_str(), "r");
    struct db_i *b = db_open(p2.c_str(), "rw");
    ASSERT_TRUE(a && b);
    // Users are counted from the open, whatever its mode, and before any colours are read by
    // db_dirbuild.
    EXPECT_EQ(rt_color_table_users(), before + 2);
    ASSERT_EQ(db_dirbuild(a), 0);
    ASSERT_EQ(db_dirbuild(b), 0);
    float rgb[3];
    // Region 15 falls in 11 to 20 from the first file and 35 in 30 to 40 from the second, so the
    // second build added to the table and did not replace it.
    EXPECT_EQ(rt_color_lookup(15, rgb), 1);
    EXPECT_EQ(rt_color_lookup(35, rgb), 1);
    db_close(a);
    // The range came from the database just closed, yet it must stay while b is still a user.
    EXPECT_EQ(rt_color_lookup(15, rgb), 1) << "freed while a database was still open";
    db_close(b);
    // The table can be empty here only if nothing else was using it when the test began.
    if (before == 0)
        EXPECT_EQ(rt_color_head(), nullptr);
}

} // namespace
