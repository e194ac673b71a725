/*
 * mk_kill.cpp: the destructors of the non-manifold records and the two
 * demotions (wire edge to vertex loops, wire loop to wire edges).
 *
 * Invariant: a kill takes a use together with its mate and everything
 * below it, frees the shared face, loop, edge, vertex and geometry with
 * their last user, and returns 1 when it left the parent empty so that the
 * caller kills the parent in turn.  Refusals are fatal through ku_bomb.
 */
#include "voziva/nmg.h"

#include "kn/line.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/mk_internal.h"

/* Frees the vertex and its coordinates when its use list is empty. */
static void kill_vertex_if_unused(struct vertex *v)
{
    if (!ku_list_is_empty(&v->vu_hd))
        return;
    if (v->vg_p) {
        NMG_CK_VERTEX_G(v->vg_p);
        nmg_free(v->vg_p, MK_FREE);
    }
    nmg_free(v, MK_FREE);
}

// The result speaks for the parent: a loopuse or edgeuse gives 1, since it has lost its vertexuse,
// a shell reports whether it is now empty, and a use without a parent gives 0.
int nmg_kvu(struct vertexuse *vu)
{
    if (!vu)
        return 1;
    NMG_CK_VERTEXUSE(vu);
    if (vu->a.magic_p) {
        if (*vu->a.magic_p != NMG_VERTEXUSE_A_PLANE_MAGIC)
            NMG_CK_VERTEXUSE_A_CNURB(vu->a.cnurb_p);
        nmg_free(vu->a.magic_p, MK_FREE);
    }
    struct vertex *v = vu->v_p;
    NMG_CK_VERTEX(v);
    ku_list_dequeue(&vu->l);
    kill_vertex_if_unused(v);
    int ret;
    if (!vu->up.magic_p) {
        ret = 0;
    } else if (*vu->up.magic_p == NMG_SHELL_MAGIC) {
        vu->up.s_p->vu_p = NULL;
        ret = nmg_shell_is_empty(vu->up.s_p);
    } else if (*vu->up.magic_p == NMG_LOOPUSE_MAGIC) {
        // vu->l is linked in the use list of the vertex, while down_hd merely points at it.
        // Dequeuing vu therefore leaves down_hd aimed at a record about to be freed, so the head
        // is reset by hand.
        ku_list_init(&vu->up.lu_p->down_hd);
        ret = 1;
    } else if (*vu->up.magic_p == NMG_EDGEUSE_MAGIC) {
        vu->up.eu_p->vu_p = NULL;
        ret = 1;
    } else {
        ku_bomb("nmg_kvu() killing vertexuse of unknown parent?\n");
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_kvu(vu=%p) ret=%d\n", (void *)vu, ret);
    nmg_free(vu, MK_FREE);
    return ret;
}

/* Takes eu out of its geometry's use list and detaches it (step 3). */
static void kill_eu_geometry(struct edgeuse *eu)
{
    if (!eu->g.magic_p)
        return;
    // nmg_keg judges by the list being empty, so the use has to leave it first or the geometry
    // would outlive its last user.
    ku_list_dequeue(&eu->l2);
    nmg_keg(eu);
}

/* Refuses a pair whose parents are not a loopuse pair or one shell.  Run
 * before anything changes, so that a caller catching the fatal error still
 * holds a model nmg_km can free. */
static void kill_eu_check_parents(const struct edgeuse *eu1, const struct edgeuse *eu2)
{
    if (*eu1->up.magic_p == NMG_LOOPUSE_MAGIC) {
        if (*eu2->up.magic_p != NMG_LOOPUSE_MAGIC)
            ku_bomb("nmg_keu() bad up pointer\n");
        const struct loopuse *lu1 = eu1->up.lu_p, *lu2 = eu2->up.lu_p;
        if (lu1 == lu2)
            ku_bomb("nmg_keu() edgeuses on same loopuse\n");
        // The mate link is tested from both sides, because kill_eu_unlink later looks at the
        // parent of eu1 alone and takes the other loopuse to have lost its use as well.
        if (lu1->lumate_p != lu2 || lu1 != lu2->lumate_p) {
            ku_log("nmg_keu() lu1=%p, mate=%p\n", (const void *)lu1, (const void *)lu1->lumate_p);
            ku_log("nmg_keu() lu2=%p, mate=%p\n", (const void *)lu2, (const void *)lu2->lumate_p);
            ku_bomb("nmg_keu() edgeuse mates don't belong to loopuse mates\n");
        }
        return;
    }
    if (*eu1->up.magic_p == NMG_SHELL_MAGIC) {
        if (eu2->up.s_p != eu1->up.s_p)
            ku_bomb("nmg_keu() edgeuses don't share parent shell\n");
        return;
    }
    ku_bomb("nmg_keu() bad up pointer\n");
}

/* Unlinks the checked pair from its parents; 1 when the parent empties. */
static int kill_eu_unlink(struct edgeuse *eu1, struct edgeuse *eu2)
{
    ku_list_dequeue(&eu1->l);
    ku_list_dequeue(&eu2->l);
    // The up pointers are still valid after the dequeue, as it touches just the list links. One
    // parent answers for both: loopuse mates lose their uses together, and a wire pair has a
    // single shell.
    if (*eu1->up.magic_p == NMG_LOOPUSE_MAGIC)
        return ku_list_is_empty(&eu1->up.lu_p->down_hd);
    return nmg_shell_is_empty(eu1->up.s_p);
}

// Works from the shared records inward: radial ring or edge, geometry, parent lists, vertexuses,
// then the pair itself. A result of 1 tells the caller that the loopuse or shell has nothing left
// in it.
int nmg_keu(struct edgeuse *eu1)
{
    if (!eu1)
        return 0;
    NMG_CK_EDGEUSE(eu1);
    struct edgeuse *eu2 = eu1->eumate_p;
    NMG_CK_EDGEUSE(eu2);
    struct edge *e = eu1->e_p;
    NMG_CK_EDGE(e);
    if (eu2->e_p != e)
        ku_bomb("nmg_keu() edgeuse pair does not share edge\n");
    kill_eu_check_parents(eu1, eu2);
    if (eu1->radial_p != eu2) {
        struct edgeuse *r1 = eu1->radial_p, *r2 = eu2->radial_p;
        r1->radial_p = r2;
        r2->radial_p = r1;
        // Other pairs go on using this edge, so eu_p is moved to r1, which survives, before eu1
        // and eu2 are freed.
        if (e->eu_p == eu1 || e->eu_p == eu2)
            e->eu_p = r1;
    } else {
        nmg_free(e, MK_FREE);
    }
    // If the pair holds the last two uses of a geometry record, the first call only detaches eu1
    // and the second frees the record.
    kill_eu_geometry(eu1);
    kill_eu_geometry(eu2);
    int ret = kill_eu_unlink(eu1, eu2);
    // nmg_kvu writes vu_p = NULL into its parent edgeuse, so the pair must still be allocated
    // here. Its result is ignored because the parent is being killed anyway.
    nmg_kvu(eu1->vu_p);
    nmg_kvu(eu2->vu_p);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_keu(eu1=%p) eu2=%p ret=%d\n", (void *)eu1, (void *)eu2, ret);
    nmg_free(eu1, MK_FREE);
    nmg_free(eu2, MK_FREE);
    return ret;
}

/* The magic of a loopuse's first child (list head when emptied). */
static uint32_t kill_lu_child(const struct loopuse *lu)
{
    return lu->down_hd.forw->magic;
}

int nmg_klu(struct loopuse *lu1)
{
    if (!lu1)
        return 1;
    NMG_CK_LOOPUSE(lu1);
    struct loopuse *lu2 = lu1->lumate_p;
    NMG_CK_LOOPUSE(lu2);
    if (lu1->l_p != lu2->l_p)
        ku_bomb("nmg_klu() loopmates do not share loop!\n");
    if (*lu1->up.magic_p != *lu2->up.magic_p)
        ku_bomb("nmg_klu() loopuses do not have same type of parent!\n");
    uint32_t child = kill_lu_child(lu1);
    if (child != kill_lu_child(lu2))
        ku_bomb("nmg_klu() loopuses do not have same type of child!\n");
    /* checked before the children go, so a refused call changes nothing */
    if (*lu1->up.magic_p != NMG_SHELL_MAGIC && *lu1->up.magic_p != NMG_FACEUSE_MAGIC)
        ku_bomb("nmg_klu() unknown parent for loopuse\n");
    // An emptied loopuse is accepted too: nmg_keu_zl and nmg_demote_lu come here after the last
    // edgeuse has gone, when the first link is the list head.
    if (child != NMG_VERTEXUSE_MAGIC && child != NMG_EDGEUSE_MAGIC && child != KU_LIST_HEAD_MAGIC) {
        ku_log("nmg_klu(%p) magic=%s\n", (void *)lu1, ku_identify_magic(child));
        ku_bomb("nmg_klu: unknown type for loopuse child\n");
    }
    if (child == NMG_VERTEXUSE_MAGIC) {
        nmg_kvu(NMG_LIST_FIRST(struct vertexuse, &lu1->down_hd));
        nmg_kvu(NMG_LIST_FIRST(struct vertexuse, &lu2->down_hd));
    } else if (child == NMG_EDGEUSE_MAGIC) {
        // nmg_keu also takes the mate out of lu2, so walking lu1 empties both sides. Its result of
        // 1 for the last pair needs no action, as the loopuses die below.
        while (!ku_list_is_empty(&lu1->down_hd))
            nmg_keu(NMG_LIST_FIRST(struct edgeuse, &lu1->down_hd));
    }
    ku_list_dequeue(&lu1->l);
    ku_list_dequeue(&lu2->l);
    int ret;
    // Asked once both loopuses are off their lists but before lu1 is freed, since the parent is
    // reached through it.
    if (*lu1->up.magic_p == NMG_SHELL_MAGIC)
        ret = nmg_shell_is_empty(lu1->up.s_p);
    else
        ret = ku_list_is_empty(&lu1->up.fu_p->lu_hd);
    // The mates share one loop record, so it and its geometry are freed once for the pair.
    struct loop *l = lu1->l_p;
    NMG_CK_LOOP(l);
    if (l->lg_p) {
        NMG_CK_LOOP_G(l->lg_p);
        nmg_free(l->lg_p, MK_FREE);
    }
    nmg_free(l, MK_FREE);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_klu(lu1=%p) lu2=%p ret=%d\n", (void *)lu1, (void *)lu2, ret);
    nmg_free(lu1, MK_FREE);
    nmg_free(lu2, MK_FREE);
    return ret;
}

/* Takes face f off its geometry, freeing the geometry with its last face. */
static void kill_face_geometry(struct face *f)
{
    if (!f->g.magic_p)
        return;
    uint32_t magic = *f->g.magic_p;
    if (magic == NMG_FACE_G_PLANE_MAGIC) {
        struct face_g_plane *fg = f->g.plane_p;
        ku_list_dequeue(&f->l);
        if (ku_list_is_empty(&fg->f_hd))
            nmg_free(fg, MK_FREE);
    } else if (magic == NMG_FACE_G_SNURB_MAGIC) {
        struct face_g_snurb *fg = f->g.snurb_p;
        ku_list_dequeue(&f->l);
        if (ku_list_is_empty(&fg->f_hd)) {
            // The knot vectors and control points are allocations of their own and have to go
            // before the record that points at them.
            nmg_free(fg->u.knots, "nmg_kfg snurb u knots[]");
            nmg_free(fg->v.knots, "nmg_kfg snurb v knots[]");
            nmg_free(fg->ctl_points, "nmg_kfg snurb ctl_points[]");
            nmg_free(fg, MK_FREE);
        }
    } else {
        ku_bomb("nmg_kfg() bad magic\n");
    }
    f->g.magic_p = NULL;
}

int nmg_kfu(struct faceuse *fu1)
{
    if (!fu1)
        return 1;
    NMG_CK_FACEUSE(fu1);
    struct faceuse *fu2 = fu1->fumate_p;
    NMG_CK_FACEUSE(fu2);
    struct face *f = fu1->f_p;
    NMG_CK_FACE(f);
    if (f != fu2->f_p)
        ku_bomb("nmg_kfu() faceuse mates do not share face!\n");
    struct shell *s = fu1->s_p;
    NMG_CK_SHELL(s);
    /* fu1 alone in the shell's list: its mate is elsewhere (refused before
     * anything is killed) */
    if (fu1->l.forw == &s->fu_hd && fu1->l.back == &s->fu_hd)
        ku_bomb("nmg_kfu() faceuse mate not in parent shell?\n");
    // Killing a loopuse takes its mate off fu2 as well, so fu2 needs no walk of its own.
    while (!ku_list_is_empty(&fu1->lu_hd))
        nmg_klu(NMG_LIST_FIRST(struct loopuse, &fu1->lu_hd));
    // Must come before f is freed, because f->l is the link in the face list of the geometry.
    kill_face_geometry(f);
    nmg_free(f, MK_FREE);
    fu1->f_p = fu2->f_p = NULL;
    ku_list_dequeue(&fu1->l);
    ku_list_dequeue(&fu2->l);
    int ret = nmg_shell_is_empty(s);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_kfu(fu1=%p) fu2=%p ret=%d\n", (void *)fu1, (void *)fu2, ret);
    nmg_free(fu1, MK_FREE);
    nmg_free(fu2, MK_FREE);
    return ret;
}

int nmg_ks(struct shell *s)
{
    if (!s)
        return 0;
    NMG_CK_SHELL(s);
    // Each kill removes its first entry from the list, so taking the head again ends the loop. The
    // results are ignored here, since this shell is going away whatever they say.
    while (!ku_list_is_empty(&s->fu_hd))
        nmg_kfu(NMG_LIST_FIRST(struct faceuse, &s->fu_hd));
    while (!ku_list_is_empty(&s->lu_hd))
        nmg_klu(NMG_LIST_FIRST(struct loopuse, &s->lu_hd));
    while (!ku_list_is_empty(&s->eu_hd))
        nmg_keu(NMG_LIST_FIRST(struct edgeuse, &s->eu_hd));
    if (s->vu_p)
        nmg_kvu(s->vu_p);
    // Fetched before the shell is freed; the region is needed for the result. A shell without a
    // region returns 0, as there is no parent to kill.
    struct nmgregion *r = s->r_p;
    ku_list_dequeue(&s->l);
    if (s->sa_p) {
        NMG_CK_SHELL_A(s->sa_p);
        nmg_free(s->sa_p, MK_FREE);
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_ks(s=%p)\n", (void *)s);
    nmg_free(s, MK_FREE);
    return r ? ku_list_is_empty(&r->s_hd) : 0;
}

int nmg_kr(struct nmgregion *r)
{
    if (!r)
        return 0;
    NMG_CK_REGION(r);
    while (!ku_list_is_empty(&r->s_hd))
        nmg_ks(NMG_LIST_FIRST(struct shell, &r->s_hd));
    struct model *m = r->m_p;
    ku_list_dequeue(&r->l);
    if (r->ra_p) {
        NMG_CK_REGION_A(r->ra_p);
        nmg_free(r->ra_p, MK_FREE);
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_kr(r=%p)\n", (void *)r);
    nmg_free(r, MK_FREE);
    if (m && ku_list_is_empty(&m->r_hd)) {
        // With the last region gone the numbering starts over, so the next numbered record gets
        // index 1. The model itself stays allocated; nmg_km frees it.
        m->maxindex = 1;
        return 1;
    }
    return 0;
}

void nmg_km(struct model *m)
{
    if (!m)
        return;
    NMG_CK_MODEL(m);
    while (!ku_list_is_empty(&m->r_hd))
        nmg_kr(NMG_LIST_FIRST(struct nmgregion, &m->r_hd));
    if (m->manifolds) {
        nmg_free(m->manifolds, "manifolds table");
        m->manifolds = NULL;
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_km(m=%p)\n", (void *)m);
    nmg_free(m, MK_FREE);
}

/* Scans one loopuse for zero-length edges; returns the number killed and
 * sets *emptied when the loopuse lost its last edge. */
static int kill_zl_in_lu(struct loopuse *lu, const struct kn_tol *tol, int *emptied)
{
    int count = 0;
    *emptied = 0;
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
        ku_bomb("loopuse does not contains edgeuse\n");
restart:
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    {
        struct vertex *v1 = eu->vu_p->v_p, *v2 = eu->eumate_p->vu_p->v_p;
        // One shared vertex or one shared coordinate record means zero length without any
        // measuring. Otherwise both ends need coordinates to be compared within tol; an edge with
        // an end that has none is kept.
        int zl = v1 == v2 || (v1->vg_p && v1->vg_p == v2->vg_p);
        if (!zl && v1->vg_p && v2->vg_p)
            zl = kn_pnt3_pnt3_equal(v1->vg_p->coord, v2->vg_p->coord, tol);
        if (!zl)
            continue;
        // Merging before the kill keeps the loop closed. In a loop A-B-C with A and B at one
        // point, B-C and C-A both end at the surviving vertex once A-B is gone. The coordinates of
        // v1 are kept if it has any.
        nmg_jv(v1, v2);
        count++;
        // The loopuse is left empty but allocated; killing it is up to the caller, which learns of
        // it through emptied.
        if (nmg_keu(eu)) {
            *emptied = 1;
            return count;
        }
        // eu has been freed, so the list walk cannot step on from it. Starting over also catches
        // edges that the merge made zero length: in A-B-A the first kill leaves an edge from a
        // vertex to itself, which goes next, for a count of 2.
        goto restart;
    }
    return count;
}

int nmg_keu_zl(struct shell *s, const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    int count = 0, empty_shell = 0;
restart_fu:
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        // One side of each face is enough, because nmg_keu removes the mate edgeuse together with
        // the one found here. Wire loops and wire edges of the shell are not scanned.
        if (fu->orientation != OT_SAME)
            continue;
    restart_lu:
        struct loopuse *lu;
        KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
        {
            int emptied;
            count += kill_zl_in_lu(lu, tol, &emptied);
            if (!emptied)
                continue;
            // A result of 1 means that the face lost its last loop, so the faceuse pair has to go
            // too. fu is then freed, and the scan must restart from the shell's list.
            if (nmg_klu(lu)) {
                if (nmg_kfu(fu))
                    empty_shell = 1;
                goto restart_fu;
            }
            // Only the loopuse was freed; fu is still valid, so its remaining loops are scanned
            // again from the first.
            goto restart_lu;
        }
    }
    // Raised after the scan has ended, so by then the empty faces have already been removed from
    // the shell.
    if (empty_shell)
        ku_bomb("nmg_keu_zl(): removing zero length edgeuse resulted in an empty shell\n");
    return count;
}

int nmg_demote_eu(struct edgeuse *eu)
{
    NMG_CK_EDGEUSE(eu);
    if (*eu->up.magic_p != NMG_SHELL_MAGIC)
        ku_bomb("nmg_demote_eu() up is not shell\n");
    struct shell *s = eu->up.s_p;
    struct vertex *ends[2] = { eu->vu_p->v_p, eu->eumate_p->vu_p->v_p };
    // The loops are made while the edge still exists. Killing it first could drop the last use of
    // an end vertex and free the vertex with its coordinates.
    for (int i = 0; i < 2; i++) {
        if (!nmg_is_vertex_a_selfloop_in_shell(ends[i], s))
            nmg_mlv(&s->l.magic, ends[i], OT_SAME);
    }
    nmg_keu(eu);
    int ret = nmg_shell_is_empty(s);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_demote_eu(eu=%p) returns %d\n", (void *)eu, ret);
    return ret;
}

int nmg_demote_lu(struct loopuse *lu)
{
    NMG_CK_LOOPUSE(lu);
    if (nmg_debug & 0x100)
        ku_log("nmg_demote_lu(%p)\n", (void *)lu);
    uint32_t child = NMG_LIST_FIRST_MAGIC(&lu->down_hd);
    if (child == NMG_VERTEXUSE_MAGIC)
        ku_bomb("nmg_demote_lu() demoting loopuse of a single vertex\n");
    if (child != NMG_EDGEUSE_MAGIC)
        ku_bomb("nmg_demote_lu: bad loopuse child\n");
    struct shell *s = nmg_find_s_of_lu(lu);
    NMG_CK_SHELL(s);
    // Each pass moves a whole pair, so the list of the mate loopuse drains along with this one.
    // Edges, vertexuses and geometry stay attached to the edgeuses; just the parent changes.
    while (!ku_list_is_empty(&lu->down_hd)) {
        struct edgeuse *eu = NMG_LIST_FIRST(struct edgeuse, &lu->down_hd);
        struct edgeuse *mate = eu->eumate_p;
        ku_list_dequeue(&mate->l);
        ku_list_append(&s->eu_hd, &mate->l);
        ku_list_dequeue(&eu->l);
        ku_list_append(&s->eu_hd, &eu->l);
        // Both up pointers must name the shell, or a later nmg_keu would treat the wire edge as
        // part of the loopuse that is freed below.
        eu->up.s_p = s;
        mate->up.s_p = s;
    }
    // A leftover means that the mate held an edgeuse whose partner was not in lu, so the two
    // loopuses did not match.
    if (!ku_list_is_empty(&lu->lumate_p->down_hd))
        ku_bomb("nmg_demote_lu: loopuse mates don't have same # of edges\n");
    // Both child lists are empty by now, so this frees just the loopuse pair, the loop and its
    // geometry, and leaves the moved edges alone.
    int ret = nmg_klu(lu);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_demote_lu(lu=%p) returns %d\n", (void *)lu, ret);
    return ret;
}
