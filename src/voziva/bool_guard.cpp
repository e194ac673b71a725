/*
 * bool_guard.cpp: the boolean of two regions run under its own recovery
 * point, with the regions' shells put back as they were when it fails.
 *
 * Invariant: when nmg_do_bool_status answers NMG_BOOL_FAILED both region
 * records still exist and hold copies of the shells they held on entry
 * (taken from a clone made before anything changed: of the two regions,
 * or of the whole model when they share an edge with another region or
 * are all it holds); nothing
 * the failed attempt allocated stays behind in the boolean's own records,
 * and the temporary tables of the steps it cut short were freed by the
 * unwind chain (ku/unwind.h) before the jump landed here.
 * The frames the recovery point spans hold plain records only.
 */
#include <setjmp.h>

#include "bool_internal.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_copy.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_index.h"

/* Everything one guarded boolean keeps outside the frames a fatal error
 * unwinds. */
struct bool_guard {
    struct nmgregion *rA, *rB;
    int oper;
    int fused;     /* nmg_do_bool_fused's bits on entry */
    int fused_out; /* and on return */
    struct ku_list *vlfree;
    const struct kn_tol *tol;
    struct model *copy;   /* the model, or rA and rB, as on entry */
    struct nmgregion *tA, *tB; /* their copies when copy holds only them */
    struct nmgregion *result;
    struct nmgregion *kill; /* bool_guard_kill_shells: the region emptied */
    char *classlist[NMG_CLASSLIST_COUNT];
};

/* 1 when fn(g) raised a fatal error, 0 when it returned. */
static int bool_guard_call(void (*fn)(struct bool_guard *), struct bool_guard *g)
{
    struct ku_recovery_point rp;
    rp.magic = KU_RECOVERY_POINT_MAGIC;
    if (setjmp(rp.jb) != 0)
        return 1;
    ku_recovery_arm(&rp);
    fn(g);
    ku_recovery_disarm(&rp);
    return 0;
}

static void bool_guard_unique(struct bool_guard *g)
{
    nmg_region_v_unique(g->rA, g->vlfree, g->tol);
    nmg_region_v_unique(g->rB, g->vlfree, g->tol);
}

int nmg_bool_whole_clone = 0;

/* 1 when m holds regions other than rA and rB. */
static int bool_guard_others(const struct model *m, const struct nmgregion *rA,
                             const struct nmgregion *rB)
{
    const struct nmgregion *r;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    if (r != rA && r != rB)
        return 1;
    return 0;
}

/* The copy for the restore.  Only rA and rB are ever put back, and a
 * whole clone's copies of the other regions are killed unused, so a clone
 * of the two alone is the same copy at their cost instead of the model's
 * (refused, and the whole model cloned, when an edge runs into another
 * region). */
static void bool_guard_clone(struct bool_guard *g)
{
    struct model *m = g->rA->m_p;
    g->tA = g->tB = NULL;
    g->copy = NULL;
    if (!nmg_bool_whole_clone && bool_guard_others(m, g->rA, g->rB))
        g->copy = nmg_clone_regions(m, g->rA, g->rB, &g->tA, &g->tB);
    if (!g->copy) {
        g->tA = g->tB = NULL;
        g->copy = nmg_clone_model(m);
    }
}

static void bool_guard_work(struct bool_guard *g)
{
    g->result = bool_shells_regions(g->rA, g->rB, g->oper, g->fused, &g->fused_out, g->classlist,
                                    g->vlfree, g->tol);
}

static void bool_guard_kill_shells(struct bool_guard *g)
{
    while (!ku_list_is_empty(&g->kill->s_hd))
        nmg_ks(NMG_LIST_FIRST(struct shell, &g->kill->s_hd));
}

/* The region of the copy at r's place in its model's region list. */
static struct nmgregion *bool_guard_twin(const struct bool_guard *g, const struct nmgregion *r)
{
    const struct ku_list *hd = &r->m_p->r_hd;
    const struct ku_list *p = hd->forw, *q = g->copy->r_hd.forw;
    while (p != &r->l) {
        p = p->forw;
        q = q->forw;
    }
    return (struct nmgregion *)q;
}

/* Kills what the failed attempt left in r and moves the shells of twin,
 * r's copy from entry, into r in their order. */
static void bool_guard_put_back(struct bool_guard *g, struct nmgregion *r, struct nmgregion *twin)
{
    g->kill = r;
    if (bool_guard_call(bool_guard_kill_shells, g)) {
        /* the half-edited shells would not die: leave them unlinked */
        ku_log("nmg_do_bool_status(): could not free the shells of a failed boolean\n");
        ku_list_init(&r->s_hd);
    }
    while (!ku_list_is_empty(&twin->s_hd)) {
        struct shell *s = NMG_LIST_FIRST(struct shell, &twin->s_hd);
        ku_list_dequeue(&s->l);
        s->r_p = r;
        ku_list_insert(&r->s_hd, &s->l);
    }
    /* the box as on entry too (or none); r's goes with the copy */
    struct nmgregion_a *box = r->ra_p;
    r->ra_p = twin->ra_p;
    twin->ra_p = box;
}

/* Both regions back as on entry, the boolean's leftovers freed. */
static void bool_guard_restore(struct bool_guard *g)
{
    struct model *m = g->rA->m_p;
    nmg_classlist_free(g->classlist);
    if (m->manifolds) {
        nmg_free(m->manifolds, "free manifolds table");
        m->manifolds = NULL;
    }
    /* both twins are found before either region changes */
    struct nmgregion *tA = g->tA ? g->tA : bool_guard_twin(g, g->rA);
    struct nmgregion *tB = g->tB ? g->tB : bool_guard_twin(g, g->rB);
    bool_guard_put_back(g, g->rA, tA);
    bool_guard_put_back(g, g->rB, tB);
    nmg_km(g->copy);
    g->copy = NULL;
    /* the moved records keep the indices of the copy */
    nmg_m_reindex(m, 0);
}

int nmg_do_bool_status(struct nmgregion *rA, struct nmgregion *rB, int oper,
                       struct nmgregion **result, struct ku_list *vlfree,
                       const struct kn_tol *tol)
{
    return nmg_do_bool_fused(rA, rB, oper, NULL, result, vlfree, tol);
}

int nmg_do_bool_fused(struct nmgregion *rA, struct nmgregion *rB, int oper, int *fused,
                      struct nmgregion **result, struct ku_list *vlfree,
                      const struct kn_tol *tol)
{
    NMG_CK_REGION(rA);
    NMG_CK_REGION(rB);
    KN_CK_TOL(tol);
    if (rA == rB || rA->m_p != rB->m_p || !nmg_bool_actions(oper)) {
        ku_log("nmg_do_bool_status(): regions %p and %p or operation %d refused\n", (void *)rA,
               (void *)rB, oper);
        return NMG_BOOL_FAILED;
    }
    struct bool_guard g = {};
    g.rA = rA;
    g.rB = rB;
    g.oper = oper;
    g.fused = fused ? *fused : 0;
    g.vlfree = vlfree;
    g.tol = tol;
    if (bool_guard_call(bool_guard_unique, &g)) {
        ku_log("nmg_do_bool_status(): coincident vertices in one region, nothing done\n");
        return NMG_BOOL_FAILED;
    }
    if (bool_guard_call(bool_guard_clone, &g)) {
        ku_log("nmg_do_bool_status(): the model could not be copied, nothing done\n");
        return NMG_BOOL_FAILED;
    }
    uint32_t debug = nmg_debug;
    if (!bool_guard_call(bool_guard_work, &g)) {
        nmg_km(g.copy);
        *result = g.result;
        if (fused)
            *fused = g.result ? g.fused_out : 0;
        return NMG_BOOL_DONE;
    }
    /* a diagnostic cut short may have left its extra trace bits on */
    nmg_debug = debug;
    bool_guard_restore(&g);
    ku_log("nmg_do_bool_status(): the boolean failed, both regions restored\n");
    return NMG_BOOL_FAILED;
}

struct nmgregion *nmg_do_bool(struct nmgregion *rA, struct nmgregion *rB, int oper,
                              struct ku_list *vlfree, const struct kn_tol *tol)
{
    struct nmgregion *r = NULL;
    if (nmg_do_bool_status(rA, rB, oper, &r, vlfree, tol) != NMG_BOOL_DONE)
        ku_bomb("nmg_do_bool(): boolean failed, both regions restored\n");
    return r;
}
