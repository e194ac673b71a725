/*
 * isect_vulist.cpp: the two lists of vertexuses an intersection gathers on
 * its line, with their distances, and the dual use of a vertex in the
 * other shell's face.
 *
 * Invariant: a use sits at most once in the list of its own shell; the
 * distance arrays have mag_len slots each, every slot given no distance
 * holds 1e73, and a dual pair names one vertex.
 */
#include "kn/line.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_inter_state.h"
#include "voziva/nmg_mod.h"

#define VULIST_DEBUG_TRACE  0x20U
#define VULIST_DEBUG_VERIFY 0x40U

/* Slots from..to-1 of a distance array become "no distance yet": the
 * cutter computes those itself, so a stale or zero value would misplace
 * the use on the line. */
static void vulist_fill_unknown(fastf_t *mag, size_t from, size_t to)
{
    for (size_t i = from; i < to; i++)
        mag[i] = NMG_INTER_NO_DIST;
}

/* Both distance arrays get room for more entries than either list holds. */
static void vulist_grow(struct nmg_inter_struct *is)
{
    size_t old = is->mag_len;
    if (old) {
        is->mag_len = old * 2;
        is->mag1 = (fastf_t *)nmg_realloc(is->mag1, is->mag_len * sizeof(fastf_t), "is->mag1");
        is->mag2 = (fastf_t *)nmg_realloc(is->mag2, is->mag_len * sizeof(fastf_t), "is->mag2");
    } else {
        is->mag_len = 2 * (size_t)(is->l1->end + is->l2->end);
        is->mag1 = (fastf_t *)nmg_calloc(is->mag_len, sizeof(fastf_t), "is->mag1");
        is->mag2 = (fastf_t *)nmg_calloc(is->mag_len, sizeof(fastf_t), "is->mag2");
    }
    vulist_fill_unknown(is->mag1, old, is->mag_len);
    vulist_fill_unknown(is->mag2, old, is->mag_len);
}

/* vu into list (once) with dist at its position when dist is known. */
static void vulist_add(struct nmg_inter_struct *is, struct ku_ptbl *list, int first,
                       const struct vertexuse *vu, fastf_t dist)
{
    KU_CK_PTBL(is->l1);
    KU_CK_PTBL(is->l2);
    if ((size_t)is->l1->end >= is->mag_len || (size_t)is->l2->end >= is->mag_len)
        ku_log("Array for distances to vertexuses is too small (%zu)\n", is->mag_len);
    ku_ptbl_ins_unique(list, vu);
    if ((size_t)list->end >= is->mag_len)
        vulist_grow(is);
    if (dist < NMG_INTER_NO_DIST) {
        int64_t at = ku_ptbl_locate(list, vu);
        (first ? is->mag1 : is->mag2)[at] = dist;
    }
}

static const char *vulist_side(int first)
{
    return first ? "shell 1" : "shell 2";
}

void nmg_enlist_one_vu(struct nmg_inter_struct *is, const struct vertexuse *vu, fastf_t dist)
{
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_VERTEXUSE(vu);
    struct shell *sv = nmg_find_s_of_vu(vu);
    int first;
    if (sv == is->s1)
        first = 1;
    else if (sv == is->s2)
        first = 0;
    else {
        ku_log("nmg_enlist_one_vu(vu=%p) sv=%p, s1=%p, s2=%p\n", (const void *)vu, (void *)sv,
               (void *)is->s1, (void *)is->s2);
        ku_bomb("nmg_enlist_one_vu: vu is not in s1 or s2\n");
    }
    vulist_add(is, first ? is->l1 : is->l2, first, vu, dist);
    if (nmg_debug & VULIST_DEBUG_TRACE)
        ku_log("nmg_enlist_one_vu(vu=%p) v=%p, dist=%g (%s)\n", (const void *)vu,
               (void *)vu->v_p, dist, vulist_side(first));
    if ((nmg_debug & VULIST_DEBUG_VERIFY) && is->fu1 && is->fu2)
        nmg_ck_v_in_2fus(vu->v_p, is->fu1, is->fu2, &is->tol);
}

/* Which side vu is on (1 or 0), checked against that side's face. */
static int vulist_side_of(const struct nmg_inter_struct *is, const struct vertexuse *vu,
                          const struct vertexuse *dualvu)
{
    struct shell *sv = nmg_find_s_of_vu(vu);
    struct faceuse *fuv = nmg_find_fu_of_vu(vu);
    int first;
    if (sv == is->s1) {
        first = 1;
        if (is->fu1 && is->fu1->s_p != is->s1)
            ku_bomb("nmg_enlist_vu() fu1/s1 mismatch\n");
    } else if (sv == is->s2) {
        first = 0;
        if (is->fu2 && is->fu2->s_p != is->s2)
            ku_bomb("nmg_enlist_vu() fu2/s2 mismatch\n");
    } else {
        ku_log("nmg_enlist_vu(vu=%p, dv=%p) sv=%p, s1=%p, s2=%p\n", (const void *)vu,
               (const void *)dualvu, (void *)sv, (void *)is->s1, (void *)is->s2);
        ku_bomb("nmg_enlist_vu: vu is not in s1 or s2\n");
    }
    struct faceuse *own = first ? is->fu1 : is->fu2;
    if (fuv != own) {
        ku_log("fuv=%p, fu1=%p, fu2=%p\n", (void *)fuv, (void *)is->fu1, (void *)is->fu2);
        ku_log("\tvu=%p (%p)\n", (const void *)vu, (const void *)vu->up.magic_p);
        ku_bomb(first ? "nmg_enlist_vu() vu/fu1 mis-match\n" : "nmg_enlist_vu() vu/fu2 mis-match\n");
    }
    return first;
}

/* A given dual must be a use of vu's vertex on the dual side. */
static void vulist_ck_dual(const struct nmg_inter_struct *is, const struct vertexuse *vu,
                           const struct vertexuse *dualvu, struct shell *sdual,
                           const struct faceuse *dualfu)
{
    NMG_CK_VERTEXUSE(dualvu);
    if (dualvu->v_p != vu->v_p)
        ku_bomb("nmg_enlist_vu() dual vu has different vertex\n");
    struct shell *sd = nmg_find_s_of_vu(dualvu);
    if (sd != sdual) {
        ku_log("nmg_enlist_vu(vu=%p, dv=%p) sv=%p, s1=%p, s2=%p, sdual=%p\n", (const void *)vu,
               (const void *)dualvu, (void *)nmg_find_s_of_vu(vu), (void *)is->s1,
               (void *)is->s2, (void *)sdual);
        ku_bomb("nmg_enlist_vu() dual vu shell mis-match\n");
    }
    if (dualfu && nmg_find_fu_of_vu(dualvu) != dualfu)
        ku_bomb("nmg_enlist_vu() dual vu has wrong fu\n");
}

/* With no face on the dual side: any use of v there, else a vertex loop. */
static struct vertexuse *vulist_dual_in_shell(struct vertex *v, struct shell *sdual,
                                              const struct kn_tol *tol)
{
    struct vertexuse *dv = nmg_find_v_in_shell(v, sdual, 0);
    if (dv)
        return dv;
    struct loopuse *lu = nmg_mlv(&sdual->l.magic, v, OT_BOOLPLACE);
    nmg_loop_g(lu->l_p, tol);
    return (struct vertexuse *)lu->down_hd.forw;
}

struct vertexuse *nmg_enlist_vu(struct nmg_inter_struct *is, const struct vertexuse *vu,
                                struct vertexuse *dualvu, fastf_t dist)
{
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_VERTEXUSE(vu);
    if (dualvu == vu)
        ku_bomb("nmg_enlist_vu() vu == dualvu\n");
    int first = vulist_side_of(is, vu, dualvu);
    vulist_add(is, first ? is->l1 : is->l2, first, vu, dist);
    struct shell *sdual = first ? is->s2 : is->s1;
    struct faceuse *dualfu = first ? is->fu2 : is->fu1;
    if (dualvu)
        vulist_ck_dual(is, vu, dualvu, sdual, dualfu);
    struct vertexuse *dv = dualvu;
    if (dualfu) {
        if (dualfu->s_p != sdual)
            ku_bomb("nmg_enlist_vu() dual fu's shell is not dual's shell?\n");
        if (!dv)
            dv = nmg_make_dualvu(vu->v_p, dualfu, &is->tol);
        else if (nmg_debug & VULIST_DEBUG_TRACE)
            ku_log("nmg_enlist_vu(vu=%p, dv=%p) re-using dualvu=%p from dualfu=%p\n",
                   (const void *)vu, (void *)dualvu, (void *)dualvu, (void *)dualfu);
    } else {
        ku_log("\tvu=%p, %s, fu1=%p, fu2=%p\n", (const void *)vu, vulist_side(first),
               (void *)is->fu1, (void *)is->fu2);
        ku_log("nmg_enlist_vu(): QUESTION: What do I search for wire intersections?  Making "
               "self-loop\n");
        if (!dv)
            dv = vulist_dual_in_shell(vu->v_p, sdual, &is->tol);
    }
    vulist_add(is, first ? is->l2 : is->l1, !first, dv, dist);
    if (nmg_debug & VULIST_DEBUG_TRACE)
        ku_log("nmg_enlist_vu(vu=%p, dv=%p) v=%p, dist=%g (%s) ret=%p\n", (const void *)vu,
               (void *)dualvu, (void *)vu->v_p, dist, vulist_side(first), (void *)dv);
    if ((nmg_debug & VULIST_DEBUG_VERIFY) && is->fu1 && is->fu2)
        nmg_ck_v_in_2fus(vu->v_p, is->fu1, is->fu2, &is->tol);
    return dv;
}

/* Splits every edge of fu whose open segment holds v; the use starting the
 * last split's new piece, or null when none was split. */
static struct vertexuse *vulist_split_at(struct vertex *v, struct faceuse *fu,
                                         const struct kn_tol *tol)
{
    struct vertexuse *last = NULL;
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
        {
            fastf_t dist = 0.0;
            point_t pca;
            int st = kn_dist_pnt3_lseg3(&dist, pca, eu->vu_p->v_p->vg_p->coord,
                                        eu->eumate_p->vu_p->v_p->vg_p->coord, v->vg_p->coord, tol);
            if (st != KN_PNT_LSEG_ON)
                continue;
            struct edgeuse *neu = nmg_esplit(v, eu, 1);
            if (nmg_debug & VULIST_DEBUG_TRACE)
                ku_log("nmg_make_dualvu is splitting eu %p at v %p\n", (void *)eu, (void *)v);
            last = neu->vu_p;
        }
    }
    return last;
}

struct vertexuse *nmg_make_dualvu(struct vertex *v, struct faceuse *fu, const struct kn_tol *tol)
{
    NMG_CK_VERTEX(v);
    NMG_CK_FACEUSE(fu);
    if (nmg_debug & VULIST_DEBUG_TRACE)
        ku_log("nmg_make_dualvu(v=%p, fu=%p)\n", (void *)v, (void *)fu);
    struct vertexuse *dv = nmg_find_v_in_face(v, fu);
    if (dv) {
        if (nmg_debug & VULIST_DEBUG_TRACE)
            ku_log("\tdualvu already exists (%p)\n", (void *)dv);
        return dv;
    }
    if (nmg_debug & VULIST_DEBUG_TRACE)
        ku_log("\tLooking for an edge to split\n");
    dv = vulist_split_at(v, fu, tol);
    if (dv)
        return dv;
    struct loopuse *lu = nmg_mlv(&fu->l.magic, v, OT_BOOLPLACE);
    nmg_loop_g(lu->l_p, tol);
    dv = (struct vertexuse *)lu->down_hd.forw;
    if (nmg_debug & VULIST_DEBUG_TRACE)
        ku_log("nmg_make_dualvu is making a self_loop (lu=%p, vu=%p) for v=%p\n", (void *)lu,
               (void *)dv, (void *)v);
    return dv;
}
