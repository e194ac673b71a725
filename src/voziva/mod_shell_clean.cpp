/*
 * mod_shell_clean.cpp: the clean-up passes of a finished shell: redundant
 * wire structure and loops, loops of one orientation, and the
 * simplification of faces.
 *
 * Invariant: a walk over a use list steps past the second use of a pair
 * before it kills or moves the pair, so it never continues from a freed
 * record.
 */
#include <stdio.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_loop.h"
#include "voziva/nmg_shell.h"

/* The list element after p, stepping past mate when it comes next. */
static struct ku_list *clean_next_past(struct ku_list *p, const struct ku_list *mate)
{
    struct ku_list *n = p->forw;
    if (n == mate)
        n = n->forw;
    return n;
}

static int clean_has_edges(const struct loopuse *lu)
{
    return NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_EDGEUSE_MAGIC;
}

/* Kills the wire loops of s for which drop(lu, s) holds. */
static void clean_wire_loops(struct shell *s, int (*drop)(const struct loopuse *, struct shell *))
{
    struct ku_list *p = s->lu_hd.forw;
    while (p != &s->lu_hd) {
        struct loopuse *lu = (struct loopuse *)p;
        p = clean_next_past(p, &lu->lumate_p->l);
        if (drop(lu, s))
            nmg_klu(lu);
    }
}

/* Kills the wire edges of s for which drop(eu, s) holds. */
static void clean_wire_edges(struct shell *s, int (*drop)(const struct edgeuse *, struct shell *))
{
    struct ku_list *p = s->eu_hd.forw;
    while (p != &s->eu_hd) {
        struct edgeuse *eu = (struct edgeuse *)p;
        p = clean_next_past(p, &eu->eumate_p->l);
        if (drop(eu, s))
            nmg_keu(eu);
    }
}

/* The faceuse a loopuse lies in when that faceuse belongs to s, else
 * null. */
static const struct faceuse *clean_fu_in_s(const struct loopuse *lu, const struct shell *s)
{
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC || lu->up.fu_p->s_p != s)
        return NULL;
    return lu->up.fu_p;
}

/* The membership tests below ask the element's own uses where they lie
 * instead of walking the shell's lists: a loop's uses are a loopuse and
 * its mate, an edge's the ring through its mates and radials, a vertex's
 * its use list; each lies in a list of s exactly when its parent belongs
 * to s.  The answers are those of the list walks, at the cost of the
 * element's uses rather than of the shell. */

static int clean_lu_in_face(const struct loopuse *lu, struct shell *s)
{
    const struct loopuse *use = lu->l_p->lu_p;
    return clean_fu_in_s(use, s) || clean_fu_in_s(use->lumate_p, s);
}

/* 1 when eu lies in a loop whose parent is a faceuse of s (face 1) or s
 * itself (face 0). */
static int clean_eu_in_lu_of(const struct edgeuse *eu, const struct shell *s, int face)
{
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC)
        return 0;
    const struct loopuse *lu = eu->up.lu_p;
    if (face)
        return clean_fu_in_s(lu, s) != NULL;
    return *lu->up.magic_p == NMG_SHELL_MAGIC && lu->up.s_p == s;
}

static int clean_e_in_lu_of(const struct edge *e, const struct shell *s, int face)
{
    const struct edgeuse *first = e->eu_p, *eu = first;
    do {
        if (clean_eu_in_lu_of(eu, s, face) || clean_eu_in_lu_of(eu->eumate_p, s, face))
            return 1;
        eu = eu->eumate_p->radial_p;
    } while (eu != first);
    return 0;
}

static int clean_eu_in_face(const struct edgeuse *eu, struct shell *s)
{
    return clean_e_in_lu_of(eu->e_p, s, 1);
}

static int clean_eu_in_loop(const struct edgeuse *eu, struct shell *s)
{
    return clean_e_in_lu_of(eu->e_p, s, 0);
}

/* 1 when v has a use in a face of s (a one-vertex loop counts), in an
 * edge loop of s, or in a wire edge of s. */
static int clean_v_used(const struct vertex *v, const struct shell *s)
{
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &v->vu_hd)
    {
        uint32_t up = *vu->up.magic_p;
        if (up == NMG_LOOPUSE_MAGIC) {
            if (clean_fu_in_s(vu->up.lu_p, s))
                return 1;
        } else if (up == NMG_EDGEUSE_MAGIC) {
            const struct edgeuse *eu = vu->up.eu_p;
            if (*eu->up.magic_p == NMG_SHELL_MAGIC) {
                if (eu->up.s_p == s)
                    return 1;
            } else if (clean_eu_in_lu_of(eu, s, 1) || clean_eu_in_lu_of(eu, s, 0)) {
                return 1;
            }
        }
    }
    return 0;
}

static int clean_vertex_loop_used(const struct loopuse *lu, struct shell *s)
{
    if (clean_has_edges(lu))
        return 0;
    return clean_v_used(NMG_LIST_FIRST(const struct vertexuse, &lu->down_hd)->v_p, s);
}

/* Step 5 on one faceuse: coincident loops of opposite orientation. 1 when
 * the shell became empty. */
static int clean_opposite_pairs(struct faceuse *fu, struct ku_list *vlfree,
                                const struct kn_tol *tol, int *fu_gone)
{
    struct ku_list *p = fu->lu_hd.forw;
    while (p != &fu->lu_hd) {
        struct loopuse *lu = (struct loopuse *)p;
        p = p->forw;
        if (!clean_has_edges(lu))
            continue;
        size_t n = ku_list_len(&lu->down_hd);
        struct loopuse *lu1;
        KU_LIST_FOR(lu1, struct loopuse, &fu->lu_hd)
        {
            if (lu1 == lu || !clean_has_edges(lu1) || lu1->orientation == lu->orientation)
                continue;
            if (ku_list_len(&lu1->down_hd) != n)
                continue;
            if (nmg_classify_lu_lu(lu, lu1, vlfree, tol) == NMG_CLASS_AonBshared)
                break;
        }
        if ((struct ku_list *)lu1 == &fu->lu_hd)
            continue;
        if (p == &lu1->l)
            p = p->forw;
        nmg_klu(lu);
        if (nmg_klu(lu1)) {
            *fu_gone = 1;
            return nmg_kfu(fu);
        }
    }
    return 0;
}

/* Step 6 on one faceuse: loops nested in a loop of their own orientation
 * with no loop of the other orientation between them. */
static void clean_nested(struct faceuse *fu, struct ku_list *vlfree, const struct kn_tol *tol)
{
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        struct ku_list *p = fu->lu_hd.forw;
        while (p != &fu->lu_hd) {
            struct loopuse *lu1 = (struct loopuse *)p;
            p = p->forw;
            if (lu1 == lu || lu1->orientation != lu->orientation)
                continue;
            if (nmg_classify_lu_lu(lu1, lu, vlfree, tol) != NMG_CLASS_AinB)
                continue;
            int keep = 0;
            struct loopuse *lu2;
            KU_LIST_FOR(lu2, struct loopuse, &fu->lu_hd)
            {
                if (lu2 == lu || lu2 == lu1 || lu2->orientation == lu->orientation)
                    continue;
                if (nmg_classify_lu_lu(lu2, lu, vlfree, tol) == NMG_CLASS_AinB &&
                    nmg_classify_lu_lu(lu1, lu2, vlfree, tol) == NMG_CLASS_AinB) {
                    keep = 1;
                    break;
                }
            }
            if (!keep)
                nmg_klu(lu1);
        }
    }
}

/* Step 7 on one faceuse: holes lying on an outer boundary. */
static void clean_boundary_holes(struct faceuse *fu, struct ku_list *vlfree,
                                 const struct kn_tol *tol)
{
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        if (lu->orientation != OT_SAME)
            continue;
        struct ku_list *p = fu->lu_hd.forw;
        while (p != &fu->lu_hd) {
            struct loopuse *lu1 = (struct loopuse *)p;
            p = p->forw;
            if (lu1->orientation == OT_OPPOSITE &&
                nmg_classify_lu_lu(lu, lu1, vlfree, tol) == NMG_CLASS_AonBshared)
                nmg_klu(lu1);
        }
    }
}

void nmg_rm_redundancies(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    if (!ku_list_is_empty(&s->fu_hd)) {
        clean_wire_loops(s, clean_lu_in_face);
        clean_wire_edges(s, clean_eu_in_face);
    }
    clean_wire_edges(s, clean_eu_in_loop);
    clean_wire_loops(s, clean_vertex_loop_used);
    if (s->vu_p)
        ku_log("nmg_rm_redundancies() lone vertex?\n");
    struct ku_list *p = s->fu_hd.forw;
    while (p != &s->fu_hd) {
        struct faceuse *fu = (struct faceuse *)p;
        p = clean_next_past(p, &fu->fumate_p->l);
        if (fu->orientation != OT_SAME)
            continue;
        int gone = 0;
        if (clean_opposite_pairs(fu, vlfree, tol, &gone))
            goto out;
        if (gone)
            continue;
        clean_nested(fu, vlfree, tol);
        clean_boundary_holes(fu, vlfree, tol);
    }
out:
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_rm_redundancies(s=%p)\n", (void *)s);
}

/* Reports a one-vertex loop left OT_UNSPEC. */
static void clean_report_unspec(const struct loopuse *lu)
{
    if (clean_has_edges(lu) || lu->orientation != OT_UNSPEC)
        return;
    const struct vertex *v = NMG_LIST_FIRST(const struct vertexuse, &lu->down_hd)->v_p;
    if (v->vg_p)
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "nmg_sanitize_s_lv() OT_UNSPEC at",
                v->vg_p->coord[0], v->vg_p->coord[1], v->vg_p->coord[2]);
}

/* Kills the loops of fu of orientation orient; 1 when fu was emptied and
 * killed. */
static int clean_sanitize_fu(struct faceuse *fu, int orient)
{
    struct ku_list *p = fu->lu_hd.forw;
    while (p != &fu->lu_hd) {
        struct loopuse *lu = (struct loopuse *)p;
        p = p->forw;
        clean_report_unspec(lu);
        if (lu->orientation == orient && nmg_klu(lu)) {
            nmg_kfu(fu);
            return 1;
        }
    }
    return 0;
}

void nmg_sanitize_s_lv(struct shell *s, int orient)
{
    NMG_CK_SHELL(s);
    struct ku_list *p = s->fu_hd.forw;
    while (p != &s->fu_hd) {
        struct faceuse *fu = (struct faceuse *)p;
        p = clean_next_past(p, &fu->fumate_p->l);
        clean_sanitize_fu(fu, orient);
    }
    p = s->lu_hd.forw;
    while (p != &s->lu_hd) {
        struct loopuse *lu = (struct loopuse *)p;
        p = clean_next_past(p, &lu->lumate_p->l);
        clean_report_unspec(lu);
        if (lu->orientation == orient)
            nmg_klu(lu);
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_sanitize_s_lv(s=%p, orient=%d)\n", (void *)s, orient);
}

/* Simplifies fu's loops and kills those spur removal empties; 1 when fu
 * has no loop left. */
static int clean_simplify_face(struct faceuse *fu, struct ku_list *vlfree)
{
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd) nmg_simplify_loop(lu, vlfree);
    struct ku_list *p = fu->lu_hd.forw;
    while (p != &fu->lu_hd) {
        lu = (struct loopuse *)p;
        p = p->forw;
        if (nmg_kill_snakes(lu, vlfree))
            nmg_klu(lu);
    }
    int ret = ku_list_is_empty(&fu->lu_hd);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_simplify_face(fut=%p) return=%d\n", (void *)fu, ret);
    return ret;
}

int nmg_simplify_shell(struct shell *s, struct ku_list *vlfree)
{
    NMG_CK_SHELL(s);
    struct ku_list *p = s->fu_hd.forw;
    while (p != &s->fu_hd) {
        struct faceuse *fu = (struct faceuse *)p;
        struct ku_list *mate = &fu->fumate_p->l;
        struct ku_list *next = p->forw;
        struct ku_list *after_mate = mate->forw;
        if (clean_simplify_face(fu, vlfree)) {
            nmg_kfu(fu);
            next = next == mate ? after_mate : next;
        }
        p = next;
    }
    int ret = nmg_shell_is_empty(s);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_simplify_shell(s=%p) returns %d\n", (void *)s, ret);
    return ret;
}
