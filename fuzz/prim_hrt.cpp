/*
 * prim_hrt.cpp: libFuzzer target for the heart's version 5 body.  When
 * the first input byte is odd the next 128 bytes are a placement matrix;
 * the rest is the body.  Every record read is described, measured (only
 * for axes of sane size, the integration being slow), boxed, drawn,
 * written and read back, prepared and shot by rays through its box.
 */
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ku/external.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/vls.h"
#include "kg/tess_tol.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/hrt.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "virer/rtg.h"
#include "fuzz_shapes.h"

namespace {


void draw(struct rt_db_internal *ip)
{
    struct ku_list head;
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, 0, 0.01, 0 };

    ku_list_init(&head);
    OBJ[ID_HRT].ft_plot(&head, ip, &tt, NULL, NULL);
    fuzz_vlist_release(&head);
}

void use(struct rt_db_internal *ip)
{
    const struct rt_functab *ftp = &OBJ[ID_HRT];
    struct ku_vls s = KU_VLS_INIT_ZERO;
    point_t lo, hi;

    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    ku_vls_free(&s);
    ftp->ft_bbox(ip, &lo, &hi, NULL);
    draw(ip);
    fuzz_round_trip(ip, ID_HRT, 5);
    fuzz_shoot(ip, ID_HRT, 0);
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
    if (fuzz_import(&in, &fi, ID_HRT, 5, NULL) == 0)
        use(&in);
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    return 0;
}
