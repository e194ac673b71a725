/*
 * db_durable_test.cpp: edits that must leave a file readable: objects
 * entered under a derived name (a second _GLOBAL, a second box) keep
 * their names across a move of the first one; copies a killed store left
 * marked as free are completed or dropped by the next directory build;
 * stored bytes that fail their checks are refused when read; two threads
 * writing databases of their own share nothing.
 */
#include <map>
#include <thread>

#include "dbi_test_util.h"
#include "virer/db5_update.h"
#include "virer/internal.h"
#include "virer/wdb.h"
#include "zovavo/wdb.h"

namespace {

dbi_bytes from_hex(const char *hex)
{
    dbi_bytes b;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        unsigned v;
        sscanf(hex + i, "%2x", &v);
        b.push_back((uint8_t)v);
    }
    return b;
}

struct Durable : ::testing::Test {
    dbi_tmpdir tmp;
    std::string path;
    void SetUp() override
    {
        path = tmp / "d.g";
    }
    struct db_i *open_built(const dbi_bytes &img, const char *mode)
    {
        EXPECT_TRUE(dbi_write_file(path, img));
        struct db_i *d = db_open(path.c_str(), mode);
        EXPECT_NE(d, nullptr);
        if (d)
            EXPECT_EQ(db_dirbuild(d), 0) << mode;
        return d;
    }
    /* Names and stored bytes of every entry of the file as it opens now. */
    std::map<std::string, dbi_bytes> contents(const char *mode = "r")
    {
        std::map<std::string, dbi_bytes> m;
        struct db_i *d = db_open(path.c_str(), mode);
        EXPECT_NE(d, nullptr);
        if (!d)
            return m;
        EXPECT_EQ(db_dirbuild(d), 0);
        for (auto &n : dbi_names(d))
            m[n] = dbi_stored(d, n.c_str());
        db_close(d);
        return m;
    }
};

/* Two _GLOBAL objects, the second with a malformed attribute block: the
 * second is entered as A__GLOBAL.  The title update moves _GLOBAL to the
 * end of the file; the second must not take its name on the next open. */
TEST_F(Durable, TitleUpdateKeepsASecondGlobalUnderItsDerivedName)
{
    const dbi_bytes img = from_hex(
        "76010000000001357624200002000b085f474c4f42414c004574006369744c4f42414c004574006369746c00657570007473"
        "0032352e3400726567696f6e65007b31007b312031302020297d2030207b20353620302032353520307d0000003576200000"
        "2101020261000000000001357624200002000b085f474c4f42414c004574006369744c4f42414c004574006369746c006575"
        "700074730032352e3400726567696f6e65007b31007b312031302020297d2030207b20353620302032353520300000000035");
    ASSERT_EQ(img.size(), 200u);
    struct db_i *d = open_built(img, "rw");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dbi_names(d), (std::vector<std::string>{ "A__GLOBAL", "_GLOBAL", "a" }));
    ASSERT_EQ(db_update_ident(d, "new title", 2.0), 0);
    dbi_bytes a = dbi_stored(d, "a");
    db_close(d);

    for (const char *mode : { "r", "rw" }) {
        d = db_open(path.c_str(), mode);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(db_dirbuild(d), 0) << mode;
        EXPECT_STREQ(d->dbi_title, "new title") << mode;
        EXPECT_EQ(dbi_names(d), (std::vector<std::string>{ "A__GLOBAL", "_GLOBAL", "a" })) << mode;
        EXPECT_EQ(dbi_stored(d, "a"), a);
        db_close(d);
    }
}

/* box and a second box (A_box): replacing or deleting the first leaves
 * the second under A_box with its own bytes, the replaced one under box. */
TEST_F(Durable, MovingOrDeletingTheFirstOfTwoEqualNamesKeepsBothNames)
{
    dbi_bytes img = dbi_header();
    dbi_cat(img, dbi_global());
    dbi_bytes first = dbi_object("box", 1, 1, {}, dbi_bytes(16, 1));
    dbi_bytes second = dbi_object("box", 1, 1, {}, dbi_bytes(24, 2));
    dbi_cat(img, first);
    dbi_cat(img, second);
    dbi_bytes bigger = dbi_object("box", 1, 1, {}, dbi_bytes(200, 3));
    for (int del = 0; del < 2; del++) {
        struct db_i *d = open_built(img, "rw");
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(dbi_names(d), (std::vector<std::string>{ "A_box", "_GLOBAL", "box" }));
        struct directory *dp = db_lookup(d, "box", 0);
        if (del) {
            ASSERT_EQ(db_delete(d, dp), 0);
            ASSERT_EQ(db_dirdelete(d, dp), 0);
        } else {
            ASSERT_EQ(dbi_store(d, "box", bigger), 0);
        }
        db_close(d);
        std::map<std::string, dbi_bytes> m = contents();
        ASSERT_EQ(m.count("A_box"), 1u) << del;
        EXPECT_EQ(m["A_box"], dbi_object("A_box", 1, 1, {}, dbi_bytes(24, 2))) << del;
        if (del)
            EXPECT_EQ(m.count("box"), 0u);
        else
            EXPECT_EQ(m["box"], bigger);
    }
}

/* A marked copy (the free code in HFlags, name and all else in place) as
 * a killed store leaves it: with the old object still there the old one
 * stands and the copy is free space; without it the copy is the object.
 * Read-only opens see the same as read-write ones, which also mend the
 * file so that it needs no mending the next time. */
TEST_F(Durable, MarkedCopiesAreDroppedBesideTheOldObjectAndCompletedWithoutIt)
{
    dbi_bytes old = dbi_object("obj", 1, 1, {}, dbi_bytes(40, 1));
    dbi_bytes fresh = dbi_object("obj", 1, 1, {}, dbi_bytes(72, 2));
    dbi_bytes marked = fresh;
    marked[1] = (uint8_t)((marked[1] & ~3) | 2);
    dbi_bytes other = dbi_object("other", 1, 1, {}, dbi_bytes(8, 3));

    for (int old_freed = 0; old_freed < 2; old_freed++) {
        dbi_bytes img = dbi_header();
        dbi_cat(img, dbi_global());
        int64_t at_old = (int64_t)img.size();
        dbi_cat(img, old_freed ? dbi_free_object(old.size()) : old);
        dbi_cat(img, other);
        int64_t at_copy = (int64_t)img.size();
        dbi_cat(img, marked);
        const dbi_bytes &want = old_freed ? fresh : old;

        std::map<std::string, dbi_bytes> seen[2];
        for (int rw = 0; rw < 2; rw++) {
            ASSERT_TRUE(dbi_write_file(path, img));
            dbi_log log;
            seen[rw] = contents(rw ? "rw" : "r");
            EXPECT_TRUE(log.has(old_freed ? "completing the interrupted store of obj"
                                          : "an unfinished copy of obj"))
                << log.text;
        }
        EXPECT_EQ(seen[0], seen[1]) << old_freed;
        EXPECT_EQ(seen[1]["obj"], want) << old_freed;
        EXPECT_EQ(seen[1]["other"], other);
        EXPECT_EQ(seen[1].size(), 3u);

        /* Mended: the copy is a plain free object or the object itself. */
        dbi_bytes file = dbi_read_file(path);
        dbi_bytes at = dbi_bytes(file.begin() + at_copy, file.begin() + at_copy + fresh.size());
        EXPECT_EQ(at, old_freed ? fresh : dbi_free_object(fresh.size())) << old_freed;
        dbi_log quiet;
        struct db_i *d = db_open(path.c_str(), "rw");
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(db_dirbuild(d), 0);
        EXPECT_FALSE(quiet.has("interrupted") || quiet.has("unfinished")) << quiet.text;
        /* The space the dropped copy or the freed old object held is free. */
        EXPECT_EQ(dbi_map(d->dbi_freemap),
                  (std::vector<std::pair<int64_t, uint64_t>>{
                      { old_freed ? at_old : at_copy, old_freed ? old.size() : fresh.size() } }));
        db_close(d);
    }
}

/* Bytes that no longer hold the object the directory build found there
 * (changed behind the open database) are refused, not handed out. */
TEST_F(Durable, StoredBytesThatFailTheirChecksAreRefused)
{
    dbi_bytes img = dbi_header();
    dbi_cat(img, dbi_global());
    int64_t at = (int64_t)img.size();
    dbi_bytes obj = dbi_object("obj", 1, 1, {}, dbi_bytes(40, 1));
    dbi_cat(img, obj);
    dbi_cat(img, dbi_object("next", 1, 1));
    const struct {
        const char *what;
        size_t off;
        uint8_t byte;
    } cases[] = {
        { "closing magic", obj.size() - 1, 0 },
        { "first magic", 0, 0x49 },
        { "length", 6, (uint8_t)(obj[6] - 1) },
        { "body length", 12, 0xff },
        { "free code", 1, (uint8_t)((obj[1] & ~3) | 2 | 0) },
    };
    for (auto &c : cases) {
        struct db_i *d = open_built(img, "rw");
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(pwrite(fileno(d->dbi_fp), &c.byte, 1, at + (off_t)c.off), 1);
        struct ku_external ext;
        dbi_log log;
        int r = db_get_external(&ext, db_lookup(d, "obj", 0), d);
        if (c.off == 1) {
            /* a marked copy with its name is a completed store: handed out
             * with its own code */
            ASSERT_EQ(r, 0) << c.what;
            EXPECT_EQ(dbi_ext_bytes(&ext), obj);
        } else {
            EXPECT_EQ(r, -1) << c.what;
            EXPECT_TRUE(log.has("fails its checks")) << c.what << log.text;
        }
        db_close(d);
    }
}

/* Two threads each writing its own file through the writers: every
 * object of both files reads back (the sanitizer builds also watch the
 * heap and the shared state). */
TEST_F(Durable, TwoThreadsWritingTheirOwnDatabases)
{
    const int n = 120;
    std::string paths[2] = { tmp / "t0.g", tmp / "t1.g" };
    int failed[2] = { 0, 0 };
    std::vector<std::thread> th;
    for (int t = 0; t < 2; t++)
        th.emplace_back([&, t] {
            struct rt_wdb *w = wdb_fopen(paths[t].c_str());
            if (!w) {
                failed[t] = -1;
                return;
            }
            for (int i = 0; i < n; i++) {
                std::string name = "o" + std::to_string(i % 17);
                point_t lo = { (double)i, (double)t, 0 }, hi = { i + 1.0 + (i % 3), t + 2.0, 3 };
                vect_t h = { 0, 0, 1.0 + i };
                if ((i % 4 == 3 ? mk_rcc(w, name.c_str(), lo, h, 0.5)
                                : mk_rpp(w, name.c_str(), lo, hi)) != 0)
                    failed[t]++;
            }
            wdb_close(w);
        });
    for (auto &x : th)
        x.join();
    for (int t = 0; t < 2; t++) {
        EXPECT_EQ(failed[t], 0) << t;
        struct db_i *d = db_open(paths[t].c_str(), "r");
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(db_dirbuild(d), 0);
        EXPECT_EQ(dbi_names(d).size(), 18u) << t;
        for (int i = n - 17; i < n; i++) {
            std::string name = "o" + std::to_string(i % 17);
            struct rt_db_internal in;
            EXPECT_GE(rt_db_get_internal(&in, db_lookup(d, name.c_str(), 0), d, NULL, NULL), 0)
                << name;
            rt_db_free_internal(&in);
        }
        db_close(d);
    }
}

} // namespace
