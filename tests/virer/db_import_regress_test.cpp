/*
 * db_import_regress_test.cpp: inputs of the image-import fuzz target kept
 * as regression cases (its seeds and every input that once failed).  Each
 * is laid out as the target lays it out, opened, built, and every object
 * read through its row, described, exported and read back; none may end
 * in a fatal error.
 */
#include <dirent.h>
#include <setjmp.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/vls.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/dirbuild.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/mater.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"

namespace {

/* The target's layout: byte 0 chooses a prefix for the rest. */
ot_bytes lay_out(const ot_bytes &input)
{
    ot_bytes img;
    if (input.empty())
        return img;
    if (input[0] % 3 == 1) {
        img = { 0x76, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35 };
    } else if (input[0] % 3 == 2) {
        img = ot_ident(1, "fuzz");
    }
    img.insert(img.end(), input.begin() + 1, input.end());
    return img;
}

void text_ops(const struct rt_db_internal *ip)
{
    struct ku_vls s = KU_VLS_INIT_ZERO;
    if (ip->idb_meth->ft_describe)
        ip->idb_meth->ft_describe(&s, ip, 1, 1.0);
    if (ip->idb_meth->ft_get)
        ip->idb_meth->ft_get(&s, ip, NULL);
    ku_vls_free(&s);
}

/* Objects read, and objects that came back from their exported bytes. */
struct Counts {
    int read = 0, back = 0;
};

void import_all(struct db_i *dbip, Counts *c)
{
    for (int i = 0; i < RT_DBNHASH; i++) {
        for (struct directory *dp = dbip->dbi_dirhash[i]; dp; dp = dp->d_next) {
            struct rt_db_internal in, back;
            if (rt_db_get_internal(&in, dp, dbip, NULL, NULL) < 0)
                continue;
            c->read++;
            text_ops(&in);
            struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
            rt_db_internal_init(&back);
            const struct rt_functab *ftp = in.idb_meth;
            if (dbip->dbi_version == 5) {
                if (rt_db_cvt_to_external5(&ext, dp->d_namep, &in, 1.0, dbip, NULL,
                                           in.idb_major_type) == 0 &&
                    rt_db_external5_to_internal5(&back, &ext, dp->d_namep, dbip, NULL, NULL) >= 0) {
                    text_ops(&back);
                    c->back++;
                }
            } else if (ftp->ft_export4 && ftp->ft_export4(&ext, &in, 1.0, dbip, NULL) == 0 &&
                       ftp->ft_import4(&back, &ext, NULL, dbip, NULL) == 0) {
                back.idb_meth = ftp;
                text_ops(&back);
                c->back++;
            }
            rt_db_free_internal(&back);
            ku_free_external(&ext);
            rt_db_free_internal(&in);
        }
    }
}

/* Runs one case; false on a fatal error.  No object with a destructor is
 * created between the recovery point and the work. */
bool exercise(const char *path, Counts *c)
{
    static thread_local struct ku_recovery_point rp;
    if (setjmp(rp.jb) != 0)
        return false;
    ku_recovery_arm(&rp);
    for (const char *mode : { "r", "rw" }) {
        struct db_i *dbip = db_open(path, mode);
        if (dbip) {
            if (db_dirbuild(dbip) == 0)
                import_all(dbip, c);
            db_close(dbip);
        }
    }
    ku_recovery_disarm(&rp);
    rt_color_free();
    return true;
}

std::vector<std::string> case_files()
{
    std::vector<std::string> files;
    for (std::string dir : { std::string(KORVID_TEST_DATA) + "/fuzz_cases_import",
                             std::string(KORVID_TEST_DATA) + "/../../fuzz/corpus/db_import" }) {
        DIR *d = opendir(dir.c_str());
        if (!d)
            continue;
        while (struct dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                files.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    return files;
}

TEST(DbImportRegress, KeptInputsAreHandledWithoutFatalErrors)
{
    unsetenv("VIRER_V4FLIP");
    std::vector<std::string> files = case_files();
    ASSERT_GE(files.size(), 2u);
    Counts total;
    for (const std::string &f : files) {
        SCOPED_TRACE(f);
        FILE *fp = fopen(f.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        ot_bytes raw;
        int ch;
        while ((ch = fgetc(fp)) != EOF)
            raw.push_back((uint8_t)ch);
        fclose(fp);
        ot_file img(lay_out(raw), "regress");
        kt::LogCapture quiet;
        Counts c;
        EXPECT_TRUE(exercise(img.path.c_str(), &c));
        total.read += c.read;
        total.back += c.back;
    }
    /* the seeds hold ellipsoids, spheres and arrays of both versions */
    EXPECT_GE(total.read, 6);
    EXPECT_GE(total.back, 6);
}

} // namespace
