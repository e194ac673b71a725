/*
 * prim_brep.cpp: boundary representations through a shape's own
 * tessellation into a temporary model.
 *
 * Invariant: the temporary model and record never outlive the call; the
 * caller's record is only borrowed.
 */
#include "virer/primitives/common/prim_brep.h"

#include "kg/tess_tol.h"
#include "ku/avs.h"
#include "ku/log.h"
#include "ku/magic.h"
#include "kn/tol.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"
#include "virer/primitives/nmg_brep.h"
#include "voziva/nmg.h"

void prim_brep_from_tess(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol,
                         prim_brep_tess_fn tess, const char *who)
{
    struct rt_db_internal tmp;
    struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0.0, 0.01, 0.0 };
    struct nmgregion *r = NULL;
    const struct kn_tol deftol = KN_TOL_INIT_DEFAULT;

    if (rt_brep_conv_target(b, who) != RT_BREP_CONV_OK)
        return;
    if (!tol)
        tol = &deftol;
    RT_CK_DB_INTERNAL(ip);
    rt_db_internal_init(&tmp);
    tmp.idb_major_type = -1;
    tmp.idb_type = -1;
    tmp.idb_meth = NULL;
    tmp.idb_ptr = ip->idb_ptr;
    struct model *m = nmg_mm();
    int rc = tess(&r, m, &tmp, &ttol, tol);
    if (rc != 0 || !r) {
        ku_log("%s: the tessellation failed: no boundary representation made\n", who);
    } else {
        tmp.idb_ptr = m;
        rt_nmg_brep(b, &tmp, tol);
    }
    nmg_km(m);
    tmp.idb_ptr = NULL;
    ku_avs_free(&tmp.idb_avs);
}
