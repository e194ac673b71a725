/*
 * fuzz_extrude.h: what the extrusion's fuzz target does with one input,
 * shared with the regression test that replays its findings.  The first
 * input byte chooses the version and whether the next 128 bytes are a
 * placement matrix, the next two bytes (big-endian) the length of the
 * extrusion's body or record; the rest is a version 5 sketch body.  Every
 * extrusion read is described, listed, exported and read back; with its
 * sketch it is also transformed into a copy, bounded, measured, plotted,
 * prepared and shot, and tessellated.
 */
#ifndef FUZZ_EXTRUDE_H
#define FUZZ_EXTRUDE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "ku/external.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/extrude.h"
#include "virer/primitives/sketch.h"
#include "voziva/nmg.h"
#include "fuzz_shapes.h"

static inline void fuzz_extrude_text(struct rt_db_internal *ip, int version)
{
    const struct rt_functab *ftp = &OBJ[ID_EXTRUDE];
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    (void)ftp->ft_get(&s, ip, NULL);
    ku_vls_free(&s);
    fuzz_round_trip(ip, ID_EXTRUDE, version);
}

static inline void fuzz_extrude_solid(struct rt_db_internal *ip)
{
    const struct rt_functab *ftp = &OBJ[ID_EXTRUDE];
    const struct rt_extrude_internal *eip = (const struct rt_extrude_internal *)ip->idb_ptr;
    static const fastf_t twice[16] = { 2, 0, 0, 1, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1 };
    struct rt_db_internal out;
    rt_db_internal_init(&out);
    if (ftp->ft_xform(&out, twice, ip, 0, NULL) == 0)
        rt_db_free_internal(&out);
    struct kn_tol tol = { KN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6 };
    point_t min, max;
    (void)ftp->ft_bbox(ip, &min, &max, &tol);
    fastf_t vol;
    ftp->ft_volume(&vol, ip);
    if (eip->sketch->curve.count <= 4) {
        point_t c;
        ftp->ft_centroid(&c, ip);
    }
    struct ku_list vhead;
    ku_list_init(&vhead);
    struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0.0, 0.01, 10 };
    (void)ftp->ft_plot(&vhead, ip, &ttol, &tol, NULL);
    fuzz_vlist_release(&vhead);
    fuzz_shoot(ip, ID_EXTRUDE, FUZZ_SHOOT_INSIDE | FUZZ_SHOOT_CURVE | FUZZ_SHOOT_UV);
    if (eip->sketch->curve.count <= 16) {
        struct model *m = nmg_mm();
        struct nmgregion *r = NULL;
        (void)ftp->ft_tessellate(&r, m, ip, &ttol, &tol);
        nmg_km(m);
    }
}

/* One input, as described above. */
static inline int fuzz_extrude_one(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    int sel = data[0];
    int version = (sel & 2) ? 4 : 5;
    size_t elen = (size_t)data[1] << 8 | data[2];
    data += 3;
    size -= 3;
    fastf_t mat[16];
    const fastf_t *matp = NULL;
    if ((sel & 4) && size >= sizeof(mat)) {
        memcpy(mat, data, sizeof(mat));
        matp = mat;
        data += sizeof(mat);
        size -= sizeof(mat);
    }
    if (elen > size)
        elen = size;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = const_cast<uint8_t *>(data);
    ext.ext_nbytes = elen;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    const struct rt_functab *ftp = &OBJ[ID_EXTRUDE];
    int rc = version == 5 ? ftp->ft_import5(&in, &ext, matp, NULL, NULL)
                          : ftp->ft_import4(&in, &ext, matp, NULL, NULL);
    if (rc != 0)
        return 0;
    fuzz_extrude_text(&in, version);
    struct ku_external sext = KU_EXTERNAL_INIT_ZERO;
    sext.ext_buf = const_cast<uint8_t *>(data + elen);
    sext.ext_nbytes = size - elen;
    struct rt_db_internal sk;
    rt_db_internal_init(&sk);
    if (rt_sketch_import5(&sk, &sext, NULL, NULL, NULL) == 0) {
        struct rt_extrude_internal *eip = (struct rt_extrude_internal *)in.idb_ptr;
        eip->sketch = (struct rt_sketch_internal *)sk.idb_ptr;
        sk.idb_ptr = NULL;
        rt_db_free_internal(&sk);
        fuzz_extrude_solid(&in);
    }
    rt_db_free_internal(&in);
    return 0;
}

#endif /* FUZZ_EXTRUDE_H */
