/*
 * db_dirbuild_test.cpp: building directories from mapped images and
 * streams: entries and flags per object, duplicates, free objects, the
 * _GLOBAL object (missing, wrong kind, corrupted, title, units, colour
 * table), refused images, and reads from several threads.
 */
#include <thread>

#include "dbi_test_util.h"
#include "virer/mater.h"
#include "virer/wdb.h"

namespace {

// Fixture for builds from a file. Tests assemble an image byte by byte, and open_built turns it
// into a database at one path that later steps can reopen or read back raw.
struct Build : ::testing::Test {
    dbi_tmpdir tmp;
    std::string path;
    void SetUp() override
    {
        path = tmp / "b.g";
    }
    // Rewrites the file on each call, so a read-write open that changed it does not affect the
    // next mode or case. The checks here are EXPECT ones because a fatal ASSERT cannot be used in
    // a function that returns a value; callers therefore test the result for null themselves. The
    // handle is still returned when the build fails as expected with -1, and the caller must close
    // it.
    struct db_i *open_built(const dbi_bytes &img, const char *mode, int expect = 0)
    {
        EXPECT_TRUE(dbi_write_file(path, img));
        struct db_i *d = db_open(path.c_str(), mode);
        EXPECT_NE(d, nullptr);
        if (d)
            EXPECT_EQ(db_dirbuild(d), expect) << mode;
        return d;
    }
};

// Builds one image holding an object of each sort and runs the same expectations over it in modes
// "r" and "rw", so the two ways of scanning cannot drift apart in names, flags, types, offsets or
// free space.
TEST_F(Build, MappedAndStreamScansMakeTheSameEntries)
{
    dbi_bytes img = dbi_header();
    dbi_cat(img, dbi_global());
    // The size before appending is the offset at which the next object begins; it is compared with
    // d_addr below. at_free is taken the same way.
    int64_t at_sph = (int64_t)img.size();
    dbi_cat(img, dbi_object("sph", 1, 10, {}, dbi_bytes(40, 1)));
    // The value "no" does not switch the flag off: the entry is still expected to carry
    // RT_DIR_REGION. The comb after it has no such attribute and gets RT_DIR_COMB alone.
    dbi_cat(img, dbi_object("reg", 1, 31, { { "region", "no" } }));
    dbi_cat(img, dbi_object("comb", 1, 31));
    dbi_cat(img, dbi_object("data", 9, 4, {}, dbi_bytes(3, 9)));
    dbi_cat(img, dbi_object("mime", 10, 0));
    dbi_cat(img, dbi_object("hid", 1, 1, {}, {}, 1));
    dbi_cat(img, dbi_object("box", 1, 4));
    // The second object of the same name is kept, not dropped: the first stays "box" and this one
    // is entered as "A_box", with a message in the log.
    dbi_cat(img, dbi_object("box", 1, 4));
    int64_t at_free = (int64_t)img.size();
    dbi_cat(img, dbi_free_object(48));
    dbi_cat(img, dbi_object(NULL, 1, 1)); /* unnamed: not entered */
    const struct {
        const char *name;
        int flags;
        int major, minor;
    } expect[] = {
        { "sph", RT_DIR_SOLID, 1, 10 },     { "reg", RT_DIR_COMB | RT_DIR_REGION, 1, 31 },
        { "comb", RT_DIR_COMB, 1, 31 },     { "data", RT_DIR_NON_GEOM, 9, 4 },
        { "mime", RT_DIR_NON_GEOM, 10, 0 }, { "hid", RT_DIR_SOLID | RT_DIR_HIDDEN, 1, 1 },
        { "box", RT_DIR_SOLID, 1, 4 },      { "A_box", RT_DIR_SOLID, 1, 4 },
        { "_GLOBAL", RT_DIR_HIDDEN, 2, 0 },
    };
    for (const char *mode : { "r", "rw" }) {
        dbi_log log;
        struct db_i *d = open_built(img, mode);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(log.has("Duplicate of 'box', given temporary name 'A_box'")) << log.text;
        // Nine entries are expected, _GLOBAL and A_box included. An exact count also catches an
        // entry made by mistake for the free or the unnamed object.
        EXPECT_EQ(dbi_names(d).size(), sizeof(expect) / sizeof(expect[0])) << mode;
        for (auto &e : expect) {
            struct directory *dp = db_lookup(d, e.name, 0);
            ASSERT_NE(dp, nullptr) << mode << " " << e.name;
            EXPECT_EQ(dp->d_flags, e.flags) << mode << " " << e.name;
            EXPECT_EQ(dp->d_major, e.major) << e.name;
            EXPECT_EQ(dp->d_minor, e.minor) << e.name;
        }
        struct directory *sph = db_lookup(d, "sph", 0);
        EXPECT_EQ(sph->d_un.d_addr, at_sph);
        EXPECT_EQ(dbi_stored(d, "sph"), dbi_object("sph", 1, 10, {}, dbi_bytes(40, 1)));
        // The free map holds offset and length pairs. The one free object of 48 bytes must be its
        // only content, so the unnamed object's space is not given out as free.
        EXPECT_EQ(dbi_map(d->dbi_freemap),
                  (std::vector<std::pair<int64_t, uint64_t>>{ { at_free, 48 } }));
        EXPECT_EQ(d->dbi_eof, (int64_t)img.size());
        // The object count is taken over the scan, not the entries: nine named objects, the free
        // one and the unnamed one make 11.
        EXPECT_EQ(d->dbi_nobj, 11u);
        db_close(d);
    }
}

// A missing _GLOBAL is not a build failure, so both builds return 0. What differs is the result: a
// writable file gets the object stored, while a read-only one only gets a placeholder title in
// memory.
TEST_F(Build, HeaderOnlyFileGetsItsGlobalObjectBackWhenWritable)
{
    {
        dbi_log log;
        struct db_i *d = open_built(dbi_header(), "rw");
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(log.has("improper database, no _GLOBAL object")) << log.text;
        EXPECT_STREQ(d->dbi_title, "Untitled Korvid Database");
        EXPECT_EQ(dbi_names(d), std::vector<std::string>{ "_GLOBAL" });
        db_close(d);
        // Reopening shows that the object reached the file and was not merely entered in the first
        // handle's directory.
        struct db_i *again = db_open(path.c_str(), "rw");
        ASSERT_EQ(db_dirbuild(again), 0);
        EXPECT_STREQ(again->dbi_title, "Untitled Korvid Database");
        db_close(again);
    }
    {
        dbi_log log;
        // open_built writes the bare header again here; the file left by the block above already
        // has a _GLOBAL object.
        struct db_i *d = open_built(dbi_header(), "r");
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->dbi_title, "_GLOBAL");
        EXPECT_EQ(db_is_directory_non_empty(d), 0);
        /* No entry without stored bytes is left behind. */
        EXPECT_EQ(db_lookup(d, "_GLOBAL", 0), nullptr);
        db_close(d);
    }
}

// Units that cannot be used do not fail the build: local2mm falls back to 1.0 and a message is
// logged. "inches" is no number and "1e-9" is a number but is refused, while the negative "-25.4"
// is kept with its sign.
TEST_F(Build, GlobalTitleAndUnits)
{
    struct Case {
        const char *units;
        double local2mm;
        bool invalid;
    };
    const Case cases[] = {
        { "1e-9", 1.0, true },
        { "-25.4", -25.4, false },
        { "25.4", 25.4, false },
        { "inches", 1.0, true },
    };
    for (const Case &c : cases) {
        dbi_bytes img = dbi_header();
        dbi_cat(img, dbi_global("My title", c.units));
        dbi_log log;
        struct db_i *d = open_built(img, "r");
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->dbi_title, "My title");
        EXPECT_EQ(d->dbi_local2mm, c.local2mm) << c.units;
        // The two factors must stay reciprocal, also after the fallback: 25.4 gives 1.0 / 25.4,
        // and a refused value gives 1.0 for both.
        EXPECT_EQ(d->dbi_mm2local, 1.0 / c.local2mm) << c.units;
        EXPECT_EQ(log.has("object attribute 'units'="), c.invalid) << log.text;
        db_close(d);
    }
    dbi_bytes img = dbi_header();
    // A _GLOBAL with units but no title. The units are still applied, and the default title has a
    // small "d" in "database", unlike the title given when the whole object is missing. The
    // comparison is exact, so the two spellings must not be merged.
    dbi_cat(img, dbi_object("_GLOBAL", 2, 0, { { "units", "10" } }, {}, 1));
    struct db_i *d = open_built(img, "r");
    EXPECT_STREQ(d->dbi_title, "Untitled Korvid database");
    EXPECT_EQ(d->dbi_local2mm, 10.0);
    db_close(d);
}

// Two degrees of damage: a _GLOBAL of the wrong type is reported and the build still returns 0,
// whereas one of the right type with an unreadable attribute block makes the build return -1.
TEST_F(Build, MisshapenGlobalObjects)
{
    dbi_bytes img = dbi_header();
    dbi_cat(img, dbi_object("_GLOBAL", 1, 1));
    {
        dbi_log log;
        struct db_i *d = open_built(img, "r", 0);
        EXPECT_TRUE(log.has("_GLOBAL exists but is not an attribute-only object")) << log.text;
        EXPECT_STREQ(d->dbi_title, "_GLOBAL");
        db_close(d);
    }
    /* An attribute block that runs off its end. */
    uint8_t bad[] = { 'a', 0, 'b', 0, 'c' };
    // The five bytes hold one whole pair, a = b, and then the name c with neither a terminating
    // null nor a value. A parser that trusted the terminators would read past the block.
    struct ku_external ae = { KU_EXTERNAL_MAGIC, sizeof(bad), bad };
    struct ku_external out = KU_EXTERNAL_INIT_ZERO;
    db5_export_object3(&out, 0, "_GLOBAL", 1, &ae, NULL, 2, 0, 0, 0);
    img = dbi_header();
    dbi_cat(img, dbi_ext_bytes(&out));
    {
        dbi_log log;
        struct db_i *d = open_built(img, "r", -1);
        EXPECT_TRUE(log.has("corrupted attribute-only _GLOBAL object")) << log.text;
        db_close(d);
    }
}

// The table is read group by group until one is malformed. {30 40 1} has three numbers instead of
// five, so reading ends there and the well-formed {50 60 0 0 255} behind it is not entered either;
// the list holds two entries.
TEST_F(Build, ColourTableGroups)
{
    // The colour list is shared by the whole process, so it is emptied first to keep entries from
    // elsewhere out of the checks, and again at the end to leave none behind.
    rt_color_free();
    db5_import_color_table("{1 10 255 0 0} {11 20 0 255 0} {30 40 1} {50 60 0 0 255}");
    const struct mater *mp = rt_color_head();
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(mp->mt_low, 1);
    EXPECT_EQ(mp->mt_high, 10);
    EXPECT_EQ(mp->mt_r, 255);
    ASSERT_NE(mp->mt_next, nullptr);
    EXPECT_EQ(mp->mt_next->mt_low, 11);
    EXPECT_EQ(mp->mt_next->mt_g, 255);
    EXPECT_EQ(mp->mt_next->mt_next, nullptr);
    rt_color_free();
}

/* Images whose scan must fail: the database is then read-only so that no
 * append can overwrite what the scan could not see. */
TEST_F(Build, BrokenImagesFailAndStayReadOnly)
{
    dbi_bytes good = dbi_header();
    dbi_cat(good, dbi_global());
    dbi_bytes zero_len = good;
    dbi_bytes victim = dbi_object("victim", 1, 1, {}, dbi_bytes(16, 5));
    dbi_bytes bad = dbi_object("bad", 1, 1);
    bad[6] = 0; /* object length of 0 units */
    // The victim behind the damaged object is a whole object that the scan cannot reach, because
    // the length needed to step over the damage is 0.
    dbi_cat(zero_len, bad);
    dbi_cat(zero_len, victim);
    /* A whole chain of objects behind a cut-looking object is data, not
     * the remains of an append. */
    dbi_bytes chain_behind = good;
    dbi_bytes longer = dbi_object("longer", 1, 1, {}, dbi_bytes(64, 1));
    // The length counts units of 8 bytes, so adding 8 moves the claimed end 64 bytes on, over the
    // victim that is appended next.
    longer[6] = (uint8_t)(longer[6] + 8); /* claims 64 bytes past the end */
    dbi_cat(chain_behind, longer);
    dbi_cat(chain_behind, victim);
    const struct {
        const char *what;
        const dbi_bytes *img;
    } cases[] = {
        { "zero length in the middle", &zero_len },
        { "object reaching past the end over whole objects", &chain_behind },
    };
    for (auto &c : cases) {
        for (const char *mode : { "r", "rw" }) {
            dbi_log log;
            struct db_i *d = open_built(*c.img, mode, -1);
            ASSERT_NE(d, nullptr);
            EXPECT_TRUE(d->dbi_read_only) << c.what << " " << mode;
            EXPECT_TRUE(log.has("db5_scan() failed")) << c.what << " " << mode << log.text;
            // Even mode "rw" must refuse the store once the scan has failed.
            EXPECT_EQ(dbi_store(d, "new", dbi_object("new", 1, 1)), -1);
            db_close(d);
            // Compared after the close, so that anything written late, during the close itself,
            // would show up too.
            EXPECT_EQ(dbi_read_file(path), *c.img) << c.what << " " << mode;
        }
    }
}

/* The end of a file cut in the middle of an appended object, as a writer
 * killed while appending leaves it: every whole object before it stands,
 * the damage is reported, a read-only open leaves the file alone and a
 * read-write open cuts the end off so that the next store appends to a
 * file that reopens. */
TEST_F(Build, CutEndsKeepEveryWholeObjectAndAreMendedWhenWritable)
{
    dbi_bytes good = dbi_header();
    dbi_cat(good, dbi_global());
    dbi_bytes keep = dbi_object("keep", 1, 1, {}, dbi_bytes(24, 5));
    dbi_cat(good, keep);
    dbi_bytes big = dbi_object("big", 1, 1, {}, dbi_bytes(64, 1));
    dbi_bytes torn_magic = big;
    // This tail has its full length, so a check of the length against the file size passes and
    // only the last byte gives the damage away.
    torn_magic.back() = 0; /* all there but the closing magic */
    const struct {
        const char *what;
        dbi_bytes tail;
    } cases[] = {
        { "partial header", { 0x76, 0, 0 } },
        { "length field cut", { 0x76, 0x40, 0, 0, 1, 1, 0 } },
        { "object past the end", dbi_bytes(big.begin(), big.end() - 16) },
        { "one byte short", dbi_bytes(big.begin(), big.end() - 1) },
        { "closing magic torn", torn_magic },
    };
    for (auto &c : cases) {
        dbi_bytes img = good;
        dbi_cat(img, c.tail);
        {
            dbi_log log;
            struct db_i *d = open_built(img, "r");
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(dbi_stored(d, "keep"), keep) << c.what;
            EXPECT_EQ(dbi_names(d), (std::vector<std::string>{ "_GLOBAL", "keep" })) << c.what;
            EXPECT_TRUE(log.has("are a cut object and are left out")) << c.what << log.text;
            db_close(d);
            // The read-only pass must leave the tail in place, although its directory already
            // omits the cut object.
            EXPECT_EQ(dbi_read_file(path), img) << c.what;
        }
        dbi_log log;
        struct db_i *d = open_built(img, "rw");
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->dbi_read_only) << c.what;
        EXPECT_TRUE(log.has("file cut back to")) << c.what << log.text;
        // Read while the database is still open: the cut happens during the build, not at the
        // close. The file must end exactly where the last whole object ends, or the next append
        // would land behind leftover bytes.
        EXPECT_EQ(dbi_read_file(path), good) << c.what;
        dbi_bytes fresh = dbi_object("fresh", 1, 1, {}, dbi_bytes(40, 3));
        EXPECT_EQ(dbi_store(d, "fresh", fresh), 0) << c.what;
        db_close(d);
        // A fresh read-only open proves that the mended file scans without error and that the
        // append damaged neither object.
        d = db_open(path.c_str(), "r");
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(db_dirbuild(d), 0) << c.what;
        EXPECT_EQ(dbi_stored(d, "fresh"), fresh) << c.what;
        EXPECT_EQ(dbi_stored(d, "keep"), keep) << c.what;
        db_close(d);
    }
}

TEST_F(Build, ConcurrentReadsSeeTheStoredBytes)
{
    dbi_bytes img = dbi_header();
    dbi_cat(img, dbi_global());
    std::vector<dbi_bytes> objs;
    for (int i = 0; i < 64; i++) {
        std::string n = "o" + std::to_string(i);
        // Sizes run from 8 to 827 body bytes and the fill byte is the object's number, so a read
        // that mixes up two objects or their lengths cannot compare equal.
        objs.push_back(dbi_object(n.c_str(), 1, 1, {}, dbi_bytes(8 + 13 * i, (uint8_t)i)));
        dbi_cat(img, objs.back());
    }
    for (const char *mode : { "r", "rw" }) {
        struct db_i *d = open_built(img, mode);
        ASSERT_NE(d, nullptr);
        // One counter per thread. Each thread writes only its own element and the counters are
        // read after the joins, so no lock is needed.
        std::vector<int> bad(8, 0);
        std::vector<std::thread> th;
        for (int t = 0; t < 8; t++)
            th.emplace_back([&, t] {
                for (int round = 0; round < 20; round++)
                    for (int i = 0; i < 64; i++) {
                        // Threads start 7 objects apart, for example thread 3 at o21, and wrap at
                        // 64, so different objects are being read at the same moment through one
                        // handle.
                        std::string n = "o" + std::to_string((i + t * 7) % 64);
                        if (dbi_stored(d, n.c_str()) != objs[(i + t * 7) % 64])
                            bad[t]++;
                    }
            });
        for (auto &x : th)
            x.join();
        for (int t = 0; t < 8; t++)
            EXPECT_EQ(bad[t], 0) << mode << " thread " << t;
        db_close(d);
    }
}

} // namespace

namespace {

/* An in-memory database built from a caller's image owns copies of the
 * bytes: the caller's buffer may go away right after the build. */
struct BuildInmem : ::testing::Test {
    struct db_i *dbip = NULL;
    void SetUp() override
    {
        dbip = db_open_inmem();
        ASSERT_NE(dbip, nullptr);
    }
    // TearDown also runs when SetUp has failed, hence the null check. An in-memory database is
    // closed through its dbi_wdb, not with db_close.
    void TearDown() override
    {
        if (dbip)
            wdb_close(dbip->dbi_wdb);
    }
};

TEST_F(BuildInmem, EntriesOwnCopiesAndGlobalIsRead)
{
    dbi_bytes sph = dbi_object("sph", 1, 10, { { "a", "1" } }, dbi_bytes(16, 7));
    dbi_bytes img = dbi_header();
    dbi_cat(img, dbi_global("Inmem title", "25.4"));
    dbi_cat(img, dbi_free_object(24));
    dbi_cat(img, sph);
    dbi_cat(img, dbi_object("reg", 1, 31, { { "region", "R" } }));
    ASSERT_EQ(db_dirbuild_inmem(dbip, img.data(), img.size()), 0);
    std::fill(img.begin(), img.end(), 0xee); /* the build must not point into it */

    // _GLOBAL, the free object, sph and reg: the free one is counted here too, though it gets no
    // entry.
    EXPECT_EQ(dbip->dbi_nobj, 4u);
    EXPECT_STREQ(dbip->dbi_title, "Inmem title");
    EXPECT_DOUBLE_EQ(dbip->dbi_local2mm, 25.4);
    struct directory *dp = db_lookup(dbip, "sph", 0);
    ASSERT_NE(dp, nullptr);
    // Entries of an in-memory build carry RT_DIR_INMEM on top of the flags a file build gives
    // them, so comparisons of whole flag words must allow for it.
    EXPECT_EQ(dp->d_flags, RT_DIR_SOLID | RT_DIR_INMEM);
    EXPECT_EQ(dp->d_len, sph.size());
    EXPECT_EQ(dbi_stored(dbip, "sph"), sph);
    dp = db_lookup(dbip, "reg", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->d_flags, RT_DIR_COMB | RT_DIR_REGION | RT_DIR_INMEM);
    dp = db_lookup(dbip, "_GLOBAL", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->d_flags, RT_DIR_HIDDEN | RT_DIR_INMEM);
}

// A refused build returns -1 and sets the read-only flag. An object cut at the end is refused
// here, whereas the build from a file leaves it out and carries on.
TEST_F(BuildInmem, RefusedImagesLeaveTheDatabaseReadOnly)
{
    struct Case {
        const char *what;
        dbi_bytes img;
        const char *message;
    };
    dbi_bytes truncated = dbi_header();
    dbi_cat(truncated, dbi_global());
    // Dropping three bytes leaves the header whole, so this case gets past the header check and
    // fails in the scan of the objects.
    truncated.resize(truncated.size() - 3);
    dbi_bytes badhdr = dbi_header();
    badhdr[0] = 0x75;
    std::vector<Case> cases = {
        { "bad header", badhdr,
          "db5_scan_inmem ERROR:  data is lacking a proper Korvid v5 database header\n" },
        { "short image", dbi_bytes{ 0x76, 0x01 },
          "db5_scan_inmem ERROR:  data is lacking a proper Korvid v5 database header\n" },
        { "truncated object", truncated, "db_dirbuild_inmem(): db5_scan_inmem() failed\n" },
    };
    for (auto &c : cases) {
        // A new database for each case, as the read-only flag left by one refusal would otherwise
        // satisfy the check in the next.
        struct db_i *d = db_open_inmem();
        dbi_log log;
        EXPECT_EQ(db_dirbuild_inmem(d, c.img.data(), c.img.size()), -1) << c.what;
        EXPECT_EQ(d->dbi_read_only, 1) << c.what;
        EXPECT_TRUE(log.has(c.message)) << c.what << ": " << log.text;
        EXPECT_TRUE(log.has("db_dirbuild_inmem(): db5_scan_inmem() failed\n")) << c.what;
        wdb_close(d->dbi_wdb);
    }
}

// Problems with _GLOBAL are reported under the name of the in-memory build but do not fail it:
// both builds return 0, one with units reset to 1.0 and one with a new _GLOBAL entry.
TEST_F(BuildInmem, GlobalProblemsAreNamedForTheInmemBuild)
{
    dbi_bytes img = dbi_header();
    dbi_cat(img, dbi_global("T", "nonsense"));
    dbi_log log;
    ASSERT_EQ(db_dirbuild_inmem(dbip, img.data(), img.size()), 0);
    EXPECT_TRUE(log.has(
        "db_dirbuild_inmem(): improper database, _GLOBAL object attribute 'units'=nonsense is invalid\n"))
        << log.text;
    EXPECT_DOUBLE_EQ(dbip->dbi_local2mm, 1.0);

    // The same log goes on collecting. The message checked below differs from the one about units,
    // so the first build cannot satisfy it.
    struct db_i *d = db_open_inmem();
    dbi_bytes bare = dbi_header();
    dbi_cat(bare, dbi_object("only", 1, 10));
    ASSERT_EQ(db_dirbuild_inmem(d, bare.data(), bare.size()), 0);
    EXPECT_TRUE(log.has("db_dirbuild_inmem(): improper database, no _GLOBAL object\n")) << log.text;
    EXPECT_NE(db_lookup(d, "_GLOBAL", 0), nullptr) << "recreated in memory: " << log.text;
    wdb_close(d->dbi_wdb);
}

} // namespace
