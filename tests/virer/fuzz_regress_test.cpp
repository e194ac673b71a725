/*
 * fuzz_regress_test.cpp: images that once made the whole-image fuzz
 * target fail.  Each is opened mapped and through the stream, built, read
 * back and written as the target does (in the image's own version); none
 * may end in a fatal error, and a file that was written must still scan.
 */
#include <dirent.h>
#include <setjmp.h>

#include "dbi_test_util.h"
#include "ku/bomb.h"
#include "virer/db4.h"
#include "virer/internal.h"
#include "virer/mater.h"

namespace {

/* Each entry read back as the target does: version 4 entries also through
 * the version 4 importers. */
void read_back(struct db_i *dbip)
{
    for (auto &n : dbi_names(dbip)) {
        dbi_stored(dbip, n.c_str());
        struct directory *dp = db_lookup(dbip, n.c_str(), 0);
        struct rt_db_internal in;
        if (dp && db_version(dbip) == 4 && rt_db_get_internal(&in, dp, dbip, NULL, NULL) >= 0)
            rt_db_free_internal(&in);
    }
}

/* The target's new object in the database's version. */
dbi_bytes new_object(struct db_i *dbip)
{
    if (db_version(dbip) != 4)
        return dbi_object("fuzz_new", 1, 1, {}, dbi_bytes(40, 0x33));
    dbi_bytes rec(DB4_GRANULE, 0);
    rec[0] = ID_COMB;
    rec[1] = ' ';
    memcpy(&rec[2], "fuzz_new", 8);
    return rec;
}

/* The first entry of the first non-empty hash chain other than fuzz_new
 * is deleted, as the target does. */
void delete_one(struct db_i *dbip)
{
    for (int i = 0; i < RT_DBNHASH; i++) {
        struct directory *victim = dbip->dbi_dirhash[i];
        if (victim && strcmp(victim->d_namep, "fuzz_new") != 0) {
            if (db_delete(dbip, victim) == 0)
                db_dirdelete(dbip, victim);
            return;
        }
    }
}

/* What the fuzz target does with one image; false on a fatal error. */
bool exercise(const std::string &path, std::string *why)
{
    static thread_local struct ku_recovery_point rp;
    if (setjmp(rp.jb) != 0) {
        *why = "fatal error";
        return false;
    }
    ku_recovery_arm(&rp);
    struct db_i *ro = db_open(path.c_str(), "r");
    if (ro) {
        if (db_dirbuild(ro) == 0)
            read_back(ro);
        db_close(ro);
    }
    struct db_i *rw = db_open(path.c_str(), "rw");
    bool wrote = false;
    if (rw) {
        if (db_dirbuild(rw) == 0 && !rw->dbi_read_only) {
            read_back(rw);
            (void)db_update_ident(rw, "fuzzed title", 2.0);
            (void)dbi_store(rw, "fuzz_new", new_object(rw));
            delete_one(rw);
            wrote = !rw->dbi_read_only;
        }
        db_close(rw);
    }
    if (wrote) {
        struct db_i *again = db_open(path.c_str(), "rw");
        if (!again || db_dirbuild(again) != 0)
            *why = "written file no longer scans";
        if (again)
            db_close(again);
    }
    ku_recovery_disarm(&rp);
    rt_color_free();
    return why->empty();
}

TEST(FuzzRegress, KeptImagesAreHandledWithoutFatalErrors)
{
    std::string dir = std::string(KORVID_TEST_DATA) + "/fuzz_cases";
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    int n = 0;
    dbi_tmpdir tmp;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::string copy = tmp / e->d_name;
        ASSERT_TRUE(dbi_write_file(copy, dbi_read_file(dir + "/" + e->d_name)));
        dbi_log quiet;
        std::string why;
        EXPECT_TRUE(exercise(copy, &why)) << e->d_name << ": " << why;
        n++;
    }
    closedir(d);
    EXPECT_GT(n, 0);
}

/* The stored _GLOBAL of this image has a body compression code of 2: the
 * identity update must refuse to rebuild it rather than fail fatally. */
TEST(FuzzRegress, CompressedGlobalIsNotRewritten)
{
    dbi_tmpdir tmp;
    std::string p = tmp / "c.g";
    dbi_bytes img =
        dbi_read_file(std::string(KORVID_TEST_DATA) + "/fuzz_cases/compressed_global_body.g");
    ASSERT_TRUE(dbi_write_file(p, img));
    struct db_i *d = db_open(p.c_str(), "rw");
    ASSERT_EQ(db_dirbuild(d), 0);
    dbi_log log;
    EXPECT_EQ(db5_update_ident(d, "x", 1.0), -3);
    EXPECT_TRUE(log.has("cannot be rewritten")) << log.text;
    db_close(d);
    EXPECT_EQ(dbi_read_file(p), img);
}

} // namespace

namespace {

/* An object whose name is only NUL bytes is skipped like an unnamed one. */
TEST(FuzzRegress, ObjectWithAnEmptyNameGetsNoEntry)
{
    dbi_tmpdir tmp;
    std::string p = tmp / "e.g";
    ASSERT_TRUE(dbi_write_file(
        p, dbi_read_file(std::string(KORVID_TEST_DATA) + "/fuzz_cases/empty_name.g")));
    for (const char *mode : { "r", "rw" }) {
        struct db_i *d = db_open(p.c_str(), mode);
        ASSERT_EQ(db_dirbuild(d), 0);
        for (auto &n : dbi_names(d))
            EXPECT_FALSE(n.empty()) << mode;
        EXPECT_EQ(dbi_names(d), std::vector<std::string>{ "_GLOBAL" }) << mode;
        db_close(d);
    }
    rt_color_free();
}

} // namespace
