/*
 * plot_class.cpp: the classifier display: non-manifold elements drawn in
 * the colours of the classes the boolean gave them, handed to the
 * embedding application's animation hook (waiting for the interrupt key
 * when asked) or written to a numbered plot3 file.
 *
 * Invariant: the display's state (its vlblock, visited table, class lists
 * of the current call, last colour) is process-wide and changed only under
 * the display's semaphore, which a fatal error releases; booleans on
 * different threads therefore take turns.  The model is only read.
 */
#include <signal.h>
#include <string.h>
#include <time.h>

#include "kn/vlist.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/sem.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_plot.h"

thread_local int nmg_class_display_fresh = 1;

/* Colour of each class list, then of "in none" and of "no lists". */
static const int broken_colors[6][3] = {
    { 100, 100, 255 }, /* NMG_CLASS_AinB */
    { 255, 50, 50 },   /* NMG_CLASS_AonBshared */
    { 255, 50, 255 },  /* NMG_CLASS_AonBanti */
    { 50, 255, 50 },   /* NMG_CLASS_AoutB */
    { 255, 255, 255 }, /* in none of the four */
    { 255, 255, 125 }, /* no class lists given */
};
#define BROKEN_NONE    4
#define BROKEN_NOLISTS 5

static struct kn_vlblock *broken_vbp;
static struct ku_list broken_own_free; /* chunks when the caller has no free list */
static char *broken_tab;
static size_t broken_tab_len;
static char **broken_classlist;
static int broken_color_index;
static int broken_file_num = 0;
static volatile sig_atomic_t broken_stop;

/* The display's semaphore, registered on first use. */
static unsigned broken_sem(void)
{
    static const int sem = ku_semaphore_register("NMG_SEM_DISPLAY");
    return (unsigned)sem;
}

void nmg_plot_sigint(int sig)
{
    (void)sig;
    broken_stop = 1;
}

/* The class of index i: the first of the four lists marking it, else -1. */
static int broken_class_of(int32_t i)
{
    for (int c = 0; c < 4; c++)
        if (broken_classlist[c] && broken_classlist[c][i])
            return c;
    return -1;
}

/* The colour entry of an element by its own index, then (when not -1) by
 * the index of the use being drawn; it becomes the last colour index. */
static int broken_lookup(int32_t own, int32_t use)
{
    int c;
    if (!broken_classlist)
        c = BROKEN_NOLISTS;
    else if ((c = broken_class_of(own)) < 0 && (use < 0 || (c = broken_class_of(use)) < 0))
        c = BROKEN_NONE;
    broken_color_index = c;
    return c;
}

static struct ku_list *broken_list(struct kn_vlblock *vbp, int c)
{
    return kn_vlblock_find(vbp, broken_colors[c][0], broken_colors[c][1], broken_colors[c][2]);
}

/* 1 when index i was drawn already; marks it otherwise. */
static int broken_seen(int32_t i)
{
    if (broken_tab[i])
        return 1;
    broken_tab[i] = 1;
    return 0;
}

static const fastf_t *broken_pt(const struct vertexuse *vu)
{
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_VERTEX(vu->v_p);
    NMG_CK_VERTEX_G(vu->v_p->vg_p);
    return vu->v_p->vg_p->coord;
}

/* A dot and a cross of half-size 0.05 at the vertex, once per vertex. */
static void show_broken_vu(struct kn_vlblock *vbp, const struct vertexuse *vu,
                           struct ku_list *vlfree)
{
    NMG_CK_VERTEXUSE(vu);
    const struct vertex *v = vu->v_p;
    NMG_CK_VERTEX(v);
    if (broken_seen(v->index))
        return;
    struct ku_list *vh = broken_list(vbp, broken_lookup(v->index, vu->index));
    const fastf_t *p = broken_pt(vu);
    const double h = 0.05;
    kn_vlist_append(vh, vlfree, p, KN_VLIST_LINE_MOVE);
    kn_vlist_append(vh, vlfree, p, KN_VLIST_LINE_DRAW);
    for (int k = 0; k < 3; k++) {
        point_t a, b;
        KN_VMOVE(a, p);
        KN_VMOVE(b, p);
        a[k] += h;
        b[k] -= h;
        kn_vlist_append(vh, vlfree, a, KN_VLIST_LINE_MOVE);
        kn_vlist_append(vh, vlfree, b, KN_VLIST_LINE_DRAW);
    }
    kn_vlist_append(vh, vlfree, p, KN_VLIST_LINE_MOVE);
}

/* The middle 80 % of eu's edge, once per edge, and its two vertices. */
static void show_broken_e(struct kn_vlblock *vbp, const struct edgeuse *eu, struct ku_list *vlfree)
{
    NMG_CK_EDGEUSE(eu);
    const struct edge *e = eu->e_p;
    NMG_CK_EDGE(e);
    if (broken_seen(e->index))
        return;
    struct ku_list *vh = broken_list(vbp, broken_lookup(e->index, eu->index));
    const fastf_t *a = broken_pt(eu->vu_p), *b = broken_pt(eu->eumate_p->vu_p);
    vect_t d;
    point_t p0, p1;
    KN_VSUB2(d, b, a);
    KN_VJOIN1(p0, a, 0.9, d);
    KN_VJOIN1(p1, a, 0.1, d);
    kn_vlist_append(vh, vlfree, p0, KN_VLIST_LINE_MOVE);
    kn_vlist_append(vh, vlfree, p1, KN_VLIST_LINE_DRAW);
    show_broken_vu(vbp, eu->vu_p, vlfree);
    show_broken_vu(vbp, eu->eumate_p->vu_p, vlfree);
}

static void broken_stroke(struct kn_vlblock *vbp, const point_t a, const point_t b, int r, int g,
                          int bl, struct ku_list *vlfree)
{
    struct ku_list *vh = kn_vlblock_find(vbp, r & 0xff, g & 0xff, bl & 0xff);
    kn_vlist_append(vh, vlfree, a, KN_VLIST_LINE_MOVE);
    kn_vlist_append(vh, vlfree, b, KN_VLIST_LINE_DRAW);
}

/* The edge, then for a face use (when fancy) its offset line and ticks in
 * the last colour, shifted by the faceuse's orientation. */
static void show_broken_eu(struct kn_vlblock *vbp, const struct edgeuse *eu, int fancy,
                           struct ku_list *vlfree)
{
    show_broken_e(vbp, eu, vlfree);
    if (!fancy || *eu->up.magic_p != NMG_LOOPUSE_MAGIC)
        return;
    const struct loopuse *lu = eu->up.lu_p;
    NMG_CK_LOOPUSE(lu);
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC)
        return;
    const struct faceuse *fu = lu->up.fu_p;
    NMG_CK_FACEUSE(fu);
    const int *c = broken_colors[broken_color_index];
    int r = c[0], g = c[1], b = c[2];
    if (fu->orientation == OT_SAME)
        r = (r + 50) % 256;
    else if (fu->orientation == OT_OPPOSITE)
        r = (r + 256 - 50) % 256;
    else
        r = g = b = 255;
    point_t base, tip, radial, next_base;
    nmg_eu_coords(eu, base, tip);
    nmg_eu_radial_point(eu, radial);
    nmg_eu_next_base(eu, next_base);
    broken_stroke(vbp, base, tip, r, g, b, vlfree);
    broken_stroke(vbp, tip, radial, r, g - 20, b, vlfree);
    broken_stroke(vbp, tip, next_base, 0, 100, 0, vlfree);
}

/* The outward plane normal of lu's faceuse, (0, 0, 1) for a wire loop. */
static void broken_lu_normal(vect_t n, const struct loopuse *lu)
{
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC) {
        KN_VSET(n, 0, 0, 1);
        return;
    }
    const struct faceuse *fu = lu->up.fu_p;
    NMG_CK_FACEUSE(fu);
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    NMG_CK_FACE_G_PLANE(f->g.plane_p);
    KN_VMOVE(n, f->g.plane_p->N);
    if ((f->flip != 0) != (fu->orientation != OT_SAME))
        KN_VREVERSE(n, n);
}

static void show_broken_lu(struct kn_vlblock *vbp, const struct loopuse *lu, int fancy,
                           struct ku_list *vlfree)
{
    NMG_CK_LOOPUSE(lu);
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC) {
        show_broken_vu(vbp, NMG_LIST_FIRST(const struct vertexuse, &lu->down_hd), vlfree);
        return;
    }
    if (nmg_debug & NMG_DEBUG_GRAPHCL) {
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd) show_broken_eu(vbp, eu, fancy, vlfree);
    }
    NMG_CK_LOOP(lu->l_p);
    struct ku_list *vh = broken_list(vbp, broken_lookup(lu->l_p->index, -1));
    if (!(nmg_debug & NMG_DEBUG_CLASSIFY_LOOPS))
        return;
    vect_t n;
    broken_lu_normal(n, lu);
    int style = (nmg_debug & NMG_DEBUG_GRAPHCL) ? NMG_DRAW_POLYGONS : 0;
    nmg_lu_to_vlist(vh, lu, style, n, vlfree);
}

static void show_broken_fu(struct kn_vlblock *vbp, const struct faceuse *fu, int fancy,
                           struct ku_list *vlfree)
{
    NMG_CK_FACEUSE(fu);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) show_broken_lu(vbp, lu, fancy, vlfree);
}

static void show_broken_s(struct kn_vlblock *vbp, const struct shell *s, int fancy,
                          struct ku_list *vlfree)
{
    NMG_CK_SHELL(s);
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd) show_broken_fu(vbp, fu, fancy, vlfree);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &s->lu_hd) show_broken_lu(vbp, lu, fancy, vlfree);
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &s->eu_hd) show_broken_eu(vbp, eu, fancy, vlfree);
    if (s->vu_p)
        show_broken_vu(vbp, s->vu_p, vlfree);
}

static void show_broken_r(struct kn_vlblock *vbp, const struct nmgregion *r, int fancy,
                          struct ku_list *vlfree)
{
    NMG_CK_REGION(r);
    const struct shell *s;
    KU_LIST_FOR(s, const struct shell, &r->s_hd) show_broken_s(vbp, s, fancy, vlfree);
}

/* 1 for the kinds of element the display draws. */
static int broken_drawable(uint32_t magic)
{
    switch (magic) {
    case NMG_MODEL_MAGIC:
    case NMG_REGION_MAGIC:
    case NMG_SHELL_MAGIC:
    case NMG_FACEUSE_MAGIC:
    case NMG_FACE_MAGIC:
    case NMG_LOOPUSE_MAGIC:
    case NMG_EDGEUSE_MAGIC:
    case NMG_EDGE_MAGIC:
    case NMG_VERTEXUSE_MAGIC:
        return 1;
    default:
        return 0;
    }
}

static void broken_draw(const uint32_t *p, int fancy, struct ku_list *vlfree)
{
    struct kn_vlblock *vbp = broken_vbp;
    switch (*p) {
    case NMG_MODEL_MAGIC: {
        const struct nmgregion *r;
        KU_LIST_FOR(r, const struct nmgregion, &((const struct model *)p)->r_hd)
        show_broken_r(vbp, r, fancy, vlfree);
        break;
    }
    case NMG_REGION_MAGIC:
        show_broken_r(vbp, (const struct nmgregion *)p, fancy, vlfree);
        break;
    case NMG_SHELL_MAGIC:
        show_broken_s(vbp, (const struct shell *)p, fancy, vlfree);
        break;
    case NMG_FACEUSE_MAGIC:
        show_broken_fu(vbp, (const struct faceuse *)p, fancy, vlfree);
        break;
    case NMG_FACE_MAGIC:
        show_broken_fu(vbp, ((const struct face *)p)->fu_p, fancy, vlfree);
        break;
    case NMG_LOOPUSE_MAGIC:
        show_broken_lu(vbp, (const struct loopuse *)p, fancy, vlfree);
        break;
    case NMG_EDGEUSE_MAGIC:
        show_broken_eu(vbp, (const struct edgeuse *)p, fancy, vlfree);
        break;
    case NMG_EDGE_MAGIC:
        show_broken_eu(vbp, ((const struct edge *)p)->eu_p, fancy, vlfree);
        break;
    default: /* NMG_VERTEXUSE_MAGIC */
        show_broken_vu(vbp, (const struct vertexuse *)p, vlfree);
        break;
    }
}

/* The vlblock and the visited table ready for a call on model m. */
static void broken_prepare(const struct model *m, int all_new, struct ku_list *vlfree)
{
    if (broken_vbp && all_new) {
        kn_vlblock_free(broken_vbp);
        broken_vbp = NULL;
    }
    if (!broken_vbp)
        broken_vbp = kn_vlblock_init(vlfree, 32);
    size_t need = (size_t)m->maxindex + 1;
    if (!broken_tab) {
        broken_tab = (char *)nmg_calloc(need, 1, "nmg_vlblock_s tab[]");
        broken_tab_len = need;
    } else if (broken_tab_len < need) {
        ku_log("nmg_show_broken_classifier_stuff() maxindex increased! was %d, now %ld\n",
               (int)broken_tab_len, (long)need);
        broken_tab = (char *)nmg_realloc(broken_tab, need, "nmg_vlblock_s tab[] enlargement");
        memset(broken_tab + broken_tab_len, 0, need - broken_tab_len);
        broken_tab_len = need;
    }
    if (all_new)
        memset(broken_tab, 0, broken_tab_len);
}

/* Waits, with the interrupt key as the way on, while the application's
 * poll hook runs (or, without one, sleeping briefly between checks). */
static void broken_wait(const char *msg)
{
    ku_log("NMG Intermediate display Ctrl-C to continue (%s)\n", msg);
    struct sigaction act, old;
    memset(&act, 0, sizeof(act));
    act.sa_handler = nmg_plot_sigint;
    sigemptyset(&act.sa_mask);
    sigaction(SIGINT, &act, &old);
    nmg_vlblock_anim_upcall(broken_vbp, (nmg_debug & NMG_DEBUG_PL_SLOW) ? 10 : 0, 1);
    broken_stop = 0;
    while (!broken_stop) {
        void (*poll)(void) = nmg_debug_display_poll;
        if (poll) {
            poll();
        } else {
            struct timespec ts = { 0, 10000000 };
            nanosleep(&ts, NULL);
        }
    }
    sigaction(SIGINT, &old, NULL);
    ku_log("Continuing\n");
}

/* Without a hook: the drawing into the next numbered file, then dropped. */
static void broken_write(const char *msg)
{
    nmg_plot_vlblock_file("cbroke%d.plot3", &broken_file_num, broken_vbp, msg);
    kn_vlblock_free(broken_vbp);
    broken_vbp = NULL;
    nmg_free(broken_tab, "broken_tab");
    broken_tab = NULL;
    broken_tab_len = 0;
}

void nmg_show_broken_classifier_stuff(const uint32_t *p, char **classlist, int all_new,
                                      int fancy, const char *msg, struct ku_list *vlfree)
{
    unsigned sem = broken_sem();
    ku_semaphore_acquire(sem);
    broken_classlist = classlist;
    nmg_class_display_fresh = 0;
    if (!p || !broken_drawable(*p)) {
        ku_log("Unknown magic number %u %x %zu %p\n", p ? *p : 0, p ? *p : 0, (size_t)p,
               (const void *)p);
        broken_classlist = NULL;
        ku_semaphore_release(sem);
        return;
    }
    if (!vlfree) {
        if (!broken_own_free.forw)
            ku_list_init(&broken_own_free);
        vlfree = &broken_own_free;
    }
    broken_prepare(nmg_find_model(p), all_new, vlfree);
    broken_draw(p, fancy, vlfree);
    if (nmg_vlblock_anim_upcall) {
        if (msg)
            broken_wait(msg);
        else
            nmg_vlblock_anim_upcall(broken_vbp, (nmg_debug & NMG_DEBUG_PL_SLOW) ? 10 : 0, 1);
    } else {
        broken_write(msg);
    }
    broken_classlist = NULL;
    ku_semaphore_release(sem);
}
