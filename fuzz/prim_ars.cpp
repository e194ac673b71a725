/*
 * prim_ars.cpp: libFuzzer target for the stored forms of the triangle-
 * strip solid.  The first input byte chooses the version (and, for
 * version 4, a database of the other byte order) and whether the next 128
 * bytes are a placement matrix; the rest is the body.  Every record read
 * is described, listed through get, boxed, drawn, exported and read back;
 * records of modest size are also tessellated, prepared and shot.
 */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ku/external.h"
#include "ku/list.h"
#include "ku/vls.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ars.h"
#include "voziva/nmg.h"
#include "fuzz_shapes.h"

namespace {

/* Points beyond which tessellation and preparation are skipped. */
const size_t kMaxPoints = 2048;

void use(struct rt_db_internal *ip, int version)
{
    const struct rt_functab *ftp = &OBJ[ID_ARS];
    const struct rt_ars_internal *ars = (const struct rt_ars_internal *)ip->idb_ptr;
    struct ku_vls s = KU_VLS_INIT_ZERO;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct ku_list head;
    point_t lo, hi;

    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    ftp->ft_get(&s, ip, NULL);
    ftp->ft_get(&s, ip, "C1P2");
    ftp->ft_get(&s, ip, "C0");
    ku_vls_free(&s);
    ftp->ft_bbox(ip, &lo, &hi, NULL);
    ku_list_init(&head);
    ftp->ft_plot(&head, ip, NULL, &tol, NULL);
    fuzz_vlist_release(&head);
    fuzz_round_trip(ip, ID_ARS, version);
    if (ars->ncurves * ars->pts_per_curve <= kMaxPoints) {
        fuzz_tessellate(ip, ID_ARS, NULL);
        fuzz_shoot(ip, ID_ARS, FUZZ_SHOOT_CURVE | FUZZ_SHOOT_UV | FUZZ_SHOOT_INSIDE);
    }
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
    struct db_i dbi;
    memset((void *)&dbi, 0, sizeof(dbi));
    dbi.dbi_magic = RT_DBI_MAGIC;
    dbi.dbi_version = -4; /* a version 4 database of the other byte order */
    rt_db_internal_init(&in);
    if (fuzz_import(&in, &fi, ID_ARS, version, (fi.sel & 4) ? &dbi : NULL) == 0)
        use(&in, version);
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    return 0;
}
