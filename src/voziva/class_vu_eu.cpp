/*
 * class_vu_eu.cpp: a vertex and an edge of one shell against another
 * shell, and the names of the statuses they answer.
 *
 * Invariant: the shells have been cut against each other, so an edge
 * cannot cross the other surface between its ends: its status follows
 * from its vertices, and only an edge with both ends on the surface is
 * tried at points along it.  Results are marked in the class lists and
 * read back from them.  Debug bits only log and draw: the edge-not-cut
 * diagnostic turns the classification trace on for its re-run and back
 * off, and its plot file is written under the plot bit only.
 */
#include <stdio.h>

#include "class_internal.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_class_shell.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_pr.h"

/* Numbers the edge-not-cut plots; never reset. */
static int class_vu_eu_plot_num = 0;

const char *nmg_class_status_name(int status)
{
    switch (status) {
    case INSIDE:
        return "INSIDE";
    case ON_SURF:
        return "ON_SURF";
    case OUTSIDE:
        return "OUTSIDE";
    default:
        return "BOGUS_CLASS_STATUS";
    }
}

void nmg_print_class_status(const char *text, int status)
{
    ku_log("%s has classification status %s\n", text, nmg_class_status_name(status));
}

/* 1 when some use of v lies in s (a vertex loop, an edge, the lone use). */
static int class_vu_eu_v_in_s(const struct vertex *v, const struct shell *s, const char **why)
{
    const struct vertexuse *u;
    KU_LIST_FOR(u, const struct vertexuse, &v->vu_hd)
    {
        NMG_CK_VERTEXUSE(u);
        switch (*u->up.magic_p) {
        case NMG_LOOPUSE_MAGIC:
            if (nmg_find_s_of_lu(u->up.lu_p) == s) {
                *why = "a loopuse of vertex is on shell";
                return 1;
            }
            break;
        case NMG_EDGEUSE_MAGIC:
            if (nmg_find_s_of_eu(u->up.eu_p) == s) {
                *why = "an edgeuse of vertex is on shell";
                return 1;
            }
            break;
        case NMG_SHELL_MAGIC:
            if (u->up.s_p == s) {
                *why = "vertex is shell's lone vertex";
                return 1;
            }
            break;
        default:
            ku_bomb("class_vu_vs_s(): bad vertex UP pointer\n");
        }
    }
    return 0;
}

/* The point test's answer c marked at index: INSIDE, ON_SURF or OUTSIDE;
 * -1 for on-shared (the test can only answer on-anti-shared), 0 for any
 * other answer. */
static int class_vu_eu_mark(int c, char **classlist, int32_t index)
{
    switch (c) {
    case NMG_CLASS_AinB:
        class_mark(classlist, NMG_CLASS_AinB, index);
        return INSIDE;
    case NMG_CLASS_AonBanti:
        class_mark(classlist, NMG_CLASS_AonBanti, index);
        return ON_SURF;
    case NMG_CLASS_AoutB:
        class_mark(classlist, NMG_CLASS_AoutB, index);
        return OUTSIDE;
    case NMG_CLASS_AonBshared:
        return -1;
    default:
        return 0;
    }
}

/* The status of pt by the point test, marked at index. */
static int class_vu_eu_point(const point_t pt, struct shell *s, struct class_pass *p,
                             char **classlist, int32_t index, struct ku_list *vlfree,
                             const struct kn_tol *tol)
{
    int c = class_pass_pnt_s(p, pt, s, 0, vlfree, tol);
    int status = class_vu_eu_mark(c, classlist, index);
    if (status < 0)
        ku_bomb("class_vu_vs_s(): function nmg_class_pnt_s returned AonBshared when it can "
                "only return AonBanti\n");
    if (status == 0) {
        ku_log("class_vu_vs_s(): nmg_class=%s\n", nmg_class_name(c));
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "pt", pt[0], pt[1], pt[2]);
        ku_bomb("class_vu_vs_s(): nmg_class_pnt_s() failure\n");
    }
    return status;
}

int class_vu_vs_s_in(struct vertexuse *vu, struct shell *s, struct class_pass *p, char **classlist,
                     struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_SHELL(s);
    struct vertex *v = vu->v_p;
    NMG_CK_VERTEX(v);
    const fastf_t *pt = v->vg_p->coord;
    if (class_trace())
        ku_log("class_vu_vs_s(vu=%p, v=%p) pt=(%g, %g, %g)\n", (void *)vu, (void *)v, pt[0],
               pt[1], pt[2]);
    const char *why = "of cached classification";
    int status = class_cached(classlist, v->index);
    if (!status && class_vu_eu_v_in_s(v, s, &why)) {
        class_mark(classlist, NMG_CLASS_AonBshared, v->index);
        status = ON_SURF;
    }
    if (!status) {
        if (class_trace()) {
            /* a vertex of s at pt means the cutting failed to share it;
             * reported, never made fatal by a debug bit */
            ku_log("class_vu_vs_s(): Can't classify vertex via topology\n");
            struct vertex *sv = nmg_find_pnt_in_shell(s, pt, tol);
            if (sv)
                ku_log("vu=%p, v=%p, sv=%p, pt=(%g, %g, %g)\n", (void *)vu, (void *)v,
                       (void *)sv, pt[0], pt[1], pt[2]);
        }
        int c = class_pass_carry(p, v, classlist, tol);
        if (c != NMG_CLASS_Unknown) {
            status = class_vu_eu_mark(c, classlist, v->index);
            why = "a neighbour far from the shell is classified";
        } else {
            status = class_vu_eu_point(pt, s, p, classlist, v->index, vlfree, tol);
            why = "of nmg_class_pnt_s()";
        }
    }
    if (class_trace())
        ku_log("class_vu_vs_s(vu=%p) return %s because %s\n", (void *)vu,
               nmg_class_status_name(status), why);
    return status;
}

int class_vu_vs_s(struct vertexuse *vu, struct shell *s, char **classlist, struct ku_list *vlfree,
                  const struct kn_tol *tol)
{
    return class_vu_vs_s_in(vu, s, NULL, classlist, vlfree, tol);
}

/* 1 when the box of the segment a-b lies beyond s's box by more than dist
 * on some axis. */
static int class_vu_eu_apart(const fastf_t *a, const fastf_t *b, const struct shell *s,
                             const struct kn_tol *tol)
{
    const struct shell_a *sa = s->sa_p;
    if (!sa)
        return 0;
    for (int i = 0; i < 3; i++) {
        double lo = a[i] < b[i] ? a[i] : b[i];
        double hi = a[i] < b[i] ? b[i] : a[i];
        if (lo > sa->max_pt[i] + tol->dist || hi + tol->dist < sa->min_pt[i])
            return 1;
    }
    return 0;
}

/* The diagnostic of an edge whose ends lie on opposite sides of s; fatal. */
static void class_vu_eu_not_cut(struct edgeuse *eu, struct shell *s, struct class_pass *p,
                                char **classlist, int c1, int c2, struct ku_list *vlfree,
                                const struct kn_tol *tol)
{
    char name[NMG_PLOT_NAME_MAX] = "(not written)";
    if (nmg_debug & NMG_DEBUG_PL_LOOP) {
        FILE *fp = nmg_plot_open(name, sizeof name, "nmg_class%d.plot3", &class_vu_eu_plot_num,
                                 NULL);
        if (fp) {
            const struct model *m = nmg_find_model(&s->l.magic);
            char *tab = (char *)nmg_calloc((size_t)m->maxindex + 1, 1, "class_eu_vs_s tab[]");
            nmg_pl_s(fp, s, vlfree);
            nmg_pl_e(fp, eu->e_p, tab, 255, 255, 0);
            nmg_free(tab, "class_eu_vs_s tab[]");
            fclose(fp);
        }
    }
    nmg_print_class_status("class_eu_vs_s(): eu vu", c1);
    nmg_print_class_status("class_eu_vs_s(): eumate vu", c2);
    if (nmg_debug) {
        uint32_t saved = nmg_debug;
        ku_log("class_eu_vs_s(): Edge not cut, doing it over\n");
        nmg_debug |= CLASS_DEBUG;
        class_vu_vs_s_in(eu->vu_p, s, p, classlist, vlfree, tol);
        class_vu_vs_s_in(eu->eumate_p->vu_p, s, p, classlist, vlfree, tol);
        nmg_pr_eu(eu, "class_eu_vs_s(): didn't this edge get cut?");
        nmg_pr_eu(eu, "class_eu_vs_s():");
        nmg_debug = saved;
    }
    ku_log("class_eu_vs_s(): wrote %s\n", name);
    ku_bomb("class_eu_vs_s():  edge didn't get cut\n");
}

/* An edge with both ends on s: on when s uses it or a parallel edge of s,
 * else by points at 50 %, 10 % and 90 % along it. */
static int class_vu_eu_both_on(struct edgeuse *eu, struct shell *s, struct class_pass *pass,
                               char **classlist, struct ku_list *vlfree, const struct kn_tol *tol,
                               const char **why)
{
    int32_t index = eu->e_p->index;
    const struct edgeuse *start = eu->radial_p->eumate_p;
    const struct edgeuse *r = start;
    do {
        if (nmg_find_s_of_eu(r) == s) {
            class_mark(classlist, NMG_CLASS_AonBshared, index);
            *why = "a radial edgeuse is on shell";
            return ON_SURF;
        }
        r = r->radial_p->eumate_p;
    } while (r != start);
    if (nmg_find_matching_eu_in_s(eu, s)) {
        class_mark(classlist, NMG_CLASS_AonBshared, index);
        *why = "another eu between same vertices is on shell";
        return ON_SURF;
    }
    static const double ts[3] = { 0.5, 0.1, 0.9 };
    static const char *const whys[3] = { "midpoint classification (both verts ON)",
                                         "point near EU start classification (both verts ON)",
                                         "point near EU end classification (both verts ON)" };
    const fastf_t *a = eu->vu_p->v_p->vg_p->coord;
    const fastf_t *b = eu->eumate_p->vu_p->v_p->vg_p->coord;
    int c = NMG_CLASS_Unknown;
    for (int k = 0; k < 3 && c == NMG_CLASS_Unknown; k++) {
        point_t p;
        for (int i = 0; i < 3; i++)
            p[i] = a[i] + ts[k] * (b[i] - a[i]);
        c = class_pass_pnt_s(pass, p, s, 0, vlfree, tol);
        *why = whys[k];
    }
    int status = class_vu_eu_mark(c, classlist, index);
    if (status < 0)
        ku_bomb("class_eu_vs_s(): function nmg_class_pnt_s returned AonBshared when it can "
                "only return AonBanti\n");
    if (status == 0) {
        ku_log("class_eu_vs_s(): nmg_class=%s\n", nmg_class_name(c));
        nmg_pr_eu(eu, "class_eu_vs_s(): Why wasn't this edge in or out?");
        ku_bomb("class_eu_vs_s(): nmg_class_pnt_s() midpoint failure\n");
    }
    return status;
}

/* The status of eu's edge from its vertices' statuses (both on: 0). */
static int class_vu_eu_from_ends(struct edgeuse *eu, struct shell *s, struct class_pass *p,
                                 char **classlist, struct ku_list *vlfree, const struct kn_tol *tol,
                                 const char **why)
{
    int c1 = class_vu_vs_s_in(eu->vu_p, s, p, classlist, vlfree, tol);
    int c2 = class_vu_vs_s_in(eu->eumate_p->vu_p, s, p, classlist, vlfree, tol);
    int32_t index = eu->e_p->index;
    if ((c1 == INSIDE && c2 == OUTSIDE) || (c1 == OUTSIDE && c2 == INSIDE))
        class_vu_eu_not_cut(eu, s, p, classlist, c1, c2, vlfree, tol);
    if (c1 == INSIDE || c2 == INSIDE) {
        class_mark(classlist, NMG_CLASS_AinB, index);
        *why = (c1 == INSIDE && c2 == INSIDE) ? "both verts IN" : "one vert IN, one ON";
        return INSIDE;
    }
    if (c1 == OUTSIDE || c2 == OUTSIDE) {
        class_mark(classlist, NMG_CLASS_AoutB, index);
        *why = "at least one vert OUT";
        return OUTSIDE;
    }
    return 0;
}

int class_eu_vs_s_in(struct edgeuse *eu, struct shell *s, struct class_pass *p, char **classlist,
                     struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_EDGEUSE(eu);
    NMG_CK_SHELL(s);
    struct edge *e = eu->e_p;
    NMG_CK_EDGE(e);
    if (class_trace()) {
        ku_log("class_eu_vs_s(eu=%p (e_p=%p, lu=%p), s=%p)\n", (void *)eu, (void *)e,
               (void *)eu->up.lu_p, (void *)s);
        nmg_pr_eu(eu, "class_eu_vs_s\t");
    }
    const char *why = "of cached classification";
    int status = class_cached(classlist, e->index);
    if (!status) {
        const fastf_t *a = eu->vu_p->v_p->vg_p->coord;
        const fastf_t *b = eu->eumate_p->vu_p->v_p->vg_p->coord;
        if (class_vu_eu_apart(a, b, s, tol)) {
            class_mark(classlist, NMG_CLASS_AoutB, e->index);
            class_mark(classlist, NMG_CLASS_AoutB, eu->vu_p->v_p->index);
            class_mark(classlist, NMG_CLASS_AoutB, eu->eumate_p->vu_p->v_p->index);
            status = OUTSIDE;
            why = "edge box is outside the shell's box";
        }
    }
    if (!status)
        status = class_vu_eu_from_ends(eu, s, p, classlist, vlfree, tol, &why);
    if (!status)
        status = class_vu_eu_both_on(eu, s, p, classlist, vlfree, tol, &why);
    if (nmg_debug & NMG_DEBUG_GRAPHCL)
        nmg_show_broken_classifier_stuff(&eu->l.magic, classlist, nmg_class_display_fresh, 0,
                                         NULL, vlfree);
    if (class_trace())
        ku_log("class_eu_vs_s(eu=%p) return %s because %s\n", (void *)eu,
               nmg_class_status_name(status), why);
    return status;
}

int class_eu_vs_s(struct edgeuse *eu, struct shell *s, char **classlist, struct ku_list *vlfree,
                  const struct kn_tol *tol)
{
    return class_eu_vs_s_in(eu, s, NULL, classlist, vlfree, tol);
}
