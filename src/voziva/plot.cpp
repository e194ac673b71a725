/*
 * plot.cpp: debug drawings of faceuses into plot3 streams: each loop as a
 * closed polyline through its vertices, a vertex loop as a point.
 *
 * Invariant: read-only on the model; a file is made only when the caller's
 * debug bits ask for it, and an unopenable file is reported and skipped.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "kn/plot.h"
#include "ku/log.h"
#include "voziva/nmg_plot.h"

static int plot_2fu_num = 1;

/* One loop: a point for a vertex loop (none for a placement marker), else
 * the closed polyline of its edgeuses' start vertices. */
static void plot_lu(FILE *fp, const struct loopuse *lu)
{
    NMG_CK_LOOPUSE(lu);
    uint32_t child = NMG_LIST_FIRST_MAGIC(&lu->down_hd);
    if (child == NMG_VERTEXUSE_MAGIC) {
        const struct vertex *v = NMG_LIST_FIRST(const struct vertexuse, &lu->down_hd)->v_p;
        if (lu->orientation != OT_BOOLPLACE && v->vg_p)
            kn_plot3_vpoint(fp, v->vg_p->coord);
        return;
    }
    if (child != NMG_EDGEUSE_MAGIC)
        return;
    const struct edgeuse *first = NMG_LIST_FIRST(const struct edgeuse, &lu->down_hd);
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        const struct vertex *v = eu->vu_p->v_p;
        if (!v->vg_p)
            continue;
        if (eu == first)
            kn_plot3_vmove(fp, v->vg_p->coord);
        else
            kn_plot3_vcont(fp, v->vg_p->coord);
    }
    if (first->vu_p->v_p->vg_p)
        kn_plot3_vcont(fp, first->vu_p->v_p->vg_p->coord);
}

void nmg_pl_fu(FILE *fp, const struct faceuse *fu, char *tab, int r, int g, int b,
               struct ku_list *vlfree)
{
    (void)vlfree;
    NMG_CK_FACEUSE(fu);
    if (tab) {
        if (tab[fu->index])
            return;
        tab[fu->index] = 1;
    }
    kn_plot_color(fp, r, g, b);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) plot_lu(fp, lu);
}

/* fu, and its mate when asked, in the loop colour. */
static void plot_fu_pair(FILE *fp, const struct faceuse *fu, int show_mates, char *tab)
{
    nmg_pl_fu(fp, fu, tab, 80, 100, 170, NULL);
    if (show_mates)
        nmg_pl_fu(fp, fu->fumate_p, tab, 80, 100, 170, NULL);
}

void nmg_pl_2fu(const char *fmt, const struct faceuse *fu1, const struct faceuse *fu2,
                int show_mates, struct ku_list *vlfree)
{
    (void)vlfree;
    if (!(nmg_debug & NMG_DEBUG_PL_LOOP))
        return;
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    char name[32];
    snprintf(name, sizeof(name), fmt, plot_2fu_num++);
    FILE *fp = fopen(name, "wb");
    if (!fp) {
        ku_log("%s: %s\n", name, strerror(errno));
        return;
    }
    ku_log("overlay %s\n", name);
    const struct model *m = nmg_find_model(&fu1->l.magic);
    char *tab = (char *)nmg_calloc((size_t)m->maxindex + 1, 1, "nmg_pl_comb_fu tab[]");
    plot_fu_pair(fp, fu1, show_mates, tab);
    plot_fu_pair(fp, fu2, show_mates, tab);
    nmg_free(tab, "nmg_pl_2fu tab[]");
    fclose(fp);
}
