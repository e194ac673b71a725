/*
 * prim_arbn.cpp: libFuzzer target for the stored forms of the polyhedron
 * bounded by planes.  The first input byte chooses the version and
 * whether the next 128 bytes are a placement matrix; the rest is the body.
 * Every record read is described, listed through get, measured, boxed,
 * drawn, exported and read back, tessellated, prepared and shot by rays
 * through its box.  Records of many planes skip the slots whose corner search grows
 * with the fourth power of the count, to keep each input fast.
 */
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ku/external.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/vls.h"
#include "kn/tol.h"
#include "kg/tess_tol.h"
#include "voziva/nmg.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/arbn.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "virer/rtg.h"
#include "fuzz_shapes.h"

namespace {

const size_t kMaxSearched = 24;


void draw(struct rt_db_internal *ip)
{
    struct ku_list head;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;

    ku_list_init(&head);
    OBJ[ID_ARBN].ft_plot(&head, ip, NULL, &tol, NULL);
    fuzz_vlist_release(&head);
}

void use(struct rt_db_internal *ip, int version)
{
    const struct rt_functab *ftp = &OBJ[ID_ARBN];
    const struct rt_arbn_internal *aip = (const struct rt_arbn_internal *)ip->idb_ptr;
    struct ku_vls s = KU_VLS_INIT_ZERO;
    fastf_t m = 0;
    point_t lo, hi;

    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    ftp->ft_get(&s, ip, NULL);
    ftp->ft_get(&s, ip, "P0");
    ku_vls_free(&s);
    if (aip->neqn <= kMaxSearched) {
        ftp->ft_volume(&m, ip);
        ftp->ft_surf_area(&m, ip);
        ftp->ft_centroid(&lo, ip);
        ftp->ft_bbox(ip, &lo, &hi, NULL);
        draw(ip);
    }
    fuzz_round_trip(ip, ID_ARBN, version);
    if (aip->neqn <= kMaxSearched)
        fuzz_tessellate(ip, ID_ARBN, NULL);
    /* preparation takes the record: last */
    if (aip->neqn <= kMaxSearched)
        fuzz_shoot(ip, ID_ARBN, FUZZ_SHOOT_CURVE | FUZZ_SHOOT_UV);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct fuzz_input fi;
    struct rt_db_internal in;

    fuzz_quiet_log();
    if (!fuzz_split(&fi, data, size, 2))
        return 0;
    int version = (fi.sel & 1) ? 4 : 5;
    rt_db_internal_init(&in);
    if (fuzz_import(&in, &fi, ID_ARBN, version, NULL) == 0)
        use(&in, version);
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    return 0;
}
