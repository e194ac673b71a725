/*
 * db_lookup_test.cpp: the name hash, adding with renaming of duplicates,
 * inline and owned names, version 4 name rules, lookup, renaming,
 * deleting, the entry pool and the reference recount.
 */
#include "dbi_test_util.h"
#include "virer/resource.h"

namespace {

// Each byte is multiplied by its 1-based position and the sum is kept modulo 8192, so "ab" gives
// 97 + 2 * 98 = 293.
TEST(DbDirhash, WeightedByteSumInThirteenBits)
{
    EXPECT_EQ(db_dirhash("a"), 97);
    EXPECT_EQ(db_dirhash("ab"), 97 + 2 * 98);
    // Eleven a's weigh 97 * 66 = 6402, '+' adds 43 * 12 = 516 and 'b' adds 98 * 13 = 1274: 8192 in
    // all, which wraps to 0.
    EXPECT_EQ(db_dirhash("aaaaaaaaaaa+b"), 0); /* weighted sum exactly 8192 */
    EXPECT_EQ(db_dirhash(NULL), 0);
    EXPECT_EQ(db_dirhash("\xff"), 255); /* bytes count as unsigned */
}

// Gives each test a new version 5 database in its own directory. If db_create fails, the fatal
// assertion skips the test body but TearDown still runs, which is fine because db_close accepts
// NULL.
struct Dir : ::testing::Test {
    dbi_tmpdir tmp;
    struct db_i *dbip = NULL;
    // Version 5 entries need a minor type, and db_diradd takes it by pointer, so it lives here
    // where add() can pass its address.
    unsigned char minor = 1;
    void SetUp() override
    {
        dbip = db_create((tmp / "d.g").c_str(), 5);
        ASSERT_NE(dbip, nullptr);
    }
    void TearDown() override
    {
        db_close(dbip);
    }
    struct directory *add(const char *name)
    {
        // The phony address and zero length make an entry in the directory alone; no object stands
        // behind it in the file.
        return db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    }
};

TEST_F(Dir, DuplicatesGetLetteredNamesUntilTheLettersRunOut)
{
    ASSERT_NE(add("box"), nullptr);
    dbi_log log;
    struct directory *dp = add("box");
    ASSERT_NE(dp, nullptr);
    EXPECT_STREQ(dp->d_namep, "A_box");
    EXPECT_TRUE(log.has("db_dircheck: Duplicate of 'box', given temporary name 'A_box'"))
        << log.text;
    EXPECT_STREQ(add("box")->d_namep, "B_box");
    // With A_box and B_box taken, these 24 adds use up C to Z. The next add finds no free letter,
    // returns NULL and logs the last name it tried.
    for (char c = 'C'; c <= 'Z'; c++)
        ASSERT_NE(add("box"), nullptr);
    EXPECT_NE(db_lookup(dbip, "Z_box", 0), nullptr);
    EXPECT_EQ(add("box"), nullptr);
    EXPECT_TRUE(log.has("db_dircheck: Duplicate of name 'Z_box', ignored")) << log.text;
}

TEST_F(Dir, IllegalNamesAreRefused)
{
    dbi_log log;
    EXPECT_EQ(add(""), nullptr);
    EXPECT_TRUE(log.has("db_diradd() object with empty name is illegal, ignored")) << log.text;
    // The name is legal here; the NULL minor pointer alone causes the refusal, as the database is
    // version 5.
    EXPECT_EQ(db_diradd(dbip, "nominor", RT_DIR_PHONY_ADDR, 0, 0, NULL), nullptr);
    EXPECT_TRUE(log.has("called with a null minor type pointer for object nominor")) << log.text;
}

TEST_F(Dir, ShortNamesAreInlineLongOnesOwned)
{
    // Fifteen characters and the NUL still fit the inline buffer; one character more and the name
    // is stored elsewhere, so d_namep stops pointing into the entry.
    struct directory *a = add("fifteen_chars__");
    struct directory *b = add("sixteen_chars___");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->d_namep, a->d_inline_name);
    EXPECT_NE(b->d_namep, b->d_inline_name);
    EXPECT_EQ(a->d_major, 1);
    EXPECT_EQ(a->d_minor, 1);
    EXPECT_EQ(a->d_flags, RT_DIR_SOLID);
    EXPECT_EQ(db_lookup(dbip, "sixteen_chars___", 0), b);
}

TEST_F(Dir, Version4NamesAreCutAndMayNotHoldAnEarlySlash)
{
    dbip->dbi_version = 4; /* the name rules only look at the version */
    // Version 4 accepts a NULL minor pointer and leaves d_major at 0. The 20-character name keeps
    // its first 16.
    struct directory *dp = db_diradd(dbip, "twenty_characters_xx", RT_DIR_PHONY_ADDR, 0, 0, NULL);
    ASSERT_NE(dp, nullptr);
    EXPECT_STREQ(dp->d_namep, "twenty_character");
    EXPECT_EQ(dp->d_major, 0);
    dbi_log log;
    EXPECT_EQ(db_diradd(dbip, "ab/cd", RT_DIR_PHONY_ADDR, 0, 0, NULL), nullptr);
    EXPECT_TRUE(log.has("db_diradd() object named 'ab/cd' is illegal, ignored")) << log.text;
    // The slash is the 17th character, past the cut, so it is gone from the stored name and the
    // add succeeds, unlike "ab/cd".
    dp = db_diradd(dbip, "sixteen_letters_/x", RT_DIR_PHONY_ADDR, 0, 0, NULL);
    ASSERT_NE(dp, nullptr);
    EXPECT_STREQ(dp->d_namep, "sixteen_letters_");
    // Put back before TearDown, so that the database is closed under the version it was created
    // with.
    dbip->dbi_version = 5;
}

TEST_F(Dir, LookupMatchesWholeNamesOnly)
{
    // The three names are prefixes of one another, so a lookup that compared only the leading
    // characters could return the wrong entry.
    struct directory *ab = add("ab");
    struct directory *abc = add("abc");
    struct directory *a = add("a");
    EXPECT_EQ(db_lookup(dbip, "ab", 0), ab);
    EXPECT_EQ(db_lookup(dbip, "abc", 0), abc);
    EXPECT_EQ(db_lookup(dbip, "a", 0), a);
    dbi_log log;
    // The last argument asks for a log message on failure; the calls that pass 0 want only the
    // result.
    EXPECT_EQ(db_lookup(dbip, "abcd", 1), nullptr);
    EXPECT_TRUE(log.has("db_lookup(abcd) failed: abcd does not exist")) << log.text;
    EXPECT_EQ(db_lookup(dbip, "", 1), nullptr);
    EXPECT_TRUE(log.has("db_lookup received NULL or empty name")) << log.text;
    EXPECT_EQ(db_lookup(NULL, "ab", 0), nullptr);
    /* A path names its last entry. */
    EXPECT_EQ(db_lookup(dbip, "ab/abc", 0), abc);
}

TEST_F(Dir, RenameAndDeleteMoveEntriesBetweenChainsAndThePool)
{
    struct directory *dp = add("old");
    // The entry itself stays the same through a rename: dp is still valid, and only its name and
    // its place in the chains change. This name is too long for the inline buffer, the next one
    // returns to it.
    ASSERT_EQ(db_rename(dbip, dp, "a_much_longer_new_name"), 0);
    EXPECT_EQ(db_lookup(dbip, "old", 0), nullptr);
    EXPECT_EQ(db_lookup(dbip, "a_much_longer_new_name", 0), dp);
    ASSERT_EQ(db_rename(dbip, dp, "short"), 0);
    EXPECT_EQ(dp->d_namep, dp->d_inline_name);

    // Taken before the delete because the pool is shared by the whole process and may already hold
    // entries. The freed entry must go in front of this head.
    struct directory *pool_head = rt_uniresource.re_directory_hd;
    ASSERT_EQ(db_dirdelete(dbip, dp), 0);
    EXPECT_EQ(rt_uniresource.re_directory_hd, dp);
    EXPECT_EQ(dp->d_next, pool_head);
    EXPECT_EQ(db_lookup(dbip, "short", 0), nullptr);

    /* An entry that is on no chain is refused. */
    struct directory stray;
    // A zeroed entry with only the magic and a name set looks like a directory entry but was never
    // added, so delete and rename must search the chains to refuse it.
    memset(&stray, 0, sizeof(stray));
    stray.d_magic = RT_DIR_MAGIC;
    strcpy(stray.d_inline_name, "stray");
    stray.d_namep = stray.d_inline_name;
    EXPECT_EQ(db_dirdelete(dbip, &stray), -1);
    EXPECT_EQ(db_rename(dbip, &stray, "x"), -1);
    /* The pool hands the freed entry out again. */
    EXPECT_EQ(add("again"), dp);
}

TEST_F(Dir, EmptinessSeesEveryChain)
{
    // A second record on the file that SetUp created. Its directory is empty until db_dirbuild
    // reads the file, which then yields the lone _GLOBAL entry, whichever chain that hashes to.
    struct db_i *e = db_open((tmp / "d.g").c_str(), "rw");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(db_is_directory_non_empty(e), 0);
    ASSERT_EQ(db_dirbuild(e), 0);
    EXPECT_EQ(db_is_directory_non_empty(e), 1);
    db_close(e);
}

/* Leaves of a fake combination body: the names in the body, NUL-separated. */
int comb_leaves(struct db_i *dbip, struct directory *dp, struct resource *)
{
    // Stands in for the real combination reader as the recount hook: it returns 0 after counting
    // the leaves, DB_NREF_NOT_COMB when the stored minor type is not 31, and -1 when the object
    // can't be read. The walk steps by strlen + 1, so each name, the last included, must end in a
    // NUL.
    struct ku_external ext;
    if (db_get_external(&ext, dp, dbip) < 0)
        return -1;
    struct db5_raw_internal raw;
    int ret = 0;
    if (!db5_get_raw_internal_ptr(&raw, ext.ext_buf, ext.ext_nbytes))
        ret = -1;
    else if (raw.minor_type != 31)
        ret = DB_NREF_NOT_COMB;
    else
        for (size_t i = 0; i < raw.body.ext_nbytes;
             i += strlen((const char *)raw.body.ext_buf + i) + 1)
            db_nref_count(dbip, (const char *)raw.body.ext_buf + i);
    // Freed only after the walk, since raw was parsed from this buffer.
    ku_free_external(&ext);
    return ret;
}

TEST_F(Dir, ReferenceRecountCountsEveryLeaf)
{
    // Holds s twice, t once and "none", which has no entry in the directory and must not upset the
    // recount.
    dbi_bytes leaves = { 's', 0, 's', 0, 't', 0, 'n', 'o', 'n', 'e', 0 };
    ASSERT_EQ(dbi_store(dbip, "s", dbi_object("s", 1, 1)), 0);
    ASSERT_EQ(dbi_store(dbip, "t", dbi_object("t", 1, 1)), 0);
    ASSERT_EQ(dbi_store(dbip, "c", dbi_object("c", 1, 31, {}, leaves)), 0);
    ASSERT_EQ(dbi_store(dbip, "fake", dbi_object("fake", 1, 1)), 0);
    db_lookup(dbip, "c", 0)->d_flags = RT_DIR_COMB;
    // Flagged as a combination although its stored minor type is 1, so the hook reports
    // DB_NREF_NOT_COMB and the recount has to clear the flag.
    db_lookup(dbip, "fake", 0)->d_flags = RT_DIR_COMB;
    // A stale count: ending at 2 and not 44 shows that counts are zeroed before the leaves are
    // added.
    db_lookup(dbip, "s", 0)->d_nref = 42;

    db_nref_comb_hook_t saved = db_nref_comb_hook;
    db_nref_comb_hook = comb_leaves;
    dbi_log log;
    db_update_nref(dbip, &rt_uniresource);
    // The hook is global, so it is restored right after the call, before any check, and later
    // tests see the old one.
    db_nref_comb_hook = saved;
    EXPECT_EQ(db_lookup(dbip, "s", 0)->d_nref, 2);
    EXPECT_EQ(db_lookup(dbip, "t", 0)->d_nref, 1);
    EXPECT_EQ(db_lookup(dbip, "c", 0)->d_nref, 0);
    EXPECT_TRUE(log.has("NOTICE: fake was marked a combination, but isn't one?  Clearing flag"))
        << log.text;
    EXPECT_EQ(db_lookup(dbip, "fake", 0)->d_flags & RT_DIR_COMB, 0);
}

} // namespace
