/*
 * prim_record.cpp: a new internal record for a wrapper, made from a row's
 * size and magic.
 *
 * Invariant: the record is zero but for its magic, and ip names the row
 * that frees it before the record is returned.
 */
#include <math.h>
#include <stdint.h>

#include "ku/bomb.h"
#include "ku/malloc.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/rt_tree.h"
#include "virer/primitives/common/prim.h"

void *rt_prim_new_record(struct rt_db_internal *ip, int major, int type,
                         const struct rt_functab *ftp, size_t size, uint32_t magic)
{
    void *rec;

    RT_CK_DB_INTERNAL(ip);
    if (size < sizeof(uint32_t))
        ku_bomb("rt_prim_new_record: record too small for its magic\n");
    ip->idb_major_type = major;
    ip->idb_type = type;
    ip->idb_meth = ftp;
    rec = ku_calloc(1, size, ku_identify_magic(magic));
    *(uint32_t *)rec = magic;
    ip->idb_ptr = rec;
    return rec;
}

void *rt_prim_new_internal(struct rt_db_internal *ip, int id)
{
    const struct rt_functab *ftp;

    if (id <= ID_NULL || id >= ID_MAXIMUM)
        ku_bomb("rt_prim_new_internal: type id has no row\n");
    ftp = &OBJ[id];
    RT_CK_FUNCTAB(ftp);
    return rt_prim_new_record(ip, 1, id, ftp, ftp->ft_internal_size, ftp->ft_internal_magic);
}

void rt_prim_bound_spheres(struct soltab *stp)
{
    vect_t half;

    KN_VADD2(stp->st_center, stp->st_min, stp->st_max);
    KN_VSCALE(stp->st_center, stp->st_center, 0.5);
    KN_VSUB2(half, stp->st_max, stp->st_min);
    KN_VSCALE(half, half, 0.5);
    stp->st_aradius = fmax(half[0], fmax(half[1], half[2]));
    stp->st_bradius = KN_MAGNITUDE(half);
}

void rt_prim_free_specific(struct soltab *stp, const char *label)
{
    if (stp->st_specific) {
        *(char *)stp->st_specific = 0;
        ku_free(stp->st_specific, label);
    }
    stp->st_specific = NULL;
}

void rt_prim_ifree(struct rt_db_internal *ip, const char *label)
{
    RT_CK_DB_INTERNAL(ip);
    ku_free(ip->idb_ptr, label);
    ip->idb_ptr = NULL;
}
