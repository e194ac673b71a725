/*
 * mod_loop_join.cpp: joining loops of a face (across a shared edge, by a
 * bridge, at a shared vertex, one-vertex loops), removing dead-end spurs,
 * and setting a loop's orientation from its winding.
 *
 * Invariant: a joined loop runs once round the union of its parts, its
 * mate the other way; an edge removed by a join carried only the two
 * joined loops' pairs.
 */
#include "ku/log.h"
#include "mod_loop_internal.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_loop.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_plot.h"

// Rearranges the loops of a face by moving edgeuses, with their mates, from one loop into another
// and then killing the emptied loop. The joins differ in what the two loops have in common: an
// edge for nmg_jl, a vertex or nothing for nmg_join_2loops, and bare one-vertex loops for the
// singvu pair. nmg_simplify_loop and nmg_join_touchingloops repeat such joins until their search
// finds no more. nmg_jl and nmg_join_2loops finish with nmg_lu_reorient, so their loops must lie
// in a face that already has its plane.
#define ORIENT_DEBUG 0x100

/* eu's edge carries only eu's pair and one other. */
static int join_two_pairs(const struct edgeuse *eu)
{
    // Going radial, mate, radial from eu lands on eu's mate when two pairs share the edge; a third
    // pair would be met instead. It also lands there when eu's pair is alone, as its radial is
    // then its own mate, so the second test rules that out.
    return eu->radial_p->eumate_p->radial_p == eu->eumate_p && eu->radial_p != eu->eumate_p;
}

/* The orientations allow joining lu2 into lu. */
static int join_orients_ok(const struct loopuse *lu, const struct loopuse *lu2)
{
    // The rule is one-sided: an OT_OPPOSITE loop may go into an OT_SAME one, but an OT_SAME loop
    // may not go into an OT_OPPOSITE one.
    return lu->orientation == lu2->orientation ||
           (lu->orientation == OT_SAME && lu2->orientation == OT_OPPOSITE);
}

void nmg_jl(struct loopuse *lu, struct edgeuse *eu)
{
    NMG_CK_LOOPUSE(lu);
    NMG_CK_EDGEUSE(eu);
    struct edgeuse *r = eu->radial_p;
    NMG_CK_EDGEUSE(r);
    struct loopuse *lu2 = r->up.lu_p;
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_jl(lu=%p, eu=%p) lu2=%p\n", (void *)lu, (void *)eu, (void *)lu2);
    if (eu->up.lu_p != lu)
        ku_bomb("nmg_jl: edgeuse is not child of loopuse?\n");
    if (*r->up.magic_p != NMG_LOOPUSE_MAGIC)
        ku_bomb("nmg_jl: radial edgeuse not part of loopuse\n");
    if (lu2 == lu)
        ku_bomb("nmg_jl: trying to join a loop to itself\n");
    if (lu2->up.magic_p != lu->up.magic_p)
        ku_bomb("nmg_jl: loopuses do not share parent\n");
    if (!join_orients_ok(lu, lu2)) {
        ku_log("nmg_jl: lu2 = %s, lu = %s\n", nmg_orientation(lu2->orientation),
               nmg_orientation(lu->orientation));
        ku_bomb("nmg_jl: can't join loops of different orientation!\n");
    }
    if (!join_two_pairs(eu))
        ku_bomb("nmg_jl: edgeuses must be sole uses of edge to join loops\n");
    // The run of lu2 after r takes the place of eu. With eu = A-B in A B C and r = B-A in B A D,
    // the edgeuses A-D and D-B go in before eu, and once eu is gone the loop reads A D B C.
    struct edgeuse *next = mod_loop_next(r);
    while (next != r) {
        // This is read before the move, since mod_loop_next follows the edgeuse's current loop and
        // would give eu afterwards.
        struct edgeuse *after = mod_loop_next(next);
        mod_loop_move_before(next, eu);
        next = after;
    }
    // r was left behind on purpose and goes with lu2. eu goes last because it marks the insertion
    // point until then.
    nmg_klu(lu2);
    if (nmg_keu(eu))
        ku_bomb("nmg_jl() loop vanished?\n");
    nmg_lu_reorient(lu);
}

/* vu's edgeuse and loopuse, checked. */
static struct loopuse *join_lu_of(const struct vertexuse *vu, struct edgeuse **eu)
{
    NMG_CK_VERTEXUSE(vu);
    *eu = vu->up.eu_p;
    NMG_CK_EDGEUSE(*eu);
    NMG_CK_LOOPUSE((*eu)->up.lu_p);
    return (*eu)->up.lu_p;
}

/* A jaunt from eu's start vertex out to v and back, inserted before eu;
 * returns its return edgeuse (starting at v). */
static struct edgeuse *join_bridge(struct edgeuse *eu, struct vertex *v)
{
    // nmg_eins puts a zero-length edge before eu, and the split stretches it into one edgeuse out
    // to v and one back. nmg_je then lays both on a single edge.
    struct edgeuse *out = nmg_eins(eu);
    struct edgeuse *back = nmg_eusplit(v, out, 0);
    nmg_je(out, back);
    return back;
}

// Puts the loop of vu2 into the loop of vu1 and returns a use, in the surviving loop, of vu2's
// vertex. The loopuse of vu2 is killed, so the caller must drop pointers to it.
struct vertexuse *nmg_join_2loops(struct vertexuse *vu1, struct vertexuse *vu2)
{
    struct edgeuse *eu1, *eu2;
    struct loopuse *lu1 = join_lu_of(vu1, &eu1);
    struct loopuse *lu2 = join_lu_of(vu2, &eu2);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_join_2loops(vu1=%p, vu2=%p) lu1=%p, lu2=%p\n", (void *)vu1, (void *)vu2,
               (void *)lu1, (void *)lu2);
    // The second test catches a loopuse and its mate, which are two sides of one loop.
    if (lu1 == lu2 || lu1->l_p == lu2->l_p)
        ku_bomb("nmg_join_2loops: can't join loop to itself\n");
    if (lu1->up.magic_p != lu2->up.magic_p)
        ku_bomb("nmg_join_2loops: can't join loops in different faces\n");
    // With a shared vertex the run can go straight in before eu1. Otherwise it goes between the
    // two halves of the bridge: A B C and X Y Z, joined at A and X, become A X Y Z X A B C.
    struct edgeuse *at = eu1;
    if (vu1->v_p != vu2->v_p)
        at = join_bridge(eu1, vu2->v_p);
    struct edgeuse *eu = eu2;
    // Starting at eu2 makes the inserted run begin and end at vu2's vertex, where the chain was
    // opened; starting elsewhere would break the chain of edges.
    while (mod_loop_has_edges(lu2)) {
        struct edgeuse *next = mod_loop_next(eu);
        mod_loop_move_before(eu, at);
        eu = next;
    }
    nmg_lu_reorient(lu1);
    nmg_klu(lu2);
    return at->vu_p;
}

struct vertexuse *nmg_join_singvu_loop(struct vertexuse *vu1, struct vertexuse *vu2)
{
    NMG_CK_VERTEXUSE(vu1);
    NMG_CK_VERTEXUSE(vu2);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_join_singvu_loop(vu1=%p, vu2=%p) lu1=%p, lu2=%p\n", (void *)vu1, (void *)vu2,
               (void *)nmg_find_lu_of_vu(vu1), (void *)vu2->up.lu_p);
    if (*vu1->up.magic_p != NMG_EDGEUSE_MAGIC || *vu2->up.magic_p != NMG_LOOPUSE_MAGIC)
        ku_bomb("nmg_join_singvu_loop bad args\n");
    if (vu1->v_p == vu2->v_p)
        ku_bomb("nmg_join_singvu_loop same vertex\n");
    // The bridge comes first so that vu2's vertex has a use in the surviving loop before its own
    // loop is killed. Going out and back encloses no area, so the orientation needs no update.
    struct edgeuse *back = join_bridge(vu1->up.eu_p, vu2->v_p);
    nmg_klu(vu2->up.lu_p);
    return back->vu_p;
}

struct vertexuse *nmg_join_2singvu_loops(struct vertexuse *vu1, struct vertexuse *vu2)
{
    NMG_CK_VERTEXUSE(vu1);
    NMG_CK_VERTEXUSE(vu2);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_join_2singvu_loops(vu1=%p, vu2=%p) lu1=%p, lu2=%p\n", (void *)vu1, (void *)vu2,
               (void *)vu1->up.lu_p, (void *)vu2->up.lu_p);
    if (*vu1->up.magic_p != NMG_LOOPUSE_MAGIC || *vu2->up.magic_p != NMG_LOOPUSE_MAGIC)
        ku_bomb("nmg_join_2singvu_loops bad args\n");
    if (vu1->v_p == vu2->v_p)
        ku_bomb("nmg_join_2singvu_loops same vertex\n");
    struct loopuse *lu2 = vu2->up.lu_p;
    // The lone vertex first becomes a zero-length edge, which the split turns into an out-and-back
    // pair between the two vertices.
    struct edgeuse *eu = nmg_meonvu(vu1);
    struct edgeuse *back = nmg_eusplit(vu2->v_p, eu, 0);
    nmg_je(eu, back);
    nmg_klu(lu2);
    return back->vu_p;
}

/* A use of vu's vertex on an edgeuse of another loop of fu, or null. */
static struct vertexuse *join_touching_use(const struct vertexuse *vu, const struct loopuse *lu,
                                           const struct faceuse *fu)
{
    struct vertexuse *tvu;
    KU_LIST_FOR(tvu, struct vertexuse, &vu->v_p->vu_hd)
    {
        if (tvu == vu || *tvu->up.magic_p != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *teu = tvu->up.eu_p;
        // A wire edgeuse has no loopuse above it, so this is tested before up.lu_p is used as one.
        if (*teu->up.magic_p != NMG_LOOPUSE_MAGIC || teu->up.lu_p == lu)
            continue;
        if (teu->up.lu_p->up.fu_p == fu)
            return tvu;
    }
    return NULL;
}

int nmg_join_touchingloops(struct loopuse *lu)
{
    NMG_CK_LOOPUSE(lu);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_join_touchingloops(lu=%p)\n", (void *)lu);
    struct faceuse *fu = lu->up.fu_p;
    NMG_CK_FACEUSE(fu);
    int count = 0;
    // Each join brings new vertices into lu that may touch further loops, so the search starts
    // over. It ends because every join removes one loop from the face.
    for (;;) {
        if (!mod_loop_has_edges(lu))
            return count;
        struct vertexuse *vu = NULL, *tvu = NULL;
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
        {
            tvu = join_touching_use(eu->vu_p, lu, fu);
            if (tvu) {
                vu = eu->vu_p;
                break;
            }
        }
        if (!vu)
            return count;
        if (nmg_debug & NMG_DEBUG_BASIC)
            ku_log("nmg_join_touchingloops(): lu=%p, vu=%p, tvu=%p\n", (void *)lu, (void *)vu,
                   (void *)tvu);
        nmg_join_2loops(vu, tvu);
        count++;
    }
}

/* eu and its successor form a dead-end spur: the successor is eu's radial
 * neighbour running back along the edge, which carries only these two
 * pairs, and the far vertex has no other use. */
static int join_is_snake(const struct edgeuse *eu, const struct loopuse *lu)
{
    const struct edgeuse *next = mod_loop_next(eu);
    if (next == eu || eu->radial_p != next || next->up.lu_p != lu || next->e_p != eu->e_p)
        return 0;
    if (!join_two_pairs(eu))
        return 0;
    const struct vertex *far = eu->eumate_p->vu_p->v_p;
    if (next->vu_p->v_p != far)
        return 0;
    // The two uses are those of next and of eu's mate, both starting at the far vertex. A third
    // would mean that something else hangs there and the edge is not a dead end.
    return ku_list_len(&far->vu_hd) == 2;
}

/* The faceuse pair of lu drawn after a join (debug bits 0x1 and 0x10). */
static void join_plot(const struct loopuse *lu, struct ku_list *vlfree)
{
    if (!(nmg_debug & (NMG_DEBUG_PL_ANIM | NMG_DEBUG_PL_LOOP)))
        return;
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC)
        return;
    const struct faceuse *fu = lu->up.fu_p;
    nmg_pl_2fu("After_joinloop%d.plot3", fu, fu->fumate_p, 0, vlfree);
}

int nmg_kill_snakes(struct loopuse *lu, struct ku_list *vlfree)
{
    NMG_CK_LOOPUSE(lu);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_kill_snakes(lu=%p)\n", (void *)lu);
    // A longer spur goes from its tip inward. In A B C B A only B-C qualifies at first, as B has
    // four uses; once it is gone B has two and A-B follows on the next pass.
    for (;;) {
        if (!mod_loop_has_edges(lu))
            return 0;
        struct edgeuse *eu, *found = NULL;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
        {
            if (join_is_snake(eu, lu)) {
                found = eu;
                break;
            }
        }
        if (!found)
            return 0;
        // The successor goes first because it is found through found. A nonzero result from
        // nmg_keu ends the pass with 1 before lu is read again.
        if (nmg_keu(mod_loop_next(found)) || nmg_keu(found))
            return 1;
        join_plot(lu, vlfree);
    }
}

/* eu's radial neighbour lies in another loop of lu's parent that nmg_jl
 * may join into lu. */
static int join_can_merge(const struct edgeuse *eu, const struct loopuse *lu)
{
    const struct edgeuse *r = eu->radial_p;
    if (*r->up.magic_p != NMG_LOOPUSE_MAGIC)
        return 0;
    const struct loopuse *lu2 = r->up.lu_p;
    // These tests mirror the ones nmg_jl bombs on, so a new condition there must be added here
    // too.
    return lu2 != lu && lu2->up.magic_p == lu->up.magic_p && join_two_pairs(eu) &&
           join_orients_ok(lu, lu2);
}

void nmg_simplify_loop(struct loopuse *lu, struct ku_list *vlfree)
{
    NMG_CK_LOOPUSE(lu);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_simplify_loop(lu=%p)\n", (void *)lu);
    if (!mod_loop_has_edges(lu))
        return;
    struct ku_list *p = lu->down_hd.forw;
    while (p != &lu->down_hd) {
        struct edgeuse *eu = (struct edgeuse *)p;
        if (!join_can_merge(eu, lu)) {
            p = p->forw;
            continue;
        }
        // nmg_jl kills eu and leaves the merged run in its place, so the scan resumes from the
        // untouched neighbour before it. The merged edgeuses are then examined as well; for the
        // first eu, prev is the list head.
        struct ku_list *prev = p->back;
        nmg_jl(lu, eu);
        join_plot(lu, vlfree);
        p = prev->forw;
    }
}

/* ---- Orientation ---- */

void nmg_lu_reorient(struct loopuse *lu)
{
    NMG_CK_LOOPUSE(lu);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_lu_reorient(lu=%p)\n", (void *)lu);
    if (!mod_loop_has_edges(lu) && lu->orientation == OT_BOOLPLACE)
        return;
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC)
        ku_bomb("nmg_lu_reorient() loopuse is not in a faceuse\n");
    struct faceuse *fu = lu->up.fu_p;
    // The comparison is made on the OT_SAME side because the face's plane, after the flip below,
    // is that side's normal.
    if (fu->orientation != OT_SAME) {
        lu = lu->lumate_p;
        fu = lu->up.fu_p;
        if (nmg_debug & ORIENT_DEBUG)
            ku_log("nmg_lu_reorient() selecting other fu=%p, lu=%p\n", (void *)fu, (void *)lu);
        if (fu->orientation != OT_SAME)
            ku_bomb("nmg_lu_reorient() no OT_SAME fu?\n");
    }
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    NMG_CK_FACE_G_PLANE(f->g.plane_p);
    plane_t pl;
    KN_HMOVE(pl, f->g.plane_p->N);
    if (f->flip) {
        KN_VREVERSE(pl, pl);
        pl[3] = -pl[3];
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("%s %gx + %gy + %gz = %g\n", "\tfu peqn", pl[0], pl[1], pl[2], pl[3]);
    /* the Newell plane comes turned for an OT_OPPOSITE loop: undo that to
     * get the plain winding normal */
    plane_t n;
    nmg_loop_plane_newell(lu, n);
    if (lu->orientation == OT_OPPOSITE)
        KN_VREVERSE(n, n);
    // A loop running clockwise about a +z face normal has a winding normal toward -z, so the
    // product is negative and the loop is OT_OPPOSITE. A product of zero, as for a loop without
    // area, counts as OT_SAME.
    int geom = KN_VDOT(n, pl) < -1e-77 ? OT_OPPOSITE : OT_SAME;
    if (geom == lu->orientation)
        return;
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_lu_reorient(%p):  changing orientation: %s to %s\n", (void *)lu,
               nmg_orientation(lu->orientation), nmg_orientation(geom));
    lu->orientation = geom;
    lu->lumate_p->orientation = geom;
}

// Only the label changes: the edgeuses keep their order and the winding is not consulted, so a
// later nmg_lu_reorient may set it back.
void nmg_set_lu_orientation(struct loopuse *lu, int is_opposite)
{
    NMG_CK_LOOPUSE(lu);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_set_lu_orientation(lu=%p, %s)\n", (void *)lu,
               is_opposite ? "OT_OPPOSITE" : "OT_SAME");
    int o = is_opposite ? OT_OPPOSITE : OT_SAME;
    lu->orientation = o;
    lu->lumate_p->orientation = o;
}
