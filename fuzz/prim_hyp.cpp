/*
 * prim_hyp.cpp: libFuzzer target for the hyperboloid of one sheet's
 * version 5 body.  The first input byte picks the form: bit 0 set, the
 * next 128 bytes are a placement matrix; bits 1 and 2 pick the
 * tessellation's tolerances (absolute, in parts of the box's diagonal).  The rest is the body.  Every record read is
 * described, boxed, measured, drawn, tessellated, written and read back,
 * prepared and shot by rays through its box and from its centre.
 */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ku/external.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/vls.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/hyp.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "fuzz_shapes.h"

namespace {

/* Tolerances absolute in the solid's own size and no normal tolerance, so
 * that no shape of extreme proportions asks for tens of thousands of faces
 * (the coplanar merge of long thin faces is slow) of every input. */
void draw(struct rt_db_internal *ip, int sel, const point_t lo, const point_t hi)
{
    static const double parts[4] = { 0.05, 0.02, 0.1, 0.2 };
    vect_t diag;
    KN_VSUB2(diag, hi, lo);
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, parts[(sel >> 1) & 3] * KN_MAGNITUDE(diag), 0, 0 };
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct ku_list head;

    ku_list_init(&head);
    OBJ[ID_HYP].ft_plot(&head, ip, &tt, &tol, NULL);
    fuzz_vlist_release(&head);
    struct model *m = nmg_mm();
    struct nmgregion *r = NULL;
    OBJ[ID_HYP].ft_tessellate(&r, m, ip, &tt, &tol);
    nmg_km(m);
}

void use(struct rt_db_internal *ip, int sel)
{
    const struct rt_functab *ftp = &OBJ[ID_HYP];
    struct ku_vls s = KU_VLS_INIT_ZERO;
    point_t lo, hi, cent;
    fastf_t vol;

    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    ku_vls_free(&s);
    ftp->ft_bbox(ip, &lo, &hi, NULL);
    ftp->ft_volume(&vol, ip);
    ftp->ft_centroid(&cent, ip);
    draw(ip, sel, lo, hi);
    fuzz_round_trip(ip, ID_HYP, 5);
    fuzz_shoot(ip, ID_HYP, FUZZ_SHOOT_CURVE | FUZZ_SHOOT_UV | FUZZ_SHOOT_INSIDE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct fuzz_input fi;
    struct rt_db_internal in;

    fuzz_quiet_log();
    if (!fuzz_split(&fi, data, size, 1))
        return 0;
    rt_db_internal_init(&in);
    if (fuzz_import(&in, &fi, ID_HYP, 5, NULL) == 0)
        use(&in, fi.sel);
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    return 0;
}
