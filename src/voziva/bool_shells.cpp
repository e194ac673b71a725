/*
 * bool_shells.cpp: the boolean of two shells of one model (fuse, cut
 * against each other, classify both ways, evaluate by the action tables,
 * clean up) and of two regions.
 *
 * Invariant: shell B is consumed in every case.  Debug bits only log,
 * draw and verify (bool_debug.cpp); the checks that decide failure run
 * whatever the bits: a result of two closed inputs must be closed and free
 * of dangling faces.
 */
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_decompose.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_index.h"
#include "voziva/nmg_isect.h"
#include "voziva/nmg_loop.h"
#include "voziva/nmg_manif.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_radial.h"
#include "voziva/nmg_shell.h"
#include "bool_internal.h"
#include "fuse_internal.h"

int nmg_bool_whole_fuse = 0;

/* 1 when the boxes of sA and sB are apart by more than dist on an axis. */
static int bool_shells_apart(const struct shell *sA, const struct shell *sB,
                             const struct kn_tol *tol)
{
    const struct shell_a *a = sA->sa_p, *b = sB->sa_p;
    for (int i = 0; i < 3; i++)
        if (a->min_pt[i] > b->max_pt[i] + tol->dist || b->min_pt[i] > a->max_pt[i] + tol->dist)
            return 1;
    return 0;
}

/* Moves every element of list src onto the end of list dst. */
static void bool_shells_splice(struct ku_list *dst, struct ku_list *src)
{
    if (ku_list_is_empty(src))
        return;
    struct ku_list *first = src->forw, *last = src->back, *tail = dst->back;
    tail->forw = first;
    first->back = tail;
    last->forw = dst;
    dst->back = last;
    ku_list_init(src);
}

/* The boolean of shells whose boxes are apart: nothing is cut. */
static struct shell *bool_shells_disjoint(struct shell *sA, struct shell *sB, int oper)
{
    switch (oper) {
    case NMG_BOOL_SUB:
        break;
    case NMG_BOOL_ADD: {
        struct faceuse *fu;
        KU_LIST_FOR(fu, struct faceuse, &sB->fu_hd) fu->s_p = sA;
        bool_shells_splice(&sA->fu_hd, &sB->fu_hd);
        for (int i = 0; i < 3; i++) {
            if (sB->sa_p->min_pt[i] < sA->sa_p->min_pt[i])
                sA->sa_p->min_pt[i] = sB->sa_p->min_pt[i];
            if (sB->sa_p->max_pt[i] > sA->sa_p->max_pt[i])
                sA->sa_p->max_pt[i] = sB->sa_p->max_pt[i];
        }
        break;
    }
    case NMG_BOOL_ISECT:
        while (!ku_list_is_empty(&sA->fu_hd))
            nmg_kfu(NMG_LIST_FIRST(struct faceuse, &sA->fu_hd));
        while (!ku_list_is_empty(&sA->lu_hd))
            nmg_klu(NMG_LIST_FIRST(struct loopuse, &sA->lu_hd));
        while (!ku_list_is_empty(&sA->eu_hd))
            nmg_keu(NMG_LIST_FIRST(struct edgeuse, &sA->eu_hd));
        if (sA->vu_p)
            nmg_kvu(sA->vu_p);
        break;
    default:
        ku_bomb("nmg_bool(): unknown operation\n");
    }
    nmg_ks(sB);
    return sA;
}

/* Fuses and merges before cutting; returns 1 when both shells are closed. */
static int bool_shells_prepare(struct shell *sA, struct shell *sB, struct model *m,
                               const struct fuse_near *near, struct ku_list *vlfree,
                               const struct kn_tol *tol)
{
    bool_debug_verify(m);
    nmg_shell_coplanar_face_merge(sA, tol, 1, vlfree);
    nmg_shell_coplanar_face_merge(sB, tol, 1, vlfree);
    bool_join_twins(sA, sB, vlfree, tol);
    if (near)
        fuse_near_model(m, near, vlfree, tol);
    else
        nmg_model_fuse(m, vlfree, tol);
    int closed = 1;
    if (nmg_check_closed_shell(sA, tol)) {
        ku_log("nmg_bool: sA is unclosed, barging ahead\n");
        bool_debug_open_shell(sA, "sA", vlfree);
        closed = 0;
    }
    if (nmg_check_closed_shell(sB, tol)) {
        ku_log("nmg_bool: sB is unclosed, barging ahead\n");
        bool_debug_open_shell(sB, "sB", vlfree);
        closed = 0;
    }
    bool_debug_verify(m);
    bool_debug_before_crack(sA, sB, vlfree);
    return closed;
}

/* The clean-up after cutting. */
static void bool_shells_after_crack(struct shell *sA, struct shell *sB, struct model *m,
                                    const struct fuse_near *near, struct ku_list *vlfree,
                                    const struct kn_tol *tol)
{
    bool_debug_after_crack(sA, sB, vlfree, tol);
    /* clean: no two vertices left within tolerance; the steps up to the
     * edge fuse only kill vertices or break edges at vertices there
     * already, so its own vertex fuse would join nothing */
    int clean = 0;
    if (near)
        fuse_near_vertices(m, near, &clean, vlfree, tol);
    else
        fuse_vertices_clean(&m->magic, &clean, vlfree, tol);
    nmg_kill_opposed_loops(sA);
    nmg_kill_opposed_loops(sB);
    nmg_sanitize_s_lv(sA, OT_BOOLPLACE);
    nmg_sanitize_s_lv(sB, OT_BOOLPLACE);
    nmg_s_split_touching_loops(sA, tol);
    nmg_s_split_touching_loops(sB, tol);
    nmg_kill_cracks(sA);
    nmg_kill_cracks(sB);
    nmg_simplify_shell_edges(sA, tol);
    nmg_simplify_shell_edges(sB, tol);
    if (near) {
        fuse_near_break(m, near, vlfree, tol);
        fuse_near_edges(m, near, clean, vlfree, tol);
    } else {
        nmg_break_e_on_v(&m->magic, vlfree, tol);
        if (clean)
            fuse_model_edges(m, vlfree, tol);
        else
            nmg_edge_fuse(&m->magic, vlfree, tol);
    }
    /* a sliver loop whose long edge was just broken at its own far vertex
     * (within tolerance of that edge) now runs out and back along the
     * pieces: a crack the fan would carry as a face folded onto itself */
    nmg_kill_cracks(sA);
    nmg_kill_cracks(sB);
    bool_debug_verify(m);
    bool_debug_refuse(m, 0, vlfree, tol);
    bool_debug_verify(m);
    nmg_shell_a(sA, tol);
    nmg_shell_a(sB, tol);
    /* reports nothing today; the warnings stand for when it does */
    if (nmg_ck_closed_surf(sA, tol))
        ku_log("nmg_bool() WARNING: sA unclosed before classification.  Boldly pressing on.\n");
    if (nmg_ck_closed_surf(sB, tol))
        ku_log("nmg_bool() WARNING: sB unclosed before classification.  Boldly pressing on.\n");
    bool_debug_verify(m);
}

/* 1 when the manifold table calls a face of s a surface (dangling, or in
 * a set that meets its own back side). */
static int bool_shells_sheet(const struct shell *s, const char *manifolds)
{
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        if (manifolds[fu->index] & NMG_MANIFOLD_SURFACE)
            return 1;
    }
    return 0;
}

/* The manifold table the classification reads: only the entries of sA's
 * and sB's faceuses are read (by the rays and the sheet test), and a
 * shell's pass sets its own faceuses' entries from its own faces alone
 * (it steps across edges only to faces of the same shell), so the passes
 * of the two regions give those entries as the whole-model table does, at
 * the cost of the two shells instead of every region of the model. */
static char *bool_shells_manifolds(struct shell *sA, struct shell *sB, struct model *m)
{
    char *tbl = (char *)nmg_calloc((size_t)m->maxindex, 1, "nmg_manifolds table");
    struct nmgregion *r;
    KU_LIST_FOR(r, struct nmgregion, &m->r_hd)
    {
        if (r != sA->r_p && r != sB->r_p)
            continue;
        struct shell *s;
        KU_LIST_FOR(s, struct shell, &r->s_hd)
        {
            nmg_shell_manifolds(s, tbl);
            tbl[r->index] = tbl[s->index];
        }
    }
    return tbl;
}

/* Both shells classified into the eight lists of classlist. */
static void bool_shells_classify(struct shell *sA, struct shell *sB, struct model *m,
                                 char **classlist, int closed_inputs, struct ku_list *vlfree,
                                 const struct kn_tol *tol)
{
    nmg_classify_shared_edges_verts(sA, sB, classlist, vlfree);
    nmg_class_display_fresh = 1;
    bool_debug_show(sA, classlist, 1, "unclassed sA", vlfree);
    bool_debug_show(sB, classlist + NMG_CLASSLIST_B, 1, "unclassed sB", vlfree);
    bool_debug_print(sA, "sA:\n", 1);
    bool_debug_print(sB, "sB:\n", 1);
    bool_debug_dangling(sA, sB->r_p, 0, vlfree);
    if (m->manifolds)
        nmg_free(m->manifolds, "free manifolds table");
    m->manifolds = bool_shells_manifolds(sA, sB, m);
    /* a closed input whose cut faces no longer bound a solid (the table
     * marks a set that meets its own back side) is a sheet to the rays:
     * they pass through it, the other shell would be judged outside it
     * wholesale, and the result could still close */
    if (closed_inputs &&
        (bool_shells_sheet(sA, m->manifolds) || bool_shells_sheet(sB, m->manifolds))) {
        nmg_free(m->manifolds, "free manifolds table");
        m->manifolds = NULL;
        ku_bomb("nmg_bool(): a shell is no solid boundary after its cutting\n");
    }
    nmg_class_shells(sA, sB, classlist, vlfree, tol);
    /* shared elements keep the class found from A's side */
    size_t n = (size_t)m->maxindex;
    for (int k = 1; k < 4; k++)
        memcpy(classlist[NMG_CLASSLIST_B + k], classlist[k], n);
    nmg_class_shells(sB, sA, classlist + NMG_CLASSLIST_B, vlfree, tol);
    if (nmg_debug & (NMG_DEBUG_GRAPHCL | NMG_DEBUG_CLASSIFY_LOOPS)) {
        nmg_show_shell_loops(sA, classlist, 1, 0, "sA lu", vlfree);
        nmg_class_display_fresh = 1;
        nmg_show_shell_loops(sB, classlist + NMG_CLASSLIST_B, 1, 0, "sB lu", vlfree);
        nmg_class_display_fresh = 1;
    }
    bool_debug_show(sA, classlist, 0, "sA classed", vlfree);
    bool_debug_show(sB, classlist + NMG_CLASSLIST_B, 0, "sB classed", vlfree);
    nmg_free(m->manifolds, "free manifolds table");
    m->manifolds = NULL;
}

/* The evaluation by the tables, with its printouts and checks. */
static void bool_shells_evaluate(struct shell *sA, struct shell *sB, int oper, struct model *m,
                                 char **classlist, struct ku_list *vlfree,
                                 const struct kn_tol *tol)
{
    nmg_s_radial_check(sA, vlfree, tol);
    nmg_s_radial_check(sB, vlfree, tol);
    bool_debug_print(sA, "Just before nmg_evaluate_boolean:\nShell A:\n", 0);
    bool_debug_print(sB, "Shell B:\n", 0);
    nmg_evaluate_boolean(sA, sB, oper, classlist, vlfree, tol);
    bool_debug_print(sA, "Just after nmg_evaluate_boolean:\nShell A:\n", 0);
    bool_debug_note("Shell B:\nFreed.\n");
    bool_debug_verify(m);
    bool_debug_refuse(m, 1, vlfree, tol);
    bool_debug_show(sA, classlist, 0, "sA result", vlfree);
}

/* The checks and simplification of a non-empty result; rB is the region
 * shell B came from. */
static void bool_shells_finish(struct shell *sA, const struct nmgregion *rB, int closed_inputs,
                               struct ku_list *vlfree, const struct kn_tol *tol)
{
    nmg_s_radial_check(sA, vlfree, tol);
    bool_debug_dangling(sA, rB, 1, vlfree);
    if (closed_inputs && nmg_count_dangling_faces(&sA->r_p->l.magic, NULL, vlfree)) {
        nmg_plot_open_edges(&sA->r_p->l.magic, "open_edges", vlfree);
        ku_bomb("nmg_bool(): Dangling faces detected in rA after boolean\n");
    }
    nmg_simplify_shell(sA, vlfree);
    nmg_unbreak_region_edges(&sA->l.magic, vlfree);
    nmg_shell_a(sA, tol);
    bool_debug_vshell(sA->r_p);
    bool_debug_print(sA, "Just after nmg_simplify_shell:\nShell A:\n", 0);
    if (closed_inputs && nmg_check_closed_shell(sA, tol))
        ku_bomb("nmg_bool() sA unclosed at return, aborting.\n");
    nmg_s_radial_check(sA, vlfree, tol);
}

/* 1 when s holds faces only. */
static int bool_shells_faces_only(const struct shell *s)
{
    return ku_list_is_empty(&s->lu_hd) && ku_list_is_empty(&s->eu_hd) && !s->vu_p;
}

/* 1 when every shell of the regions of m other than rA and rB holds faces
 * only. */
static int bool_shells_others_plain(const struct model *m, const struct nmgregion *rA,
                                    const struct nmgregion *rB)
{
    const struct nmgregion *r;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    {
        if (r == rA || r == rB)
            continue;
        const struct shell *s;
        KU_LIST_FOR(s, const struct shell, &r->s_hd)
        if (!bool_shells_faces_only(s))
            return 0;
    }
    return 1;
}

/* The limits of the fuse steps, in *z, when fused marks a shell as a
 * boolean's untouched result (NMG_BOOL_FUSED_A, _B) and the model holds
 * only the two shells' regions, or NMG_BOOL_FUSED_MODEL vouches for the
 * others; every shell of faces only.  Else null. */
static const struct fuse_near *bool_shells_near(struct fuse_near *z, struct shell *sA,
                                                struct shell *sB, int fused,
                                                const struct kn_tol *tol)
{
    const struct model *m = sA->r_p->m_p;
    const struct ku_list *first = m->r_hd.forw;
    int others = (fused & NMG_BOOL_FUSED_MODEL) != 0;
    int two = first != &m->r_hd && first->forw != &m->r_hd && first->forw->forw == &m->r_hd;
    if (!(fused & (NMG_BOOL_FUSED_A | NMG_BOOL_FUSED_B)) || nmg_bool_whole_fuse ||
        sA->r_p == sB->r_p || !bool_shells_faces_only(sA) || !bool_shells_faces_only(sB))
        return NULL;
    if (!two && !(others && bool_shells_others_plain(m, sA->r_p, sB->r_p)))
        return NULL;
    fuse_near_init(z, sA, sB, !!(fused & NMG_BOOL_FUSED_A), !!(fused & NMG_BOOL_FUSED_B),
                   others, tol);
    return z;
}

/* The disjoint shortcut's result is fused through when what it keeps was:
 * a union both shells, a difference A. */
static int bool_shells_disjoint_fused(int oper, int fused)
{
    int both = NMG_BOOL_FUSED_A | NMG_BOOL_FUSED_B;
    if (oper == NMG_BOOL_ADD)
        return (fused & both) == both ? NMG_BOOL_FUSED_A : 0;
    return oper == NMG_BOOL_SUB ? (fused & NMG_BOOL_FUSED_A) : 0;
}

/* bool_shells_run; bounded when every box of the model is already as
 * nmg_rebound makes it; fused as for bool_shells_near, *fused_out
 * NMG_BOOL_FUSED_A when the result is fused through (the fuse ran, or the
 * disjoint shortcut kept fused shells), else 0. */
static struct shell *bool_shells_work(struct shell *sA, struct shell *sB, int oper,
                                      char **classlist, int bounded, int fused, int *fused_out,
                                      struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_SHELL(sA);
    NMG_CK_SHELL(sB);
    NMG_CK_REGION(sA->r_p);
    NMG_CK_REGION(sB->r_p);
    struct model *m = sA->r_p->m_p;
    NMG_CK_MODEL(m);
    KN_CK_TOL(tol);
    if (sB->r_p->m_p != m)
        ku_bomb("nmg_bool(): internal error, both shells are not in the same nmg model\n");
    if (!nmg_bool_actions(oper))
        ku_bomb("nmg_bool(): unknown operation\n");
    /* stored boxes may be missing or stale */
    if (!bounded)
        nmg_rebound(m, tol);
    if (bool_shells_apart(sA, sB, tol)) {
        *fused_out = bool_shells_disjoint_fused(oper, fused);
        return bool_shells_disjoint(sA, sB, oper);
    }
    *fused_out = NMG_BOOL_FUSED_A;
    const struct nmgregion *rB = sB->r_p;
    struct fuse_near z;
    const struct fuse_near *near = bool_shells_near(&z, sA, sB, fused, tol);
    int closed = bool_shells_prepare(sA, sB, m, near, vlfree, tol);
    nmg_crackshells(sA, sB, vlfree, tol);
    bool_shells_after_crack(sA, sB, m, near, vlfree, tol);
    nmg_m_reindex(m, 0);
    nmg_classlist_alloc(classlist, m);
    bool_shells_classify(sA, sB, m, classlist, closed, vlfree, tol);
    bool_shells_evaluate(sA, sB, oper, m, classlist, vlfree, tol);
    if (!nmg_shell_is_empty(sA))
        bool_shells_finish(sA, rB, closed, vlfree, tol);
    nmg_classlist_free(classlist);
    bool_debug_verify(m);
    while (!ku_list_is_empty(&sA->lu_hd))
        nmg_klu(NMG_LIST_FIRST(struct loopuse, &sA->lu_hd));
    while (!ku_list_is_empty(&sA->eu_hd))
        nmg_keu(NMG_LIST_FIRST(struct edgeuse, &sA->eu_hd));
    bool_debug_print(sA, "Returning from NMG_BOOL\n", 0);
    return sA;
}

struct shell *bool_shells_run(struct shell *sA, struct shell *sB, int oper, char **classlist,
                              struct ku_list *vlfree, const struct kn_tol *tol)
{
    int fused_out;
    return bool_shells_work(sA, sB, oper, classlist, 0, 0, &fused_out, vlfree, tol);
}

struct shell *nmg_bool(struct shell *sA, struct shell *sB, int oper, struct ku_list *vlfree,
                       const struct kn_tol *tol)
{
    char *classlist[NMG_CLASSLIST_COUNT] = { NULL };
    return bool_shells_run(sA, sB, oper, classlist, vlfree, tol);
}

/* Joins every further shell of r into its first; *joined set when there
 * was one. */
static struct shell *bool_shells_join_region(struct nmgregion *r, int *joined,
                                             struct ku_list *vlfree, const struct kn_tol *tol)
{
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    while (s->l.forw != &r->s_hd) {
        nmg_js(s, (struct shell *)s->l.forw, vlfree, tol);
        *joined = 1;
    }
    return s;
}

struct nmgregion *bool_shells_regions(struct nmgregion *rA, struct nmgregion *rB, int oper,
                                      int fused, int *fused_out, char **classlist,
                                      struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_REGION(rA);
    NMG_CK_REGION(rB);
    nmg_rebound(rA->m_p, tol);
    int joined = 0;
    struct shell *sA = bool_shells_join_region(rA, &joined, vlfree, tol);
    struct shell *sB = bool_shells_join_region(rB, &joined, vlfree, tol);
    /* with no shells joined nothing moved since the boxes were made, and
     * a second pass would make them again as they are */
    /* a joined shell is no boolean's result as it stood */
    struct shell *s = bool_shells_work(sA, sB, oper, classlist, !joined, joined ? 0 : fused,
                                       fused_out, vlfree, tol);
    struct nmgregion *r = s->r_p;
    /* checked before rB goes, so a failure leaves both regions to restore */
    if (nmg_shell_is_empty(s) && (r->s_hd.forw != &s->l || s->l.forw != &r->s_hd))
        ku_bomb("nmg_do_bool: Result of Boolean is an empty shell, but region is not empty!!!\n");
    nmg_kr(rB);
    if (!nmg_shell_is_empty(s))
        return r;
    nmg_ks(s);
    nmg_kr(r);
    return NULL;
}
