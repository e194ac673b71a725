/*
 * fullpath_test.cpp: full paths: growth, copies and tails, name search,
 * text in both directions, and looking a "a/b" name up as a path.
 */
#include <stdio.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "ku/malloc.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/directory.h"
#include "virer/fullpath.h"

namespace {

// Runs the path functions against a scratch database that is built afresh for each test. SetUp
// puts two combinations, a and b, and one solid, c, into the directory, and the tests compare the
// returned directory pointers with these three. The entries are added with a phony address, so the
// tests work on names and pointers and not on stored bodies. TearDown closes the database before
// it removes the file. The helper text() turns a path into a std::string and releases the C
// string, so that a comparison leaks nothing.
class FullPath : public ::testing::Test {
  protected:
    // mkstemp overwrites the X characters in place, so this must be a writable array; the finished
    // name is used again for db_create and unlink.
    char path[64] = "/tmp/korvid_fullpath_XXXXXX";
    struct db_i *dbip = nullptr;
    struct directory *a = nullptr, *b = nullptr, *c = nullptr;

    void SetUp() override
    {
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        dbip = db_create(path, 5);
        ASSERT_TRUE(dbip);
        unsigned char minor = 31;
        a = db_diradd(dbip, "a", RT_DIR_PHONY_ADDR, 0, RT_DIR_COMB, &minor);
        b = db_diradd(dbip, "b", RT_DIR_PHONY_ADDR, 0, RT_DIR_COMB, &minor);
        minor = 3;
        c = db_diradd(dbip, "c", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
        ASSERT_TRUE(a && b && c);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp has failed, and then dbip may still be
        // null.
        if (dbip)
            db_close(dbip);
        unlink(path);
    }
    std::string text(const struct db_full_path *pp)
    {
        char *s = db_path_to_string(pp);
        std::string r = s;
        ku_free(s, "pathname string");
        return r;
    }
};

} // namespace

TEST_F(FullPath, GrowsByFour)
{
    struct db_full_path p;
    db_full_path_init(&p);
    EXPECT_EQ(p.fp_maxlen, 0u);
    // A null entry is not appended: the length stays 0.
    db_full_path_append(&p, NULL);
    EXPECT_EQ(p.fp_len, 0u);
    // Capacity starts at 32 with the first append and is multiplied by four when full. The 33rd
    // entry (i = 32) takes it to 128 and the 129th (i = 128) to 512.
    for (int i = 0; i < 129; i++) {
        db_full_path_append(&p, i % 2 ? a : b);
        if (i == 0)
            EXPECT_EQ(p.fp_maxlen, 32u);
        if (i == 31)
            EXPECT_EQ(p.fp_maxlen, 32u);
        if (i == 32)
            EXPECT_EQ(p.fp_maxlen, 128u);
        if (i == 128)
            EXPECT_EQ(p.fp_maxlen, 512u);
    }
    EXPECT_EQ(p.fp_len, 129u);
    EXPECT_EQ(p.fp_names[128], b);
    EXPECT_EQ(p.fp_bool[100], 0);
    db_free_full_path(&p);
    EXPECT_EQ(p.fp_len, 0u);
    EXPECT_EQ(p.fp_names, nullptr);
    db_free_full_path(&p); /* no arrays: nothing changes */
    EXPECT_EQ(p.magic, DB_FULL_PATH_MAGIC);
}

TEST_F(FullPath, CopiesAndTails)
{
    struct db_full_path p, q, t;
    db_full_path_init(&p);
    db_full_path_append(&p, a);
    db_full_path_append(&p, b);
    db_full_path_append(&p, c);
    // The 7 marks the entry of c, so that the copies can be seen to carry fp_bool along with the
    // names: at index 2 in the full copy, at index 1 in the tail that starts at 1.
    p.fp_bool[2] = 7;

    db_dup_full_path(&q, &p);
    EXPECT_EQ(q.fp_maxlen, p.fp_maxlen);
    EXPECT_NE(q.fp_names, p.fp_names);
    EXPECT_EQ(q.fp_bool[2], 7);
    EXPECT_EQ(text(&q), "/a/b/c");

    db_dup_path_tail(&t, &p, 1);
    EXPECT_EQ(text(&t), "/b/c");
    // A tail gets room for just its own entries, 3 - 1 = 2, whereas the full copy keeps the
    // capacity of its source.
    EXPECT_EQ(t.fp_maxlen, 2u);
    EXPECT_EQ(t.fp_bool[1], 7);
    db_free_full_path(&t);

    std::string msg;
    // An offset equal to the length (3) is already out of range. The exception is offset 0 on an
    // empty path, which gives an empty tail below.
    EXPECT_TRUE(kt::raises_fatal([&] { db_dup_path_tail(&t, &p, 3); }, &msg));
    EXPECT_EQ(msg, "db_dup_path_tail: start offset out of range\n");
    EXPECT_TRUE(kt::raises_fatal([&] { db_dup_path_tail(&t, &p, -1); }, &msg));

    struct db_full_path e;
    db_full_path_init(&e);
    db_dup_path_tail(&t, &e, 0);
    EXPECT_EQ(t.fp_len, 0u);
    db_dup_full_path(&t, &e);
    EXPECT_EQ(t.fp_maxlen, 0u);
    EXPECT_EQ(t.fp_names, nullptr);

    EXPECT_EQ(db_full_path_search_name(&p, "a", 2), 1);
    // The last argument is an inclusive index: c sits at index 2, so a search up to 1 misses it
    // and one up to 2 finds it.
    EXPECT_EQ(db_full_path_search_name(&p, "c", 1), 0);
    EXPECT_EQ(db_full_path_search_name(&p, "c", 2), 1);
    EXPECT_EQ(db_full_path_search_name(NULL, "c", 2), 0);
    db_free_full_path(&q);
    db_free_full_path(&p);
}

TEST_F(FullPath, TextBothWays)
{
    struct db_full_path p;
    // Slashes at either end are dropped, however many there are, but a doubled slash between two
    // names counts as an empty name and fails.
    EXPECT_EQ(db_string_to_path(&p, dbip, "//a/b//"), 0);
    EXPECT_EQ(text(&p), "/a/b");
    EXPECT_EQ(p.fp_maxlen, 2u);
    db_free_full_path(&p);

    {
        kt::LogCapture log;
        EXPECT_EQ(db_string_to_path(&p, dbip, "a//c"), -1);
        EXPECT_NE(log.text.find("db_string_to_path() of 'a//c' failed on ''\n"), std::string::npos)
            << log.text;
    }
    // A failed conversion still leaves a filled path, with a null entry where the name was not
    // found, so the caller has to free it as after a success.
    EXPECT_EQ(p.fp_len, 3u);
    EXPECT_EQ(p.fp_names[1], nullptr);
    EXPECT_EQ(text(&p), "/a/**NULL**/c");
    db_free_full_path(&p);

    {
        kt::LogCapture log;
        EXPECT_EQ(db_string_to_path(&p, dbip, "a/zz/c"), -1);
        EXPECT_EQ(p.fp_names[2], c); /* the rest is still looked up */
        db_free_full_path(&p);
    }
    for (const char *empty : { "", "///" }) {
        EXPECT_EQ(db_string_to_path(&p, dbip, empty), 0);
        EXPECT_EQ(p.fp_len, 0u);
        EXPECT_EQ(text(&p), "");
    }
    EXPECT_EQ(db_string_to_path(&p, dbip, NULL), 0);
}

TEST_F(FullPath, LookupOfAPathGivesItsLastEntry)
{
    EXPECT_EQ(db_lookup(dbip, "a/b/c", 0), c);
    EXPECT_EQ(db_lookup(dbip, "/a/b/", 0), b);
    EXPECT_EQ(db_lookup(dbip, "c", 0), c);
    kt::LogCapture log;
    EXPECT_EQ(db_lookup(dbip, "a/nothere", 0), nullptr);
    EXPECT_EQ(db_lookup(dbip, "/", 0), nullptr);
}
