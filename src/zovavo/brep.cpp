/*
 * brep.cpp: mk_brep, the boundary-representation writer (zovavo/mk_brep.h).
 *
 * Invariant: the record handed to the store always holds its own copy of
 * the caller's B-rep; without one nothing is stored.
 */
#include "zovavo/mk_brep.h"

#include "ku/log.h"
#include "ku/malloc.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"
#include "virer/primitives/brep.h"
#include "virer/wdb.h"
#include "zovavo/wdb.h"

int mk_brep(struct rt_wdb *wdbp, const char *name, const kon::ON_Brep *brep)
{
    if (!brep) {
        ku_log("mk_brep: no BREP to store\n");
        return MK_FAIL;
    }
    kon::ON_Brep *copy = kon::ON_Brep::New(*brep);
    if (!copy) {
        ku_log("mk_brep: Unable to copy BREP\n");
        return MK_FAIL;
    }
    struct rt_brep_internal *bip = (struct rt_brep_internal *)ku_calloc(
        1, sizeof(struct rt_brep_internal), "rt_brep_internal");
    bip->magic = RT_BREP_INTERNAL_MAGIC;
    bip->brep = copy;
    return wdb_export(wdbp, name, bip, ID_BREP, mk_conv2mm);
}
