/*
 * nmg_segs.cpp: in/out segments from the sorted hit list of one ray
 * through a non-manifold model: the repair of neighbouring hits whose
 * states disagree, and the state machine that turns hits into segments,
 * with their trace output and ray plot file.
 *
 * Invariant: the machine's transitions are the one table below; every
 * path into states 2 to 6 leaves a segment open, and a segment opened from
 * the application's resource ends either on the caller's list or back on
 * the resource's free list, never lost.  Records of the ray go back to the
 * thread's supply with their table slots cleared.
 */
#include "virer/primitives/nmg_ray.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/ptbl.h"
#include "kn/plot.h"
#include "virer/directory.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_rt.h"
#include "voziva/nmg_visit.h"

// Turns the hits of one ray into closed segments on the caller's list and returns how many were
// added. nmg_ray_segs leads the work: an empty hit list ends it at once, check_hitstate tries to
// align the states of neighbouring hits, and nmg_ray_walk_states then hands the hits one by one to
// nmg_ray_state_step, which looks up a cell of segs_table and carries out its actions. Repair has
// to come before the walk, since the walk judges a hit by its state code. The hit records are
// given back on each way out of nmg_ray_segs, after the last step that reads them.
#define SEGS_INTERNAL_ERROR "INTERNAL ERROR:  Probably bad geometry.  Trying to continue.\n"

/* ---- Trace output ---- */

static int segs_trace(void)
{
    return (nmg_debug & NMG_DEBUG_RT_SEGS) != 0;
}

static const char *segs_solid_name(const struct soltab *stp)
{
    if (stp && stp->st_dp && stp->st_dp->d_namep)
        return stp->st_dp->d_namep;
    return "?";
}

/* The "Primitive:" line; fmt differs between its two callers. */
static void segs_pr_primitive(const char *fmt, const struct soltab *stp,
                              const struct application *ap)
{
    // A null ap prints as pixel 0 0, level 0 and purpose "?". fmt must take a string, three ints
    // and a string, in that order.
    int x = ap ? ap->a_x : 0, y = ap ? ap->a_y : 0, lvl = ap ? ap->a_level : 0;
    const char *purpose = ap && ap->a_purpose ? ap->a_purpose : "?";
    ku_log(fmt, segs_solid_name(stp), x, y, lvl, purpose);
}

static void segs_pr_ray(const struct xray *rp)
{
    ku_log("Ray: pt:(%g %g %g) dir:(%g %g %g)\n", rp->r_pt[0], rp->r_pt[1], rp->r_pt[2],
           rp->r_dir[0], rp->r_dir[1], rp->r_dir[2]);
}

static void segs_pr_hit_line(const char *fmt, const struct hit *h)
{
    ku_log(fmt, h->hit_dist, h->hit_point[0], h->hit_point[1], h->hit_point[2], h->hit_normal[0],
           h->hit_normal[1], h->hit_normal[2]);
}

static void segs_pr_seglist(const struct seg *seghead, const char *tag)
{
    if (!seghead)
        return;
    int n = 0;
    const struct seg *sp;
    KU_LIST_FOR(sp, const struct seg, &seghead->l) n++;
    ku_log("Segment List (%d segments) (%s):\n", n, tag);
    ku_log("Seghead:\n%p magic: %08x forw:%p back:%p\n\n", (const void *)seghead,
           seghead->l.magic, (void *)seghead->l.forw, (void *)seghead->l.back);
    KU_LIST_FOR(sp, const struct seg, &seghead->l)
    {
        ku_log("%p magic: %08x forw:%p back:%p\n", (const void *)sp, sp->l.magic,
               (void *)sp->l.forw, (void *)sp->l.back);
        segs_pr_hit_line("dist %g  pt(%g, %g, %g) N(%g, %g, %g)  =>\n", &sp->seg_in);
        segs_pr_hit_line("dist %g  pt(%g, %g, %g) N(%g, %g, %g)\n", &sp->seg_out);
    }
}

/* Every hit of the list, mark framed by the two lines. */
static void segs_pr_hits_framed(const struct ku_list *hd, const struct nmg_hitmiss *mark,
                                const char *top, int state)
{
    const struct nmg_hitmiss *a;
    KU_LIST_FOR(a, const struct nmg_hitmiss, hd)
    {
        if (a == mark)
            ku_log(top, state);
        nmg_rt_pr_hitmiss(a);
        if (a == mark)
            ku_log("================\n");
    }
}

static int segs_plot_counter = 0;

static void segs_plot_color_of(FILE *fp, int st)
{
    switch (st) {
    case NMG_RAY_STATE_INSIDE:
        kn_plot_color(fp, 55, 255, 55);
        break;
    case NMG_RAY_STATE_ON:
        kn_plot_color(fp, 155, 155, 255);
        break;
    default:
        kn_plot_color(fp, 255, 255, 255);
        break;
    }
}

/* "nmg_ray%02d.plot3": the ray from its origin through every hit, each
 * stretch coloured by the state along it.  A file that cannot be opened
 * is logged by the opener and skipped. */
static void segs_plot_ray(const struct ray_data *rd)
{
    char name[NMG_PLOT_NAME_MAX];
    FILE *fp = nmg_plot_open(name, sizeof name, "nmg_ray%02d.plot3", &segs_plot_counter, NULL);
    if (!fp)
        return;
    point_t prev;
    KN_VMOVE(prev, rd->rd_ray->r_pt);
    int prev_state = NMG_RAY_STATE_OUTSIDE, alt = 0;
    const struct nmg_hitmiss *a;
    KU_LIST_FOR(a, const struct nmg_hitmiss, &rd->rd_hit)
    {
        int in = HMG_INBOUND_STATE(a);
        int draw = 1;
        // A stretch is consistent when the state before this hit equals the state after the
        // previous one. It then takes the colour of that state, or is left undrawn for
        // NMG_RAY_STATE_ANY. A mismatch is drawn in one of two magentas that alternate,
        // (255,55,255) first, so that adjoining mismatches can be told apart.
        if (in == prev_state) {
            alt = 0;
            if (in == NMG_RAY_STATE_ANY)
                draw = 0;
            else
                segs_plot_color_of(fp, in);
        } else {
            kn_plot_color(fp, 255, alt ? 155 : 55, 255);
            alt ^= 1;
        }
        if (draw)
            kn_plot3_vline(fp, prev, a->hit.hit_point);
        KN_VMOVE(prev, a->hit.hit_point);
        prev_state = HMG_OUTBOUND_STATE(a);
    }
    if (prev_state == NMG_RAY_STATE_OUTSIDE)
        kn_plot_color(fp, 255, 255, 255);
    else
        kn_plot_color(fp, 255, 55, 255);
    point_t end;
    KN_VADD2(end, prev, rd->rd_ray->r_dir);
    kn_plot3_vline(fp, prev, end);
    fclose(fp);
}

/* ---- State repair ---- */

static void segs_ins(struct ku_ptbl *t, const void *p)
{
    (void)ku_ptbl_ins_unique(t, p);
}

static void segs_visit_ins(uint32_t *rec, void *state, int after)
{
    (void)after;
    segs_ins((struct ku_ptbl *)state, rec);
}

// The initialiser is positional: where segs_visit_ins stands decides which elements are gathered,
// so the rows have to follow the member order of struct nmg_visit_handlers.
static const struct nmg_visit_handlers segs_visit_tab = {
    NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, segs_visit_ins, NULL, NULL,
    NULL, NULL, NULL, NULL, NULL, segs_visit_ins, NULL, NULL, NULL, NULL, segs_visit_ins, NULL,
};

/* The face of eu's loopuse when that loopuse lies in a faceuse, else null. */
static const struct face *segs_face_of_eu(const struct edgeuse *eu)
{
    // The parent's magic is read before the parent is used as a loopuse, because up can lead to
    // other kinds; an edgeuse outside a loop ends here.
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC)
        return NULL;
    const struct loopuse *lu = eu->up.lu_p;
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC)
        return NULL;
    return lu->up.fu_p->f_p;
}

// Gathers the vertex and, through the whole list of its uses, the edges and faces that meet there.
// The vertex goes in first, so segs_common, which scans its first table from the end, prefers an
// edge or a face to it.
static void segs_collect_vu(struct ku_ptbl *t, const struct vertexuse *vu)
{
    const struct vertex *v = vu->v_p;
    segs_ins(t, v);
    const struct vertexuse *u;
    KU_LIST_FOR(u, const struct vertexuse, &v->vu_hd)
    {
        uint32_t pm = *u->up.magic_p;
        if (pm == NMG_SHELL_MAGIC)
            continue;
        if (pm == NMG_LOOPUSE_MAGIC) {
            const struct loopuse *lu = u->up.lu_p;
            if (*lu->up.magic_p == NMG_FACEUSE_MAGIC)
                segs_ins(t, lu->up.fu_p->f_p);
        } else if (pm == NMG_EDGEUSE_MAGIC) {
            const struct edgeuse *eu = u->up.eu_p;
            segs_ins(t, eu->e_p);
            const struct face *f = segs_face_of_eu(eu);
            if (f)
                segs_ins(t, f);
        } else {
            ku_log("Bogus vertexuse parent magic:%s.", ku_identify_magic(pm));
            ku_log(SEGS_INTERNAL_ERROR);
        }
    }
}

static void segs_collect_eu(struct ku_ptbl *t, const struct edgeuse *eu)
{
    const struct edgeuse *cur = eu;
    int step = 0;
    // Goes round the edge by taking the mate link and the radial link in turn. With two faces on
    // the edge the path is eu, its mate, the mate's radial, that one's mate, and eu again. The
    // loop ends only if these links form a ring that leads back to eu.
    do {
        const struct face *f = segs_face_of_eu(cur);
        if (f)
            segs_ins(t, f);
        cur = (step++ & 1) ? cur->radial_p : cur->eumate_p;
    } while (cur != eu);
    // The edge and its end vertices follow the faces, so the backward scan in segs_common tries
    // the vertices first, then the edge, then the faces.
    segs_ins(t, eu->e_p);
    segs_ins(t, eu->vu_p->v_p);
    segs_ins(t, eu->eumate_p->vu_p->v_p);
}

/* The elements around one use into t. */
static void segs_collect(struct ku_ptbl *t, const uint32_t *use, struct ku_list *vlfree)
{
    if (!use) {
        ku_log("%s:%d NULL l_p\n", __FILE__, __LINE__);
        ku_log(SEGS_INTERNAL_ERROR);
        return;
    }
    switch (*use) {
    case NMG_VERTEXUSE_MAGIC:
        segs_collect_vu(t, (const struct vertexuse *)use);
        break;
    case NMG_FACEUSE_MAGIC:
        nmg_visit(const_cast<uint32_t *>(use), &segs_visit_tab, t, vlfree);
        break;
    case NMG_EDGEUSE_MAGIC:
        segs_collect_eu(t, (const struct edgeuse *)use);
        break;
    default:
        ku_log("Bogus magic number pointer:%s", ku_identify_magic(*use));
        ku_log(SEGS_INTERNAL_ERROR);
        break;
    }
}

/* The last entry of at that also occurs in nt, or null. */
static const uint32_t *segs_common(const struct ku_ptbl *at, const struct ku_ptbl *nt)
{
    // Only the order of at decides when several elements are shared; nt is merely searched. If at
    // holds face, edge, vertex and nt holds that face and edge but another vertex, the edge is
    // returned.
    for (int64_t i = at->end - 1; i >= 0; i--)
        if (ku_ptbl_locate(nt, at->buffer[i]) >= 0)
            return (const uint32_t *)at->buffer[i];
    return NULL;
}

static void segs_pr_tbl(const char *title, const struct ku_ptbl *t)
{
    ku_log("%s", title);
    for (int64_t i = 0; i < t->end; i++) {
        uint32_t m = *(const uint32_t *)t->buffer[i];
        ku_log("\t%ld %s\n", (long)m, ku_identify_magic(m));
    }
}

// Reports a pair that shares no element, and writes a ray plot whether or not tracing is on. It
// changes no hit, so the mismatch is left for the state machine to judge.
static void segs_unfixed(const struct ray_data *rd, const struct nmg_hitmiss *next,
                         const struct ku_ptbl *at, const struct ku_ptbl *nt)
{
    const struct xray *rp = rd->rd_ray;
    ku_log("Unable to fix state transition--->\n");
    ku_log("\tray start = (%f %f %f) dir = (%f %f %f)\n", rp->r_pt[0], rp->r_pt[1], rp->r_pt[2],
           rp->r_dir[0], rp->r_dir[1], rp->r_dir[2]);
    const struct nmg_hitmiss *a;
    KU_LIST_FOR(a, const struct nmg_hitmiss, &rd->rd_hit)
    {
        if (a == next)
            ku_log("======= ======\n");
        nmg_rt_pr_hitmiss(a);
        if (a == next)
            ku_log("================\n");
    }
    segs_pr_tbl("topo table A\n", at);
    segs_pr_tbl("topo table NEXT\n", nt);
    ku_log("<---Unable to fix state transition\n");
    segs_plot_ray(rd);
    segs_pr_primitive("Primitive: %s, pixel=%d %d,  lvl=%d %s\n", rd->rd_solid, rd->rd_ap);
}

/* a's state after and next's state before made "on" through an element
 * both uses touch, when there is one. */
static void segs_fix_pair(struct ray_data *rd, struct nmg_hitmiss *a, struct nmg_hitmiss *next,
                          struct ku_ptbl *at, struct ku_ptbl *nt, struct ku_list *vlfree)
{
    ku_ptbl_reset(at);
    ku_ptbl_reset(nt);
    segs_collect(at, a->out_use, vlfree);
    segs_collect(nt, next->out_use, vlfree);
    const uint32_t *common = segs_common(at, nt);
    if (!common) {
        segs_unfixed(rd, next, at, nt);
        return;
    }
    // The shared element replaces a's use. Later pairs do not collect from it again, because
    // check_hitstate has then moved on to next, whose out_use stays as it was.
    a->out_use = common;
    // in_out holds the state before the hit in its high four bits and the state after it in its
    // low four. Each hit changes just the half that faces the other: if a goes from outside to
    // inside and next from on to outside, a becomes outside to on and next stays as it is.
    a->in_out = (a->in_out & 0xf0) | NMG_RAY_STATE_ON;
    next->in_out = (next->in_out & 0x0f) | (NMG_RAY_STATE_ON << 4);
}

// Returns 1 when there is nothing to walk, either because the list is empty or because no hit
// starts from outside, and 0 otherwise. A 0 does not promise that each mismatched pair could be
// repaired.
int check_hitstate(struct ku_list *hd, struct ray_data *rd, struct ku_list *vlfree)
{
    KU_CK_LIST_HEAD(hd);
    if (ku_list_is_empty(hd))
        return 1;
    struct nmg_hitmiss *a = (struct nmg_hitmiss *)hd->forw;
    NMG_CK_HITMISS(a);
    if (HMG_INBOUND_STATE(a) != NMG_RAY_STATE_OUTSIDE || segs_trace()) {
        ku_log("check_hitstate()\n");
        nmg_rt_pr_hitlist(hd);
        segs_pr_ray(rd->rd_ray);
    }
    // The list head is tested first because it is no hit record and has no state to read. Hits
    // passed over here are logged and left out of the pairing, but they stay on the list and the
    // walk will meet them.
    while (&a->l != hd && HMG_INBOUND_STATE(a) != NMG_RAY_STATE_OUTSIDE) {
        NMG_CK_HITMISS(a);
        ku_log("%s[%d]: This better be a 2-manifold face\n", __FILE__, __LINE__);
        segs_pr_primitive("Primitive: %s, pixel=%d %d,  lvl=%d %s\n", rd->rd_solid, rd->rd_ap);
        a = (struct nmg_hitmiss *)a->l.forw;
    }
    if (&a->l == hd)
        return 1;
    struct ku_ptbl at, nt;
    ku_ptbl_init(&at, 64, "a_tbl");
    ku_ptbl_init(&nt, 64, "next_tbl");
    // Pairs are taken front to back, a hit serving first as next and then as a. A repair rewrites
    // only the inbound half of next, so the outbound half that the following pair compares is
    // still its own. A single hit makes no pair.
    for (; a->l.forw != hd; a = (struct nmg_hitmiss *)a->l.forw) {
        struct nmg_hitmiss *next = (struct nmg_hitmiss *)a->l.forw;
        NMG_CK_HITMISS(next);
        if (HMG_OUTBOUND_STATE(a) != HMG_INBOUND_STATE(next))
            segs_fix_pair(rd, a, next, &at, &nt, vlfree);
    }
    ku_ptbl_free(&at);
    ku_ptbl_free(&nt);
    return 0;
}

/* ---- The state machine ---- */

/* Columns of the transition table: the hit's state code by kind. */
enum { SEGS_COL_THROUGH, SEGS_COL_LEAVE, SEGS_COL_ENTER, SEGS_COL_GRAZE, SEGS_COL_ANY,
       SEGS_COLS };

// Folds ten state codes into five kinds. Inside and on count alike, so a hit from outside to on
// enters just as one from outside to inside does. A code not listed gives -1, which
// nmg_ray_state_step refuses.
static int segs_column(int code)
{
    switch (code) {
    case HMG_HIT_IN_IN:
    case HMG_HIT_IN_ON:
    case HMG_HIT_ON_IN:
    case HMG_HIT_ON_ON:
        return SEGS_COL_THROUGH;
    case HMG_HIT_IN_OUT:
    case HMG_HIT_ON_OUT:
        return SEGS_COL_LEAVE;
    case HMG_HIT_OUT_IN:
    case HMG_HIT_OUT_ON:
        return SEGS_COL_ENTER;
    case HMG_HIT_OUT_OUT:
        return SEGS_COL_GRAZE;
    case HMG_HIT_ANY_ANY:
        return SEGS_COL_ANY;
    default:
        return -1;
    }
}

/* Actions, always done in this order: close, entry, exit. */
#define SEGS_CLOSE 1
#define SEGS_ENTRY 2
#define SEGS_EXIT  4
#define SEGS_CE    (SEGS_CLOSE | SEGS_ENTRY)
#define SEGS_CEX   (SEGS_CLOSE | SEGS_ENTRY | SEGS_EXIT)
#define SEGS_EX    (SEGS_ENTRY | SEGS_EXIT)
#define SEGS_ERR   (-2)

/* How a cell picks between its two cases. */
enum { SEGS_ALWAYS, SEGS_NEAR /* d < t */, SEGS_FAR /* d > t */ };

/* One cell: the first case when its test holds (or always), else the
 * second.  A next state of SEGS_ERR is a transition error. */
struct segs_cell {
    int test;
    int act1, next1;
    int act2, next2;
};

#define SEGS_GO(act, next)          { SEGS_ALWAYS, act, next, 0, 0 }
#define SEGS_IF(test, a1, n1, a2, n2) { test, a1, n1, a2, n2 }
#define SEGS_BAD                    SEGS_GO(0, SEGS_ERR)

// Rows are the current state, columns the kinds of hit. With a tolerance of 0.005, a graze at 10
// in state 0 opens a segment from 10 to 10 and gives state 3. An entry at 10.001 then only moves
// to state 5, and a leave at 20 sets the exit, so one segment from 10 to 20 results. Had the entry
// come at 15, the segment from 10 to 10 would have been closed and a new one opened at 15.
static const struct segs_cell segs_table[7][SEGS_COLS] = {
    /* 0 no segment */
    { SEGS_BAD, SEGS_BAD, SEGS_GO(SEGS_ENTRY, 1), SEGS_GO(SEGS_EX, 3), SEGS_GO(SEGS_EX, 4) },
    /* 1 inside */
    { SEGS_GO(0, 1), SEGS_GO(SEGS_EXIT, 2), SEGS_GO(0, 1), SEGS_GO(SEGS_EXIT, 2),
      SEGS_GO(0, 1) },
    /* 2 exited */
    { SEGS_BAD, SEGS_GO(SEGS_EXIT, 2), SEGS_GO(SEGS_CE, 1),
      SEGS_IF(SEGS_NEAR, SEGS_EXIT, 2, SEGS_CEX, 3),
      SEGS_IF(SEGS_NEAR, SEGS_EXIT, 2, SEGS_CEX, 4) },
    /* 3 grazed */
    { SEGS_IF(SEGS_NEAR, 0, 3, 0, SEGS_ERR), SEGS_GO(SEGS_EXIT, 2),
      SEGS_IF(SEGS_NEAR, 0, 5, SEGS_CE, 1), SEGS_IF(SEGS_FAR, SEGS_CEX, 3, 0, 3),
      SEGS_IF(SEGS_NEAR, 0, 3, SEGS_CEX, 4) },
    /* 4 non-manifold */
    { SEGS_BAD, SEGS_BAD, SEGS_IF(SEGS_FAR, SEGS_CE, 1, 0, 1),
      SEGS_IF(SEGS_FAR, SEGS_CEX, 3, 0, 3), SEGS_IF(SEGS_FAR, SEGS_CEX, 4, 0, 4) },
    /* 5 entered near a graze */
    { SEGS_GO(0, 1), SEGS_GO(SEGS_EXIT, 2), SEGS_IF(SEGS_NEAR, 0, 5, SEGS_CE, 1),
      SEGS_IF(SEGS_NEAR, 0, 6, SEGS_CEX, 3), SEGS_IF(SEGS_NEAR, 0, 5, SEGS_CEX, 4) },
    /* 6 grazed near an entry */
    { SEGS_GO(0, 1), SEGS_GO(SEGS_EXIT, 2), SEGS_IF(SEGS_NEAR, 0, 5, SEGS_CE, 1),
      SEGS_IF(SEGS_NEAR, 0, 6, SEGS_CEX, 3), SEGS_IF(SEGS_NEAR, 0, 6, SEGS_CEX, 4) },
};

// Puts the open segment on the caller's list and clears the caller's pointer; without that the
// next entry would overwrite a segment already handed over. With no open segment nothing happens
// and the count stands.
static void segs_close(struct seg *seghead, struct seg **seg_p, int *count)
{
    struct seg *sp = *seg_p;
    if (!sp)
        return;
    sp->l.magic = RT_SEG_MAGIC;
    ku_list_insert(&seghead->l, &sp->l);
    (*count)++;
    *seg_p = NULL;
}

// Takes a new segment when none is open, otherwise rewrites the entry of the one at hand. seg_out
// is not touched, so the segment is incomplete until nmg_seg_set_exit has run on it.
void nmg_seg_set_entry(struct seg **seg_p, const struct nmg_hitmiss *a, struct soltab *stp,
                       struct application *ap)
{
    if (!*seg_p) {
        struct seg *sp = rt_seg_take(ap ? ap->a_resource : NULL);
        sp->l.forw = sp->l.back = NULL;
        sp->seg_stp = stp;
        *seg_p = sp;
    }
    struct seg *sp = *seg_p;
    // The whole hit is copied first and its normal replaced after, so these two steps cannot be
    // swapped.
    sp->seg_in = a->hit;
    KN_VMOVE(sp->seg_in.hit_normal, a->in_normal);
    if (segs_trace())
        segs_pr_hit_line("Set seg_in:\n\tdist %g  pt(%g, %g, %g) N(%g, %g, %g)\n", &sp->seg_in);
}

/* 1 when a is a hit on the interior of a planar face. */
static int segs_planar_face_hit(const struct nmg_hitmiss *a)
{
    const uint32_t *mp = (const uint32_t *)a->hit.hit_private;
    if (*mp != NMG_FACE_MAGIC)
        return 0;
    const struct face *f = (const struct face *)mp;
    return f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC;
}

void nmg_seg_set_exit(struct seg **seg_p, const struct nmg_hitmiss *a)
{
    struct seg *sp = *seg_p;
    if (!sp) {
        ku_log("bad seg pointer\n");
        return;
    }
    sp->seg_out = a->hit;
    if (segs_planar_face_hit(a)) /* the intersector keeps the inward normal there */
        KN_VREVERSE(sp->seg_out.hit_normal, a->out_normal);
    else
        KN_VMOVE(sp->seg_out.hit_normal, a->out_normal);
    if (segs_trace()) {
        segs_pr_hit_line("Set seg_out:\n\tdist %g  pt(%g, %g, %g) N(%g, %g, %g)  =>\n",
                         &sp->seg_in);
        segs_pr_hit_line("\tdist %g  pt(%g, %g, %g) N(%g, %g, %g)\n", &sp->seg_out);
    }
}

/* Which case of cell c holds for hit a: 1 or 2, or 0 (with a message) when
 * the cell measures d and no segment is open. */
static int segs_case(const struct segs_cell *c, const struct seg *sp,
                     const struct nmg_hitmiss *a, const struct kn_tol *tol)
{
    // In state 0 no segment is open yet and its cells measure nothing, so this return has to
    // precede the null test.
    if (c->test == SEGS_ALWAYS)
        return 1;
    if (!sp) {
        ku_log("%s[line:%d]: Bad seg_p pointer\n", __FILE__, __LINE__);
        ku_log(SEGS_INTERNAL_ERROR);
        return 0;
    }
    // The distance runs from the entry of the open segment, not from its exit: after a segment
    // from 10 to 20, a graze at 20 is 10 away and starts a segment of its own. Both tests are
    // strict, so a distance equal to the tolerance picks the second case.
    double d = fabs(sp->seg_in.hit_dist - a->hit.hit_dist);
    int holds = c->test == SEGS_NEAR ? d < tol->dist : d > tol->dist;
    return holds ? 1 : 2;
}

// Makes one move: the hit's code gives the column, the state and column give the cell, and the
// distance may pick the case. Refusals return before the actions run, so they leave the open
// segment, the list and the count as they were.
int nmg_ray_state_step(int state, struct seg *seghead, struct seg **seg_p, int *count,
                       const struct nmg_hitmiss *a, struct soltab *stp, struct application *ap,
                       const struct kn_tol *tol)
{
    int col = segs_column(a->in_out);
    if (col < 0 || state < 0 || state > 6) {
        ku_log("%s[line:%d]: bogus hit in/out status\n", __FILE__, __LINE__);
        ku_log(SEGS_INTERNAL_ERROR);
        return NMG_RAY_BAD_CODE;
    }
    if (state >= NMG_RAY_EXITED)
        KN_CK_TOL(tol);
    const struct segs_cell *c = &segs_table[state][col];
    int which = segs_case(c, *seg_p, a, tol);
    if (which == 0)
        return NMG_RAY_BAD_MOVE;
    int act = which == 1 ? c->act1 : c->act2;
    int next = which == 1 ? c->next1 : c->next2;
    if (next == SEGS_ERR) {
        if (state == NMG_RAY_NO_SEG)
            ku_log("%s[line:%d]: State transition error: exit without entry.\n", __FILE__,
                   __LINE__);
        else
            ku_log("%s[line:%d]: State transition error.\n", __FILE__, __LINE__);
        return NMG_RAY_BAD_MOVE;
    }
    // Closing clears *seg_p, which makes the entry step take a new segment instead of overwriting
    // the finished one. The exit comes last because it needs a segment to write to.
    if (act & SEGS_CLOSE)
        segs_close(seghead, seg_p, count);
    if (act & SEGS_ENTRY)
        nmg_seg_set_entry(seg_p, a, stp, ap);
    if (act & SEGS_EXIT)
        nmg_seg_set_exit(seg_p, a);
    return next;
}

/* The open segment back to the free list it came from. */
static void segs_give_back(struct seg **seg_p, struct application *ap)
{
    struct resource *resp = ap && ap->a_resource ? ap->a_resource : &rt_uniresource;
    ku_list_insert(&resp->re_seg, &(*seg_p)->l);
    *seg_p = NULL;
}

static void segs_walk_failed(const struct ray_data *rd, const struct nmg_hitmiss *a, int state,
                             const struct soltab *stp, const struct application *ap)
{
    segs_pr_hits_framed(&rd->rd_hit, a, "======= State %d ======\n", state);
    segs_pr_primitive("Primitive: %s, pixel=%d %d, lvl=%d %s\n", stp, ap);
    segs_pr_ray(rd->rd_ray);
    ku_log(SEGS_INTERNAL_ERROR);
}

// Returns the segments added by this walk, not those already on seghead. For an entry at 10, a
// leave at 20, an entry at 30 and a leave at 45 the states run 1, 2, 1, 2; the entry at 30 closes
// the first segment, the code after the loop closes the second, and the result is 2.
int nmg_ray_walk_states(struct ray_data *rd, struct application *ap, struct seg *seghead,
                        struct soltab *stp)
{
    int state = NMG_RAY_NO_SEG, count = 0;
    struct seg *open = NULL;
    struct nmg_hitmiss *a;
    KU_LIST_FOR(a, struct nmg_hitmiss, &rd->rd_hit)
    {
        NMG_CK_HITMISS(a);
        int next = nmg_ray_state_step(state, seghead, &open, &count, a, stp, ap, rd->rd_tol);
        if (next < 0) {
            segs_walk_failed(rd, a, state, stp, ap);
            break;
        }
        state = next;
    }
    if (state == NMG_RAY_INSIDE) {
        ku_log("%s[line:%d]: Input ended at non-terminal FSM state\n", __FILE__, __LINE__);
        segs_pr_ray(rd->rd_ray);
        segs_pr_primitive("Primitive: %s, pixel=%d %d, lvl=%d %s\n", stp, ap);
        ku_log(SEGS_INTERNAL_ERROR);
    }
    // In states 2 to 6 both ends of the segment are set, so it counts even when the walk broke off
    // at a later hit, as state still has its value from before that hit. In state 1 the exit may
    // be missing, and the segment is given back instead.
    if (open && state >= NMG_RAY_EXITED)
        segs_close(seghead, &open, &count);
    if (open)
        segs_give_back(&open, ap);
    return count;
}

/* ---- Segments from hits ---- */

/* Process-wide, read and written only for the trace of misses. */
static int segs_last_missed = 0;

/* Every record of rd back to the thread's supply, table slots cleared. */
static void segs_release(struct ray_data *rd)
{
    nmg_rt_clear_table(rd);
    nmg_rt_give_back(rd);
}

int nmg_ray_segs(struct ray_data *rd, struct ku_list *vlfree)
{
    nmg_ck_hitmiss_list(&rd->rd_hit, __FILE__, __LINE__);
    nmg_ck_hitmiss_list(&rd->rd_miss, __FILE__, __LINE__);
    if (ku_list_is_empty(&rd->rd_hit)) {
        // A run of misses traces as the message for the first one and a dot for each one after it,
        // until a ray hits again.
        if (segs_trace())
            ku_log(__atomic_load_n(&segs_last_missed, __ATOMIC_RELAXED) ? "."
                                                                         : "ray missed NMG\n");
        // Relaxed order is enough because the flag guards no other data; rays on other threads can
        // affect only the choice between message and dot.
        __atomic_store_n(&segs_last_missed, 1, __ATOMIC_RELAXED);
        segs_release(rd);
        return 0;
    }
    if (segs_trace()) {
        segs_pr_seglist(rd->rd_seghead, "before");
        ku_log("\n\nnmg_ray_segs(rd)\nsorted nmg/ray hit list\n");
        nmg_rt_pr_hitlist(&rd->rd_hit);
    }
    __atomic_store_n(&segs_last_missed, 0, __ATOMIC_RELAXED);
    if (check_hitstate(&rd->rd_hit, rd, vlfree) == 1) {
        segs_release(rd);
        return 0;
    }
    if (segs_trace()) {
        ku_log("----------morphed nmg/ray hit list---------\n");
        nmg_rt_pr_hitlist(&rd->rd_hit);
        segs_plot_ray(rd);
    }
    int n = nmg_ray_walk_states(rd, rd->rd_ap, rd->rd_seghead, rd->rd_solid);
    // The records can go back now: the trace below reads the segments, which hold copies of the
    // hits.
    segs_release(rd);
    if (segs_trace())
        segs_pr_seglist(rd->rd_seghead, "after");
    return n;
}
