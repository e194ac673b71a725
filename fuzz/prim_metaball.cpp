/*
 * prim_metaball.cpp: libFuzzer target for the metaball's stored body.
 * The first input byte says whether the next 128 bytes are a placement
 * matrix; the rest is the body.  Every record read is described, listed
 * through get, boxed, drawn, exported and read back, tessellated,
 * prepared and shot by rays through its box.  Records of many points skip
 * the walks of the field, whose cost grows with the count, to keep each
 * input fast.
 */
#include <stddef.h>
#include <stdint.h>

#include "ku/list.h"
#include "ku/vls.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/metaball.h"
#include "fuzz_shapes.h"

namespace {

const int kMaxWalked = 8;

void use(struct rt_db_internal *ip)
{
    const struct rt_functab *ftp = &OBJ[ID_METABALL];
    const struct rt_metaball_internal *mb = (const struct rt_metaball_internal *)ip->idb_ptr;
    struct ku_vls s = KU_VLS_INIT_ZERO;
    struct ku_list head;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    point_t lo, hi;

    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    ftp->ft_get(&s, ip, NULL);
    ku_vls_free(&s);
    ftp->ft_bbox(ip, &lo, &hi, NULL);
    ku_list_init(&head);
    ftp->ft_plot(&head, ip, NULL, &tol, NULL);
    fuzz_vlist_release(&head);
    fuzz_round_trip(ip, ID_METABALL, 5);
    if (rt_metaball_count(mb) > kMaxWalked)
        return;
    /* side r / 4: few cubes, every kind of corner pattern still met */
    const struct kg_tess_tol coarse = { KG_TESS_TOL_MAGIC, 0.0, 0.05, 0.0 };
    fuzz_tessellate(ip, ID_METABALL, &coarse);
    /* preparation takes the record: last */
    fuzz_shoot(ip, ID_METABALL, FUZZ_SHOOT_CURVE | FUZZ_SHOOT_UV | FUZZ_SHOOT_INSIDE);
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
    if (fuzz_import(&in, &fi, ID_METABALL, 5, NULL) == 0)
        use(&in);
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    return 0;
}
