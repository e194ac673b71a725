/*
 * mod_shell.cpp: moving faces, wire loops, wire edges and the lone vertex
 * between shells; joining faces and shells; merging regions; reversing
 * faces and shells.
 *
 * Invariant: a moved pair keeps its two uses next to each other in the
 * destination list and both take the destination as parent; a joined face
 * or shell leaves nothing behind in the source, which is killed.
 */
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_radial.h"
#include "voziva/nmg_shell.h"

// nmg_js runs the region check at its start and again at its end when this bit is set in
// nmg_debug.
#define JS_CHECK_DEBUG 0x40

/* Unlinks e after checking that both neighbours link back to it. */
static void shell_unlink(struct ku_list *e)
{
    // Both neighbours are tested before the dequeue, because relinking around a stale entry would
    // damage a list that may not even be the caller's.
    KU_ASSERT(e->forw->back == e);
    KU_ASSERT(e->back->forw == e);
    ku_list_dequeue(e);
}

/* first, then second, at the head of hd. */
static void shell_push_pair(struct ku_list *hd, struct ku_list *first, struct ku_list *second)
{
    // An append lands directly behind the head, so second has to go in first: hd, A becomes hd,
    // second, A and then hd, first, second, A.
    ku_list_append(hd, second);
    ku_list_append(hd, first);
}

// Either use of the face may be passed, since the other is reached through fumate_p. Both parents
// are tested before the first unlink, so a mismatch is reported while the lists of src and dest
// are still whole.
void nmg_mv_fu_between_shells(struct shell *dest, struct shell *src, struct faceuse *fu)
{
    NMG_CK_SHELL(dest);
    NMG_CK_SHELL(src);
    NMG_CK_FACEUSE(fu);
    struct faceuse *mate = fu->fumate_p;
    NMG_CK_FACEUSE(mate);
    if (fu->s_p != src) {
        ku_log("nmg_mv_fu_between_shells(dest=%p, src=%p, fu=%p), fu->s_p=%p isn't src shell\n",
               (void *)dest, (void *)src, (void *)fu, (void *)fu->s_p);
        ku_bomb("fu->s_p isn't source shell\n");
    }
    if (mate->s_p != src) {
        ku_log("nmg_mv_fu_between_shells(dest=%p, src=%p, fu=%p), fumate->s_p=%p isn't src "
               "shell\n",
               (void *)dest, (void *)src, (void *)fu, (void *)mate->s_p);
        ku_bomb("fumate->s_p isn't source shell\n");
    }
    shell_unlink(&fu->l);
    // With fu taken out, an empty list means the mate was never linked here, even though its s_p
    // names src. Going on would unlink it from some other list.
    if (ku_list_is_empty(&src->fu_hd)) {
        ku_log("nmg_mv_fu_between_shells(dest=%p, src=%p, fu=%p), fumate=%p not in src shell\n",
               (void *)dest, (void *)src, (void *)fu, (void *)mate);
        ku_bomb("src shell emptied before finding fumate\n");
    }
    shell_unlink(&mate->l);
    // The OT_SAME use goes in front whichever side the caller passed, so the order in dest does
    // not depend on the argument.
    if (fu->orientation == OT_SAME)
        shell_push_pair(&dest->fu_hd, &fu->l, &mate->l);
    else
        shell_push_pair(&dest->fu_hd, &mate->l, &fu->l);
    fu->s_p = dest;
    mate->s_p = dest;
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_mv_fu_between_shells(dest=%p, src=%p, fu=%p)\n", (void *)dest, (void *)src,
               (void *)fu);
}

// Handles wire loops only, meaning loopuses that hang directly on a shell. Unlike the face version
// it ignores orientation: the loopuse passed in ends up first and its mate second.
void nmg_mv_lu_between_shells(struct shell *dest, struct shell *src, struct loopuse *lu)
{
    NMG_CK_SHELL(dest);
    NMG_CK_SHELL(src);
    NMG_CK_LOOPUSE(lu);
    struct loopuse *mate = lu->lumate_p;
    NMG_CK_LOOPUSE(mate);
    // up may refer to a faceuse or to a shell. A loop lying in a face therefore fails this
    // comparison and is rejected instead of being pulled out of its face.
    if (lu->up.s_p != src) {
        ku_log("nmg_mv_lu_between_shells(dest=%p, src=%p, lu=%p), lu->up.s_p=%p isn't source "
               "shell\n",
               (void *)dest, (void *)src, (void *)lu, (void *)lu->up.s_p);
        ku_bomb("lu->up.s_p isn't source shell\n");
    }
    if (mate->up.s_p != src) {
        ku_log("nmg_mv_lu_between_shells(dest=%p, src=%p, lu=%p), lumate->up.s_p=%p isn't "
               "source shell\n",
               (void *)dest, (void *)src, (void *)lu, (void *)mate->up.s_p);
        ku_bomb("lumate->up.s_p isn't source shell\n");
    }
    shell_unlink(&lu->l);
    if (ku_list_is_empty(&src->lu_hd)) {
        ku_log("nmg_mv_lu_between_shells(dest=%p, src=%p, lu=%p), lumate=%p not in src shell\n",
               (void *)dest, (void *)src, (void *)lu, (void *)mate);
        ku_bomb("src shell emptied before finding lumate\n");
    }
    shell_unlink(&mate->l);
    shell_push_pair(&dest->lu_hd, &lu->l, &mate->l);
    lu->up.s_p = dest;
    mate->up.s_p = dest;
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_mv_lu_between_shells(dest=%p, src=%p, lu=%p)\n", (void *)dest, (void *)src,
               (void *)lu);
}

// Works on wire edges, whose uses sit in the shell's own eu_hd. An edgeuse inside a loop has the
// loopuse as its parent and so fails the test on up.s_p.
void nmg_mv_eu_between_shells(struct shell *dest, struct shell *src, struct edgeuse *eu)
{
    NMG_CK_SHELL(dest);
    NMG_CK_SHELL(src);
    NMG_CK_EDGEUSE(eu);
    struct edgeuse *mate = eu->eumate_p;
    NMG_CK_EDGEUSE(mate);
    if (eu->up.s_p != src) {
        ku_log("nmg_mv_eu_between_shells(dest=%p, src=%p, eu=%p), eu->up.s_p=%p isn't src "
               "shell\n",
               (void *)dest, (void *)src, (void *)eu, (void *)eu->up.s_p);
        ku_bomb("eu->up.s_p isn't source shell\n");
    }
    if (mate->up.s_p != src) {
        ku_log("nmg_mv_eu_between_shells(dest=%p, src=%p, eu=%p), eumate->up.s_p=%p isn't src "
               "shell\n",
               (void *)dest, (void *)src, (void *)eu, (void *)mate->up.s_p);
        ku_bomb("eumate->up.s_p isn't source shell\n");
    }
    shell_unlink(&eu->l);
    if (ku_list_is_empty(&src->eu_hd)) {
        ku_log("nmg_mv_eu_between_shells(dest=%p, src=%p, eu=%p), eumate=%p not in src shell\n",
               (void *)dest, (void *)src, (void *)eu, (void *)mate);
        ku_bomb("src shell emptied before finding eumate\n");
    }
    shell_unlink(&mate->l);
    shell_push_pair(&dest->eu_hd, &eu->l, &mate->l);
    eu->up.s_p = dest;
    mate->up.s_p = dest;
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_mv_eu_between_shells(dest=%p, src=%p, eu=%p) new_eu=%p\n", (void *)dest,
               (void *)src, (void *)eu, (void *)mate);
}

// The vertexuse itself is not relinked. The vertex gets a new use under dest through nmg_mlv and
// the old use is killed, so a caller must not touch vu afterwards.
void nmg_mv_vu_between_shells(struct shell *dest, struct shell *src, struct vertexuse *vu)
{
    NMG_CK_SHELL(dest);
    NMG_CK_SHELL(src);
    NMG_CK_VERTEXUSE(vu);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_mv_vu_between_shells(dest_s=%p, src_s=%p, vu=%p)\n", (void *)dest, (void *)src,
               (void *)vu);
    // The new use has to exist before the old one is killed, otherwise the vertex could be left
    // with no use at all in between.
    nmg_mlv(&dest->l.magic, vu->v_p, OT_SAME);
    nmg_kvu(vu);
    // nmg_js tests s2->vu_p again before it kills s2, so the pointer to the killed use must not
    // survive.
    src->vu_p = NULL;
}

// Moves the loopuses of one side only. The caller has to make a second call for the mates, as
// nmg_jf does, or the two uses of a loop end up in different faces.
void nmg_move_fu_fu(struct faceuse *dest_fu, struct faceuse *src_fu)
{
    NMG_CK_FACEUSE(dest_fu);
    NMG_CK_FACEUSE(src_fu);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_move_fu_fu(dest_fu=%p, src_fu=%p)\n", (void *)dest_fu, (void *)src_fu);
    if (dest_fu->orientation != src_fu->orientation)
        ku_bomb("nmg_move_fu_fu: differing orientations\n");
    while (!ku_list_is_empty(&src_fu->lu_hd)) {
        struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &src_fu->lu_hd);
        NMG_CK_LOOPUSE(lu);
        shell_unlink(&lu->l);
        // The insert goes in front of the list head, that is at the tail, so loops keep their
        // order: dest A, B and src C, D give A, B, C, D.
        ku_list_insert(&dest_fu->lu_hd, &lu->l);
        lu->up.fu_p = dest_fu;
    }
}

void nmg_jf(struct faceuse *dest_fu, struct faceuse *src_fu)
{
    NMG_CK_FACEUSE(dest_fu);
    NMG_CK_FACEUSE(src_fu);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_jf(dest_fu=%p, src_fu=%p)\n", (void *)dest_fu, (void *)src_fu);
    // Without this test nmg_move_fu_fu would be handed the same faceuse twice. It would take out a
    // loop and put it back without end, as the list never empties.
    if (dest_fu->f_p == src_fu->f_p)
        ku_bomb("nmg_jf() src and dest faces are the same\n");
    // Sides are paired by orientation, which nmg_move_fu_fu insists on. If dest_fu is OT_SAME and
    // src_fu OT_OPPOSITE, dest_fu receives the loops of src_fu's mate, and dest_fu's mate those of
    // src_fu.
    if (dest_fu->orientation == src_fu->orientation) {
        nmg_move_fu_fu(dest_fu, src_fu);
        nmg_move_fu_fu(dest_fu->fumate_p, src_fu->fumate_p);
    } else {
        nmg_move_fu_fu(dest_fu, src_fu->fumate_p);
        nmg_move_fu_fu(dest_fu->fumate_p, src_fu);
    }
    // Comes last, when both sides of the source have given up their loops, so that no loop is
    // killed along with the face.
    nmg_kfu(src_fu);
}

/* Moves s2's faces into s1, joining those on a plane record of s1's. */
static void shell_js_faces(struct shell *s1, struct shell *s2)
{
    struct ku_list *p = s2->fu_hd.forw;
    while (p != &s2->fu_hd) {
        struct faceuse *fu = (struct faceuse *)p;
        NMG_CK_FACEUSE(fu);
        // The successor is read now, because fu is either freed by nmg_jf or relinked into s1
        // further down.
        p = p->forw;
        if (fu->orientation != OT_SAME)
            continue;
        // The mate leaves s2 together with fu, so p must not rest on it. The mate may also stand
        // before fu, for instance after nmg_reverse_face swapped the orientations; then it was
        // already passed over and p needs no change.
        if (p == &fu->fumate_p->l)
            p = p->forw;
        struct faceuse *found = nmg_find_fu_with_fg_in_s(s1, fu);
        // A match whose orientation is not OT_SAME is not joined; the face is then moved over as a
        // separate one.
        if (found && found->orientation == OT_SAME) {
            if (nmg_debug & NMG_DEBUG_BASIC)
                ku_log("nmg_js(): shared face_g_plane, doing nmg_jf()\n");
            nmg_jf(found, fu);
        } else {
            nmg_mv_fu_between_shells(s1, s2, fu);
        }
    }
}

/* Validates the shells of s's region (debug bit 0x40). */
static void shell_js_check(const struct shell *s)
{
    if (nmg_debug & JS_CHECK_DEBUG)
        nmg_vshell(&s->r_p->s_hd, s->r_p);
}

// Empties s2 into s1 in the order faces, wire loops, wire edges, lone vertex, and then kills it.
// The caller's s2 pointer is dead on return.
void nmg_js(struct shell *s1, struct shell *s2, struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_SHELL(s1);
    NMG_CK_SHELL(s2);
    KN_CK_TOL(tol);
    // Moving a pair within one shell puts it back at the head of the same list, so the loops below
    // that run until a list is empty would not end.
    if (s1 == s2)
        ku_bomb("nmg_js():  s1 and s2 are the same shell\n");
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_js(s1=%p, s2=%p) START\n", (void *)s1, (void *)s2);
    shell_js_check(s1);
    shell_js_faces(s1, s2);
    // A call takes both uses of the loop out of s2, so fetching the first entry anew gives the
    // next pair and no saved pointer can go stale.
    while (!ku_list_is_empty(&s2->lu_hd))
        nmg_mv_lu_between_shells(s1, s2, NMG_LIST_FIRST(struct loopuse, &s2->lu_hd));
    while (!ku_list_is_empty(&s2->eu_hd))
        nmg_mv_eu_between_shells(s1, s2, NMG_LIST_FIRST(struct edgeuse, &s2->eu_hd));
    if (s2->vu_p)
        nmg_mv_vu_between_shells(s1, s2, s2->vu_p);
    // These four tests guard nmg_ks: whatever was still hanging on s2 would be lost with it.
    if (!ku_list_is_empty(&s2->fu_hd))
        ku_bomb("nmg_js():  s2 still has faces!\n");
    if (!ku_list_is_empty(&s2->lu_hd))
        ku_bomb("nmg_js():  s2 still has wire loops!\n");
    if (!ku_list_is_empty(&s2->eu_hd))
        ku_bomb("nmg_js():  s2 still has wire edges!\n");
    if (s2->vu_p)
        ku_bomb("nmg_js():  s2 still has verts!\n");
    nmg_ks(s2);
    // Has to wait until everything has come over, since it works on the uses found in s1.
    nmg_s_radial_harmonize(s1, vlfree, tol);
    shell_js_check(s1);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_js(s1=%p, s2=%p) END\n", (void *)s1, (void *)s2);
}

void nmg_merge_regions(struct nmgregion *r1, struct nmgregion *r2, const struct kn_tol *tol)
{
    NMG_CK_REGION(r1);
    NMG_CK_REGION(r2);
    KN_CK_TOL(tol);
    if (r1->m_p != r2->m_p)
        ku_bomb("nmg_merge_regions: Tried to merge regions from different models!!");
    /* merging a region with itself would move its shells round forever */
    if (r1 == r2)
        return;
    struct model *m = r1->m_p;
    while (!ku_list_is_empty(&r2->s_hd)) {
        struct shell *s = NMG_LIST_FIRST(struct shell, &r2->s_hd);
        NMG_CK_SHELL(s);
        shell_unlink(&s->l);
        // Shells go to the head one at a time and so arrive in reverse: r1 holding X and r2
        // holding A, B give B, A, X.
        ku_list_append(&r1->s_hd, &s->l);
        s->r_p = r1;
    }
    nmg_kr(r2);
    nmg_rebound(m, tol);
}

// Swaps which use is the outward one without moving anything in a list, so callers may reverse
// faces while walking fu_hd.
void nmg_reverse_face(struct faceuse *fu)
{
    NMG_CK_FACEUSE(fu);
    struct faceuse *mate = fu->fumate_p;
    NMG_CK_FACEUSE(mate);
    struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    const uint32_t *g = f->g.magic_p;
    // A null geometry pointer is caught by the first operand, before the magic number is read
    // through it.
    if (!g || (*g != NMG_FACE_G_PLANE_MAGIC && *g != NMG_FACE_G_SNURB_MAGIC))
        ku_badmagic(g, NMG_FACE_G_PLANE_MAGIC, "face_g_plane|face_g_snurb", __FILE__, __LINE__);
    // The flip and the orientations must change together. By the rule in merge_fu_plane a use's
    // plane is reversed when exactly one of "not OT_SAME" and "flipped" holds. An OT_SAME use with
    // flip 0 has normal N; as OT_OPPOSITE with flip 1 it still has N. Its mate had -N and keeps
    // it, but is now OT_SAME, so the outward normal turns from N to -N.
    f->flip = !f->flip;
    if (fu->orientation == OT_SAME) {
        if (mate->orientation != OT_OPPOSITE) {
            ku_log("nmg_reverse_face(fu=%p) fu:SAME, fumate:%d\n", (void *)fu, mate->orientation);
            ku_bomb("nmg_reverse_face() orientation clash\n");
        }
        fu->orientation = OT_OPPOSITE;
        mate->orientation = OT_SAME;
    } else if (fu->orientation == OT_OPPOSITE) {
        if (mate->orientation != OT_SAME) {
            ku_log("nmg_reverse_face(fu=%p) fu:OPPOSITE, fumate:%d\n", (void *)fu,
                   mate->orientation);
            ku_bomb("nmg_reverse_face() orientation clash\n");
        }
        fu->orientation = OT_SAME;
        mate->orientation = OT_OPPOSITE;
    } else {
        ku_log("ERROR nmg_reverse_face(fu=%p), orientation=%d.\n", (void *)fu, fu->orientation);
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_reverse_face(fu=%p) fumate=%p\n", (void *)fu, (void *)mate);
}

void nmg_invert_shell(struct shell *s)
{
    NMG_CK_SHELL(s);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_invert_shell(%p)\n", (void *)s);
    const struct model *m = nmg_find_model(&s->l.magic);
    // Marks are held per face index, with one slot more than maxindex so that the index maxindex
    // itself would fit.
    char *tags = (char *)nmg_calloc((size_t)m->maxindex + 1, 1, "nmg_invert_shell() tags[]");
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        NMG_CK_FACEUSE(fu);
        // A face turns up twice in fu_hd, once for either use. A second reversal would undo the
        // first, so a face with index 7 is reversed at its first use and skipped at the other.
        if (tags[fu->f_p->index])
            continue;
        tags[fu->f_p->index] = 1;
        nmg_reverse_face(fu);
    }
    nmg_free(tags, "nmg_invert_shell() tags[]");
}
