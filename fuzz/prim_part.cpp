/*
 * prim_part.cpp: libFuzzer target for the stored forms of the particle
 * and the grip.  The first input byte chooses the row, the version and
 * whether the next 128 bytes are a placement matrix; the rest is the body.
 * Every record read is described, measured, exported and read back, and a
 * particle is tessellated at the default tolerance (a few hundred faces at
 * most), prepared and shot by a few rays through its box.
 */
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ku/external.h"
#include "ku/log.h"
#include "ku/vls.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "voziva/nmg.h"
#include "fuzz_shapes.h"

namespace {

/* A tessellation in a model of its own, freed again. */
void tessellate(struct rt_db_internal *ip, int id)
{
    const struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0.0, 0.01, 0.0 };
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct model *m = nmg_mm();
    struct nmgregion *r = NULL;
    OBJ[id].ft_tessellate(&r, m, ip, &ttol, &tol);
    nmg_km(m);
}

void use(struct rt_db_internal *ip, int id, int version)
{
    const struct rt_functab *ftp = &OBJ[id];
    struct ku_vls s = KU_VLS_INIT_ZERO;
    fastf_t m;
    point_t lo, hi;

    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    ku_vls_free(&s);
    if (ftp->ft_volume) {
        ftp->ft_volume(&m, ip);
        ftp->ft_surf_area(&m, ip);
        ftp->ft_centroid(&lo, ip);
        ftp->ft_bbox(ip, &lo, &hi, NULL);
    }
    fuzz_round_trip(ip, id, version);
    if (id == ID_PARTICLE)
        tessellate(ip, id);
    fuzz_shoot(ip, id, FUZZ_SHOOT_CURVE | FUZZ_SHOOT_UV);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_quiet_log();
    if (size < 1)
        return 0;
    int sel = data[0];
    int id = (sel & 1) ? ID_GRIP : ID_PARTICLE;
    int version = (sel & 2) ? 4 : 5;
    fastf_t mat[16];
    const fastf_t *matp = NULL;
    data++;
    size--;
    if ((sel & 4) && size >= sizeof(mat)) {
        memcpy(mat, data, sizeof(mat));
        matp = mat;
        data += sizeof(mat);
        size -= sizeof(mat);
    }
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = const_cast<uint8_t *>(data);
    ext.ext_nbytes = size;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    const struct rt_functab *ftp = &OBJ[id];
    int ret = version == 5 ? ftp->ft_import5(&in, &ext, matp, NULL, NULL)
                           : ftp->ft_import4(&in, &ext, matp, NULL, NULL);
    if (ret == 0) {
        use(&in, id, version);
        rt_db_free_internal(&in);
    }
    return 0;
}
