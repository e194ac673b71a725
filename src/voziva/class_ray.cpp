/*
 * class_ray.cpp: a point against a shell by one ray: the ray's whole
 * line is intersected with the shell, and the nearest hit on each side of
 * the point says what lies at the point.
 *
 * Hits are not counted: the state behind the nearest hit ahead and the
 * state after the nearest hit behind must agree.  Invariant: the records
 * of the ray go back to the calling thread's supply, never to a shared
 * list, so classifications on several threads do not meet.
 */
#include <math.h>
#include <stdio.h>

#include "kn/plot.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_manif.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_rt.h"
#include "class_internal.h"

#define CLASS_RAY_DEBUG 0x100U

static int class_ray_trace(void)
{
    return (nmg_debug & (CLASS_RAY_DEBUG | NMG_DEBUG_RT_ISECT)) != 0;
}

/* The class told by one nibble of a state (in 1, on 2, out 4). */
static int class_ray_of_nibble(int n)
{
    switch (n) {
    case NMG_RAY_STATE_INSIDE:
        return NMG_CLASS_AinB;
    case NMG_RAY_STATE_ON:
        return NMG_CLASS_AonBanti;
    case NMG_RAY_STATE_OUTSIDE:
        return NMG_CLASS_AoutB;
    default:
        return NMG_CLASS_Unknown;
    }
}

/* The nearest definite hit ahead of the origin (dir > 0) or behind it;
 * 2 at once for a hit at the origin (in_or_out_only zero). */
static int class_ray_guess(const struct ray_data *rd, int dir, int *conflict, int in_or_out_only)
{
    double d = rd->rd_tol->dist;
    const struct nmg_hitmiss *near = NULL;
    *conflict = 0;
    const struct nmg_hitmiss *a;
    KU_LIST_FOR(a, const struct nmg_hitmiss, &rd->rd_hit)
    {
        NMG_CK_HITMISS(a);
        double t = a->hit.hit_dist;
        if (!in_or_out_only && -d < t && t < d)
            return NMG_CLASS_AonBanti;
        int side = dir > 0 ? (in_or_out_only ? t >= d : t >= -d)
                           : (in_or_out_only ? t <= -d : t <= d);
        if (!side || a->in_out == HMG_HIT_ANY_ANY)
            continue;
        if (!near) {
            near = a;
            continue;
        }
        double nt = near->hit.hit_dist;
        if (fabs(t - nt) <= 1e-77) {
            *conflict = 1;
        } else if (dir > 0 ? t < nt : t > nt) {
            near = a;
            *conflict = 0;
        }
    }
    if (*conflict)
        return NMG_CLASS_Unknown;
    if (!near) {
        if (class_ray_trace())
            ku_log(dir > 0 ? "Nothing in the plus direction\n" : "Nothing in the minus direction\n");
        return NMG_CLASS_AoutB;
    }
    int c = class_ray_of_nibble(dir > 0 ? HMG_INBOUND_STATE(near) : HMG_OUTBOUND_STATE(near));
    if (class_ray_trace())
        ku_log(dir > 0 ? "plus hit = %g (%s)\n" : "minus hit = %g (%s)\n", near->hit.hit_dist,
               nmg_rt_inout_str(near->in_out));
    return c;
}

static void class_ray_print_hits(const struct ray_data *rd)
{
    ku_log("%s[%d]: shell Hits:\n", __FILE__, __LINE__);
    const struct nmg_hitmiss *a;
    KU_LIST_FOR(a, const struct nmg_hitmiss, &rd->rd_hit)
    {
        ku_log(a->hit.hit_dist <= -1e-77 ? "Negative dist hit\n" : "Positive dist hit\n");
        nmg_rt_pr_hitmiss(a);
    }
}

/* With the plot-file bit as well as a trace bit: the hit points joined
 * in list order, in "shell-ray%d.plot3"; an empty list only says so. */
static void class_ray_plot_hits(const struct ray_data *rd)
{
    static int class_ray_plot_count = 0;
    char name[NMG_PLOT_NAME_MAX];
    if (ku_list_is_empty(&rd->rd_hit)) {
        snprintf(name, sizeof name, "%s%d.plot3", "shell-ray",
                 __atomic_load_n(&class_ray_plot_count, __ATOMIC_RELAXED));
        ku_log("nmg_pl_hitmiss_list(): empty list, no %s written\n", name);
        return;
    }
    FILE *fp = nmg_plot_open(name, sizeof name, "shell-ray%d.plot3", &class_ray_plot_count, NULL);
    if (!fp)
        return;
    kn_plot_color(fp, 210, 210, 210);
    const struct nmg_hitmiss *a;
    int first = 1;
    KU_LIST_FOR(a, const struct nmg_hitmiss, &rd->rd_hit)
    {
        if (first)
            kn_plot3_vmove(fp, a->hit.hit_point);
        else
            kn_plot3_vcont(fp, a->hit.hit_point);
        first = 0;
    }
    fclose(fp);
}

/* The ray of rp against s, its records judged and given back.  faces,
 * when not null, is a hierarchy over s's faces; table is a zero-filled
 * slot per structure index, left zero-filled again. */
static int class_ray_run(struct xray *rp, const struct shell *s, int in_or_out_only,
                         struct nmg_rt_face_tree *faces, struct nmg_hitmiss **table,
                         char *manifolds, struct ku_list *vlfree, const struct kn_tol *tol)
{
    if (class_ray_trace())
        ku_log("nmg_class_ray_vs_shell(pt(%g %g %g), dir(%g %g %g))\n", rp->r_pt[0],
               rp->r_pt[1], rp->r_pt[2], rp->r_dir[0], rp->r_dir[1], rp->r_dir[2]);
    struct ray_data rd;
    rd.magic = NMG_RAY_DATA_MAGIC;
    rd.rd_model = nmg_find_model(&s->l.magic);
    rd.rd_manifolds = manifolds;
    for (int i = 0; i < 3; i++) {
        if (fabs(rp->r_dir[i]) <= 1e-39) {
            rp->r_dir[i] = 0;
            rd.rd_inv_dir[i] = INFINITY;
        } else {
            rd.rd_inv_dir[i] = 1.0 / rp->r_dir[i];
        }
    }
    rd.rd_ray = rp;
    rd.rd_ap = NULL;
    rd.rd_seghead = NULL;
    rd.rd_solid = NULL;
    rd.rd_tol = tol;
    rd.rd_table = table;
    ku_list_init(&rd.rd_hit);
    ku_list_init(&rd.rd_miss);
    ku_list_init(&rd.rd_table_only);
    KN_VSETALL(rd.plane_pt, 0.0);
    rd.rd_plane_dist = 0;
    rd.rd_subhit = 0;
    rd.rd_classifying = 1;
    rd.rd_trouble = 0;
    rd.rd_faces = faces;
    nmg_isect_ray_shell(&rd, s, vlfree);
    if (class_ray_trace())
        class_ray_print_hits(&rd);
    if (class_ray_trace() && (nmg_debug & NMG_DEBUG_PL_LOOP))
        class_ray_plot_hits(&rd);
    int plus_conflict, minus_conflict;
    int minus = class_ray_guess(&rd, -1, &minus_conflict, in_or_out_only);
    int plus = class_ray_guess(&rd, 1, &plus_conflict, in_or_out_only);
    if (minus != plus && (nmg_debug & CLASS_RAY_DEBUG)) {
        ku_log("minus_class = (%s)\n", nmg_class_code_name(minus));
        ku_log("plus_class = (%s)\n", nmg_class_code_name(plus));
    }
    int c = NMG_CLASS_Unknown;
    if (!plus_conflict && !minus_conflict && plus == minus && plus != NMG_CLASS_Unknown &&
        !rd.rd_trouble)
        c = plus;
    if ((plus_conflict || minus_conflict) && nmg_debug)
        ku_log("hari_kari = %d, %d\n", minus_conflict, plus_conflict);
    nmg_rt_clear_table(&rd);
    nmg_rt_give_back(&rd);
    if (class_ray_trace())
        ku_log("nmg_class_ray_vs_shell() returns %s(%d)\n", nmg_class_code_name(c), c);
    return c;
}

int nmg_class_ray_vs_shell(struct xray *rp, const struct shell *s, int in_or_out_only,
                           struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    struct model *m = nmg_find_model(&s->l.magic);
    char *manifolds = m->manifolds;
    char *local = NULL;
    if (!manifolds)
        manifolds = local = nmg_manifolds(m);
    struct nmg_hitmiss **table = (struct nmg_hitmiss **)nmg_calloc(
        (size_t)m->maxindex, sizeof(struct nmg_hitmiss *), "nmg geom hit list");
    int c = class_ray_run(rp, s, in_or_out_only, NULL, table, manifolds, vlfree, tol);
    nmg_free(table, "free nmg geom hit list");
    if (local)
        nmg_free(local, "free local manifolds table");
    return c;
}

int class_ray_in_pass(struct xray *rp, const struct shell *s, int in_or_out_only,
                      struct nmg_rt_face_tree *faces, struct nmg_hitmiss **table, char *manifolds,
                      struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    return class_ray_run(rp, s, in_or_out_only, faces, table, manifolds, vlfree, tol);
}
