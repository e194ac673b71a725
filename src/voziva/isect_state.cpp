/*
 * isect_state.cpp: the shared intersection state's clean-up, the
 * touching-loop check and the meeting of a vertex with an edge of the other
 * shell.
 *
 * Invariant: the state never frees the lists or distance arrays attached
 * to it; it owns only its projection cache.
 */
#include "kn/line.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_inter_state.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_pr.h"

#define ISECT_STATE_DEBUG_TOUCH 0x4000000U

void nmg_isect2d_cleanup(struct nmg_inter_struct *is)
{
    NMG_CK_INTER_STRUCT(is);
    if (!is->vert2d)
        return;
    nmg_free(is->vert2d, "vert2d");
    is->vert2d = NULL;
    is->maxindex = is->n2d = 0;
    is->twod = NULL;
}

int nmg_fu_touchingloops(const struct faceuse *fu)
{
    NMG_CK_FACEUSE(fu);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        NMG_CK_LOOPUSE(lu);
        const struct vertexuse *vu = nmg_loop_touches_self(lu);
        if (!vu)
            continue;
        if (nmg_debug & ISECT_STATE_DEBUG_TOUCH) {
            ku_log("nmg_fu_touchingloops(lu=%p, vu=%p, v=%p)\n", (const void *)lu, (const void *)vu,
                   (const void *)vu->v_p);
            nmg_pr_lu_brief(lu, " ");
        }
        return 1;
    }
    return 0;
}

/* The use at eu's far end: the next edgeuse's in a loop, the mate's for a
 * wire edge. */
static struct vertexuse *isect_state_far_vu(const struct edgeuse *eu)
{
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC)
        return eu->eumate_p->vu_p;
    const struct ku_list *next = eu->l.forw;
    if (next == &eu->up.lu_p->down_hd)
        next = next->forw;
    return ((const struct edgeuse *)next)->vu_p;
}

void nmg_isect_vertex3_edge3p(struct nmg_inter_struct *is, struct vertexuse *vu1,
                              struct edgeuse *eu2)
{
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_VERTEXUSE(vu1);
    NMG_CK_EDGEUSE(eu2);
    fastf_t dist = 0.0;
    int status = kn_isect_pnt3_lseg3(&dist, eu2->vu_p->v_p->vg_p->coord,
                                     eu2->eumate_p->vu_p->v_p->vg_p->coord, vu1->v_p->vg_p->coord,
                                     &is->tol);
    if (status < 0)
        return;
    struct vertexuse *vu2;
    if (status == KN_PNT_ISECT_AT_A)
        vu2 = eu2->vu_p;
    else if (status == KN_PNT_ISECT_AT_B)
        vu2 = isect_state_far_vu(eu2);
    else if (status == KN_PNT_ISECT_INSIDE)
        vu2 = nmg_ebreaker(vu1->v_p, eu2, &is->tol)->vu_p;
    else
        ku_bomb("nmg_isect_vertex3_edge3p()\n");
    nmg_jv(vu1->v_p, vu2->v_p);
    ku_ptbl_ins_unique(is->l1, vu1);
    ku_ptbl_ins_unique(is->l2, vu2);
}
