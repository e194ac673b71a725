/*
 * plot_display.cpp: the face displays the boolean, intersection, cutting
 * and classification code calls at checkpoints: numbered plot3 files and
 * drawings handed to the embedding application's animation hook.
 *
 * Invariant: with none of their debug bits set the displays allocate and
 * write nothing; they never change the model or a result.  The file
 * counters are taken atomically (nmg_plot_open).
 */
#include "ku/log.h"
#include "plot_internal.h"
#include "voziva/nmg_plot.h"

void (*nmg_vlblock_anim_upcall)(struct kn_vlblock *vbp, int wait, int flag) = NULL;
void (*nmg_debug_display_poll)(void) = NULL;

static int plot_display_face_num = 1;
static int plot_display_2fu_num = 1;

/* fu's loopuses, each once, in the loop colour with full decoration. */
static void plot_display_loops(struct kn_vlblock *vbp, const struct faceuse *fu, char *tab,
                               struct ku_list *vlfree)
{
    NMG_CK_FACEUSE(fu);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    nmg_vlblock_lu(vbp, lu, tab, 80, 100, 170, 3, vlfree);
}

/* A zeroed visited table for the model of fu. */
static char *plot_display_tab(const struct faceuse *fu, const char *label)
{
    const struct model *m = nmg_find_model(&fu->l.magic);
    return (char *)nmg_calloc((size_t)m->maxindex + 1, 1, label);
}

/* The hook call of the face displays; a null hook is reported when asked. */
static void plot_display_anim(struct kn_vlblock *vbp, int wait, int report_null)
{
    void (*hook)(struct kn_vlblock *, int, int) = nmg_vlblock_anim_upcall;
    if (hook)
        hook(vbp, (nmg_debug & NMG_DEBUG_PL_SLOW) ? wait : 0, 0);
    else if (report_null)
        ku_log("null nmg_vlblock_anim_upcall, no animation\n");
}

void nmg_face_plot(const struct faceuse *fu, struct ku_list *vlfree)
{
    if (!(nmg_debug & (NMG_DEBUG_PL_ANIM | NMG_DEBUG_PL_LOOP)))
        return;
    NMG_CK_FACEUSE(fu);
    char *tab = plot_display_tab(fu, "nmg_face_plot tab[]");
    struct plot_scratch ps;
    plot_scratch_begin(&ps, vlfree);
    plot_display_loops(ps.vbp, fu, tab, ps.vlfree);
    int shown = 1;
    if (nmg_debug & NMG_DEBUG_PL_LOOP)
        shown = nmg_plot_vlblock_file("face%d.plot3", &plot_display_face_num, ps.vbp, NULL) ==
                NMG_PLOT_WRITTEN;
    if (shown && (nmg_debug & NMG_DEBUG_PL_ANIM))
        plot_display_anim(ps.vbp, 750000, 1);
    plot_scratch_end(&ps);
    nmg_free(tab, "nmg_face_plot tab[]");
}

void nmg_2face_plot(const struct faceuse *fu1, const struct faceuse *fu2, struct ku_list *vlfree)
{
    if (!(nmg_debug & NMG_DEBUG_PL_ANIM))
        return;
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    char *tab = plot_display_tab(fu1, "nmg_2face_plot tab[]");
    struct plot_scratch ps;
    plot_scratch_begin(&ps, vlfree);
    plot_display_loops(ps.vbp, fu1, tab, ps.vlfree);
    plot_display_loops(ps.vbp, fu2, tab, ps.vlfree);
    plot_display_anim(ps.vbp, 750000, 1);
    plot_scratch_end(&ps);
    nmg_free(tab, "nmg_2face_plot tab[]");
}

void nmg_pl_2fu(const char *fmt, const struct faceuse *fu1, const struct faceuse *fu2,
                int show_mates, struct ku_list *vlfree)
{
    if (!(nmg_debug & (NMG_DEBUG_PL_ANIM | NMG_DEBUG_PL_LOOP)))
        return;
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    char *tab = plot_display_tab(fu1, "nmg_pl_comb_fu tab[]");
    struct plot_scratch ps;
    plot_scratch_begin(&ps, vlfree);
    plot_display_loops(ps.vbp, fu1, tab, ps.vlfree);
    if (show_mates)
        plot_display_loops(ps.vbp, fu1->fumate_p, tab, ps.vlfree);
    plot_display_loops(ps.vbp, fu2, tab, ps.vlfree);
    if (show_mates)
        plot_display_loops(ps.vbp, fu2->fumate_p, tab, ps.vlfree);
    int shown = 1;
    if (nmg_debug & NMG_DEBUG_PL_LOOP) {
        char name[32];
        FILE *fp = nmg_plot_open(name, sizeof(name), fmt, &plot_display_2fu_num, NULL);
        if (fp) {
            kn_uplot_vlblock(fp, ps.vbp);
            fclose(fp);
        } else {
            shown = 0;
        }
    }
    if (shown && (nmg_debug & NMG_DEBUG_PL_ANIM))
        plot_display_anim(ps.vbp, 10, 0);
    plot_scratch_end(&ps);
    nmg_free(tab, "nmg_pl_2fu tab[]");
}
