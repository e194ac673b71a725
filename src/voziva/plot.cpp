/*
 * plot.cpp: debug drawings of vertices, edges, edgeuses, loops, faces and
 * shells as plot3 streams, the edges a shell shares with other shells, and
 * the faces around one edge.
 *
 * Invariant: read-only on the model.  Every routine taking a visited table
 * (one flag byte per structure index) draws its element once per table.
 * The files made here go through nmg_plot_open: an unopenable one is
 * logged and skipped.
 */
#include <stdio.h>
#include <string.h>

#include "kn/plot.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "plot_internal.h"
#include "voziva/nmg_plot.h"

// Static, so the count lasts across calls of plot_lu_around_eu, which hands its address to
// nmg_plot_open to fill the %d of the file name.
static int plot_around_num = 0;

// Without a caller's free list, ps->vlfree points into ps itself, so the struct must not be copied
// or moved before the matching plot_scratch_end. Drawing code takes its chunks through ps->vlfree,
// never through the vlfree argument, which may be null.
void plot_scratch_begin(struct plot_scratch *ps, struct ku_list *vlfree)
{
    ku_list_init(&ps->own);
    ps->vlfree = vlfree ? vlfree : &ps->own;
    ps->vbp = kn_vlblock_init(ps->vlfree, 32);
}

// The block goes first, so that chunks it hands back to own are there for the loop to free. When
// the caller gave a free list, own has stayed empty and the loop does nothing, leaving those
// chunks to the caller.
void plot_scratch_end(struct plot_scratch *ps)
{
    kn_vlblock_free(ps->vbp);
    ps->vbp = NULL;
    while (ps->own.forw != &ps->own) {
        struct ku_list *l = ps->own.forw;
        // Unlinking moves own.forw on to the next chunk, which the loop test reads once this one
        // is freed.
        ku_list_dequeue(l);
        ku_free(l, "struct kn_vlist (KU_ALLOC)");
    }
}

/* 1 when index i was marked already; marks it otherwise. */
static int plot_seen(char *tab, int32_t i)
{
    // Vertices, edges, edgeuses, loopuses and faceuses share one table, which works because an
    // index is unique across structure kinds within a model. The table must be long enough for i.
    if (tab[i])
        return 1;
    tab[i] = 1;
    return 0;
}

static const fastf_t *plot_pt(const struct vertex *v)
{
    NMG_CK_VERTEX(v);
    NMG_CK_VERTEX_G(v->vg_p);
    return v->vg_p->coord;
}

void nmg_pl_v(FILE *fp, const struct vertex *v, char *tab)
{
    /* per thread: booleans on different models may plot at once */
    static thread_local char label[128];
    NMG_CK_VERTEX(v);
    if (plot_seen(tab, v->index))
        return;
    const fastf_t *p = plot_pt(v);
    kn_plot_color(fp, 255, 255, 255);
    if (nmg_debug & NMG_DEBUG_LABEL_PTS) {
        // A plot3 label is placed at the current position, so the move has to come first.
        kn_plot3_vmove(fp, p);
        snprintf(label, sizeof(label), "%g %g %g", p[0], p[1], p[2]);
        kn_plot_label(fp, label);
    }
    kn_plot3_vpoint(fp, p);
}

void nmg_pl_e(FILE *fp, const struct edge *e, char *tab, int r, int g, int b)
{
    NMG_CK_EDGE(e);
    if (plot_seen(tab, e->index))
        return;
    const struct edgeuse *eu = e->eu_p;
    NMG_CK_EDGEUSE(eu);
    NMG_CK_EDGEUSE(eu->eumate_p);
    const struct vertex *va = eu->vu_p->v_p, *vb = eu->eumate_p->vu_p->v_p;
    const fastf_t *a = plot_pt(va), *bp = plot_pt(vb);
    vect_t d;
    point_t p0, p1;
    // Each end is found from the opposite vertex: with a at 0 and b at 10, p0 lies at 9.5 and p1
    // at 0.5. The line covers the middle 90 % of the edge and stays clear of the vertex points.
    KN_VSUB2(d, bp, a);
    KN_VJOIN1(p0, a, 0.95, d);
    KN_VJOIN1(p1, bp, -0.95, d);
    kn_plot_color(fp, r, g, b);
    kn_plot3_vline(fp, p0, p1);
    nmg_pl_v(fp, va, tab);
    nmg_pl_v(fp, vb, tab);
}

void nmg_pl_eu(FILE *fp, const struct edgeuse *eu, char *tab, int r, int g, int b)
{
    NMG_CK_EDGEUSE(eu);
    if (plot_seen(tab, eu->index))
        return;
    // The edge has its own mark, so a second use of it adds just its own offset lines below. This
    // call may leave the stream's colour white from the vertices, hence the colour is set again
    // before the next line.
    nmg_pl_e(fp, eu->e_p, tab, r, g, b);
    // The parent is a union, so its magic number is read before a member is chosen. A wire edgeuse
    // has no face to offset from and ends here.
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC)
        return;
    const struct loopuse *lu = eu->up.lu_p;
    NMG_CK_LOOPUSE(lu);
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC)
        return;
    const struct faceuse *fu = lu->up.fu_p;
    NMG_CK_FACEUSE(fu);
    point_t base, tip, radial, next_base;
    nmg_eu_coords(eu, base, tip);
    nmg_eu_radial_point(eu, radial);
    nmg_eu_next_base(eu, next_base);
    // An r of 80 becomes 130 or 30. The results are passed on unclamped, so r within 50 to 205 and
    // g of at least 20 keep the components within 0 to 255.
    if (fu->orientation == OT_SAME)
        r += 50;
    else if (fu->orientation == OT_OPPOSITE)
        r -= 50;
    else
        r = g = b = 255;
    kn_plot_color(fp, r, g, b);
    kn_plot3_vline(fp, base, tip);
    kn_plot_color(fp, r, g - 20, b);
    kn_plot3_vline(fp, tip, radial);
    kn_plot_color(fp, 0, 100, 0);
    kn_plot3_vline(fp, tip, next_base);
}

void nmg_pl_fu(FILE *fp, const struct faceuse *fu, char *tab, int r, int g, int b,
               struct ku_list *vlfree)
{
    NMG_CK_FACEUSE(fu);
    if (plot_seen(tab, fu->index))
        return;
    struct plot_scratch ps;
    plot_scratch_begin(&ps, vlfree);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        NMG_CK_LOOPUSE(lu);
        if (plot_seen(tab, lu->index))
            continue;
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC) {
            // A skipped OT_BOOLPLACE loop is still marked as seen.
            if (lu->orientation != OT_BOOLPLACE)
                nmg_vlblock_v(ps.vbp, NMG_LIST_FIRST(const struct vertexuse, &lu->down_hd)->v_p,
                              tab, ps.vlfree);
            continue;
        }
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        nmg_vlblock_eu(ps.vbp, eu, tab, r, g, b, 1, ps.vlfree);
    }
    // The strokes are only collected until here; they must reach the stream before
    // plot_scratch_end frees the block.
    kn_uplot_vlblock(fp, ps.vbp);
    plot_scratch_end(&ps);
}

void nmg_pl_lu(FILE *fp, const struct loopuse *lu, char *tab, int r, int g, int b,
               struct ku_list *vlfree)
{
    NMG_CK_LOOPUSE(lu);
    struct plot_scratch ps;
    plot_scratch_begin(&ps, vlfree);
    nmg_vlblock_lu(ps.vbp, lu, tab, r, g, b, 0, ps.vlfree);
    kn_uplot_vlblock(fp, ps.vbp);
    plot_scratch_end(&ps);
}

void nmg_pl_s(FILE *fp, const struct shell *s, struct ku_list *vlfree)
{
    NMG_CK_SHELL(s);
    struct plot_scratch ps;
    plot_scratch_begin(&ps, vlfree);
    nmg_vlblock_s(ps.vbp, s, 0, ps.vlfree);
    kn_uplot_vlblock(fp, ps.vbp);
    plot_scratch_end(&ps);
}

/* The faceuse above eu, which must lie in a face loop. */
static const struct faceuse *plot_fu_of(const struct edgeuse *eu)
{
    // The parents are taken without testing the union first, so a wire edgeuse fails the checks
    // here. nmg_pl_isect meets the condition by passing only edgeuses from loops of faceuses.
    NMG_CK_EDGEUSE(eu);
    const struct loopuse *lu = eu->up.lu_p;
    NMG_CK_LOOPUSE(lu);
    const struct faceuse *fu = lu->up.fu_p;
    NMG_CK_FACEUSE(fu);
    return fu;
}

void nmg_pl_edges_in_2_shells(struct kn_vlblock *vbp, char *tab, const struct edgeuse *eu,
                              int mask, struct ku_list *vlfree, const struct kn_tol *tol)
{
    const struct shell *s = plot_fu_of(eu)->s_p;
    const struct edgeuse *u = eu;
    do {
        NMG_CK_EDGEUSE(u);
        // The order matters: each magic test guards the union member the next one reads, so wire
        // uses are passed over.
        if (*u->up.magic_p == NMG_LOOPUSE_MAGIC &&
            *u->up.lu_p->up.magic_p == NMG_FACEUSE_MAGIC && u->up.lu_p->up.fu_p->s_p != s) {
            nmg_vlblock_around_eu(vbp, eu, tab, mask, vlfree, tol);
            return;
        }
        // Stepping to the radial's mate visits one use per radial pair and comes back to eu after
        // a full turn.
        u = u->radial_p->eumate_p;
    } while (u != eu);
}

void nmg_pl_isect(const char *filename, const struct shell *s, struct ku_list *vlfree,
                  const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    char name[NMG_PLOT_NAME_MAX];
    FILE *fp = nmg_plot_open(name, sizeof(name), filename, NULL, NULL);
    if (!fp)
        return;
    const struct model *m = nmg_find_model(&s->l.magic);
    // One zeroed byte for each index from 0 to maxindex.
    char *tab = (char *)nmg_calloc((size_t)m->maxindex + 1, 1, "nmg_pl_isect flags[]");
    struct plot_scratch ps;
    plot_scratch_begin(&ps, vlfree);
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        NMG_CK_FACEUSE(fu);
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        {
            NMG_CK_LOOPUSE(lu);
            uint32_t child = NMG_LIST_FIRST_MAGIC(&lu->down_hd);
            if (child == NMG_VERTEXUSE_MAGIC)
                continue;
            if (child != NMG_EDGEUSE_MAGIC) {
                // ku_bomb does not return here, so the file is closed before it.
                fclose(fp);
                ku_bomb("nmg_pl_isect() bad loopuse down\n");
            }
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
            nmg_pl_edges_in_2_shells(ps.vbp, tab, eu, 0, ps.vlfree, tol);
        }
    }
    kn_uplot_vlblock(fp, ps.vbp);
    plot_scratch_end(&ps);
    nmg_free(tab, "nmg_pl_isect flags[]");
    fclose(fp);
}

/* prefix with every '%' doubled, then "%d.plot3": a format of one int. */
static void plot_around_fmt(char *fmt, size_t size, const char *prefix)
{
    static const char tail[] = "%d.plot3";
    size_t n = 0;
    // The bound keeps room for a doubled '%' and the tail with its terminator; a longer prefix is
    // cut short. size must hold at least the tail, which is copied unconditionally. For example
    // "a%b" becomes "a%%b%d.plot3", so the caller's '%' is printed literally and the number is the
    // one conversion.
    for (const char *c = prefix; *c && n + 2 + sizeof(tail) <= size; c++) {
        if (*c == '%')
            fmt[n++] = '%';
        fmt[n++] = *c;
    }
    memcpy(fmt + n, tail, sizeof(tail));
}

void plot_lu_around_eu(const char *prefix, const struct edgeuse *eu, struct ku_list *vlfree,
                       const struct kn_tol *tol)
{
    NMG_CK_EDGEUSE(eu);
    char fmt[2 * NMG_PLOT_NAME_MAX], name[NMG_PLOT_NAME_MAX];
    plot_around_fmt(fmt, sizeof(fmt), prefix ? prefix : "");
    FILE *fp = nmg_plot_open(name, sizeof(name), fmt, &plot_around_num, NULL);
    if (!fp)
        return;
    const struct model *m = nmg_find_model(&eu->l.magic);
    char *tab = (char *)nmg_calloc((size_t)m->maxindex, 1, "bit vec");
    struct plot_scratch ps;
    plot_scratch_begin(&ps, vlfree);
    nmg_vlblock_around_eu(ps.vbp, eu, tab, 3, ps.vlfree, tol);
    const struct edgeuse *u = eu;
    // Same walk as in nmg_pl_edges_in_2_shells, but here loops of wire uses count too. They share
    // tab with the drawing around the edge above.
    do {
        NMG_CK_EDGEUSE(u);
        if (*u->up.magic_p == NMG_LOOPUSE_MAGIC)
            nmg_vlblock_lu(ps.vbp, u->up.lu_p, tab, 80, 100, 170, 0, ps.vlfree);
        u = u->radial_p->eumate_p;
    } while (u != eu);
    kn_uplot_vlblock(fp, ps.vbp);
    fclose(fp);
    plot_scratch_end(&ps);
    nmg_free(tab, "bit vec");
}
