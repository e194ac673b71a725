/*
 * fuzz_regress_test.cpp: images that once made the whole-image fuzz
 * target fail.  Each is opened mapped and through the stream, built, read
 * back and written as the target does; none may end in a fatal error, and
 * a file that was written must still scan.
 */
#include <dirent.h>
#include <setjmp.h>

#include "dbi_test_util.h"
#include "ku/bomb.h"
#include "virer/mater.h"

namespace {

void noop(struct db_i *, const struct db5_raw_internal *, int64_t, void *) {}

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
            for (auto &n : dbi_names(ro))
                dbi_stored(ro, n.c_str());
        db_close(ro);
    }
    struct db_i *rw = db_open(path.c_str(), "rw");
    bool wrote = false;
    if (rw) {
        if (db_dirbuild(rw) == 0 && !rw->dbi_read_only) {
            (void)db5_update_ident(rw, "fuzzed title", 2.0);
            (void)dbi_store(rw, "fuzz_new", dbi_object("fuzz_new", 1, 1, {}, dbi_bytes(40, 0x33)));
            wrote = !rw->dbi_read_only;
        }
        db_close(rw);
    }
    if (wrote) {
        struct db_i *again = db_open(path.c_str(), "rw");
        if (!again || db5_scan(again, noop, NULL) != 0)
            *why = "written file no longer scans";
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
    dbi_bytes img = dbi_read_file(std::string(KORVID_TEST_DATA) + "/fuzz_cases/compressed_global_body.g");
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
    ASSERT_TRUE(dbi_write_file(p, dbi_read_file(std::string(KORVID_TEST_DATA) + "/fuzz_cases/empty_name.g")));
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
