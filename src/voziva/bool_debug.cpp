/*
 * bool_debug.cpp: the boolean driver's debug output: structure checks
 * (bit 0x40), shell printouts, dangling-face counts and plot files (bit
 * 0x80, with 0x10 for files) and classifier displays (bits 0x4 and 0x8).
 *
 * Invariant: nothing here runs, prints or writes unless its bits are set,
 * and nothing changes the model except the 0x40 re-fuse, which must find
 * nothing to fuse (else it is fatal, as a broken cut would be); it leaves
 * out the sharing of edge line geometries, which cutting leaves to do.  Files go
 * through nmg_plot_open: one that cannot be opened is logged and skipped.
 */
#include <stdio.h>

#include "bool_internal.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_pr.h"

static int bool_debug_bits(uint32_t bits)
{
    return (nmg_debug & bits) == bits;
}

void bool_debug_verify(const struct model *m)
{
    if (nmg_debug & BOOL_DEBUG_VERIFY)
        nmg_vregion(m);
}

void bool_debug_refuse(struct model *m, int after_eval, struct ku_list *vlfree,
                       const struct kn_tol *tol)
{
    if (!(nmg_debug & BOOL_DEBUG_VERIFY))
        return;
    /* the fuses the clean-up runs, and faces; collinear edges given one
     * line geometry are ordinary after cutting and would change records */
    int n = nmg_vertex_fuse(&m->magic, vlfree, tol);
    n += nmg_break_e_on_v(&m->magic, vlfree, tol);
    n += nmg_model_face_fuse(m, vlfree, tol);
    n += nmg_edge_fuse(&m->magic, vlfree, tol);
    if (n <= 0)
        return;
    if (!after_eval) {
        ku_log("NOTICE: nmg_bool: fused %d entities while cracking shells\n", n);
        ku_bomb("nmg_bool() entities unfused after nmg_crackshells()\n");
    }
    ku_log("ERROR: nmg_bool: fused %d entities after BOOLEAN.  Isect bug.\n", n);
    ku_bomb("nmg_bool() entities unfused after nmg_evaluate_boolean()\n");
}

void bool_debug_vshell(const struct nmgregion *r)
{
    if (nmg_debug & BOOL_DEBUG_VERIFY)
        nmg_vshell(&r->s_hd, r);
}

/* Writes s (and s2 when given) into the file name, logging line first. */
static void bool_debug_plot(const char *name, const char *line, const struct shell *s,
                            const struct shell *s2, struct ku_list *vlfree)
{
    char opened[NMG_PLOT_NAME_MAX];
    ku_log("%s", line);
    FILE *fp = nmg_plot_open(opened, sizeof opened, name, NULL, NULL);
    if (!fp)
        return;
    nmg_pl_s(fp, s, vlfree);
    if (s2)
        nmg_pl_s(fp, s2, vlfree);
    fclose(fp);
}

void bool_debug_open_shell(const struct shell *s, const char *name, struct ku_list *vlfree)
{
    if (!(nmg_debug & BOOL_DEBUG_TRACE))
        return;
    nmg_pr_s(s, name);
    if (bool_debug_bits(BOOL_DEBUG_TRACE | NMG_DEBUG_PL_LOOP))
        bool_debug_plot("Unclosed.plot3", "Plotting unclosed NMG shell\n", s, NULL, vlfree);
}

void bool_debug_before_crack(const struct shell *sA, const struct shell *sB,
                             struct ku_list *vlfree)
{
    if (!bool_debug_bits(BOOL_DEBUG_TRACE | NMG_DEBUG_PL_LOOP))
        return;
    bool_debug_plot("shellA.plot3", "plotting shellA.plot3\n", sA, NULL, vlfree);
    bool_debug_plot("shellB.plot3", "plotting shellB.plot3\n", sB, NULL, vlfree);
}

void bool_debug_after_crack(const struct shell *sA, const struct shell *sB,
                            struct ku_list *vlfree, const struct kn_tol *tol)
{
    if (!(nmg_debug & BOOL_DEBUG_TRACE))
        return;
    nmg_pr_s(sA, "Just After Crackshells:\nShell A:\n");
    nmg_pr_s(sB, "Just After Crackshells:\nShell B:\n");
    if (bool_debug_bits(BOOL_DEBUG_TRACE | NMG_DEBUG_PL_LOOP)) {
        bool_debug_plot("Cracked_Shells.plot3", "plotting Cracked_Shells.plot3\n", sA, sB,
                        vlfree);
        nmg_pl_isect("isectA.plot3", sA, vlfree, tol);
        nmg_pl_isect("isectB.plot3", sB, vlfree, tol);
    } else {
        ku_log("check 2\n");
    }
}

void bool_debug_print(const struct shell *s, const char *heading, int brief)
{
    if (!(nmg_debug & BOOL_DEBUG_TRACE))
        return;
    if (brief)
        nmg_pr_s_brief(s, heading);
    else
        nmg_pr_s(s, heading);
}

void bool_debug_note(const char *text)
{
    if (nmg_debug & BOOL_DEBUG_TRACE)
        ku_log("%s", text);
}

/* Logs line when the dangling-face count under magic_p is non-zero;
 * returns 1 then. */
static int bool_debug_dangling_one(const uint32_t *magic_p, const char *line,
                                   struct ku_list *vlfree)
{
    if (!nmg_count_dangling_faces(magic_p, NULL, vlfree))
        return 0;
    ku_log("%s", line);
    return 1;
}

void bool_debug_dangling(const struct shell *sA, const struct nmgregion *rB, int after,
                         struct ku_list *vlfree)
{
    if (!(nmg_debug & BOOL_DEBUG_TRACE))
        return;
    const struct nmgregion *rA = sA->r_p;
    int hits = 0;
    if (!after) {
        hits += bool_debug_dangling_one(
            &rA->l.magic, "nmg_bool(): Dangling faces detected in rA before classification\n",
            vlfree);
        hits += bool_debug_dangling_one(
            &rB->l.magic, "nmg_bool(): Dangling faces detected in rB before classification\n",
            vlfree);
        hits += bool_debug_dangling_one(
            &rA->m_p->magic,
            "nmg_bool(): Dangling faces detected in model before classification\n", vlfree);
        if (hits)
            ku_log("nmg_bool(): Dangling faces detected before classification\n");
        return;
    }
    hits += bool_debug_dangling_one(
        &rA->l.magic, "nmg_bool(): Dangling faces detected in rA after boolean\n", vlfree);
    hits += bool_debug_dangling_one(
        &rB->l.magic, "nmg_bool(): Dangling faces detected in rB after boolean\n", vlfree);
    hits += bool_debug_dangling_one(
        &rA->m_p->magic, "nmg_bool(): Dangling faces detected in m after boolean\n", vlfree);
    if (hits)
        ku_log("nmg_bool(): Dangling faces detected after boolean\n");
}

void bool_debug_show(const struct shell *s, char **classlist, int decoration, const char *label,
                     struct ku_list *vlfree)
{
    if (!(nmg_debug & (NMG_DEBUG_GRAPHCL | NMG_DEBUG_CLASSIFY_LOOPS)))
        return;
    nmg_show_broken_classifier_stuff(&s->l.magic, classlist, 1, decoration, label, vlfree);
    nmg_class_display_fresh = 1;
}
