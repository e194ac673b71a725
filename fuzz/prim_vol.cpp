/*
 * prim_vol.cpp: libFuzzer target for the voxel volume: its stored body
 * and the voxel file it names.  Input: a selector byte (bit 0: a
 * placement matrix of 128 bytes follows; bit 1: the body is a version 4
 * record), two bytes of body length (low byte first), the body, then the
 * voxel file's bytes, written as "d" beside a database on disk.  Every
 * record read is described, asked for its attributes, measured, boxed,
 * drawn, written and read back, tessellated, prepared and shot by rays
 * through its box.  Bodies naming absolute paths are skipped, so that the
 * target reads only its own scratch files.
 */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "ku/external.h"
#include "ku/list.h"
#include "ku/vls.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/vol.h"
#include "voziva/nmg.h"
#include "fuzz_shapes.h"

namespace {

/* The scratch directory of the voxel file and its database, made once;
 * the working directory moves there so that relative names stay in it. */
struct Scratch {
    std::string dir;
    struct db_i *dbip = nullptr;
    Scratch()
    {
        char tmpl[] = "/tmp/korvid-fuzz-vol-XXXXXX";
        if (mkdtemp(tmpl) && chdir(tmpl) == 0) {
            dir = tmpl;
            dbip = db_create((dir + "/t.g").c_str(), 5);
        }
    }
};

Scratch &scratch()
{
    static Scratch s;
    return s;
}

void write_data(const uint8_t *data, size_t size)
{
    std::string path = scratch().dir + "/d";
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp)
        return;
    if (size)
        fwrite(data, 1, size, fp);
    fclose(fp);
}

void use(struct rt_db_internal *ip)
{
    const struct rt_functab *ftp = &OBJ[ID_VOL];
    struct ku_vls s = KU_VLS_INIT_ZERO;
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, 0, 0.01, 0 };
    struct ku_list head;
    point_t lo, hi, c;
    fastf_t area, vol;

    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    ftp->ft_get(&s, ip, NULL);
    ku_vls_free(&s);
    KN_VSETALL(lo, INFINITY);
    KN_VSETALL(hi, -INFINITY);
    ftp->ft_bbox(ip, &lo, &hi, NULL);
    ftp->ft_volume(&vol, ip);
    ftp->ft_surf_area(&area, ip);
    ftp->ft_centroid(&c, ip);
    ku_list_init(&head);
    ftp->ft_plot(&head, ip, &tt, NULL, NULL);
    fuzz_vlist_release(&head);
    {
        struct model *m = nmg_mm();
        struct nmgregion *r = NULL;
        struct kn_tol tol = { KN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6 };
        ftp->ft_tessellate(&r, m, ip, &tt, &tol);
        nmg_km(m);
    }
    fuzz_round_trip(ip, ID_VOL, 5);
    fuzz_round_trip(ip, ID_VOL, 4);
    fuzz_shoot(ip, ID_VOL, FUZZ_SHOOT_CURVE | FUZZ_SHOOT_UV | FUZZ_SHOOT_INSIDE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_quiet_log();
    if (size < 3 || !scratch().dbip)
        return 0;
    int sel = data[0];
    fastf_t mat[16];
    const fastf_t *matp = NULL;
    data++;
    size--;
    if ((sel & 1) && size >= sizeof(mat)) {
        memcpy(mat, data, sizeof(mat));
        matp = mat;
        data += sizeof(mat);
        size -= sizeof(mat);
    }
    if (size < 2)
        return 0;
    size_t blen = (size_t)data[0] | (size_t)data[1] << 8;
    data += 2;
    size -= 2;
    if (blen > size)
        blen = size;
    if (memchr(data, '/', blen))
        return 0;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = const_cast<uint8_t *>(data);
    ext.ext_nbytes = blen;
    write_data(data + blen, size - blen);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    int r = (sel & 2) ? OBJ[ID_VOL].ft_import4(&in, &ext, matp, scratch().dbip, NULL)
                      : OBJ[ID_VOL].ft_import5(&in, &ext, matp, scratch().dbip, NULL);
    if (r == 0) {
        use(&in);
        rt_db_free_internal(&in);
    }
    return 0;
}
