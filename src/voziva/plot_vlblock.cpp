/*
 * plot_vlblock.cpp: model elements drawn into a kn_vlblock, coloured to
 * show each use's orientation, its radial neighbour and its successor.
 *
 * Invariant: the model is read only.  Every routine taking a visited table
 * (one flag byte per structure index) draws its element once: it marks the
 * element on entry and returns at once when it was marked already.
 */
#include <stdio.h>

#include "kn/plane.h"
#include "kn/vectfont.h"
#include "kn/vlist.h"
#include "ku/bomb.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_plot.h"

/* 1 when index i was marked already; marks it otherwise. */
static int plot_vlblock_seen(char *tab, int32_t i)
{
    // One table serves vertices, edges, edgeuses, loopuses and faceuses alike, so it relies on an
    // index being unique across all these kinds; a shared index would make the second element
    // vanish from the drawing.
    if (tab[i])
        return 1;
    tab[i] = 1;
    return 0;
}

// The result points into the model's own vertex geometry, so it must only be read and lasts no
// longer than that geometry.
static const fastf_t *plot_vlblock_pt(const struct vertex *v)
{
    NMG_CK_VERTEX(v);
    NMG_CK_VERTEX_G(v->vg_p);
    return v->vg_p->coord;
}

void nmg_vlblock_v(struct kn_vlblock *vbp, const struct vertex *v, char *tab,
                   struct ku_list *vlfree)
{
    KN_CK_VLBLOCK(vbp);
    NMG_CK_VERTEX(v);
    if (plot_vlblock_seen(tab, v->index))
        return;
    const fastf_t *p = plot_vlblock_pt(v);
    struct ku_list *vh = kn_vlblock_find(vbp, 255, 255, 255);
    // A move and a draw to the same point give a stroke of zero length, which marks the vertex as
    // a dot.
    kn_vlist_append(vh, vlfree, p, KN_VLIST_LINE_MOVE);
    kn_vlist_append(vh, vlfree, p, KN_VLIST_LINE_DRAW);
}

void nmg_vlblock_e(struct kn_vlblock *vbp, const struct edge *e, char *tab, int r, int g, int b,
                   struct ku_list *vlfree)
{
    KN_CK_VLBLOCK(vbp);
    NMG_CK_EDGE(e);
    if (plot_vlblock_seen(tab, e->index))
        return;
    // One use and its mate are enough to reach both end vertices, so it does not matter which use
    // the edge points to.
    const struct edgeuse *eu = e->eu_p;
    NMG_CK_EDGEUSE(eu);
    NMG_CK_EDGEUSE(eu->eumate_p);
    const struct vertex *va = eu->vu_p->v_p, *vb = eu->eumate_p->vu_p->v_p;
    const fastf_t *a = plot_vlblock_pt(va), *bp = plot_vlblock_pt(vb);
    vect_t d;
    point_t p0, p1;
    KN_VSUB2(d, bp, a);
    // The stroke stops a tenth of the edge short of each vertex, so that edges meeting there stay
    // distinct. For a at x = 0 and bp at x = 10 it runs from x = 9 to x = 1.
    KN_VJOIN1(p0, a, 0.9, d);
    KN_VJOIN1(p1, a, 0.1, d);
    struct ku_list *vh = kn_vlblock_find(vbp, r, g, b);
    kn_vlist_append(vh, vlfree, p0, KN_VLIST_LINE_MOVE);
    kn_vlist_append(vh, vlfree, p1, KN_VLIST_LINE_DRAW);
    // The end vertices share the table, so a vertex where several edges meet gets a single dot.
    nmg_vlblock_v(vbp, va, tab, vlfree);
    nmg_vlblock_v(vbp, vb, tab, vlfree);
}

/* The colour of a decorated edgeuse line by its faceuse's and loopuse's
 * orientations. */
static void plot_vlblock_eu_color(int rgb[3], int fu_ot, int lu_ot)
{
    static const int same[3][3] = { { 75, 250, 75 }, { 250, 250, 75 }, { 250, 50, 250 } };
    static const int opp[3][3] = { { 100, 100, 250 }, { 200, 100, 250 }, { 125, 0, 125 } };
    // The faceuse picks the table and the loopuse the row, with the third row for loop
    // orientations other than same and opposite. An OT_OPPOSITE loop in an OT_SAME face gives
    // (250, 250, 75); a faceuse of neither orientation gives white.
    int k = lu_ot == OT_SAME ? 0 : lu_ot == OT_OPPOSITE ? 1 : 2;
    const int *c = fu_ot == OT_SAME ? same[k] : fu_ot == OT_OPPOSITE ? opp[k] : NULL;
    for (int i = 0; i < 3; i++)
        rgb[i] = c ? c[i] : 255;
}

/* One stroke from a to b in the list of colour (r, g, b). */
static void plot_vlblock_stroke(struct kn_vlblock *vbp, const point_t a, const point_t b, int r,
                                int g, int bl, struct ku_list *vlfree)
{
    struct ku_list *vh = kn_vlblock_find(vbp, r, g, bl);
    kn_vlist_append(vh, vlfree, a, KN_VLIST_LINE_MOVE);
    kn_vlist_append(vh, vlfree, b, KN_VLIST_LINE_DRAW);
}

/* The faceuse above eu when eu lies in a loop of one, else null. */
static const struct faceuse *plot_vlblock_fu(const struct edgeuse *eu)
{
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC)
        return NULL;
    const struct loopuse *lu = eu->up.lu_p;
    NMG_CK_LOOPUSE(lu);
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC)
        return NULL;
    return lu->up.fu_p;
}

void nmg_vlblock_eu(struct kn_vlblock *vbp, const struct edgeuse *eu, char *tab, int r, int g,
                    int b, int mask, struct ku_list *vlfree)
{
    KN_CK_VLBLOCK(vbp);
    NMG_CK_EDGEUSE(eu);
    if (plot_vlblock_seen(tab, eu->index))
        return;
    // The edge has its own mark, so its plain line appears once while each of its uses can still
    // add decoration. The use is marked before mask is looked at: a visit with mask 0 also
    // suppresses decoration in later visits with the same table.
    nmg_vlblock_e(vbp, eu->e_p, tab, r, g, b, vlfree);
    if (!mask)
        return;
    const struct faceuse *fu = plot_vlblock_fu(eu);
    // Wire uses, whether directly in a shell or in a shell's loop, end here with only the plain
    // edge line.
    if (!fu)
        return;
    NMG_CK_FACEUSE(fu);
    // Bit 1 of mask admits OT_SAME faceuses and bit 2 OT_OPPOSITE ones, so 3 admits both. A
    // faceuse of another orientation passes with any nonzero mask.
    if ((fu->orientation == OT_SAME && !(mask & 1)) ||
        (fu->orientation == OT_OPPOSITE && !(mask & 2)))
        return;
    point_t base, tip, radial, next_base;
    nmg_eu_coords(eu, base, tip);
    nmg_eu_radial_point(eu, radial);
    nmg_eu_next_base(eu, next_base);
    int c[3];
    plot_vlblock_eu_color(c, fu->orientation, eu->up.lu_p->orientation);
    plot_vlblock_stroke(vbp, base, tip, c[0], c[1], c[2], vlfree);
    plot_vlblock_stroke(vbp, tip, radial, c[0], c[1] - 20, c[2], vlfree);
    // The link to the next use has half the colour of the main line, truncated to integers: (75,
    // 250, 75) becomes (37, 125, 37).
    plot_vlblock_stroke(vbp, tip, next_base, (int)(c[0] * 0.5), (int)(c[1] * 0.5),
                        (int)(c[2] * 0.5), vlfree);
}

void nmg_vlblock_euleft(struct ku_list *vh, const struct edgeuse *eu, const point_t center,
                        const mat_t mat, const vect_t xvec, const vect_t yvec, double len,
                        struct ku_list *vlfree, const struct kn_tol *tol)
{
    (void)tol;
    NMG_CK_EDGEUSE(eu);
    vect_t left;
    // Without a left vector there is no direction to show, so neither tick nor label is added.
    if (nmg_find_eu_leftvec(left, eu) < 0)
        return;
    point_t tip;
    KN_VJOIN1(tip, center, 0.2 * len, left);
    kn_vlist_append(vh, vlfree, center, KN_VLIST_LINE_MOVE);
    kn_vlist_append(vh, vlfree, tip, KN_VLIST_LINE_DRAW);
    char text[64];
    // The angle of the left vector, measured in the xvec, yvec frame, is turned from radians into
    // degrees; a quarter turn is labelled 90.
    snprintf(text, sizeof(text), "%g", kn_angle_measure(left, xvec, yvec) * 57.29577951308232);
    kn_vlist_3d_text(vh, vlfree, text, tip, mat, 0.05 * len);
}

struct ku_list *nmg_vlblock_around_eu(struct kn_vlblock *vbp, const struct edgeuse *arg_eu,
                                      char *tab, int mask, struct ku_list *vlfree,
                                      const struct kn_tol *tol)
{
    KN_CK_VLBLOCK(vbp);
    NMG_CK_EDGEUSE(arg_eu);
    // These values matter only for the ticks. With mask 0 they stay unused and the function
    // returns null instead of the tick list.
    double len = 1;
    vect_t xvec = { 0, 0, 0 }, yvec = { 0, 0, 0 }, zvec = { 0, 0, 0 };
    point_t center = { 0, 0, 0 };
    mat_t mat = { 0 };
    struct ku_list *ticks = NULL;
    if (mask) {
        const fastf_t *a = plot_vlblock_pt(arg_eu->vu_p->v_p);
        const fastf_t *b = plot_vlblock_pt(arg_eu->eumate_p->vu_p->v_p);
        len = sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                   (b[2] - a[2]) * (b[2] - a[2]));
        nmg_eu_2vecs_perp(xvec, yvec, zvec, arg_eu, tol);
        for (int i = 0; i < 16; i++)
            mat[i] = 0;
        // The three vectors become the columns of a row-major rotation, so xvec[1] lands in
        // mat[4]. Labels are thereby laid out in the same frame the angles are measured in.
        for (int i = 0; i < 3; i++) {
            mat[4 * i + 0] = xvec[i];
            mat[4 * i + 1] = yvec[i];
            mat[4 * i + 2] = zvec[i];
        }
        mat[15] = 1;
        KN_VCOMB2(center, 0.5, a, 0.5, b);
        ticks = kn_vlblock_find(vbp, 255, 200, 0);
    }
    /* s -> radial(mate(s)) permutes the uses, so the walk comes back to
     * where it started (arg_eu itself need not be among the starts) */
    const struct edgeuse *start = arg_eu->eumate_p, *s = start;
    // The test comes last because s equals start on entry. Each round draws a use and its mate,
    // but only the first of the two gets a tick; mask governs the ticks alone, as decoration is
    // always requested with 3.
    do {
        NMG_CK_EDGEUSE(s);
        if (mask)
            nmg_vlblock_euleft(ticks, s, center, mat, xvec, yvec, len, vlfree, tol);
        nmg_vlblock_eu(vbp, s, tab, 80, 100, 170, 3, vlfree);
        s = s->eumate_p;
        nmg_vlblock_eu(vbp, s, tab, 80, 100, 170, 3, vlfree);
        s = s->radial_p;
    } while (s != start);
    return ticks;
}

void nmg_vlblock_lu(struct kn_vlblock *vbp, const struct loopuse *lu, char *tab, int r, int g,
                    int b, int mask, struct ku_list *vlfree)
{
    KN_CK_VLBLOCK(vbp);
    NMG_CK_LOOPUSE(lu);
    if (plot_vlblock_seen(tab, lu->index))
        return;
    // The first element's magic tells whether the list holds a vertexuse or edgeuses, and must be
    // checked before the list is walked as edgeuses. A lone vertex in an OT_BOOLPLACE loop is
    // marked but not drawn.
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC) {
        if (lu->orientation != OT_BOOLPLACE)
            nmg_vlblock_v(vbp, NMG_LIST_FIRST(const struct vertexuse, &lu->down_hd)->v_p, tab,
                          vlfree);
        return;
    }
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    nmg_vlblock_eu(vbp, eu, tab, r, g, b, mask, vlfree);
}

void nmg_vlblock_s(struct kn_vlblock *vbp, const struct shell *s, int mask,
                   struct ku_list *vlfree)
{
    KN_CK_VLBLOCK(vbp);
    NMG_CK_SHELL(s);
    const struct model *m = nmg_find_model(&s->l.magic);
    // The extra byte makes maxindex itself a valid index, and the zero fill means nothing has been
    // seen yet.
    char *tab = (char *)nmg_calloc((size_t)m->maxindex + 1, 1, "nmg_vlblock_s tab[]");
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        NMG_CK_FACEUSE(fu);
        if (plot_vlblock_seen(tab, fu->index))
            continue;
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        nmg_vlblock_lu(vbp, lu, tab, 80, 100, 170, mask, vlfree);
    }
    const struct loopuse *lu;
    // Faces go first, so an edge shared with a wire loop or wire edge keeps the face colour, its
    // mark being set already.
    KU_LIST_FOR(lu, const struct loopuse, &s->lu_hd)
    {
        if (mask)
            nmg_vlblock_lu(vbp, lu, tab, 255, 0, 0, mask, vlfree);
        else
            nmg_vlblock_lu(vbp, lu, tab, 200, 0, 0, mask, vlfree);
    }
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &s->eu_hd)
    nmg_vlblock_eu(vbp, eu, tab, 200, 200, 0, mask, vlfree);
    if (s->vu_p)
        nmg_vlblock_v(vbp, s->vu_p->v_p, tab, vlfree);
    nmg_free(tab, "nmg_vlblock_s tab[]");
}
