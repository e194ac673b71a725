/*
 * db_import.cpp: libFuzzer target for database images.  The first input
 * byte chooses how the rest is laid out (as is, behind a version 5 file
 * header, or behind a version 4 ident record); the image is opened from a
 * scratch file, mapped read-only and then read-write, its directory built,
 * and every object read through its row of OBJ, described, exported and
 * read back from the exported bytes.
 */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "ku/external.h"
#include "ku/log.h"
#include "ku/vls.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/dirbuild.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"

namespace {

int quiet(void *, const char *)
{
    return 0;
}

/* Text operations of the row, as an editor would call them. */
void text_ops(const struct rt_db_internal *ip)
{
    const struct rt_functab *ftp = ip->idb_meth;
    struct ku_vls s = KU_VLS_INIT_ZERO;

    if (ftp->ft_describe)
        ftp->ft_describe(&s, ip, 1, 1.0);
    if (ftp->ft_get)
        ftp->ft_get(&s, ip, NULL);
    ku_vls_free(&s);
}

/* Export ip and import the exported bytes again. */
void round_trip(struct rt_db_internal *ip, struct db_i *dbip, const char *name)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    struct rt_db_internal back;
    const struct rt_functab *ftp = ip->idb_meth;

    rt_db_internal_init(&back);
    if (dbip->dbi_version == 5) {
        if (rt_db_cvt_to_external5(&ext, name, ip, 1.0, dbip, NULL, ip->idb_major_type) == 0 &&
            rt_db_external5_to_internal5(&back, &ext, name, dbip, NULL, NULL) >= 0)
            text_ops(&back);
    } else if (ftp->ft_export4 && ftp->ft_export4(&ext, ip, 1.0, dbip, NULL) == 0 &&
               ftp->ft_import4 && ftp->ft_import4(&back, &ext, NULL, dbip, NULL) == 0) {
        back.idb_meth = ftp;
        text_ops(&back);
    }
    rt_db_free_internal(&back);
    ku_free_external(&ext);
}

void import_all(struct db_i *dbip)
{
    for (int i = 0; i < RT_DBNHASH; i++) {
        for (struct directory *dp = dbip->dbi_dirhash[i]; dp; dp = dp->d_next) {
            struct rt_db_internal in;
            if (rt_db_get_internal(&in, dp, dbip, NULL, NULL) < 0)
                continue;
            text_ops(&in);
            round_trip(&in, dbip, dp->d_namep);
            rt_db_free_internal(&in);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const uint8_t v5_header[8] = { 0x76, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35 };
    static std::string path;
    if (path.empty()) {
        ku_log_add_hook(quiet, NULL);
        unsetenv("VIRER_V4FLIP");
        const char *dir = getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/korvid_fuzz_db_" +
               std::to_string(getpid()) + ".g";
    }
    if (size < 1 || size > 65536)
        return 0;

    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    if (data[0] % 3 == 1) {
        fwrite(v5_header, 1, sizeof(v5_header), fp);
    } else if (data[0] % 3 == 2) {
        uint8_t ident[128] = { 'I', 1, 'v', '4', 0, 0, 0, 0, 'f', 'u', 'z', 'z' };
        fwrite(ident, 1, sizeof(ident), fp);
    }
    if (size > 1)
        fwrite(data + 1, 1, size - 1, fp);
    fclose(fp);

    /* mapped read-only first: the read-write build may add _GLOBAL */
    for (const char *mode : { "r", "rw" }) {
        struct db_i *dbip = db_open(path.c_str(), mode);
        if (dbip) {
            if (db_dirbuild(dbip) == 0)
                import_all(dbip);
            db_close(dbip);
        }
    }
    unlink(path.c_str());
    return 0;
}
