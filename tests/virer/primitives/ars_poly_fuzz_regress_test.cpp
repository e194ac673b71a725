/*
 * ars_poly_fuzz_regress_test.cpp: inputs that once made the strip-solid
 * or polysolid fuzz targets fail, run as the targets run them (first
 * byte: bit 0 version 4 for the strip solid, bit 1 a placement matrix in
 * the next 128 bytes, bit 2 a database of the other byte order): read,
 * described, listed, boxed, drawn, written and read back, tessellated,
 * prepared and shot.  None may be fatal.
 */
#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/vls.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "voziva/nmg.h"
#include "kt_fatal.h"
#include "../../../fuzz/fuzz_shapes.h"

namespace {

std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> b;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
        return b;
    int c;
    while ((c = fgetc(fp)) != EOF)
        b.push_back((uint8_t)c);
    fclose(fp);
    return b;
}

/* Everything the targets do with one input of row id. */
void exercise(int id, const uint8_t *data, size_t size)
{
    const struct rt_functab *ftp = &OBJ[id];
    int sel = data[0];
    int version = (id == ID_POLY || (sel & 1)) ? 4 : 5;
    fastf_t mat[16];
    const fastf_t *matp = NULL;
    struct db_i dbi = { 0 };
    const struct db_i *dbip = NULL;
    data++;
    size--;
    if ((sel & 2) && size >= sizeof(mat)) {
        memcpy(mat, data, sizeof(mat));
        matp = mat;
        data += sizeof(mat);
        size -= sizeof(mat);
    }
    if (sel & 4) {
        dbi.dbi_magic = RT_DBI_MAGIC;
        dbi.dbi_version = -4;
        dbip = &dbi;
    }
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = const_cast<uint8_t *>(data);
    ext.ext_nbytes = size;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    int ret = version == 5 ? ftp->ft_import5(&in, &ext, matp, dbip, NULL)
                           : ftp->ft_import4(&in, &ext, matp, dbip, NULL);
    if (ret == 0) {
        struct ku_vls s = KU_VLS_INIT_ZERO;
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0, 0.01, 0 };
        struct ku_list head;
        point_t lo, hi;
        ftp->ft_describe(&s, &in, 1, 1 / 25.4);
        ftp->ft_get(&s, &in, NULL);
        ku_vls_free(&s);
        ftp->ft_bbox(&in, &lo, &hi, NULL);
        ku_list_init(&head);
        ftp->ft_plot(&head, &in, NULL, &tol, NULL);
        fuzz_vlist_release(&head);
        fuzz_round_trip(&in, id, version);
        struct model *m = nmg_mm();
        struct nmgregion *r = NULL;
        ftp->ft_tessellate(&r, m, &in, &ttol, &tol);
        nmg_km(m);
        fuzz_shoot(&in, id, FUZZ_SHOOT_CURVE | FUZZ_SHOOT_UV | FUZZ_SHOOT_INSIDE);
    }
    if (in.idb_ptr)
        rt_db_free_internal(&in);
}

void run_dir(int id, const char *name)
{
    std::string dir = std::string(KORVID_TEST_DATA) + "/" + name;
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    int n = 0;
    kt::LogCapture quiet;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        SCOPED_TRACE(e->d_name);
        std::vector<uint8_t> data = read_file(dir + "/" + e->d_name);
        ASSERT_FALSE(data.empty());
        EXPECT_FALSE(kt::raises_fatal([&] { exercise(id, data.data(), data.size()); }));
        n++;
    }
    closedir(d);
    EXPECT_GE(n, 1);
}

TEST(ArsPolyFuzzRegress, KeptInputsPassTheTargetsChecks)
{
    run_dir(ID_ARS, "ars_fuzz_cases");
    run_dir(ID_POLY, "poly_fuzz_cases");
}

} // namespace
