/*
 * superell_tess.cpp: the superellipsoid's tessellation slot, which refuses:
 * the shape has no mesh of its own yet.
 *
 * Invariant: nothing is made, and the caller's region pointer (which may
 * be uninitialised) is never read.
 */
#include "virer/primitives/superell_tess.h"

#include "ku/bomb.h"
#include "ku/log.h"
#include "virer/internal.h"
#include "voziva/nmg.h"

#define SUPERELL_TESS_REFUSED (-1)

int rt_superell_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                     const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    (void)r;
    (void)ttol;
    (void)tol;
    if (m)
        NMG_CK_MODEL(m);
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    ku_log("called rt_superell_tess()\n");
    return SUPERELL_TESS_REFUSED;
}
