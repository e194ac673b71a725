/*
 * prim_dsp.cpp: libFuzzer target for the displacement map: its stored
 * body and the elevations it names.  Input: a selector byte (bit 0: a
 * placement matrix of 128 bytes follows; bit 1: the body is a version 4
 * record; bit 2: the elevations come from a uniform binary object "o" of
 * an in-memory database, else from the data file "d" beside a database on
 * disk; bit 3: the object holds bytes, not 16-bit values; bit 4: the
 * debug bit of the terrain trace is on), two bytes of body length (low
 * byte first), the body, then the data bytes.  Every record read is
 * described, listed, boxed, drawn, written and read back, tessellated,
 * prepared and shot by rays through its box.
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
#include "ku/mapped_file.h"
#include "ku/vls.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/db5.h"
#include "virer/db_i.h"
#include "virer/debug.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/dsp.h"
#include "virer/wdb.h"
#include "voziva/nmg.h"
#include "fuzz_shapes.h"

namespace {

/* The scratch directory of the data file and its database, made once;
 * the trace's plot files are written into it. */
struct Scratch {
    std::string dir;
    struct db_i *dbip = nullptr;
    Scratch()
    {
        char tmpl[] = "/tmp/korvid-fuzz-dsp-XXXXXX";
        if (mkdtemp(tmpl)) {
            dir = tmpl;
            dbip = db_create((dir + "/t.g").c_str(), 5);
            if (chdir(dir.c_str()) != 0)
                dir.clear();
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
    std::string tmp = path + ".new";
    FILE *fp = fopen(tmp.c_str(), "wb");
    if (!fp)
        return;
    if (size)
        fwrite(data, 1, size, fp);
    fclose(fp);
    /* replaced, never rewritten in place: a mapped image stays intact */
    rename(tmp.c_str(), path.c_str());
}

struct db_i *object_db(const uint8_t *data, size_t size, int minor)
{
    struct db_i *dbip = db_open_inmem();
    struct ku_external body = KU_EXTERNAL_INIT_ZERO, obj = KU_EXTERNAL_INIT_ZERO;
    body.ext_buf = const_cast<uint8_t *>(data);
    body.ext_nbytes = size;
    db5_export_object3(&obj, DB5_DLI_APPLICATION, "o", 0, NULL, &body, DB5_MAJORTYPE_BINUNIF, minor,
                       0, 0);
    wdb_export_external(dbip->dbi_wdb, &obj, "o", 0, (unsigned char)minor);
    return dbip;
}

void use(struct rt_db_internal *ip)
{
    const struct rt_functab *ftp = &OBJ[ID_DSP];
    struct ku_vls s = KU_VLS_INIT_ZERO;
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, 0, 0.01, 0 };
    struct ku_list head;
    point_t lo, hi;

    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    ftp->ft_get(&s, ip, NULL);
    ftp->ft_get(&s, ip, "stom");
    ku_vls_free(&s);
    ftp->ft_bbox(ip, &lo, &hi, NULL);
    ku_list_init(&head);
    ftp->ft_plot(&head, ip, &tt, NULL, NULL);
    fuzz_vlist_release(&head);
    {
        const struct rt_dsp_internal *d = (const struct rt_dsp_internal *)ip->idb_ptr;
        /* a shell of many cells takes long: small grids only */
        if ((uint64_t)d->dsp_width * d->dsp_length <= 4096) {
            struct model *m = nmg_mm();
            struct nmgregion *r = NULL;
            struct kn_tol tol = { KN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6 };
            ftp->ft_tessellate(&r, m, ip, &tt, &tol);
            nmg_km(m);
        }
    }
    fuzz_round_trip(ip, ID_DSP, 5);
    fuzz_round_trip(ip, ID_DSP, 4);
    fuzz_shoot(ip, ID_DSP, FUZZ_SHOOT_CURVE | FUZZ_SHOOT_UV | FUZZ_SHOOT_INSIDE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_quiet_log();
    if (size < 3 || !scratch().dbip || scratch().dir.empty())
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
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = const_cast<uint8_t *>(data);
    ext.ext_nbytes = blen;
    const uint8_t *elev = data + blen;
    size_t nelev = size - blen;

    struct db_i *dbip;
    if (sel & 4) {
        dbip = object_db(elev, nelev,
                         (sel & 8) ? DB5_MINORTYPE_BINU_8BITINT_U : DB5_MINORTYPE_BINU_16BITINT_U);
    } else {
        write_data(elev, nelev);
        dbip = scratch().dbip;
    }
    uint32_t saved = rt_debug;
    if (sel & 16)
        rt_debug |= RT_DEBUG_HF;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    int r = (sel & 2) ? OBJ[ID_DSP].ft_import4(&in, &ext, matp, dbip, NULL)
                      : OBJ[ID_DSP].ft_import5(&in, &ext, matp, dbip, NULL);
    if (r == 0) {
        use(&in);
        rt_db_free_internal(&in);
    }
    rt_debug = saved;
    if (sel & 16)
        fuzz_remove_plot_files();
    if (sel & 4)
        wdb_close(dbip->dbi_wdb);
    ku_free_mapped_files(0);
    return 0;
}
