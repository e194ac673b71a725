/*
 * clean_faces.cpp: giving outer loops faces of their own, moving loop
 * pairs between faces, and making a shell's faces planar within tolerance
 * again.
 *
 * Invariant: a loop moves with its mate, the mate into the mirrored
 * faceuse; a new face takes the outward plane of the face it leaves, or a
 * plane fitted to its own vertices.
 */
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/ptbl.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_pr.h"
#include "voziva/nmg_shell.h"
#include "voziva/nmg_tri.h"
#include "voziva/nmg_visit.h"
#include "fuse_internal.h"

// Faces holding several outer loops are broken up here, one outer loop per face together with its
// nearest holes, and faces whose vertices have strayed from their plane are triangulated, split
// and given fitted planes. The visitor pass and the shell repair both go through faces_split_fu,
// which collects the holes of an outer loop, moves that loop into a face with the old plane, then
// moves the holes after it. The split state carries the tolerance and the running count of faces
// made. Loops and faceuses are gathered in tables first, since the moves change the lists they
// came from.
struct faces_split_state {
    // Indexed by faceuse index, nonzero once the faceuse or its mate has been handled. Only the
    // visitor's handler reads it; a direct call of faces_split_fu works with null here and nflags
    // 0.
    int32_t *flags;
    size_t nflags;
    const struct kn_tol *tol;
    int count;
};

static int faces_has_edges(const struct loopuse *lu)
{
    return NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_EDGEUSE_MAGIC;
}

/* The outward plane of fu. */
static void faces_outward(plane_t pl, const struct faceuse *fu)
{
    const struct face *f = fu->f_p;
    NMG_CK_FACE_G_PLANE(f->g.plane_p);
    KN_HMOVE(pl, f->g.plane_p->N);
    // Reversed when exactly one holds: fu is not OT_SAME, or the face is flipped; both together
    // cancel out. Normal (0,0,1) with distance 5 becomes (0,0,-1) with -5, the same points seen
    // from the other side, which is why the distance must change sign too.
    if ((fu->orientation != OT_SAME) != (f->flip != 0)) {
        KN_VREVERSE(pl, pl);
        pl[3] = -pl[3];
    }
}

// Returns null with nothing moved when lu is not in a faceuse or is its only OT_SAME loop.
// Otherwise lu and its mate are rehung on the shell, and nmg_mf builds the face from that pair. No
// plane or box is set here; faces_own_face does that for the splits.
struct faceuse *nmg_mk_new_face_from_loop(struct loopuse *lu)
{
    NMG_CK_LOOPUSE(lu);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_mk_new_face_from_loop(lu = %p)\n", (void *)lu);
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC) {
        ku_log("nmg_mk_new_face_from_loop: loopuse is not in a faceuse\n");
        return NULL;
    }
    struct faceuse *fu = lu->up.fu_p;
    if (lu->orientation == OT_SAME) {
        int outers = 0;
        const struct loopuse *l;
        KU_LIST_FOR(l, const struct loopuse, &fu->lu_hd)
        if (l->orientation == OT_SAME)
            outers++;
        if (outers == 1) {
            ku_log("nmg_mk_new_face_from_loop: cannot remove only exterior loop from faceuse\n");
            return NULL;
        }
    }
    struct shell *s = fu->s_p;
    struct loopuse *mate = lu->lumate_p;
    ku_list_dequeue(&mate->l);
    ku_list_dequeue(&lu->l);
    ku_list_insert(&s->lu_hd, &mate->l);
    ku_list_insert(&s->lu_hd, &lu->l);
    mate->up.s_p = s;
    lu->up.s_p = s;
    return nmg_mf(lu);
}

// Returns 1 when src is left without loops, so that the caller can deal with the empty faceuse,
// and 0 when loops remain or dest is src.
int nmg_move_lu_between_fus(struct faceuse *dest, struct faceuse *src, struct loopuse *lu)
{
    NMG_CK_FACEUSE(dest);
    NMG_CK_FACEUSE(src);
    NMG_CK_LOOPUSE(lu);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_move_lu_between_fus(dest=%p, src=%p, lu=%p)\n", (void *)dest, (void *)src,
               (void *)lu);
    if (lu->up.fu_p != src) {
        ku_log("nmg_move_lu_between_fus(dest=%p, src=%p, lu=%p)\n", (void *)dest, (void *)src,
               (void *)lu);
        ku_bomb("\tlu is not in src faceuse\n");
    }
    if (dest == src)
        return 0;
    struct loopuse *mate = lu->lumate_p;
    ku_list_dequeue(&lu->l);
    ku_list_dequeue(&mate->l);
    // Tested after both loops are unlinked, so it tells whether others remain. Loops come in mated
    // pairs across the two faceuses, so one side running empty alone means the pairing is broken,
    // which is fatal.
    int src_empty = ku_list_is_empty(&src->lu_hd);
    int mate_empty = ku_list_is_empty(&src->fumate_p->lu_hd);
    if (src_empty != mate_empty) {
        ku_log("nmg_move_lu_between_fus(dest=%p, src=%p, lu=%p)\n", (void *)dest, (void *)src,
               (void *)lu);
        ku_bomb(src_empty ? "\tsrc faceuse contains only lu, but src->fumate_p has more!!\n"
                          : "\tsrc->fumate_p faceuse contains only lu->lumate_p, but src has "
                            "more!!\n");
    }
    ku_list_insert(&dest->lu_hd, &lu->l);
    ku_list_insert(&dest->fumate_p->lu_hd, &mate->l);
    lu->up.fu_p = dest;
    mate->up.fu_p = dest->fumate_p;
    return src_empty;
}

/* lu into a face of its own with plane pl; 1 when the face was made. */
static int faces_own_face(struct loopuse *lu, const plane_t pl, const struct kn_tol *tol)
{
    struct faceuse *nfu = nmg_mk_new_face_from_loop(lu);
    if (!nfu)
        return 0;
    nmg_face_g(nfu, pl);
    nmg_face_bb(nfu->f_p, tol);
    return 1;
}

/* The holes of fu that outer loop L holds nearest. */
static void faces_holes_of(struct ku_ptbl *tab, struct faceuse *fu, struct loopuse *outer,
                           struct ku_list *vlfree, const struct kn_tol *tol)
{
    struct loopuse *h;
    KU_LIST_FOR(h, struct loopuse, &fu->lu_hd)
    {
        if (h->orientation != OT_OPPOSITE || !faces_has_edges(h) ||
            nmg_classify_lu_lu(h, outer, vlfree, tol) != NMG_CLASS_AinB)
            continue;
        // A hole inside outer may belong to a smaller outer loop nested in it. With A around hole
        // H1, H1 around outer loop B and B around hole H2, A takes H1 but not H2, because B lies
        // in A and holds H2.
        int nearer = 0;
        struct loopuse *m;
        KU_LIST_FOR(m, struct loopuse, &fu->lu_hd)
        {
            if (m == outer || m->orientation != OT_SAME || !faces_has_edges(m))
                continue;
            if (nmg_classify_lu_lu(m, outer, vlfree, tol) == NMG_CLASS_AinB &&
                nmg_classify_lu_lu(h, m, vlfree, tol) == NMG_CLASS_AinB) {
                nearer = 1;
                break;
            }
        }
        if (!nearer)
            ku_ptbl_ins(tab, h);
    }
}

/* Splits the outer loops of one OT_SAME faceuse into faces. */
static void faces_split_fu(struct faceuse *fu, struct faces_split_state *st, struct ku_list *vlfree)
{
    int outers = 0, holes = 0;
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        if (!faces_has_edges(lu))
            continue;
        if (lu->orientation == OT_SAME) {
            outers++;
        } else if (lu->orientation == OT_OPPOSITE) {
            holes++;
        } else {
            // A loop with edges that is neither outer nor hole stops the split before anything has
            // been moved.
            ku_log("nmg_split_loops_into_faces: faceuse (%p) with %s loopuse (%p)\n", (void *)fu,
                   nmg_orientation(lu->orientation), (void *)lu);
            return;
        }
    }
    if (outers == 0) {
        ku_log("nmg_split_loops_into_faces: fu (%p) has only OT_OPPOSITE loopuses, ignored\n",
               (void *)fu);
        return;
    }
    if (outers == 1)
        return;
    plane_t pl;
    faces_outward(pl, fu);
    /* the outer loops in list order; all but the last leave */
    struct ku_ptbl list, tab;
    ku_ptbl_init(&list, 64, "nmg_split_loops_into_faces outers");
    ku_ptbl_init(&tab, 64, "nmg_split_loops_into_faces holes");
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    if (faces_has_edges(lu) && lu->orientation == OT_SAME)
        ku_ptbl_ins(&list, lu);
    // With outer loops a, b and c, only a and b leave. Stopping short of the last keeps an OT_SAME
    // loop in fu, which nmg_mk_new_face_from_loop insists on, and holes that no leaving loop
    // claimed stay there with c.
    for (int64_t i = 0; i + 1 < list.end; i++) {
        struct loopuse *outer = (struct loopuse *)list.buffer[i];
        ku_ptbl_reset(&tab);
        // The table is complete before any hole moves, because a move unlinks the hole from the
        // very list that faces_holes_of walks.
        if (holes)
            faces_holes_of(&tab, fu, outer, vlfree, st->tol);
        if (!faces_own_face(outer, pl, st->tol))
            continue;
        st->count++;
        struct faceuse *nfu = outer->up.fu_p;
        for (int64_t k = 0; k < tab.end; k++)
            nmg_move_lu_between_fus(nfu, fu, (struct loopuse *)tab.buffer[k]);
        // The box made in faces_own_face covered the outer loop alone, so it is computed again now
        // that the holes have arrived.
        nmg_face_bb(nfu->f_p, st->tol);
    }
    ku_ptbl_free(&list);
    ku_ptbl_free(&tab);
    nmg_face_bb(fu->f_p, st->tol);
}

void nmg_split_loops_handler(uint32_t *fu_p, void *state, int after, struct ku_list *vlfree)
{
    (void)after;
    struct faceuse *fu = (struct faceuse *)fu_p;
    NMG_CK_FACEUSE(fu);
    struct faces_split_state *st = (struct faces_split_state *)state;
    if (fu->orientation != OT_SAME)
        return;
    /* faces made during the pass lie beyond the flags and need nothing */
    if ((size_t)fu->index >= st->nflags || (size_t)fu->fumate_p->index >= st->nflags)
        return;
    if (st->flags[fu->index])
        return;
    st->flags[fu->index] = 1;
    st->flags[fu->fumate_p->index] = 1;
    faces_split_fu(fu, st, vlfree);
}

int nmg_split_loops_into_faces(uint32_t *magic_p, struct ku_list *vlfree, const struct kn_tol *tol)
{
    KN_CK_TOL(tol);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_split_loops_into_faces(magic_p = %p)\n", (void *)magic_p);
    const struct model *m = nmg_find_model(magic_p);
    struct faces_split_state st;
    // Twice maxindex leaves room for some records numbered during the pass. A new face whose index
    // still falls inside has a single outer loop, so faces_split_fu returns without changing it.
    st.nflags = 2 * (size_t)m->maxindex;
    st.flags =
        (int32_t *)nmg_calloc(st.nflags, sizeof(int32_t), "nmg_split_loops_into_faces flags");
    st.tol = tol;
    st.count = 0;
    // The initializer is positional: the handler is the tenth member, and it casts its argument to
    // a faceuse, so a change to the order of nmg_visit_handlers must be followed here.
    static const struct nmg_visit_handlers htab = {
        NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, nmg_split_loops_handler,
        NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
        NULL, NULL, NULL, NULL, NULL,
    };
    nmg_visit(magic_p, &htab, &st, vlfree);
    nmg_free(st.flags, "nmg_split_loops_into_faces flags");
    return st.count;
}

/* fu gets a fitted plane of its own; a failed fit is fatal. */
static void faces_refit(struct faceuse *fu, struct ku_list *vlfree)
{
    plane_t pl;
    if (nmg_calc_face_plane(fu, pl, vlfree)) {
        ku_log("nmg_make_faces_within_tol(): nmg_calc_face_plane() failed\n");
        ku_bomb("nmg_make_faces_within_tol(): nmg_calc_face_plane() failed");
    }
    nmg_face_new_g(fu, pl);
}

void nmg_make_faces_within_tol(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol)
{
    (void)fuse_repair_faces(s, vlfree, tol);
}

// Returns the number of faces found out of tolerance, including those killed because triangulation
// emptied them.
int fuse_repair_faces(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    int repaired = 0;
    const struct model *m = nmg_find_model(&s->l.magic);
    // Read before anything is made, so that an index at or above it marks a new record: with
    // maxindex 500 at the start, a faceuse numbered 500 or more came from the repair.
    int32_t first_new = m->maxindex;
    struct ku_ptbl faces;
    ku_ptbl_init(&faces, 64, "nmg_make_faces_within_tol faceuses");
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    if (fu->orientation == OT_SAME)
        ku_ptbl_ins(&faces, fu);
    // The table fixes the work to the faceuses present at the start, while the loop below adds
    // faces to the shell and kills others.
    for (int64_t i = 0; i < faces.end; i++) {
        fu = (struct faceuse *)faces.buffer[i];
        if (nmg_ck_fu_verts(fu, fu->f_p, tol) == 0)
            continue;
        repaired++;
        /* an emptied face is killed here: no caller may meet it later */
        if (nmg_triangulate_fu(fu, vlfree, tol)) {
            nmg_kfu(fu);
            continue;
        }
        /* nmg_split_loops_into_faces on this one faceuse, without its
         * model-sized flag array, so the repair stays linear */
        struct faces_split_state st = { NULL, 0, tol, 0 };
        faces_split_fu(fu, &st, vlfree);
        // The split gives its new faces the old plane and leaves fu on it too, so fu is refitted
        // here to the loops it kept and the new faces in the walk after this loop.
        faces_refit(fu, vlfree);
    }
    /* the faces the splits made: every faceuse numbered since the start */
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    if (fu->orientation == OT_SAME && fu->index >= first_new)
        faces_refit(fu, vlfree);
    ku_ptbl_free(&faces);
    return repaired;
}
