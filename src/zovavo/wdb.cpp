/*
 * wdb.cpp: the writers of eight-vertex solids, boxes and right cones.
 *
 * Invariant: a writer whose shape row cannot store the record refuses
 * before building it, so a failed write leaves neither an object nor an
 * orphaned record; otherwise the store consumes the record.
 */
#include "virer/wdb.h"

#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/tgc.h"
#include "zovavo/cone_fill.h"
#include "zovavo/wdb.h"

/* 1 when the row of id can export into the handle's database and free
 * its record; otherwise logs and gives 0. */
static int wdb_row_can_store(struct rt_wdb *wdbp, const char *name, int id)
{
    const struct rt_functab *ft = &OBJ[id];
    int v5 = wdbp->wdb_dbip->dbi_version >= 5;
    if ((v5 ? ft->ft_export5 : ft->ft_export4) && ft->ft_ifree)
        return 1;
    ku_log("mk(%s): type %s cannot be stored yet\n", name ? name : "", ft->ft_name);
    return 0;
}

int mk_arb8(struct rt_wdb *wdbp, const char *name, const fastf_t *pts)
{
    RT_CK_WDB(wdbp);
    if (!wdb_row_can_store(wdbp, name, ID_ARB8))
        return MK_FAIL;
    struct rt_arb_internal *arb =
        (struct rt_arb_internal *)ku_malloc(sizeof(*arb), "rt_arb_internal");
    arb->magic = RT_ARB_INTERNAL_MAGIC;
    memcpy(arb->pt, pts, sizeof(arb->pt));
    return wdb_export(wdbp, name, arb, ID_ARB8, mk_conv2mm);
}

int mk_rpp(struct rt_wdb *wdbp, const char *name, const point_t min, const point_t max)
{
    const fastf_t pt[8][3] = {
        { max[0], min[1], min[2] }, { max[0], max[1], min[2] }, { max[0], max[1], max[2] },
        { max[0], min[1], max[2] }, { min[0], min[1], min[2] }, { min[0], max[1], min[2] },
        { min[0], max[1], max[2] }, { min[0], min[1], max[2] },
    };
    return mk_arb8(wdbp, name, &pt[0][0]);
}

int mk_cone_fill(struct rt_tgc_internal *tgc, const point_t base, const vect_t height,
                 fastf_t radbase, fastf_t radtop)
{
    if (KN_MAGSQ(height) <= MK_CONE_MIN_HEIGHT_SQ)
        return -1;
    vect_t cross1, cross2;
    kn_vec_ortho(cross1, height);
    KN_VCROSS(cross2, cross1, height);
    kn_vec_unitize(cross2);

    tgc->magic = RT_TGC_INTERNAL_MAGIC;
    KN_VMOVE(tgc->v, base);
    KN_VMOVE(tgc->h, height);
    KN_VSCALE(tgc->a, cross1, radbase);
    KN_VSCALE(tgc->b, cross2, radbase);
    KN_VSCALE(tgc->c, cross1, radtop);
    KN_VSCALE(tgc->d, cross2, radtop);
    return 0;
}

/* Shared body of the two cone writers. */
static int wdb_cone(struct rt_wdb *wdbp, const char *name, const point_t base, const vect_t height,
                    fastf_t radbase, fastf_t radtop)
{
    RT_CK_WDB(wdbp);
    if (KN_MAGSQ(height) <= MK_CONE_MIN_HEIGHT_SQ)
        return MK_BAD_ARG;
    if (!wdb_row_can_store(wdbp, name, ID_TGC))
        return MK_FAIL;
    struct rt_tgc_internal *tgc =
        (struct rt_tgc_internal *)ku_malloc(sizeof(*tgc), "rt_tgc_internal");
    (void)mk_cone_fill(tgc, base, height, radbase, radtop);
    return wdb_export(wdbp, name, tgc, ID_TGC, mk_conv2mm);
}

int mk_rcc(struct rt_wdb *wdbp, const char *name, const point_t base, const vect_t height,
           fastf_t radius)
{
    return wdb_cone(wdbp, name, base, height, radius, radius);
}

int mk_trc_h(struct rt_wdb *wdbp, const char *name, const point_t base, const vect_t height,
             fastf_t radbase, fastf_t radtop)
{
    return wdb_cone(wdbp, name, base, height, radbase, radtop);
}
