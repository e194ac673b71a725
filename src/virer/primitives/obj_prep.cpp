/*
 * obj_prep.cpp: the preparation dispatchers: a solid's type id picks its
 * row of OBJ, whose ft_prep or ft_prep_serialize slot does the work.
 *
 * Invariant: the table is read only for ids 0 .. ID_MAXIMUM; every
 * record handed in is checked before a slot sees it.
 */
#include "virer/obj_prep.h"

#include "ku/bomb.h"
#include "ku/external.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"

/* The row of stp's type id, or null for an id outside the table. */
static const struct rt_functab *obj_prep_row(const struct soltab *stp)
{
    if (stp->st_id < 0 || stp->st_id > ID_MAXIMUM)
        return NULL;
    return &OBJ[stp->st_id];
}

int rt_obj_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    if (!stp || !ip)
        return RT_OBJ_PREP_MISSING_ARG;
    RT_CK_SOLTAB(stp);
    RT_CK_DB_INTERNAL(ip);
    if (rtip)
        RT_CK_RTI(rtip);
    const struct rt_functab *ftp = obj_prep_row(stp);
    if (!ftp)
        return RT_OBJ_PREP_BAD_ID;
    if (!ftp->ft_prep)
        return RT_OBJ_PREP_NO_SLOT;
    return ftp->ft_prep(stp, ip, rtip);
}

int rt_obj_prep_serialize(struct soltab *stp, const struct rt_db_internal *ip,
                          struct ku_external *external, size_t *version)
{
    if (!stp || !ip || !external || !version)
        return RT_OBJ_PREP_MISSING_ARG;
    RT_CK_SOLTAB(stp);
    RT_CK_DB_INTERNAL(ip);
    KU_CK_EXTERNAL(external);
    const struct rt_functab *ftp = obj_prep_row(stp);
    if (!ftp)
        return RT_OBJ_PREP_BAD_ID;
    if (!ftp->ft_prep_serialize)
        return RT_OBJ_PREP_NO_SLOT;
    return ftp->ft_prep_serialize(stp, ip, external, version);
}
