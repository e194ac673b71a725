/*
 * ck.cpp: the verifiers of a non-manifold model, top-down from the model to
 * the vertexuses, and the magic-only closure checks.
 *
 * Invariant: the walk reads only; it stops at the first broken invariant
 * and describes it in a struct nmg_vfault.  Every ring it follows is bounded
 * by the model's maxindex (indices are distinct, so a sound ring is
 * shorter), so a corrupt model cannot make it run forever.  The raising
 * forms log the fault's lines and raise its error.
 */
#include "voziva/nmg_ck.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_pr.h"

/* Bits of the per-walk flag array, indexed by record index. */
#define CK_VERTEX_LISTED 1 /* the vertex's use list was walked */
// Vertices and vertexuses share one index space and one byte array, so the two marks are separate
// bits that are or'ed in and never overwrite each other.
#define CK_VU_LISTED     2 /* the vertexuse was met on its vertex's list */

/* State of one verification: the fault, the ring bound and, for a walk of
 * a whole model or shell, a flag per index so that each vertex's use list
 * is walked once however many uses it has (null: walk it per use). */
struct ck_walk {
    // Owned by the caller; ck_start zeroes it before the walk, so a field that is set belongs to
    // this walk.
    struct nmg_vfault *f;
    // The most steps a ring may take before it counts as broken: 2 * maxindex + 2 when the model
    // is known, 1L << 40 otherwise.
    long bound;
    unsigned char *seen;
    // Number of bytes in seen. An index outside 0..nseen-1 is never marked or looked up, which
    // sends its vertex back to a full list walk.
    long nseen;
};

// The order of the tests matters: null and misaligned pointers are turned down before anything is
// read through p. An address ending in 4, for instance, fails on the mask 7 alone. An aligned,
// non-null p is read, so it has to point at readable memory.
static int ck_bad_ptr(const void *p, uint32_t magic)
{
    return !p || ((uintptr_t)p & 7) != 0 || *(const uint32_t *)p != magic;
}

// Returns -1 so that a check can record and leave in one statement. Only the pointer is stored, so
// msg must outlive the walk; the callers pass string literals.
static int ck_fail(struct ck_walk *w, const char *msg)
{
    w->f->msg = msg;
    return -1;
}

// Appends to the fault's fixed text buffer instead of the log, so a walk that records its fault
// leaves it to the caller whether the lines are ever shown.
static void ck_log(struct ck_walk *w, const char *fmt, ...)
{
    struct nmg_vfault *f = w->f;
    // len stops at sizeof(text) - 1, the place of the terminating zero; once there, further lines
    // are dropped.
    if (f->len >= sizeof(f->text) - 1)
        return;
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(f->text + f->len, sizeof(f->text) - f->len, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it wanted, not what it stored. With 10 bytes left and 25 wanted
    // it stores 9 and a zero, so len must grow by 9, not 25, or the next call would start past the
    // buffer's end.
    if (n > 0)
        f->len += (size_t)n < sizeof(f->text) - f->len ? (size_t)n : sizeof(f->text) - 1 - f->len;
}

/* A magic check that records instead of raising. */
#define CK(_w, _p, _magic, _name)                                                                  \
    do {                                                                                           \
        if (ck_bad_ptr((_p), (_magic))) {                                                          \
            (_w)->f->bad_ptr = (_p);                                                               \
            (_w)->f->bad_magic = (_magic);                                                         \
            (_w)->f->bad_name = (_name);                                                           \
            (_w)->f->msg = "bad magic";                                                            \
            return -1;                                                                             \
        }                                                                                          \
    } while (0)

// Passes a failure up unchanged: the callee has already filled in the fault, so nothing may be
// recorded on top of it.
#define CK_TRY(_e)                                                                                 \
    do {                                                                                           \
        if ((_e) < 0)                                                                              \
            return -1;                                                                             \
    } while (0)

/* Ring check of a list head: links mirrored, elements of one magic. */
static int ck_ring(struct ck_walk *w, const struct ku_list *hp, const char *label, uint32_t magic)
{
    // Starting at the head and stopping on the return to it tests every link once, including the
    // last element's link to the head. An empty ring passes in one step, its head pointing at
    // itself both ways.
    const struct ku_list *p = hp;
    long steps = 0;
    do {
        const struct ku_list *n = p->forw;
        // n is tested for null before its fields are read. The head is exempt from the magic test
        // because it carries a list head's magic, not an element's.
        if (!n || n->back != p || ++steps > w->bound || (n != hp && n->magic != magic)) {
            // The head, label and magic are kept so that ck_raise can hand the same list to
            // ku_ck_list_magic.
            w->f->list = hp;
            w->f->list_label = label;
            w->f->list_magic = magic;
            return ck_fail(w, label);
        }
        p = n;
    } while (p != hp);
    return 0;
}

// Stands in the origin for a vertex without geometry, so the log lines can print three numbers
// without testing. The result is for messages only: a printed (0, 0, 0) may mean missing
// coordinates.
static const fastf_t *ck_coord(const struct vertex *v)
{
    static const fastf_t none[3] = { 0, 0, 0 };
    return v && v->vg_p ? v->vg_p->coord : none;
}

/* Walks v's use list: every member a vertexuse of v; marks them listed. */
static int ck_vertex_list(struct ck_walk *w, const struct vertex *v, const struct vertexuse *vu,
                          int *found)
{
    // found is only ever set to 1 here, so the caller must clear it first.
    long steps = 0;
    const struct ku_list *p;
    // A null link ends the loop without a message of its own; if vu was not met before it,
    // ck_vvertex reports vu as missing.
    for (p = v->vu_hd.forw; p && p != &v->vu_hd; p = p->forw) {
        if (++steps > w->bound)
            return ck_fail(w, "nmg_vvertex() vup not found in list of vertexuses\n");
        const struct vertexuse *x = (const struct vertexuse *)p;
        CK(w, x, NMG_VERTEXUSE_MAGIC, "vertexuse");
        // A use on this list that names another vertex means the list and the v_p pointers
        // disagree, even when vu itself is in order.
        if (x->v_p != v)
            return ck_fail(w, "nmg_vvertex() a vertexuse in my list doesn't share my vertex\n");
        if (x == vu)
            *found = 1;
        // Every member is marked, not just vu, so that the vertex's later uses can be answered
        // from the flags without another walk.
        if (w->seen && x->index >= 0 && x->index < w->nseen)
            w->seen[x->index] |= CK_VU_LISTED;
    }
    // Geometry is optional. It is checked here, with the list, so a flagged walk does it once per
    // vertex.
    if (v->vg_p)
        CK(w, v->vg_p, NMG_VERTEX_G_MAGIC, "vertex_g");
    return 0;
}

/* The vertex checks of one use: the list is walked on the vertex's first
 * use in this walk; later uses read the marks it left. */
static int ck_vvertex(struct ck_walk *w, const struct vertexuse *vu, const struct vertex *v)
{
    int found = 0;
    // Both indices must fit the flag array. If either does not, the list is walked for this use
    // and the vertex is not marked, so a missing flag is never mistaken for a missing use.
    int cached =
        w->seen && v->index >= 0 && v->index < w->nseen && vu->index >= 0 && vu->index < w->nseen;
    // For a vertex with 1000 uses this makes one walk of 1000 steps and 999 flag lookups, where
    // walking per use would take a million steps.
    if (!cached || !(w->seen[v->index] & CK_VERTEX_LISTED)) {
        CK_TRY(ck_vertex_list(w, v, vu, &found));
        // Set only after the whole list has passed, since CK_TRY has already left on a failure;
        // the bit therefore vouches for a completed walk.
        if (cached)
            w->seen[v->index] |= CK_VERTEX_LISTED;
    } else {
        found = (w->seen[vu->index] & CK_VU_LISTED) != 0;
    }
    if (!found)
        return ck_fail(w, "nmg_vvertex() vup not found in list of vertexuses\n");
    return 0;
}

// up is the address of the magic inside the expected parent, an edgeuse or a loopuse when called
// from this walk. It is compared as a pointer, so a different parent of the same kind is still
// refused.
static int ck_vvu(struct ck_walk *w, const struct vertexuse *vu, const uint32_t *up)
{
    CK(w, vu, NMG_VERTEXUSE_MAGIC, "vertexuse");
    if (vu->up.magic_p != up) {
        ck_log(w, "nmg_vvu() up is %s, s/b %s\n",
               ku_identify_magic(vu->up.magic_p ? *vu->up.magic_p : 0),
               ku_identify_magic(up ? *up : 0));
        return ck_fail(w, "nmg_vvu() vertexuse denies parent\n");
    }
    if (!vu->l.forw)
        return ck_fail(w, "nmg_vvu() vertexuse has null forw pointer\n");
    // The next link is either a further use of the same vertex or the list head in the vertex; any
    // other magic means the link leads out of the list.
    uint32_t nm = vu->l.forw->magic;
    if (nm != NMG_VERTEXUSE_MAGIC && nm != KU_LIST_HEAD_MAGIC)
        return ck_fail(w, "nmg_vvu() vertexuse forw is bad vertexuse\n");
    if (vu->l.forw->back != &vu->l)
        return ck_fail(w, "nmg_vvu() vertexuse not back of next vertexuse\n");
    const struct vertex *v = vu->v_p;
    CK(w, v, NMG_VERTEX_MAGIC, "vertex");
    // Comes after the local link tests, because it walks the vertex's whole list or relies on an
    // earlier walk of it.
    CK_TRY(ck_vvertex(w, vu, v));
    // The attribute is optional and of two kinds. Only when it is not the plane kind does CK run,
    // so the name it records lists both.
    if (vu->a.magic_p && *vu->a.magic_p != NMG_VERTEXUSE_A_PLANE_MAGIC)
        CK(w, vu->a.magic_p, NMG_VERTEXUSE_A_CNURB_MAGIC, "vertexuse_a_plane|vertexuse_a_cnurb");
    return 0;
}

/* The uses of the edge's fan, each joining eup's two vertices. */
static int ck_vedge(struct ck_walk *w, const struct edge *e, const struct edgeuse *eup)
{
    // Each pointer on the way to eup's two vertices is checked before the next is read through it,
    // so the later comparisons can follow the chains freely.
    CK(w, e, NMG_EDGE_MAGIC, "edge");
    CK(w, eup, NMG_EDGEUSE_MAGIC, "edgeuse");
    CK(w, eup->vu_p, NMG_VERTEXUSE_MAGIC, "vertexuse");
    CK(w, eup->vu_p->v_p, NMG_VERTEX_MAGIC, "vertex");
    CK(w, eup->eumate_p, NMG_EDGEUSE_MAGIC, "edgeuse");
    CK(w, eup->eumate_p->vu_p, NMG_VERTEXUSE_MAGIC, "vertexuse");
    CK(w, eup->eumate_p->vu_p->v_p, NMG_VERTEX_MAGIC, "vertex");
    if (!e->eu_p)
        return ck_fail(w, "nmg_vedge() edge has null edgeuse pointer\n");
    CK(w, e->eu_p, NMG_EDGEUSE_MAGIC, "edgeuse");
    // The edge's two ends as eup sees them, from its own vertexuse and its mate's. Every other use
    // is measured against this pair.
    const struct vertex *v0 = eup->vu_p->v_p, *v1 = eup->eumate_p->vu_p->v_p;
    int reached = 0;
    long steps = 0;
    const struct edgeuse *eu = e->eu_p;
    do {
        if (++steps > w->bound)
            return ck_fail(w, "nmg_vedge() Cannot get from edge to parent edgeuse\n");
        CK(w, eu->eumate_p, NMG_EDGEUSE_MAGIC, "edgeuse");
        CK(w, eu->vu_p, NMG_VERTEXUSE_MAGIC, "vertexuse");
        CK(w, eu->vu_p->v_p, NMG_VERTEX_MAGIC, "vertex");
        CK(w, eu->eumate_p->vu_p, NMG_VERTEXUSE_MAGIC, "vertexuse");
        CK(w, eu->eumate_p->vu_p->v_p, NMG_VERTEX_MAGIC, "vertex");
        const struct vertex *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
        const char *msg = NULL;
        // Uses may run either way along the edge: with ends P and Q, both P-Q and Q-P pass, while
        // P-R and R-Q fail. The three messages tell which end is wrong.
        if (a == v0) {
            if (b != v1)
                msg = "nmg_vedge() edgeuse mate does not have correct vertex\n";
        } else if (a == v1) {
            if (b != v0)
                msg = "nmg_vedge() edgeuse does not have correct vertex\n";
        } else {
            msg = "nmg_vedge() edgeuse does not share vertex endpoint\n";
        }
        if (msg) {
            ck_log(w, "%s", msg);
            ck_log(w, "(eu=%p, eu->vu_p->v_p=%p, eu->eumate_p->vu_p->v_p=%p)\n", (const void *)eu,
                   (const void *)a, (const void *)b);
            ck_log(w, "(eup=%p, eup->vu_p->v_p=%p, eup->eumate_p->vu_p->v_p=%p)\n",
                   (const void *)eup, (const void *)v0, (const void *)v1);
            return ck_fail(w, msg);
        }
        // The fan is stepped one mate pair at a time and may meet either side of a pair, so
        // finding eup's mate counts as finding eup.
        if (eu == eup || eu == eup->eumate_p)
            reached = 1;
        // Crosses to the mate and then to its radial neighbour, which leads to the next pair round
        // the edge; following radial_p alone would only go back and forth between two uses.
        eu = eu->eumate_p->radial_p;
        // Tested before the loop condition and the next round, which read through eu. A fan that
        // closes without meeting eup falls to the reached test below.
        CK(w, eu, NMG_EDGEUSE_MAGIC, "edgeuse");
    } while (eu != e->eu_p);
    if (!reached)
        return ck_fail(w, "nmg_vedge() Cannot get from edge to parent edgeuse\n");
    return 0;
}

/* The edgeuse owning link p (skipping the head when p is it). */
static const struct edgeuse *ck_eu_of(const struct ku_list *p, const struct ku_list *hp, int fwd)
{
    // The head sits in the ring but is no edgeuse, so stepping over it makes the first and last
    // edgeuses neighbours. In a ring of one, the edgeuse is its own next and previous. The cast
    // works because the link opens the edgeuse.
    if (p == hp)
        p = fwd ? hp->forw : hp->back;
    return (const struct edgeuse *)p;
}

/* The "eu: (a) <--> (b)" line of an edgeuse's two ends. */
static void ck_log_ends(struct ck_walk *w, const char *label, const struct edgeuse *eu)
{
    // Both vertexuses must have been checked by the caller; only the coordinates may be missing,
    // and then print as zeros.
    const fastf_t *a = ck_coord(eu->vu_p->v_p), *b = ck_coord(eu->eumate_p->vu_p->v_p);
    ck_log(w, "\t%s: (%g, %g, %g) <--> (%g, %g, %g)\n", label, a[0], a[1], a[2], b[0], b[1], b[2]);
}

/* A broken loop: the raising form dumps the loopuse and its mate too. */
static int ck_loop_break(struct ck_walk *w, const struct edgeuse *eu, const char *msg)
{
    // Reading lu_p is right only for an edgeuse whose parent is a loopuse, which holds because
    // ck_veu_one tests continuity for loop parents alone.
    w->f->dump_lu = eu->up.lu_p;
    return ck_fail(w, msg);
}

static int ck_loop_continuity(struct ck_walk *w, const struct edgeuse *eu,
                              const struct edgeuse *prev, const struct edgeuse *next)
{
    // An edgeuse ends where its mate starts. In a loop A-B-C-D, the edgeuse from B to C needs a
    // previous one whose mate is at B, and a next one that starts at C. Vertices are compared by
    // address, so two distinct vertices at the same point still break the loop.
    if (prev->eumate_p->vu_p->v_p != eu->vu_p->v_p) {
        const fastf_t *p = ck_coord(eu->vu_p->v_p), *q = ck_coord(prev->eumate_p->vu_p->v_p);
        ck_log(w, "eu=%p, e=%p\n", (const void *)eu, (const void *)eu->e_p);
        ck_log(w, "eulast=%p, e=%p\n", (const void *)prev, (const void *)prev->e_p);
        ck_log_ends(w, "    eu", eu);
        ck_log_ends(w, "eulast", prev);
        ck_log(w, "unshared vertex (mine) v=%p: (%g, %g, %g)\n", (const void *)eu->vu_p->v_p, p[0],
               p[1], p[2]);
        ck_log(w, "\t\t (last->eumate_p) v=%p: (%g, %g, %g)\n",
               (const void *)prev->eumate_p->vu_p->v_p, q[0], q[1], q[2]);
        return ck_loop_break(w, eu, "nmg_veu() discontinuous edgeloop mine/last\n");
    }
    // The same test at the far end: the mate's vertex is where eu stops and must be the next
    // edgeuse's start.
    if (eu->eumate_p->vu_p->v_p != next->vu_p->v_p) {
        const fastf_t *p = ck_coord(eu->eumate_p->vu_p->v_p), *q = ck_coord(next->vu_p->v_p);
        ck_log(w, "eu=%p, e=%p\n", (const void *)eu, (const void *)eu->e_p);
        ck_log(w, "eunext=%p, e=%p\n", (const void *)next, (const void *)next->e_p);
        ck_log_ends(w, "    eu", eu);
        ck_log_ends(w, "eunext", next);
        ck_log(w, "unshared vertex (mate) v=%p: (%g, %g, %g)\n",
               (const void *)eu->eumate_p->vu_p->v_p, p[0], p[1], p[2]);
        ck_log(w, "\t\t (next) v=%p: (%g, %g, %g)\n", (const void *)next->vu_p->v_p, q[0], q[1],
               q[2]);
        return ck_loop_break(w, eu, "nmg_veu() discontinuous edgeloop next/mate\n");
    }
    return 0;
}

static int ck_veg(struct ck_walk *w, const struct edgeuse *eu)
{
    const uint32_t *g = eu->g.magic_p;
    // CK is reached only for geometry that is not a line segment, so a curve passes and anything
    // else is reported under both names.
    if (*g != NMG_EDGE_G_LSEG_MAGIC)
        CK(w, g, NMG_EDGE_G_CNURB_MAGIC, "edge_g_lseg|edge_g_cnurb");
    // The two geometry kinds keep their list heads in different structs, so the head has to be
    // picked by magic before the list can be followed.
    const struct ku_list *hd =
        *g == NMG_EDGE_G_LSEG_MAGIC ? &eu->g.lseg_p->eu_hd2 : &eu->g.cnurb_p->eu_hd2;
    // Must come before the loop below, which has no step count of its own and relies on the ring
    // closing.
    CK_TRY(ck_ring(w, hd,
                   *g == NMG_EDGE_G_LSEG_MAGIC ? "nmg_veg() edge_g_lseg eu_hd2 list"
                                               : "nmg_veg() edge_g_cnurb eu_hd2 list",
                   NMG_EDGEUSE2_MAGIC));
    const struct ku_list *p;
    for (p = hd->forw; p != hd; p = p->forw) {
        // This list runs through l2, which is not the edgeuse's first member, so the offset is
        // subtracted to get back to the edgeuse. The plain cast used for l would point into its
        // middle.
        const struct edgeuse *x =
            (const struct edgeuse *)((const char *)p - offsetof(struct edgeuse, l2));
        CK(w, x, NMG_EDGEUSE_MAGIC, "edgeuse");
        if (x->g.magic_p != g) {
            /* only logged: the walk goes on */
            ku_log("eg=%p, eu=%p, eu->g=%p\n", (const void *)g, (const void *)x,
                   (const void *)x->g.magic_p);
            ku_log("nmg_veg() edgeuse is on wrong eu_hd2 list for eu->g\n");
        }
    }
    return 0;
}

// Checks run outward from the edgeuse: parent, ring neighbours, mate, loop continuity, radial,
// edge, geometry, and last its vertexuse. Later tests read through pointers the earlier ones
// passed, so reordering them can turn a reported fault into a bad read.
static int ck_veu_one(struct ck_walk *w, const struct edgeuse *eu, const struct ku_list *hp,
                      const uint32_t *up)
{
    CK(w, eu, NMG_EDGEUSE_MAGIC, "edgeuse");
    if (eu->up.magic_p != up)
        return ck_fail(w, "nmg_veu() edgeuse denies parentage\n");
    if (!eu->l.forw)
        return ck_fail(w, "nmg_veu() edgeuse has Null \"forw\" pointer\n");
    const struct edgeuse *next = ck_eu_of(eu->l.forw, hp, 1);
    const struct edgeuse *prev = ck_eu_of(eu->l.back, hp, 0);
    if (ck_bad_ptr(next, NMG_EDGEUSE_MAGIC))
        return ck_fail(w, "nmg_veu() edgeuse forw is bad edgeuse\n");
    if (ck_bad_ptr(prev, NMG_EDGEUSE_MAGIC))
        return ck_fail(w, "nmg_veu() edgeuse back is bad edgeuse\n");
    // Both sides skip the head, so the first and last edgeuses of the ring are compared with each
    // other rather than with the head.
    if (ck_eu_of(next->l.back, hp, 0) != eu)
        return ck_fail(w, "nmg_veu() next edgeuse has back that points elsewhere\n");
    CK(w, eu->vu_p, NMG_VERTEXUSE_MAGIC, "vertexuse");
    if (ck_bad_ptr(eu->eumate_p, NMG_EDGEUSE_MAGIC))
        return ck_fail(w, "nmg_veu() edgeuse mate is bad edgeuse\n");
    CK(w, eu->eumate_p->vu_p, NMG_VERTEXUSE_MAGIC, "vertexuse");
    // Only a loop's edgeuses have to join end to end. Those held directly by a shell are separate
    // edges, so neighbours there need not share a vertex.
    if (*up == NMG_LOOPUSE_MAGIC) {
        CK(w, prev->eumate_p, NMG_EDGEUSE_MAGIC, "edgeuse");
        CK(w, prev->eumate_p->vu_p, NMG_VERTEXUSE_MAGIC, "vertexuse");
        CK(w, next->vu_p, NMG_VERTEXUSE_MAGIC, "vertexuse");
        CK_TRY(ck_loop_continuity(w, eu, prev, next));
    }
    if (eu->eumate_p->eumate_p != eu)
        return ck_fail(w, "nmg_veu() edgeuse mate spurns edgeuse\n");
    if (ck_bad_ptr(eu->radial_p, NMG_EDGEUSE_MAGIC))
        return ck_fail(w, "nmg_veu() edgeuse radial is bad edgeuse\n");
    // Radial pointers come in pairs: following one twice must lead back. ck_vedge, called next,
    // steps through these same pointers.
    if (eu->radial_p->radial_p != eu)
        return ck_fail(w, "nmg_veu() edgeuse radial denies knowing edgeuse\n");
    CK_TRY(ck_vedge(w, eu->e_p, eu));
    // An edge that starts and ends at the same vertex skips the geometry tests, so its l2 links
    // and shared geometry are not looked at.
    if (eu->vu_p->v_p != eu->eumate_p->vu_p->v_p) {
        if (!eu->l2.forw)
            return ck_fail(w, "nmg_veu() l2.forw is NULL\n");
        if (!eu->l2.back)
            return ck_fail(w, "nmg_veu() l2.back is NULL\n");
        if (eu->g.magic_p != eu->eumate_p->g.magic_p)
            return ck_fail(w, "nmg_veu() edgeuse and mate don't share geometry\n");
        // Missing geometry is accepted as long as both mates lack it, which the comparison above
        // has settled.
        if (eu->g.magic_p)
            CK_TRY(ck_veg(w, eu));
    }
    // A range test, so it depends on the order of the enum; a value added outside
    // OT_NONE..OT_UNSPEC would be refused.
    if (eu->orientation < OT_NONE || eu->orientation > OT_UNSPEC)
        return ck_fail(w, "nmg_veu() unknown loopuse orientation\n");
    return ck_vvu(w, eu->vu_p, &eu->l.magic);
}

static int ck_veu(struct ck_walk *w, const struct ku_list *hp, const uint32_t *up)
{
    // An empty list passes. Once the ring is known to close, the loop below needs no step count.
    CK_TRY(ck_ring(w, hp, "nmg_veu() edegeuse list head", NMG_EDGEUSE_MAGIC));
    // ck_veu_one reads *up to choose between loop and shell rules, so any other kind of parent is
    // turned away here.
    if (!up || (*up != NMG_SHELL_MAGIC && *up != NMG_LOOPUSE_MAGIC))
        return ck_fail(w, "nmg_veu() bad up_magic_p\n");
    const struct ku_list *p;
    for (p = hp->forw; p != hp; p = p->forw)
        CK_TRY(ck_veu_one(w, (const struct edgeuse *)p, hp, up));
    return 0;
}

// Checks the loopuse against its mate and loop first, then goes down to its children, to which it
// hands the address of its own magic as the parent they must name.
static int ck_vlu_one(struct ck_walk *w, const struct loopuse *lu, const uint32_t *up)
{
    CK(w, lu, NMG_LOOPUSE_MAGIC, "loopuse");
    if (lu->up.magic_p != up) {
        ck_log(w, "nmg_vlu() up is %p, s/b %p\n", (const void *)lu->up.magic_p, (const void *)up);
        return ck_fail(w, "nmg_vlu() loopuse denies parentage\n");
    }
    if (!lu->l.forw)
        return ck_fail(w, "nmg_vlu() loopuse has null forw pointer\n");
    if (lu->l.forw->back != &lu->l)
        return ck_fail(w, "nmg_vlu() forw loopuse has back pointing somewhere else\n");
    if (!lu->lumate_p)
        return ck_fail(w, "nmg_vlu() loopuse has null mate pointer\n");
    if (ck_bad_ptr(lu->lumate_p, NMG_LOOPUSE_MAGIC))
        return ck_fail(w, "nmg_vlu() loopuse mate is bad loopuse\n");
    if (lu->lumate_p->lumate_p != lu)
        return ck_fail(w, "nmg_vlu() lumate spurns loopuse\n");
    if (lu->orientation < OT_NONE || lu->orientation > OT_BOOLPLACE) {
        ck_log(w, "lu=%p, orientation=%d\n", (const void *)lu, lu->orientation);
        return ck_fail(w, "nmg_vlu() unknown loopuse orientation\n");
    }
    // Unlike faceuses, whose mates must have opposite orientations, a loopuse and its mate must
    // carry the same one.
    if (lu->lumate_p->orientation != lu->orientation)
        return ck_fail(w, "nmg_vlu() loopuse and mate have different orientation\n");
    if (!lu->l_p)
        return ck_fail(w, "nmg_vlu() loopuse has Null loop pointer\n");
    const struct loop *l = lu->l_p;
    CK(w, l, NMG_LOOP_MAGIC, "loop");
    if (!l->lu_p)
        return ck_fail(w, "nmg_vloop() null loopuse pointer\n");
    // Loop geometry is optional. The comparison is strict, so a box of no thickness, such as that
    // of a loop lying in an axis plane, passes.
    if (l->lg_p) {
        CK(w, l->lg_p, NMG_LOOP_G_MAGIC, "loop_g");
        for (int k = 0; k < 3; k++)
            if (l->lg_p->min_pt[k] > l->lg_p->max_pt[k])
                return ck_fail(w, "nmg_vlg() loop geom min_pt greater than max_pt\n");
    }
    if (!lu->down_hd.forw)
        return ck_fail(w, "nmg_vlu() bad down_hd magic\n");
    // The first child's magic tells the two kinds of loop apart: a ring of edgeuses or a single
    // vertexuse. An empty list yields the head's own magic and fails below, so a loop must have a
    // child.
    uint32_t child = lu->down_hd.forw->magic;
    if (child == NMG_EDGEUSE_MAGIC)
        return ck_veu(w, &lu->down_hd, &lu->l.magic);
    if (child == NMG_VERTEXUSE_MAGIC)
        return ck_vvu(w, (const struct vertexuse *)lu->down_hd.forw, &lu->l.magic);
    return ck_fail(w, "nmg_vlu() bad down_hd magic\n");
}

// Serves both a face's loops and the loops held directly by a shell; up says which parent is
// expected.
static int ck_vlu(struct ck_walk *w, const struct ku_list *hp, const uint32_t *up)
{
    long steps = 0;
    const struct ku_list *p;
    for (p = hp->forw; p && p != hp; p = p->forw) {
        // Counted because the links are only verified one element at a time in ck_vlu_one, so the
        // ring is not known to close beforehand.
        if (++steps > w->bound)
            return ck_fail(w, "nmg_vlu() forw loopuse has back pointing somewhere else\n");
        CK_TRY(ck_vlu_one(w, (const struct loopuse *)p, up));
    }
    return 0;
}

static int ck_vface(struct ck_walk *w, const struct face *f, const struct faceuse *fu)
{
    CK(w, f, NMG_FACE_MAGIC, "face");
    CK(w, fu, NMG_FACEUSE_MAGIC, "faceuse");
    if (!f->fu_p)
        return ck_fail(w, "nmg_vface() null faceuse pointer\n");
    for (int k = 0; k < 3; k++) {
        // Strict again: a face flat along an axis has min equal to max there and passes.
        if (f->min_pt[k] > f->max_pt[k]) {
            ck_log(w, "nmg_vface() face min_pt[%d]:%g greater than max_pt[%d]:%g\n", k,
                   f->min_pt[k], k, f->max_pt[k]);
            ck_log(w, "min_pt(%g %g %g)  ", f->min_pt[0], f->min_pt[1], f->min_pt[2]);
            ck_log(w, "max_pt(%g %g %g)\n", f->max_pt[0], f->max_pt[1], f->max_pt[2]);
            return ck_fail(w, "Invalid NMG\n");
        }
    }
    const uint32_t *g = f->g.magic_p;
    // A face without geometry, or with a spline surface, passes here; the plane test below applies
    // to planes only.
    if (!g || *g == NMG_FACE_G_SNURB_MAGIC)
        return 0;
    CK(w, g, NMG_FACE_G_PLANE_MAGIC, "face_g_plane|face_g_snurb");
    const fastf_t *N = f->g.plane_p->N;
    int zero_n = 1;
    // A component counts as zero when it lies strictly between -1e-77 and 1e-77.
    for (int k = 0; k < 3; k++)
        zero_n &= N[k] > -1e-77 && N[k] < 1e-77;
    // A zero normal with a nonzero fourth term describes no plane, since no point satisfies it:
    // (0, 0, 0, 5) fails. All four zero, (0, 0, 0, 0), passes.
    if (zero_n && !(N[3] > -1e-77 && N[3] < 1e-77)) {
        ck_log(w, "bad NMG plane equation %fX + %fY + %fZ = %f\n", N[0], N[1], N[2], N[3]);
        return ck_fail(w, "nmg_vfg() Bad NMG geometry\n");
    }
    return 0;
}

// Reads the mate's orientation, so fumate_p must be checked first, as ck_vfu does. OT_NONE and
// OT_UNSPEC are accepted whatever the mate holds.
static int ck_vfu_orient(struct ck_walk *w, const struct faceuse *fu)
{
    switch (fu->orientation) {
    case OT_NONE:
    case OT_UNSPEC: return 0;
    case OT_SAME:
        if (fu->fumate_p->orientation != OT_OPPOSITE)
            return ck_fail(
                w,
                "nmg_vfu() faceuse of \"SAME\" orientation has mate that is not \"OPPOSITE\" orientation\n");
        return 0;
    case OT_OPPOSITE:
        if (fu->fumate_p->orientation != OT_SAME)
            return ck_fail(
                w,
                "nmg_vfu() faceuse of \"OPPOSITE\" orientation has mate that is not \"SAME\" orientation\n");
        return 0;
    default: return ck_fail(w, "nmg_vfu() unknown faceuse orientation\n");
    }
}

static int ck_vfu(struct ck_walk *w, const struct ku_list *hp, const struct shell *s)
{
    CK(w, s, NMG_SHELL_MAGIC, "shell");
    long steps = 0;
    const struct ku_list *p;
    for (p = hp->forw; p && p != hp; p = p->forw) {
        const struct faceuse *fu = (const struct faceuse *)p;
        // Counted before the element is read, so a ring that never returns to its head ends here
        // with a fault.
        if (++steps > w->bound)
            return ck_fail(w, "nmg_vfu() faceuse->forw->back != faceuse\n");
        CK(w, fu, NMG_FACEUSE_MAGIC, "faceuse");
        if (fu->s_p != s) {
            ck_log(w, "faceuse claims shell parent (%8p) instead of (%8p)\n", (const void *)fu->s_p,
                   (const void *)s);
            return ck_fail(w, "nmg_vfu()\n");
        }
        if (!fu->l.forw)
            return ck_fail(w, "nmg_vfu() faceuse forw is NULL\n");
        if (fu->l.forw->back != &fu->l)
            return ck_fail(w, "nmg_vfu() faceuse->forw->back != faceuse\n");
        if (!fu->fumate_p)
            return ck_fail(w, "nmg_vfu() null faceuse fumate_p pointer\n");
        if (ck_bad_ptr(fu->fumate_p, NMG_FACEUSE_MAGIC))
            return ck_fail(w, "nmg_vfu() faceuse mate is bad faceuse ptr\n");
        if (fu->fumate_p->fumate_p != fu)
            return ck_fail(w, "nmg_vfu() faceuse mate spurns faceuse!\n");
        CK_TRY(ck_vfu_orient(w, fu));
        CK(w, fu->f_p, NMG_FACE_MAGIC, "face");
        // The face is checked from each of its faceuses on the list, so a face with both uses
        // there is checked twice.
        CK_TRY(ck_vface(w, fu->f_p, fu));
        CK_TRY(ck_vlu(w, &fu->lu_hd, &fu->l.magic));
    }
    return 0;
}

// Checks the shell's own links first, then its children. r is only compared with s->r_p, never
// read through.
static int ck_vsshell(struct ck_walk *w, const struct shell *s, const struct nmgregion *r)
{
    CK(w, s, NMG_SHELL_MAGIC, "shell");
    if (s->r_p != r) {
        ck_log(w, "shell's r_p (%8p) doesn't point to parent (%8p)\n", (const void *)s->r_p,
               (const void *)r);
        return ck_fail(w, "nmg_vsshell()\n");
    }
    if (!s->l.forw)
        return ck_fail(w, "nmg_vshell(): Shell's forw ptr is null\n");
    if (s->l.forw->back != &s->l) {
        ck_log(w, "forw shell's back(%8p) is not me (%8p)\n", (const void *)s->l.forw->back,
               (const void *)s);
        return ck_fail(w, "nmg_vsshell()\n");
    }
    if (s->sa_p) {
        CK(w, s->sa_p, NMG_SHELL_A_MAGIC, "shell_a");
        const struct shell_a *sa = s->sa_p;
        if (sa->min_pt[0] > sa->max_pt[0] || sa->min_pt[1] > sa->max_pt[1] ||
            sa->min_pt[2] > sa->max_pt[2]) {
            /* only logged: the walk goes on */
            ku_log("nmg_vsshell(): ad min_pt/max_pt for shell(%8p)'s extent\n", (const void *)s);
            ku_log("Min_pt %g %g %g\n", sa->min_pt[0], sa->min_pt[1], sa->min_pt[2]);
            ku_log("Max_pt %g %g %g\n", sa->max_pt[0], sa->max_pt[1], sa->max_pt[2]);
        }
    }
    // A shell holds either one lone vertexuse or faces, loops and edges, never both.
    if (s->vu_p && (!ku_list_is_empty(&s->fu_hd) || !ku_list_is_empty(&s->lu_hd) ||
                    !ku_list_is_empty(&s->eu_hd))) {
        ck_log(w, "shell (%8p) with vertexuse (%8p) has other children\n", (const void *)s,
               (const void *)s->vu_p);
        return ck_fail(w, "nmg_vsshell()\n");
    }
    // Faces come first, then the loops and edges held directly by the shell; the first fault in
    // that order is the one reported.
    CK_TRY(ck_vfu(w, &s->fu_hd, s));
    CK_TRY(ck_vlu(w, &s->lu_hd, &s->l.magic));
    return ck_veu(w, &s->eu_hd, &s->l.magic);
}

static int ck_vshell(struct ck_walk *w, const struct ku_list *hp, const struct nmgregion *r)
{
    long steps = 0;
    const struct ku_list *p;
    for (p = hp->forw; p && p != hp; p = p->forw) {
        if (++steps > w->bound)
            return ck_fail(w, "nmg_vshell(): Shell's forw ptr is null\n");
        CK_TRY(ck_vsshell(w, (const struct shell *)p, r));
    }
    return 0;
}

static int ck_vregion(struct ck_walk *w, const struct model *m)
{
    CK(w, m, NMG_MODEL_MAGIC, "model");
    long steps = 0;
    const struct ku_list *p;
    for (p = m->r_hd.forw; p && p != &m->r_hd; p = p->forw) {
        const struct nmgregion *r = (const struct nmgregion *)p;
        if (++steps > w->bound)
            return ck_fail(w, "nmg_vregion() forw nmgregion's back is not me\n");
        CK(w, r, NMG_REGION_MAGIC, "region");
        if (r->m_p != m) {
            ck_log(w, "nmgregion pointer m_p %8p should be %8p\n", (const void *)r->m_p,
                   (const void *)m);
            return ck_fail(w, "nmg_vregion()\n");
        }
        // Region attributes are optional and only their magic is looked at.
        if (r->ra_p)
            CK(w, r->ra_p, NMG_REGION_A_MAGIC, "region_a");
        CK_TRY(ck_vshell(w, &r->s_hd, r));
        // Tested after the region's shells, so a fault inside the region is reported ahead of a
        // broken link to the next one.
        if (!p->forw || p->forw->back != p)
            return ck_fail(w, "nmg_vregion() forw nmgregion's back is not me\n");
    }
    return 0;
}

/* Bound on ring lengths for a model: every record has a distinct index. */
static void ck_start(struct ck_walk *w, struct nmg_vfault *f, const uint32_t *rec)
{
    // Zeroing matters beyond tidiness: ck_raise picks the error by which fields are set, and
    // ck_log appends at len.
    memset(f, 0, sizeof(*f));
    w->f = f;
    w->bound = 1L << 40;
    w->seen = NULL;
    w->nseen = 0;
    // The bound is tightened only for a record that really is a model. With maxindex 100 a ring
    // may take 202 steps; otherwise the 1L << 40 above stays.
    if (rec && !ck_bad_ptr(rec, NMG_MODEL_MAGIC))
        w->bound = 2L * ((const struct model *)rec)->maxindex + 2;
}

/* The flag array of a whole-model walk; without it (no model, or no
 * memory) the walk is the same, only slower for vertices of many uses. */
static void ck_start_flags(struct ck_walk *w, const struct model *m)
{
    // A null or bad model is not reported here; ck_vregion's own magic check does that, and the
    // walk just goes without flags.
    if (!m || ck_bad_ptr(m, NMG_MODEL_MAGIC) || m->maxindex <= 0)
        return;
    // One more than maxindex, so that index maxindex itself has a byte.
    w->nseen = (long)m->maxindex + 1;
    // Plain calloc returns null when memory is short, letting the walk carry on unflagged instead
    // of raising an error from a function that is meant to return its findings.
    w->seen = (unsigned char *)calloc((size_t)w->nseen, 1);
    if (!w->seen)
        w->nseen = 0;
}

// Runs after a failed walk too. This works because the checks return their fault instead of
// raising it, so control always comes back to the core function.
static void ck_end(struct ck_walk *w)
{
    free(w->seen);
    w->seen = NULL;
    w->nseen = 0;
}

/* Logs the fault's lines and raises its error; never returns. */
[[noreturn]] static void ck_raise(const struct nmg_vfault *f)
{
    // The collected lines go out before any error is raised, since nothing after the raise would
    // run.
    if (f->len)
        ku_log("%s", f->text);
    // A failed CK sets bad_name, which makes it the mark of a bad magic; the pointer itself may be
    // null and so cannot serve.
    if (f->bad_name)
        ku_badmagic((const uint32_t *)f->bad_ptr, f->bad_magic, f->bad_name, __FILE__, __LINE__);
    // If ku_ck_list_magic returns, ku_bomb below still raises the label that ck_ring stored as
    // msg.
    if (f->list)
        ku_ck_list_magic(f->list, f->list_label, f->list_magic);
    if (f->dump_lu) {
        nmg_pr_lu_brief(f->dump_lu, NULL);
        nmg_pr_lu_brief(f->dump_lu->lumate_p, NULL);
    }
    ku_bomb(f->msg ? f->msg : "nmg verification failed\n");
}

// Returns 0 when the model passes and -1 with f filled in otherwise. f needs no preparation, as
// ck_start clears it.
int nmg_vregion_core(const struct model *m, struct nmg_vfault *f)
{
    struct ck_walk w;
    ck_start(&w, f, (const uint32_t *)m);
    ck_start_flags(&w, m);
    int rc = ck_vregion(&w, m);
    ck_end(&w);
    return rc;
}

// The model is reached through r, and only when r has a region's magic. With a null or bad r the
// shell is still walked, with the wide bound and no flags.
int nmg_vsshell_core(const struct shell *s, const struct nmgregion *r, struct nmg_vfault *f)
{
    struct ck_walk w;
    const struct model *m = r && !ck_bad_ptr(r, NMG_REGION_MAGIC) ? r->m_p : NULL;
    ck_start(&w, f, (const uint32_t *)m);
    ck_start_flags(&w, m);
    int rc = ck_vsshell(&w, s, r);
    ck_end(&w);
    return rc;
}

/* The bound for a walk below model level: from the record's model. */
static void ck_start_below(struct ck_walk *w, struct nmg_vfault *f)
{
    // No record is passed, so the bound is 1L << 40 and seen stays null: each vertex's use list is
    // walked again for every use met.
    ck_start(w, f, NULL);
}

// _call must pass &w_, the walk state declared inside the macro. No ck_end is needed, because
// ck_start_below allocates no flags.
#define CK_RAISING(_call)                                                                          \
    do {                                                                                           \
        struct nmg_vfault f_;                                                                      \
        struct ck_walk w_;                                                                         \
        ck_start_below(&w_, &f_);                                                                  \
        if ((_call) < 0)                                                                           \
            ck_raise(&f_);                                                                         \
    } while (0)

void nmg_vregion(const struct model *m)
{
    struct nmg_vfault f;
    // The core has freed its flags by the time it returns, so ck_raise, which never returns,
    // leaves nothing behind.
    if (nmg_vregion_core(m, &f) < 0)
        ck_raise(&f);
}

// Walks every shell on hp without flags, whereas nmg_vsshell can use flags through the region's
// model.
void nmg_vshell(const struct ku_list *hp, const struct nmgregion *r)
{
    CK_RAISING(ck_vshell(&w_, hp, r));
}

void nmg_vsshell(const struct shell *s, const struct nmgregion *r)
{
    struct nmg_vfault f;
    if (nmg_vsshell_core(s, r, &f) < 0)
        ck_raise(&f);
}

void nmg_vfu(const struct ku_list *hp, const struct shell *s)
{
    CK_RAISING(ck_vfu(&w_, hp, s));
}

void nmg_vface(const struct face *f, const struct faceuse *fu)
{
    CK_RAISING(ck_vface(&w_, f, fu));
}

// up must be the address of the parent's magic as the loopuses store it, since it is compared by
// pointer; a copy of the magic value would be refused.
void nmg_vlu(const struct ku_list *hp, const uint32_t *up)
{
    CK_RAISING(ck_vlu(&w_, hp, up));
}

void nmg_veu(const struct ku_list *hp, const uint32_t *up)
{
    CK_RAISING(ck_veu(&w_, hp, up));
}

void nmg_vedge(const struct edge *e, const struct edgeuse *eup)
{
    CK_RAISING(ck_vedge(&w_, e, eup));
}

void nmg_vvu(const struct vertexuse *vu, const uint32_t *up)
{
    CK_RAISING(ck_vvu(&w_, vu, up));
}

// The checks raise through their macros, so a return is always 0 and means that eu, tol and the
// shell found from eu carry the right magics.
int nmg_check_radial(const struct edgeuse *eu, const struct kn_tol *tol)
{
    NMG_CK_EDGEUSE(eu);
    KN_CK_TOL(tol);
    NMG_CK_SHELL(nmg_find_s_of_eu(eu));
    return 0;
}

/* Magic checks of one shell's uses (no closure test). */
static void ck_closed_shell(const struct shell *s)
{
    NMG_CK_SHELL(s);
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        NMG_CK_FACEUSE(fu);
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        {
            NMG_CK_LOOPUSE(lu);
            // A loop of one vertex has a vertexuse as its first child and must be left before the
            // edgeuse loop, which would read it as an edgeuse.
            if (lu->down_hd.forw->magic == NMG_VERTEXUSE_MAGIC) {
                NMG_CK_VERTEXUSE((const struct vertexuse *)lu->down_hd.forw);
                continue;
            }
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
            {
                NMG_CK_EDGEUSE(eu);
                // Checks the way up as well: the shell found from the edgeuse must have a shell's
                // magic.
                NMG_CK_SHELL(nmg_find_s_of_eu(eu));
            }
        }
    }
}

int nmg_ck_closed_surf(const struct shell *s, const struct kn_tol *tol)
{
    KN_CK_TOL(tol);
    ck_closed_shell(s);
    return 0;
}

int nmg_ck_closed_region(const struct nmgregion *r, const struct kn_tol *tol)
{
    NMG_CK_REGION(r);
    KN_CK_TOL(tol);
    const struct shell *s;
    // Goes over the region's shells in list order; the first bad magic raises, so later shells are
    // then not reached.
    KU_LIST_FOR(s, const struct shell, &r->s_hd) ck_closed_shell(s);
    return 0;
}
