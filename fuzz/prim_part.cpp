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
        fuzz_tessellate(ip, id, NULL);
    fuzz_shoot(ip, id, FUZZ_SHOOT_CURVE | FUZZ_SHOOT_UV);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct fuzz_input fi;
    struct rt_db_internal in;

    fuzz_quiet_log();
    if (!fuzz_split(&fi, data, size, 4))
        return 0;
    int id = (fi.sel & 1) ? ID_GRIP : ID_PARTICLE;
    int version = (fi.sel & 2) ? 4 : 5;
    rt_db_internal_init(&in);
    if (fuzz_import(&in, &fi, id, version, NULL) == 0)
        use(&in, id, version);
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    return 0;
}
