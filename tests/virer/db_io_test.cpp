/*
 * db_io_test.cpp: object storage in a version 5 file: reads and writes at
 * offsets, deletion into free objects, placement of objects whose size
 * changed (free block reuse, extension, shrinking), and stores that meet
 * failing writes.
 */
#include <map>

#include "dbi_test_util.h"
#include "virer/db_stream.h"
#include "virer/db5_update.h"

namespace {

/* An object named name of exactly len bytes (len a multiple of 8, >= 24). */
dbi_bytes obj_of_len(const char *name, size_t len, uint8_t fill = 0xab)
{
    // Tries bodies of growing length until the encoded object has len bytes. Header, name and
    // padding take their share of len, so a body longer than len could not match and the search
    // ends there.
    for (size_t b = 0; b <= len; b++) {
        dbi_bytes body(b, fill);
        // Byte i is fill + i modulo 256, so different fills give different bodies and a shifted
        // copy does not compare equal.
        for (size_t i = 0; i < b; i++)
            body[i] = (uint8_t)(fill + i);
        dbi_bytes o = dbi_object(name, 1, 1, {}, body);
        if (o.size() == len)
            return o;
    }
    ADD_FAILURE() << "no object of " << len << " bytes";
    return {};
}

struct DbFile : ::testing::Test {
    dbi_tmpdir tmp;
    std::string path;
    struct db_i *dbip = NULL;

    void SetUp() override
    {
        path = tmp / "t.g";
    }
    void TearDown() override
    {
        // Disarms the failure seam before db_close, so a countdown left over from an aborted test
        // cannot hit the close or the next test.
        db_stream_fail_countdown = 0;
        if (dbip)
            db_close(dbip);
    }
    /* Write image and open it read-write with its directory built. */
    void open_image(const dbi_bytes &img)
    {
        ASSERT_TRUE(dbi_write_file(path, img));
        dbip = db_open(path.c_str(), "rw");
        ASSERT_NE(dbip, nullptr);
        ASSERT_EQ(db_dirbuild(dbip), 0);
    }
    int64_t addr_of(const char *name)
    {
        struct directory *dp = db_lookup(dbip, name, 0);
        return dp ? dp->d_un.d_addr : -2;
    }
};

/* Number of writes an operation makes, counted through the failure seam. */
template <class F> long count_writes(F f)
{
    db_stream_fail_countdown = 1000000;
    f();
    long n = 1000000 - db_stream_fail_countdown;
    db_stream_fail_countdown = 0;
    return n;
}

TEST_F(DbFile, ReadBoundsAndZeroCounts)
{
    dbi_bytes img = dbi_header();
    dbi_cat(img, dbi_global());
    open_image(img);
    uint8_t buf[16];
    EXPECT_EQ(db_read(dbip, buf, 8, 0), 0);
    EXPECT_EQ(memcmp(buf, img.data(), 8), 0);
    {
        dbi_log log;
        EXPECT_EQ(db_read(dbip, buf, 1, dbip->dbi_eof), -1);
        EXPECT_TRUE(log.has("ERROR offset=")) << log.text;
    }
    {
        dbi_log log;
        // A zero count fails as well, but silently: the log must stay empty.
        EXPECT_EQ(db_read(dbip, buf, 0, 0), -1);
        EXPECT_EQ(db_write(dbip, buf, 0, 0), -1);
        EXPECT_EQ(log.text, "");
    }
}

TEST_F(DbFile, DeleteLeavesAFreeObjectThatAnEqualStoreTakesWhole)
{
    dbi_bytes img = dbi_header();
    dbi_cat(img, dbi_global());
    int64_t at = (int64_t)img.size();
    dbi_cat(img, obj_of_len("box", 40));
    dbi_cat(img, obj_of_len("tail", 32));
    open_image(img);
    struct directory *dp = db_lookup(dbip, "box", 0);
    ASSERT_NE(dp, nullptr);
    ASSERT_EQ(dp->d_len, 40u);
    // db_delete turns the stored bytes into a free object, then db_dirdelete drops the name. The
    // order matters because the entry supplies the address and length, and dp must not be used
    // once it is removed.
    ASSERT_EQ(db_delete(dbip, dp), 0);
    ASSERT_EQ(db_dirdelete(dbip, dp), 0);

    dbi_bytes file = dbi_read_file(path);
    // A free object of 40 bytes: the seventh byte is the length in units of 8, here 40 / 8 = 5.
    // Zeros fill it up to 39 bytes and the closing 0x35 makes 40.
    dbi_bytes expect = { 0x76, 0x02, 0x00, 0x00, 0x00, 0x00, 0x05 };
    expect.resize(39, 0);
    expect.push_back(0x35);
    EXPECT_EQ(dbi_bytes(file.begin() + at, file.begin() + at + 40), expect);
    EXPECT_EQ(dbi_map(dbip->dbi_freemap),
              (std::vector<std::pair<int64_t, uint64_t>>{ { at, 40 } }));

    /* The exact-size block is taken whole and ends up holding exactly the
     * object (it is written as free space first, then marked in use). */
    dbi_bytes nobj = obj_of_len("new", 40, 0x11);
    EXPECT_EQ(dbi_store(dbip, "new", nobj), 0);
    EXPECT_EQ(addr_of("new"), at);
    EXPECT_EQ(dbip->dbi_freemap, nullptr);
    EXPECT_EQ(dbi_stored(dbip, "new"), nobj);
    file = dbi_read_file(path);
    EXPECT_EQ(dbi_bytes(file.begin() + at, file.begin() + at + 40), nobj);
}

TEST_F(DbFile, StoreTakesTheBestFittingBlockAndFreesTheSurplus)
{
    dbi_bytes img = dbi_header();
    dbi_cat(img, dbi_global());
    int64_t a64 = (int64_t)img.size();
    dbi_cat(img, dbi_free_object(64));
    dbi_cat(img, obj_of_len("mid", 32));
    int64_t a32 = (int64_t)img.size();
    dbi_cat(img, dbi_free_object(32));
    dbi_cat(img, obj_of_len("end", 32));
    open_image(img);
    EXPECT_EQ(dbi_map(dbip->dbi_freemap),
              (std::vector<std::pair<int64_t, uint64_t>>{ { a64, 64 }, { a32, 32 } }));

    dbi_bytes nobj = obj_of_len("new", 24);
    // The 24 bytes fit in both blocks. The one at a32 leaves 32 - 24 = 8 over, the one at a64
    // would leave 40, so a32 wins. The 8 bytes become a free object of their own with a length
    // field of 1.
    ASSERT_EQ(dbi_store(dbip, "new", nobj), 0);
    EXPECT_EQ(addr_of("new"), a32);
    EXPECT_EQ(dbi_map(dbip->dbi_freemap),
              (std::vector<std::pair<int64_t, uint64_t>>{ { a64, 64 }, { a32 + 24, 8 } }));
    dbi_bytes file = dbi_read_file(path);
    EXPECT_EQ(dbi_bytes(file.begin() + a32 + 24, file.begin() + a32 + 32),
              (dbi_bytes{ 0x76, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35 }));
    EXPECT_EQ(dbi_bytes(file.begin() + a32, file.begin() + a32 + 24), nobj);
}

TEST_F(DbFile, GrowingWithAnEmptyMapMovesToTheEndAndFreesTheOldPlace)
{
    dbi_bytes img = dbi_header();
    dbi_cat(img, dbi_global());
    int64_t at = (int64_t)img.size();
    dbi_cat(img, obj_of_len("grow", 48));
    dbi_cat(img, obj_of_len("after", 32));
    open_image(img);
    int64_t eof = dbip->dbi_eof;
    ASSERT_EQ(eof, (int64_t)img.size());

    dbi_bytes big = obj_of_len("grow", 96, 0x42);
    // There is no free block, and "after" sits right behind the old 48 bytes, so the new copy goes
    // to the end. The file grows by 96 and the old place becomes the single map entry.
    ASSERT_EQ(dbi_store(dbip, "grow", big), 0);
    EXPECT_EQ(addr_of("grow"), eof);
    EXPECT_EQ(dbip->dbi_eof, eof + 96);
    EXPECT_EQ(dbi_map(dbip->dbi_freemap),
              (std::vector<std::pair<int64_t, uint64_t>>{ { at, 48 } }));
    dbi_bytes file = dbi_read_file(path);
    ASSERT_EQ(file.size(), (size_t)(eof + 96));
    EXPECT_EQ(dbi_bytes(file.begin() + at, file.begin() + at + 48), dbi_free_object(48));
    EXPECT_EQ(dbi_bytes(file.begin() + eof, file.end()), big);
}

/* A store never overwrites the copy it replaces: a shrunk or same-size
 * object goes to a new place and its old place becomes one free object,
 * which the next store of a fitting size takes. */
TEST_F(DbFile, ShrinkingAndSameSizeStoresMoveAndFreeTheOldCopyWhole)
{
    dbi_bytes img = dbi_header();
    dbi_cat(img, dbi_global());
    int64_t at = (int64_t)img.size();
    dbi_cat(img, obj_of_len("s", 96));
    dbi_cat(img, obj_of_len("after", 32));
    int64_t eof = (int64_t)img.size();
    open_image(img);
    dbi_bytes small = obj_of_len("s", 40, 7);
    // The 40 bytes would fit in the old 96, but that place is not free while it holds the copy
    // being replaced, so the new one goes to the end.
    ASSERT_EQ(dbi_store(dbip, "s", small), 0);
    EXPECT_EQ(addr_of("s"), eof);
    EXPECT_EQ(dbi_map(dbip->dbi_freemap),
              (std::vector<std::pair<int64_t, uint64_t>>{ { at, 96 } }));
    dbi_bytes file = dbi_read_file(path);
    EXPECT_EQ(dbi_bytes(file.begin() + at, file.begin() + at + 96), dbi_free_object(96));
    EXPECT_EQ(dbi_bytes(file.begin() + eof, file.end()), small);

    /* Same size: into the free block's front, the rest stays free. */
    dbi_bytes again = obj_of_len("s", 40, 9);
    // Now the 96 bytes at the old address are free: the store takes the first 40 and leaves 96 -
    // 40 = 56, and the copy at eof becomes a second free block of 40.
    ASSERT_EQ(dbi_store(dbip, "s", again), 0);
    EXPECT_EQ(addr_of("s"), at);
    EXPECT_EQ(dbi_map(dbip->dbi_freemap),
              (std::vector<std::pair<int64_t, uint64_t>>{ { at + 40, 56 }, { eof, 40 } }));
    file = dbi_read_file(path);
    EXPECT_EQ(dbi_bytes(file.begin() + at, file.begin() + at + 40), again);
    EXPECT_EQ(dbi_bytes(file.begin() + at + 40, file.begin() + at + 96), dbi_free_object(56));
    EXPECT_EQ(dbi_bytes(file.begin() + eof, file.end()), dbi_free_object(40));
}

TEST_F(DbFile, LongFreeObjectsGetOnlyHeadAndTail)
{
    dbi_bytes img = dbi_header();
    dbi_cat(img, dbi_global());
    int64_t at = (int64_t)img.size();
    dbi_bytes big = obj_of_len("big", 10000);
    dbi_cat(img, big);
    open_image(img);
    struct directory *dp = db_lookup(dbip, "big", 0);
    ASSERT_NE(dp, nullptr);
    // Writes the 16-byte header and the last byte, at offset 9999; bytes 16 to 9998 keep the old
    // body. The 40-byte free object above is zeroed inside, so a reader must not count on either
    // content.
    ASSERT_EQ(db5_write_free(dbip, dp, 10000), 0);
    dbi_bytes file = dbi_read_file(path);
    struct ku_external hdr = KU_EXTERNAL_INIT_ZERO;
    db5_make_free_object_hdr(&hdr, 10000);
    dbi_bytes head = dbi_ext_bytes(&hdr);
    ASSERT_EQ(head.size(), 16u);
    EXPECT_EQ(dbi_bytes(file.begin() + at, file.begin() + at + 16), head);
    EXPECT_EQ(dbi_bytes(file.begin() + at + 16, file.begin() + at + 9999),
              dbi_bytes(big.begin() + 16, big.begin() + 9999));
    EXPECT_EQ(file[at + 9999], 0x35);
}

TEST_F(DbFile, ReadOnlyDatabasesRefuseStoresBeforeWriting)
{
    dbi_bytes img = dbi_header();
    dbi_cat(img, dbi_global());
    dbi_cat(img, obj_of_len("x", 32));
    ASSERT_TRUE(dbi_write_file(path, img));
    dbip = db_open(path.c_str(), "r");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    dbi_log log;
    dbi_bytes other = obj_of_len("x", 64);
    EXPECT_EQ(dbi_store(dbip, "x", other), -1);
    EXPECT_TRUE(log.has("db_put_external(x):  READ-ONLY file")) << log.text;
    // Byte-for-byte equality shows that the refusal came before the first write.
    EXPECT_EQ(dbi_read_file(path), img);
    uint8_t b = 0;
    EXPECT_EQ(db_write(dbip, &b, 1, 0), -1);
}

TEST_F(DbFile, FailedWriteIsReportedAndForcesReadOnly)
{
    dbi_bytes img = dbi_header();
    dbi_cat(img, dbi_global());
    dbi_cat(img, obj_of_len("x", 32));
    open_image(img);
    dbi_log log;
    // A count of 1 makes the very next write fail; 0 means the seam is off.
    db_stream_fail_countdown = 1;
    EXPECT_LT(dbi_store(dbip, "x", obj_of_len("x", 32, 9)), 0);
    EXPECT_TRUE(log.has("write error")) << log.text;
    EXPECT_TRUE(dbip->dbi_read_only);
    EXPECT_EQ(dbi_read_file(path), img);
    // The countdown has run out, so nothing is injected here: this store fails because the earlier
    // failure made the database read-only.
    EXPECT_EQ(dbi_store(dbip, "x", obj_of_len("x", 32, 9)), -1);
}

/* ---- every write of an operation failing in turn ---- */

typedef std::map<std::string, dbi_bytes> snapshot_t;

// Opens the file anew and maps names to their stored bytes. clean becomes false when the open or
// the directory build fails, or when the database ends up read-only although "rw" was asked for. A
// file that cannot be opened gives an empty map.
snapshot_t snapshot(const std::string &path, bool *clean)
{
    snapshot_t s;
    struct db_i *d = db_open(path.c_str(), "rw");
    *clean = d && db_dirbuild(d) == 0 && !d->dbi_read_only;
    if (d) {
        for (auto &n : dbi_names(d))
            s[n] = dbi_stored(d, n.c_str());
        db_close(d);
    }
    return s;
}

struct Operation {
    const char *what;
    const char *target;
    dbi_bytes after; /* empty: the target is deleted */
    int (*run)(struct db_i *, const char *, const dbi_bytes &);
};

int op_store(struct db_i *d, const char *name, const dbi_bytes &obj)
{
    return dbi_store(d, name, obj);
}
int op_update(struct db_i *d, const char *name, const dbi_bytes &)
{
    // Name and value must match those of the expected object built in the test below, or a correct
    // update would count as wrong.
    return db5_update_attribute(name, "note", "an attribute long enough to move the object", d);
}
int op_delete(struct db_i *d, const char *name, const dbi_bytes &)
{
    // Storage first, name second: if db_delete fails, the directory entry stays and the call
    // returns -1.
    struct directory *dp = db_lookup(d, name, 0);
    if (!dp || db_delete(d, dp) < 0)
        return -1;
    return db_dirdelete(d, dp);
}

// Repeats an operation with its first write failing, then its second, and so on until it runs
// through. If it makes 3 writes, the runs n = 1, 2 and 3 fail, and n = 4 ends with the countdown
// at 1, so nothing was injected. After each run the file must open clean and hold the target's old
// or new state.
TEST_F(DbFile, EveryFailingWriteLeavesACleanFileWithTheOldOrNewObject)
{
    dbi_bytes img = dbi_header();
    dbi_cat(img, dbi_global());
    dbi_cat(img, obj_of_len("a", 104, 1));
    dbi_cat(img, obj_of_len("b", 200, 2));
    dbi_cat(img, dbi_free_object(160));
    dbi_cat(img, obj_of_len("c", 64, 3));
    dbi_cat(img, obj_of_len("big", 9000, 4));
    // The image has one free block of 160 bytes: new copies of 120, 96, 56 and 40 bytes can go
    // there, those of 304, 200 and 9200 cannot. The attribute update has to stay last, because its
    // expected bytes are filled in through a pointer to the last entry.
    Operation ops[] = {
        { "grow to the end", "a", obj_of_len("a", 304, 5), op_store },
        { "grow into a free block", "c", obj_of_len("c", 120, 6), op_store },
        { "shrink in place", "b", obj_of_len("b", 96, 7), op_store },
        { "rewrite in place", "b", obj_of_len("b", 200, 8), op_store },
        { "new object", "d", obj_of_len("d", 56, 9), op_store },
        { "long object grows", "big", obj_of_len("big", 9200, 10), op_store },
        { "long object shrinks", "big", obj_of_len("big", 40, 11), op_store },
        { "delete", "c", {}, op_delete },
        { "attribute update", "b", {}, op_update },
    };
    ASSERT_TRUE(dbi_write_file(path, img));
    bool clean = false;
    const snapshot_t before = snapshot(path, &clean);
    ASSERT_TRUE(clean);
    // These are _GLOBAL, a, b, c and big; the free object has no name.
    ASSERT_EQ(before.size(), 5u);
    /* The update's expected result: b's body with the new attribute. */
    Operation *upd = &ops[sizeof(ops) / sizeof(ops[0]) - 1];
    {
        struct db5_raw_internal raw;
        const dbi_bytes &b = before.at("b");
        ASSERT_NE(db5_get_raw_internal_ptr(&raw, b.data(), b.size()), nullptr);
        upd->after =
            dbi_object("b", 1, 1, { { "note", "an attribute long enough to move the object" } },
                       dbi_bytes(raw.body.ext_buf, raw.body.ext_buf + raw.body.ext_nbytes));
    }

    for (const Operation &op : ops) {
        bool succeeded = false;
        // The limit leaves room for up to 18 writes; with more, succeeded stays false and the
        // check after the loop fails.
        for (long n = 1; n < 20 && !succeeded; n++) {
            ASSERT_TRUE(dbi_write_file(path, img));
            struct db_i *d = db_open(path.c_str(), "rw");
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(db_dirbuild(d), 0);
            int r;
            {
                dbi_log quiet;
                // Armed after the open and the directory build, so the countdown covers the
                // operation's own writes.
                db_stream_fail_countdown = n;
                r = op.run(d, op.target, op.after);
            }
            // Zero means that write n was reached and failed. It has to be read before the reset
            // below, which also keeps the close and the snapshot free of injected failures.
            bool failed = db_stream_fail_countdown == 0;
            db_stream_fail_countdown = 0;
            db_close(d);
            if (failed)
                EXPECT_LT(r, 0) << op.what << ": write " << n << " failed but the call succeeded";
            else {
                EXPECT_EQ(r, 0) << op.what;
                succeeded = true;
            }

            snapshot_t now = snapshot(path, &clean);
            EXPECT_TRUE(clean) << op.what << ", failing write " << n;
            for (auto &kv : before) {
                if (kv.first == op.target)
                    continue;
                EXPECT_EQ(now.count(kv.first), 1u) << op.what << " lost " << kv.first;
                EXPECT_EQ(now[kv.first], kv.second) << op.what << " changed " << kv.first;
            }
            auto it = now.find(op.target);
            auto old = before.find(op.target);
            // A name absent both before and now counts as old, which is the case for d.
            bool is_old = (it == now.end() && old == before.end()) ||
                          (it != now.end() && old != before.end() && it->second == old->second);
            // For the delete, the new state is that the name is gone.
            bool is_new =
                op.after.empty() ? it == now.end() : (it != now.end() && it->second == op.after);
            // A failed call may still leave the new object, if the failing write came after the
            // new copy was complete. After a success the old state is no longer accepted.
            EXPECT_TRUE(is_old || is_new) << op.what << ", failing write " << n;
            if (succeeded)
                EXPECT_TRUE(is_new) << op.what;
            // The one extra name is room for d, which turns five names into six.
            EXPECT_LE(now.size(), before.size() + 1) << op.what << ": duplicate left behind";
        }
        EXPECT_TRUE(succeeded) << op.what;
    }
}

} // namespace
