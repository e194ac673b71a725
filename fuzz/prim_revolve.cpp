/*
 * prim_revolve.cpp: libFuzzer target for the revolution with its sketch.
 * The first two input bytes give the length of a sketch body, which is
 * stored as the object "sk" of an in-memory database; the rest is the
 * revolution's body, imported through that database (so a body naming
 * "sk" loads the fuzzed sketch, and one naming itself or a missing object
 * takes the refusal paths).  Every revolution read is described, boxed,
 * plotted, refused by the tessellator, transformed, exported and read
 * back, prepared and shot (normals, curvature, surface parameters).
 */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kg/tess_tol.h"
#include "ku/external.h"
#include "ku/list.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/db5.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/revolve.h"
#include "virer/wdb.h"
#include "fuzz_shapes.h"

namespace {

/* body stored as object name of type id in dbip. */
void store(struct db_i *dbip, const char *name, int id, const uint8_t *data, size_t size)
{
    struct ku_external body = KU_EXTERNAL_INIT_ZERO, obj = KU_EXTERNAL_INIT_ZERO;
    body.ext_buf = const_cast<uint8_t *>(data);
    body.ext_nbytes = size;
    db5_export_object3(&obj, DB5_DLI_APPLICATION, name, 0, NULL, &body, 1, id, 0, 0);
    (void)wdb_export_external(dbip->dbi_wdb, &obj, name, RT_DIR_SOLID, (unsigned char)id);
}

void use(struct rt_db_internal *ip, struct db_i *dbip)
{
    const struct rt_functab *ftp = &OBJ[ID_REVOLVE];
    struct ku_vls s = KU_VLS_INIT_ZERO;

    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    ku_vls_free(&s);
    point_t lo, hi;
    (void)ftp->ft_bbox(ip, &lo, &hi, NULL);
    struct ku_list vhead;
    ku_list_init(&vhead);
    struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0.05, 0.01, 0.2 };
    (void)ftp->ft_plot(&vhead, ip, &ttol, NULL, NULL);
    fuzz_vlist_release(&vhead);
    struct nmgregion *r = NULL;
    (void)ftp->ft_tessellate(&r, NULL, ip, &ttol, NULL);
    fuzz_round_trip(ip, ID_REVOLVE, 5);
    /* a copy moved by a matrix, then the record itself in place */
    mat_t m;
    KN_MAT_IDN(m);
    m[3] = 2.5;
    m[15] = 0.5;
    struct rt_db_internal out;
    rt_db_internal_init(&out);
    if (ftp->ft_xform(&out, m, ip, 0, dbip) == 0)
        rt_db_free_internal(&out);
    (void)ftp->ft_xform(ip, m, ip, 0, dbip);
    fuzz_shoot(ip, ID_REVOLVE, FUZZ_SHOOT_CURVE | FUZZ_SHOOT_UV | FUZZ_SHOOT_INSIDE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_quiet_log();
    if (size < 2)
        return 0;
    size_t n = (size_t)data[0] << 8 | data[1];
    data += 2;
    size -= 2;
    if (n > size)
        n = size;
    struct db_i *dbip = db_open_inmem();
    store(dbip, "sk", ID_SKETCH, data, n);
    store(dbip, "self", ID_REVOLVE, data + n, size - n);

    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = const_cast<uint8_t *>(data + n);
    ext.ext_nbytes = size - n;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    if (OBJ[ID_REVOLVE].ft_import5(&in, &ext, NULL, dbip, NULL) == 0) {
        use(&in, dbip);
        rt_db_free_internal(&in);
    }
    db_update_nref(dbip, NULL);
    wdb_close(dbip->dbi_wdb);
    return 0;
}
