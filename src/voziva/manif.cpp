/*
 * manif.cpp: the manifold table: point, wire, surface and solid bits per
 * structure index, found by marking dangling faces and painting the
 * face-connected OT_SAME sets of each shell.
 *
 * Invariant: bits are only OR-ed in, except that a region's entry and each
 * non-OT_SAME faceuse's entry are copies; every list link walked is
 * checked both ways first.  The paint tables live for one shell; the fill
 * keeps its own stack, so no shell is too large for a thread's stack.
 */
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/ptbl.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_manif.h"
#include "voziva/nmg_pr.h"

#define MANIF_CK_LINK(e) manif_ck_link((const struct ku_list *)(e), __FILE__, __LINE__)

/* A list element whose neighbours do not point back at it is fatal. */
static void manif_ck_link(const struct ku_list *e, const char *file, int line)
{
    if (e->forw->back == e && e->back->forw == e)
        return;
    ku_log("%s[%d]: linked list integrity check failed\n", file, line);
    ku_log("%p->forw(%p)->back = %p\n", (const void *)e, (const void *)e->forw,
           (const void *)e->forw->back);
    ku_log("%p->back(%p)->forw = %p\n", (const void *)e, (const void *)e->back,
           (const void *)e->back->forw);
    ku_bomb("Goodbye\n");
}

static int manif_trace(void)
{
    return (nmg_debug & NMG_DEBUG_MANIF) != 0;
}

/* ---- Setting bits ---- */

void set_edge_manifold_bits(char *tbl, const struct edgeuse *eu, int bits)
{
    NMG_CK_EDGEUSE(eu);
    NMG_CK_EDGE(eu->e_p);
    NMG_CK_VERTEXUSE(eu->vu_p);
    NMG_CK_VERTEX(eu->vu_p->v_p);
    tbl[eu->index] |= (char)bits;
    tbl[eu->e_p->index] |= (char)bits;
    tbl[eu->vu_p->index] |= (char)bits;
    tbl[eu->vu_p->v_p->index] |= (char)bits;
}

void set_loop_manifold_bits(char *tbl, const struct loopuse *lu, int bits)
{
    NMG_CK_LOOPUSE(lu);
    NMG_CK_LOOP(lu->l_p);
    tbl[lu->index] |= (char)bits;
    tbl[lu->l_p->index] |= (char)bits;
    uint32_t child = NMG_LIST_FIRST_MAGIC(&lu->down_hd);
    if (child == NMG_VERTEXUSE_MAGIC) {
        const struct vertexuse *vu = NMG_LIST_FIRST(struct vertexuse, &lu->down_hd);
        NMG_CK_VERTEX(vu->v_p);
        tbl[vu->index] |= (char)bits;
        tbl[vu->v_p->index] |= (char)bits;
        return;
    }
    if (child != NMG_EDGEUSE_MAGIC)
        ku_bomb("bad child of loopuse\n");
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        MANIF_CK_LINK(eu);
        set_edge_manifold_bits(tbl, eu, bits);
    }
}

void set_face_manifold_bits(char *tbl, const struct faceuse *fu, int bits)
{
    NMG_CK_FACEUSE(fu);
    NMG_CK_FACE(fu->f_p);
    tbl[fu->index] |= (char)bits;
    tbl[fu->f_p->index] |= (char)bits;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        MANIF_CK_LINK(lu);
        set_loop_manifold_bits(tbl, lu, bits);
    }
}

/* ---- Dangling faces ---- */

/* The next use round eu's edge in a face of its shell, stepping over faces
 * tbl marks as surface; eu's mate when there is none. */
static const struct edgeuse *manif_across(const struct edgeuse *eu, const char *tbl)
{
    const struct edgeuse *n = nmg_radial_face_edge_in_shell(eu);
    if (!tbl)
        return n;
    while (n != eu->eumate_p && (tbl[n->up.lu_p->up.fu_p->index] & NMG_MANIFOLD_SURFACE))
        n = nmg_radial_face_edge_in_shell(n->eumate_p);
    return n;
}

/* The radial fan of a dangling edge, for the trace. */
static void manif_pr_dangling(const struct edgeuse *eu)
{
    const struct kn_tol fixed = { KN_TOL_MAGIC, 1.0, 1.0, 0.00001, 0.99999 };
    nmg_pr_fu_around_eu(eu, &fixed);
}

int nmg_dangling_face(const struct faceuse *fu, const char *tbl)
{
    NMG_CK_FACEUSE(fu);
    const struct loopuse *lu;
    const struct edgeuse *found = NULL;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        MANIF_CK_LINK(lu);
        NMG_CK_LOOPUSE(lu);
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            MANIF_CK_LINK(eu);
            NMG_CK_EDGEUSE(eu);
            if (manif_across(eu, tbl) == eu->eumate_p) {
                found = eu;
                break;
            }
        }
        if (found)
            break;
    }
    if (nmg_debug & NMG_DEBUG_BASIC) {
        ku_log("nmg_dangling_face(fu=%p, tbl=%p): %d, eu=%p\n", (const void *)fu,
               (const void *)tbl, found != NULL, (const void *)found);
        if (found)
            manif_pr_dangling(found);
    }
    return found != NULL;
}

/* ---- Painting ---- */

/* Pushes the faceuse across each edge of fu that is OT_SAME and unpainted;
 * notes in the colour's meaning when a back side is met. */
static void manif_paint_edges(struct faceuse *fu, int32_t *paint_table, int32_t c,
                              char *paint_meaning, const char *tbl, struct ku_ptbl *stack)
{
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        MANIF_CK_LINK(lu);
        NMG_CK_LOOPUSE(lu);
        if (manif_trace())
            ku_log("\tlu=%p\n", (const void *)lu);
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            MANIF_CK_LINK(eu);
            NMG_CK_EDGEUSE(eu);
            if (manif_trace())
                ku_log("\t\teu=%p\n", (const void *)eu);
            const struct edgeuse *eur = manif_across(eu, tbl);
            if (eur == eu->eumate_p) {
                if (manif_trace())
                    ku_log("\tdangling eu %p\n", (const void *)eu);
                continue;
            }
            struct faceuse *newfu = eur->up.lu_p->up.fu_p;
            NMG_CK_FACEUSE(newfu);
            if (manif_trace())
                ku_log("\t\t\teur=%p, newfu=%p\n", (const void *)eur, (const void *)newfu);
            if (newfu == fu->fumate_p)
                continue;
            if (newfu->orientation == OT_SAME) {
                if (!paint_table[newfu->index])
                    ku_ptbl_ins(stack, newfu);
                continue;
            }
            if (manif_trace())
                ku_log("\t---- Painting fu %p as interior, new_fu = %p, eu=%p, eur=%p\n",
                       (const void *)fu, (const void *)newfu, (const void *)eu,
                       (const void *)eur);
            paint_meaning[c] = 1;
        }
    }
}

void nmg_paint_face(struct faceuse *fu, int32_t *paint_table, int32_t c, char *paint_meaning,
                    const char *tbl)
{
    NMG_CK_FACEUSE(fu);
    if (manif_trace())
        ku_log("nmg_paint_face(%p, %ld)\n", (const void *)fu, (long)c);
    if (paint_table[fu->index])
        return;
    struct ku_ptbl stack;
    ku_ptbl_init(&stack, 64, "nmg_paint_face stack");
    ku_ptbl_ins(&stack, fu);
    while (stack.end > 0) {
        struct faceuse *f = (struct faceuse *)stack.buffer[--stack.end];
        if (paint_table[f->index])
            continue;
        paint_table[f->index] = c;
        manif_paint_edges(f, paint_table, c, paint_meaning, tbl, &stack);
    }
    ku_ptbl_free(&stack);
}

/* ---- Shells and the model ---- */

/* Marks dangling faceuses (their own entries) until a pass finds none new:
 * a face can dangle only once its neighbours are known to. */
static void manif_mark_dangling(const struct shell *s, char *tbl)
{
    int found;
    do {
        found = 0;
        const struct faceuse *fu;
        KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
        {
            MANIF_CK_LINK(fu);
            if (tbl[fu->index] & NMG_MANIFOLD_SURFACE)
                continue;
            if (nmg_dangling_face(fu, tbl)) {
                if (manif_trace())
                    ku_log("found dangling face\n");
                tbl[fu->index] |= NMG_MANIFOLD_SURFACE;
                found = 1;
            }
        }
    } while (found);
}

/* Paints the OT_SAME sets, then gives every faceuse its set's bits; a
 * non-OT_SAME faceuse ends with its mate's entry. */
static void manif_paint_shell(const struct shell *s, char *tbl, int32_t maxindex)
{
    int32_t *paint = (int32_t *)nmg_calloc((size_t)maxindex, sizeof(int32_t),
                                           "nmg_shell_manifolds paint_table");
    char *meaning = (char *)nmg_calloc((size_t)maxindex, 1, "nmg_shell_manifolds paint_meaning");
    if (manif_trace())
        ku_log("starting to paint non-dangling faces\n");
    int32_t colour = 1;
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        MANIF_CK_LINK(fu);
        if (fu->orientation == OT_SAME && !paint[fu->index])
            nmg_paint_face(fu, paint, colour++, meaning, tbl);
    }
    if (manif_trace())
        ku_log("painting done, looking at colors\n");
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        int32_t c = paint[fu->index];
        if (c > maxindex - 1) {
            ku_log("nmg_shell_manifolds(): ERROR, color index out of range (%ld > %ld)\n",
                   (long)c, (long)(maxindex - 1));
            ku_bomb("nmg_shell_manifolds(): ERROR, color index out of range\n");
        }
        set_face_manifold_bits(tbl, fu, meaning[c] ? NMG_MANIFOLD_SURFACE : NMG_MANIFOLD_SOLID);
    }
    nmg_free(paint, "nmg_shell_manifolds paint_table");
    nmg_free(meaning, "nmg_shell_manifolds paint_meaning");
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        if (fu->orientation != OT_SAME)
            tbl[fu->index] = tbl[fu->fumate_p->index];
    }
}

/* Point and wire bits of the shell's lone vertex, wire edges and loops. */
static void manif_point_and_wire(const struct shell *s, char *tbl)
{
    if (s->vu_p) {
        NMG_CK_VERTEXUSE(s->vu_p);
        NMG_CK_VERTEX(s->vu_p->v_p);
        tbl[s->index] |= NMG_MANIFOLD_POINT;
        tbl[s->vu_p->index] |= NMG_MANIFOLD_POINT;
        tbl[s->vu_p->v_p->index] |= NMG_MANIFOLD_POINT;
    }
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &s->eu_hd)
    {
        MANIF_CK_LINK(eu);
        set_edge_manifold_bits(tbl, eu, NMG_MANIFOLD_WIRE);
    }
    if (!ku_list_is_empty(&s->eu_hd))
        tbl[s->index] |= NMG_MANIFOLD_WIRE;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &s->lu_hd)
    {
        MANIF_CK_LINK(lu);
        set_loop_manifold_bits(tbl, lu, NMG_MANIFOLD_WIRE);
    }
    if (!ku_list_is_empty(&s->lu_hd))
        tbl[s->index] |= NMG_MANIFOLD_WIRE;
}

char *nmg_shell_manifolds(struct shell *s, char *tbl)
{
    NMG_CK_SHELL(s);
    if (manif_trace())
        ku_log("nmg_shell_manifolds(%p)\n", (void *)s);
    struct model *m = nmg_find_model(&s->l.magic);
    NMG_CK_MODEL(m);
    if (!tbl)
        tbl = (char *)nmg_calloc((size_t)m->maxindex, 1, "nmg_shell_manifolds table");
    manif_point_and_wire(s, tbl);
    if (ku_list_is_empty(&s->fu_hd))
        return tbl;
    if (manif_trace())
        ku_log("starting manifold classification on shell faces\n");
    manif_mark_dangling(s, tbl);
    manif_paint_shell(s, tbl, m->maxindex);
    return tbl;
}

char *nmg_manifolds(struct model *m)
{
    NMG_CK_MODEL(m);
    if (manif_trace())
        ku_log("nmg_manifolds(%p)\n", (void *)m);
    char *tbl = (char *)nmg_calloc((size_t)m->maxindex, 1, "nmg_manifolds table");
    struct nmgregion *r;
    KU_LIST_FOR(r, struct nmgregion, &m->r_hd)
    {
        MANIF_CK_LINK(r);
        NMG_CK_REGION(r);
        struct shell *s;
        KU_LIST_FOR(s, struct shell, &r->s_hd)
        {
            MANIF_CK_LINK(s);
            nmg_shell_manifolds(s, tbl);
            tbl[r->index] = tbl[s->index];
        }
    }
    return tbl;
}
