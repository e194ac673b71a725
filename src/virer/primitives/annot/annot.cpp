/*
 * annot.cpp: the annotation's records: the names of the nine label
 * positions, the release of segments, of the segment list and of the
 * whole record, and the parameter slot.
 *
 * Invariant: a release leaves nothing reachable from what it freed: the
 * list is empty (count 0, null arrays) and ip holds no record after
 * rt_annot_ifree.
 */
#include "virer/primitives/annot.h"

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "virer/internal.h"

static const char *const annot_pos_names[] = {
    "bottom left",  "bottom center", "bottom right", "middle left", "middle center",
    "middle right", "top left",      "top center",   "top right",
};

const char *rt_annot_pos_name(int pos)
{
    if (pos < RT_TXT_POS_BL || pos > RT_TXT_POS_TR)
        return NULL;
    return annot_pos_names[pos - 1];
}

const char *rt_annot_pos_label(int pos)
{
    const char *name = rt_annot_pos_name(pos);
    return name ? name : "unknown";
}

void rt_annot_seg_free(void *seg)
{
    if (!seg)
        return;
    if (!rt_curve_seg_free_arrays(seg)) {
        if (*(uint32_t *)seg != ANN_TSEG_MAGIC) {
            ku_log("ERROR: rt_annot_free: unrecognized annotation segment type!\n");
            return;
        }
        struct txt_seg *t = (struct txt_seg *)seg;
        if (t->label.vls_magic == KU_VLS_MAGIC)
            ku_vls_free(&t->label);
    }
    *(uint32_t *)seg = 0;
    ku_free(seg, "annotation segment");
}

void rt_annot_ant_free(struct rt_ant *ant)
{
    if (ant->reverse)
        ku_free(ant->reverse, "ant->reverse");
    for (size_t i = 0; ant->segments && i < ant->count; i++)
        rt_annot_seg_free(ant->segments[i]);
    if (ant->segments)
        ku_free(ant->segments, "ant->segments");
    ant->count = 0;
    ant->reverse = NULL;
    ant->segments = NULL;
}

void rt_annot_ifree(struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    struct rt_annot_internal *annot = (struct rt_annot_internal *)ip->idb_ptr;
    RT_CK_ANNOT(annot);
    annot->magic = 0;
    if (annot->verts)
        ku_free(annot->verts, "annot->verts");
    annot->verts = NULL;
    annot->vert_count = 0;
    rt_annot_ant_free(&annot->ant);
    ku_free(annot, "annot ifree");
    ip->idb_ptr = NULL;
}

int rt_annot_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    (void)ps;
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_ANNOT_OK;
}
