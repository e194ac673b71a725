/*
 * bool_eval.cpp: the evaluation of a boolean of two classified shells by
 * action tables: each loop, edge and vertex is kept or killed by the
 * action its class has under the operation, emptied faces go, and what is
 * left of shell B is joined into shell A.
 *
 * Invariant: every walk takes its successor (past a directly following
 * mate) before it kills or demotes the current use, so it never continues
 * from a freed record.  Debug output (bits 0x200, 0x40, 0x10, 0x1) changes
 * no result; plot files go through nmg_plot_open, so an unopenable one is
 * logged and passed over.
 */
#include <stdio.h>

#include "kn/vlist.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "plot_internal.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_index.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_pr.h"
#include "voziva/nmg_shell.h"

// Turns the in, on and out classes of two cut shells into the boolean's result by visiting shell
// A, then shell B, with the same passes. nmg_evaluate_boolean picks one table for the operation
// and fills a single nmg_bool_state; its is_a field decides which half of the class lists and of
// the table a pass reads. Each pass asks nmg_eval_action for a verdict on an element and kills,
// demotes or leaves it. The passes run from faces down to the lone vertex, because what a higher
// one demotes is left for a lower one to judge. The class lists must be filled before the
// evaluation starts.
#define BOOL_EVAL_DEBUG 0x200
#define BOOL_EVAL_VERIFY 0x40

/* Indexed by class-list index: 0..3 A in, on-shared, on-anti, out of B;
 * 4..7 B in, on-shared, on-anti, out of A. */
static const int bool_eval_subtraction[8] = { BACTION_KILL,   BACTION_KILL,   BACTION_RETAIN,
                                              BACTION_RETAIN, BACTION_RETAIN, BACTION_KILL,
                                              BACTION_KILL,   BACTION_KILL };
// Entries 5 and 6 are KILL in all three tables, so where the shells coincide only A's element can
// survive and the joined result doesn't get it twice. Here A's shared element stays (entry 1),
// while an opposed pair vanishes from both sides (entries 2 and 6), since it would be a wall
// inside the union.
static const int bool_eval_union[8] = { BACTION_KILL, BACTION_RETAIN, BACTION_KILL,
                                        BACTION_RETAIN, BACTION_KILL,   BACTION_KILL,
                                        BACTION_KILL, BACTION_RETAIN };
// Keeps what lies inside the other shell (entries 0 and 4) plus A's copy of the shared boundary
// (entry 1).
static const int bool_eval_intersection[8] = { BACTION_RETAIN, BACTION_RETAIN, BACTION_KILL,
                                               BACTION_KILL,   BACTION_RETAIN, BACTION_KILL,
                                               BACTION_KILL,   BACTION_KILL };

// Subscripted by the action's value, so the order must follow the BACTION_ constants; the two
// undefined entries make neighbouring bad values show up in a trace.
static const char *const bool_eval_action_names[] = { "*undefined 0*", "BACTION_KILL",
                                                      "BACTION_RETAIN",
                                                      "BACTION_RETAIN_AND_FLIP", "*undefined 4*" };

/* Numbers the evaluation's debug plots; never reset. */
static int bool_eval_plot_num = 0;

// The result has eight entries and is static, so the caller must not free it. An unknown operation
// yields NULL, which nmg_evaluate_boolean turns into a fatal error.
const int *nmg_bool_actions(int oper)
{
    switch (oper) {
    case NMG_BOOL_SUB:
        return bool_eval_subtraction;
    case NMG_BOOL_ADD:
        return bool_eval_union;
    case NMG_BOOL_ISECT:
        return bool_eval_intersection;
    default:
        return NULL;
    }
}

const char *nmg_baction_name(int action)
{
    // The bounds match the five names; a longer name table needs a higher limit here.
    if (action < 0 || action > 4)
        return "*undefined*";
    return bool_eval_action_names[action];
}

static int bool_eval_trace(void)
{
    return (nmg_debug & BOOL_EVAL_DEBUG) != 0;
}

static void bool_eval_verify(const struct shell *s)
{
    // Checks the whole shell list of the region, not just s, so s must still be linked into its
    // region when this is called.
    if (nmg_debug & BOOL_EVAL_VERIFY)
        nmg_vshell(&s->r_p->s_hd, s->r_p);
}

static void bool_eval_next_plot(const struct nmg_bool_state *bs)
{
    // A number is drawn only when one of the two bits is set, and the atomic increment keeps
    // numbers distinct if evaluations run in several threads. With only the animation bit set,
    // numbers advance although no file is written.
    if (nmg_debug & (NMG_DEBUG_PL_ANIM | NMG_DEBUG_PL_LOOP))
        nmg_eval_plot(bs, __atomic_fetch_add(&bool_eval_plot_num, 1, __ATOMIC_RELAXED));
}

/* Fatal unless action is one of the two the tables use. */
static void bool_eval_ck_action(int action)
{
    if (action != BACTION_KILL && action != BACTION_RETAIN)
        ku_bomb("nmg_eval_shell() bad BACTION\n");
}

int nmg_eval_action(const uint32_t *element, const struct nmg_bool_state *bs)
{
    int32_t index = nmg_index_of_struct(element);
    // A reads lists 0 to 3, B lists 4 to 7. A vertex of B marked in list 7 (out of A) is thus
    // retained by a union and killed by a subtraction or an intersection.
    int first = bs->is_a ? 0 : NMG_CLASSLIST_B;
    // 8 is one past the last list and means no class found yet; it also ends the loop at the first
    // hit, so an element marked in two lists takes the lower one.
    int found = 8;
    // A negative index is never used as a subscript; such an element falls through to the
    // unclassified case and is retained.
    for (int k = first; k < first + 4 && found == 8; k++)
        if (index >= 0 && bs->class_lists[k][index])
            found = k;
    if (found == 8) {
        ku_log("nmg_eval_action(ptr=%p) %s has no %s classification, retaining\n",
               (const void *)element, ku_identify_magic(*element), bs->is_a ? "A" : "B");
        return BACTION_RETAIN;
    }
    int action = bs->actions[found];
    if (bool_eval_trace())
        ku_log("nmg_eval_action(ptr=%p) index=%d %s %s %s %s\n", (const void *)element, index,
               bs->is_a ? "A" : "B", ku_identify_magic(*element), nmg_class_name(found),
               nmg_baction_name(action));
    return action;
}

void nmg_ck_lu_orientation(const struct loopuse *lu, const struct kn_tol *tol)
{
    NMG_CK_LOOPUSE(lu);
    KN_CK_TOL(tol);
    const struct faceuse *fu = lu->up.fu_p;
    NMG_CK_FACEUSE(fu);
    const struct face *f = fu->f_p;
    // Only planar faces have a single normal to compare with; others, and faces without geometry,
    // pass unchecked.
    if (!f->g.magic_p || *f->g.magic_p != NMG_FACE_G_PLANE_MAGIC)
        return;
    plane_t N;
    KN_HMOVE(N, f->g.plane_p->N);
    // The stored normal is reversed when exactly one of the two conditions holds. A use that is
    // not OT_SAME on a flipped face has both, they cancel, and N stays as stored.
    if ((fu->orientation != OT_SAME) != (f->flip != 0)) {
        for (int i = 0; i < 4; i++)
            N[i] = -N[i];
    }
    plane_t lp;
    nmg_loop_plane_newell(lu, lp);
    double dot = KN_VDOT(N, lp);
    // Only a dot product of -perp or less goes on to the fatal error. With perp 1e-6, -1e-7 counts
    // as perpendicular and passes, while -0.5 is fatal.
    if ((dot > -tol->perp && dot < tol->perp) || dot >= 0)
        return;
    ku_log("nmg_ck_lu_orientation() lu=%p, dot=%g, fu_orient=%s, lu_orient=%s\n",
           (const void *)lu, dot, nmg_orientation(fu->orientation),
           nmg_orientation(lu->orientation));
    ku_bomb("nmg_ck_lu_orientation() loop orientation flags do not match geometry\n");
}

/* The action of the face loops of fu; 1 when fu (and its mate) were
 * killed because no loop was left. */
static int bool_eval_face(struct faceuse *fu, struct nmg_bool_state *bs)
{
    int retained = 0;
    struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    while (&lu->l != &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        struct loopuse *next = (struct loopuse *)lu->l.forw;
        if (next == lu->lumate_p)
            next = (struct loopuse *)next->l.forw;
        // Runs before the verdict, so a misoriented loop is fatal even if its class would have had
        // it killed.
        nmg_ck_lu_orientation(lu, bs->tol);
        int action = nmg_eval_action(&lu->l_p->magic, bs);
        bool_eval_ck_action(action);
        if (action == BACTION_RETAIN) {
            // A loop on a single vertex has no edges to hand down and is killed outright; an edge
            // loop is demoted, which leaves its edges to the shell as wire for
            // bool_eval_wire_edges to judge.
            retained++;
        } else if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC) {
            nmg_klu(lu);
        } else if (nmg_demote_lu(lu) == 0) {
            bool_eval_next_plot(bs);
        }
        lu = next;
    }
    if (bool_eval_trace())
        ku_log("faceuse %p loops retained=%d\n", (void *)fu, retained);
    // Taken now because fu is gone after nmg_kfu, while the shell is still to be verified.
    struct shell *s = fu->s_p;
    bool_eval_verify(s);
    // The count and the list must agree: loops left with some retained keeps the face, none left
    // with none retained kills it, and either mixed case is fatal.
    if (!ku_list_is_empty(&fu->lu_hd)) {
        if (retained)
            return 0;
        nmg_pr_fu(fu, NULL);
        ku_bomb("nmg_eval_shell() non-empty faceuse, no loops retained?\n");
    }
    if (retained)
        ku_bomb("nmg_eval_shell() empty faceuse with retained loops?\n");
    if (bool_eval_trace())
        ku_log("faceuse %p empty, kill\n", (void *)fu);
    nmg_kfu(fu);
    bool_eval_verify(s);
    bool_eval_next_plot(bs);
    return 1;
}

static void bool_eval_faces(struct shell *s, struct nmg_bool_state *bs)
{
    struct faceuse *fu = NMG_LIST_FIRST(struct faceuse, &s->fu_hd);
    while (&fu->l != &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        struct faceuse *next = (struct faceuse *)fu->l.forw;
        // This test must come before the mate skip below. If an opposite use stands directly
        // before its OT_SAME mate, skipping the mate here would leave the whole face unevaluated.
        if (fu->orientation != OT_SAME) {
            fu = next;
            continue;
        }
        if (next == fu->fumate_p)
            next = (struct faceuse *)next->l.forw;
        bool_eval_face(fu, bs);
        fu = next;
    }
}

/* Wire loops of s whose child is an edgeuse (edges) or a vertexuse. */
static void bool_eval_wire_loops(struct shell *s, struct nmg_bool_state *bs, int edges)
{
    // The kind is told by the magic of the loop's first child, so one walk serves both passes and
    // leaves loops of the other kind alone.
    uint32_t want = edges ? NMG_EDGEUSE_MAGIC : NMG_VERTEXUSE_MAGIC;
    struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &s->lu_hd);
    while (&lu->l != &s->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        struct loopuse *next = (struct loopuse *)lu->l.forw;
        if (next == lu->lumate_p)
            next = (struct loopuse *)next->l.forw;
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != want) {
            lu = next;
            continue;
        }
        // A wire loop of edges is judged by the loop's own class, a vertex loop by its vertex's
        // class; bool_eval_face, in contrast, asks for the loop's class in both cases.
        const uint32_t *element = edges
                                      ? &lu->l_p->magic
                                      : &NMG_LIST_FIRST(struct vertexuse, &lu->down_hd)->v_p->magic;
        int action = nmg_eval_action(element, bs);
        bool_eval_ck_action(action);
        if (action == BACTION_KILL) {
            if (!edges)
                nmg_klu(lu);
            else if (nmg_demote_lu(lu) == 0)
                bool_eval_next_plot(bs);
        }
        lu = next;
    }
}

static void bool_eval_wire_edges(struct shell *s, struct nmg_bool_state *bs)
{
    struct edgeuse *eu = NMG_LIST_FIRST(struct edgeuse, &s->eu_hd);
    while (&eu->l != &s->eu_hd) {
        NMG_CK_EDGEUSE(eu);
        struct edgeuse *next = (struct edgeuse *)eu->l.forw;
        if (next == eu->eumate_p)
            next = (struct edgeuse *)next->l.forw;
        int action = nmg_eval_action(&eu->e_p->magic, bs);
        bool_eval_ck_action(action);
        // The demotion happens inside the condition and only for KILL; a retained edge is not
        // touched.
        if (action == BACTION_KILL && nmg_demote_eu(eu) == 0)
            bool_eval_next_plot(bs);
        eu = next;
    }
}

static void bool_eval_lone_vertex(struct shell *s, struct nmg_bool_state *bs)
{
    struct vertexuse *vu = s->vu_p;
    if (!vu)
        return;
    NMG_CK_VERTEXUSE(vu);
    int action = nmg_eval_action(&vu->v_p->magic, bs);
    bool_eval_ck_action(action);
    if (action == BACTION_KILL) {
        nmg_kvu(vu);
        bool_eval_next_plot(bs);
        s->vu_p = NULL;
    }
}

void nmg_eval_shell(struct shell *s, struct nmg_bool_state *bs)
{
    NMG_CK_SHELL(s);
    bool_eval_verify(s);
    bool_eval_next_plot(bs);
    bool_eval_faces(s, bs);
    bool_eval_verify(s);
    bool_eval_next_plot(bs);
    // Edge loops go before the wire edges and vertex loops after them, so that edges and vertices
    // released by a demotion are still met by a later pass. Changing the order would leave such
    // pieces unjudged in the result.
    bool_eval_wire_loops(s, bs, 1);
    bool_eval_verify(s);
    bool_eval_next_plot(bs);
    bool_eval_wire_edges(s, bs);
    bool_eval_next_plot(bs);
    bool_eval_wire_loops(s, bs, 0);
    bool_eval_verify(s);
    bool_eval_lone_vertex(s, bs);
    bool_eval_verify(s);
    bool_eval_next_plot(bs);
}

/* Both shells into the animation hook, when there is one. */
static void bool_eval_anim(const struct nmg_bool_state *bs)
{
    // Read once into a local, so the pointer tested is the pointer called.
    void (*hook)(struct kn_vlblock *, int, int) = nmg_vlblock_anim_upcall;
    if (!hook) {
        ku_log("null nmg_vlblock_anim_upcall, no animation\n");
        return;
    }
    struct plot_scratch ps;
    plot_scratch_begin(&ps, bs->vlfree);
    nmg_vlblock_s(ps.vbp, bs->dest_shell, 0, ps.vlfree);
    nmg_vlblock_s(ps.vbp, bs->src_shell, 0, ps.vlfree);
    hook(ps.vbp, (nmg_debug & NMG_DEBUG_PL_SLOW) ? 250000 : 0, 0);
    plot_scratch_end(&ps);
}

void nmg_eval_plot(const struct nmg_bool_state *bs, int number)
{
    // Both bits must be set, hence the comparison with the full mask rather than a test for
    // non-zero.
    if ((nmg_debug & (BOOL_EVAL_DEBUG | NMG_DEBUG_PL_LOOP)) ==
        (BOOL_EVAL_DEBUG | NMG_DEBUG_PL_LOOP)) {
        char lit[64], name[64];
        snprintf(lit, sizeof lit, "nmg_eval%d.plot3", number);
        FILE *fp = nmg_plot_open(name, sizeof name, lit, NULL, NULL);
        if (!fp)
            return;
        ku_log("Plotting %s\n", name);
        nmg_pl_s(fp, bs->dest_shell, bs->vlfree);
        nmg_pl_s(fp, bs->src_shell, bs->vlfree);
        fclose(fp);
    }
    if (nmg_debug & NMG_DEBUG_PL_ANIM)
        bool_eval_anim(bs);
}

/* "bool_ans.plot3" of the result under bits 0x200 and 0x10. */
static void bool_eval_plot_answer(const struct shell *sA, struct ku_list *vlfree)
{
    if ((nmg_debug & (BOOL_EVAL_DEBUG | NMG_DEBUG_PL_LOOP)) !=
        (BOOL_EVAL_DEBUG | NMG_DEBUG_PL_LOOP))
        return;
    char name[32];
    ku_log("plotting bool_ans.plot3\n");
    FILE *fp = nmg_plot_open(name, sizeof name, "bool_ans.plot3", NULL, NULL);
    if (!fp)
        return;
    nmg_pl_s(fp, sA, vlfree);
    fclose(fp);
}

void nmg_evaluate_boolean(struct shell *sA, struct shell *sB, int oper, char **classlist,
                          struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_SHELL(sA);
    NMG_CK_SHELL(sB);
    KN_CK_TOL(tol);
    if (bool_eval_trace())
        ku_log("nmg_evaluate_boolean(sA=%p, sB=%p, op=%d) START\n", (void *)sA, (void *)sB,
               oper);
    // Looked up before anything is changed, so a bad operation stops with both shells as they
    // were.
    const int *actions = nmg_bool_actions(oper);
    if (!actions) {
        ku_log("ERROR nmg_evaluate_boolean() op=%d.\n", oper);
        ku_bomb("bad boolean\n");
    }
    // In A minus B the parts of B inside A (entry 4) become walls of the cavity and must face the
    // other way. The classes were found before this reversal, and the subtraction table is written
    // for them as they stand.
    if (oper == NMG_BOOL_SUB)
        nmg_invert_shell(sB);
    struct nmg_bool_state bs = { sA, sB, 1, classlist, actions, tol, vlfree };
    nmg_eval_shell(sA, &bs);
    // Everything else in bs stays; clearing is_a alone moves the lookups to lists and table
    // entries 4 to 7.
    bs.is_a = 0;
    nmg_eval_shell(sB, &bs);
    if (bool_eval_trace())
        ku_log("nmg_evaluate_boolean(sA=%p, sB=%p, op=%d), evaluations done\n", (void *)sA,
               (void *)sB, oper);
    // Consumes shell B, so sB must not be used from here on.
    nmg_js(sA, sB, vlfree, tol);
    bool_eval_plot_answer(sA, vlfree);
    // Has to follow the join, since only then do the pieces of both shells lie in one shell where
    // duplicates between them can be found.
    nmg_rm_redundancies(sA, vlfree, tol);
}
