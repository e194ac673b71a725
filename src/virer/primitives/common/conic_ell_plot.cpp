/*
 * conic_ell_plot.cpp: the stack of cross-section ellipses of the
 * elliptical paraboloid and hyperboloid, built from their two profiles
 * refined to a tolerance, and both wireframes: the tolerance-driven one
 * (the stack joined by ribs, apex lines) and the view-driven one (evenly
 * spaced ellipses and four profile curves).
 *
 * Invariant: a profile node (0, y, z) has z from -|H| at the apex to 0 at
 * the base and y the semi-axis there.  Neighbouring ellipses of a stack
 * have equal segment counts or the outer one twice the inner's, so every
 * rib ends on a point of the outer ellipse.  The counts are checked
 * against the command cap before a point is made; every list and array
 * is freed before a slot returns.
 */
#include <math.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/primitives/common/conic.h"
#include "virer/primitives/common/conic_ell.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/rtg.h"
#include "virer/view_info.h"

enum { CEP_Y = 1, CEP_Z = 2 };

#define CEP_LABEL "conic ellipse stack"
/* Counts past this stop doubling; a stack that reaches it is refused by
 * every caller's cap long before. */
#define CEP_HUGE (1L << 40)
/* Ellipses of one stack share the ratio of their semi-axes, so their
 * angle steps come from one sequence of halvings and agree in exact
 * arithmetic; a step smaller by no more than rounding (this fraction of
 * it) is the same step.  Taken as smaller, every such ellipse would
 * double the count again. */
#define CEP_SAME_STEP 1e-6
/* The fewest ellipse and profile points of the view-driven wireframe. */
#define CEP_MIN_ELL_POINTS  6
#define CEP_MIN_PROF_POINTS 3

/* The profile factor at height z (-h .. 0): the cross-section's semi-axes
 * over the base's. */
static double cep_factor(const struct conic_ell *ce, double h, double z)
{
    double f2;

    if (ce->hyperbolic) {
        double w = h + z + ce->c;
        f2 = (w * w - ce->c * ce->c) / ((2.0 * ce->c + h) * h);
    } else {
        f2 = 1.0 + z / h;
    }
    return f2 > 0.0 ? sqrt(f2) : 0.0;
}

static int cep_refine(const struct conic_ell *ce, struct rt_pnt_node *p, double r, double h,
                      double dtol, double ntol)
{
    if (ce->hyperbolic)
        return rt_hyperbola_subdivide(p, r, h, ce->c, dtol, ntol);
    return rt_parabola_subdivide(p, r, h, dtol, ntol);
}

/* A copy of src's first node, then (0, r f(z), z) for every later one. */
static struct rt_pnt_node *cep_profile_from(const struct conic_ell *ce,
                                            const struct rt_pnt_node *src, double r, double h)
{
    struct rt_pnt_node *head = rt_conic_node(src->p[CEP_Y], src->p[CEP_Z]), *tail = head;

    for (const struct rt_pnt_node *p = src->next; p; p = p->next) {
        tail->next = rt_conic_node(r * cep_factor(ce, h, p->p[CEP_Z]), p->p[CEP_Z]);
        tail = tail->next;
    }
    return head;
}

static int cep_count(const struct rt_pnt_node *p)
{
    int n = 0;
    for (; p; p = p->next)
        n++;
    return n;
}

/* Profile A (for r1) refined chord by chord from B's heights, until the
 * stack would pass its cap; B rebuilt from A when A gained points. */
static void cep_profiles(const struct conic_ell *ce, double h, double dtol, double ntol,
                         struct rt_pnt_node **pa, struct rt_pnt_node **pb)
{
    struct rt_pnt_node *b = rt_conic_node(0.0, -h);

    b->next = rt_conic_node(ce->r2, 0.0);
    int n = cep_refine(ce, b, ce->r2, h, dtol, ntol) + 1;
    struct rt_pnt_node *a = cep_profile_from(ce, b, ce->r1, h);
    int added = 0;
    for (struct rt_pnt_node *p = a; p && p->next; p = p->next) {
        if (n >= RT_CONIC_ELL_MAX_ELLIPSES) {
            ku_log("conic ellipse stack: %d ellipses, tolerance not reached\n", n);
            break;
        }
        int k = cep_refine(ce, p, ce->r1, h, dtol, ntol);
        n += k;
        added += k;
    }
    if (added) {
        rt_pnt_list_free(b);
        b = cep_profile_from(ce, a, ce->r2, h);
    }
    *pa = a;
    *pb = b;
}

void rt_conic_ell_stack_make(struct conic_ell_stack *st, const struct conic_ell *ce,
                             const struct kg_tess_tol *ttol)
{
    double h = KN_MAGNITUDE(ce->H);
    struct rt_pnt_node *a, *b;

    rt_conic_ell_units(ce, st->hunit, st->bunit);
    st->dtol = primitive_get_abs_tolerance(ttol, 2.0 * ce->r2);
    st->ntol = ttol->norm > 0.0 ? ttol->norm : M_PI;
    cep_profiles(ce, h, st->dtol, st->ntol, &a, &b);
    st->n = cep_count(a) - 1;
    st->a = (double *)ku_calloc((size_t)st->n, sizeof(double), CEP_LABEL);
    st->b = (double *)ku_calloc((size_t)st->n, sizeof(double), CEP_LABEL);
    st->t = (double *)ku_calloc((size_t)st->n, sizeof(double), CEP_LABEL);
    st->s = (long *)ku_calloc((size_t)st->n, sizeof(long), CEP_LABEL);
    st->doubled = (int *)ku_calloc((size_t)st->n, sizeof(int), CEP_LABEL);
    const struct rt_pnt_node *pa = a->next, *pb = b->next;
    double prev = 0.0;
    for (int i = 0; i < st->n && pa && pb; i++, pa = pa->next, pb = pb->next) {
        point_t p1 = { 0.0, pb->p[CEP_Y], 0.0 };
        st->a[i] = pa->p[CEP_Y];
        st->b[i] = pb->p[CEP_Y];
        st->t[i] = -pa->p[CEP_Z] / h;
        double theta = ell_angle_for_tolerance(p1, st->a[i], st->b[i], st->dtol, st->ntol);
        if (i == 0) {
            st->s[0] = (long)(2.0 * M_PI / theta) + 1;
        } else if (theta < prev * (1.0 - CEP_SAME_STEP) && st->s[i - 1] < CEP_HUGE) {
            st->s[i] = 2 * st->s[i - 1];
            st->doubled[i] = 1;
        } else {
            st->s[i] = st->s[i - 1];
        }
        prev = theta;
    }
    rt_pnt_list_free(a);
    rt_pnt_list_free(b);
}

void rt_conic_ell_stack_free(struct conic_ell_stack *st)
{
    ku_free(st->a, CEP_LABEL);
    ku_free(st->b, CEP_LABEL);
    ku_free(st->t, CEP_LABEL);
    ku_free(st->s, CEP_LABEL);
    ku_free(st->doubled, CEP_LABEL);
    st->n = 0;
}

void rt_conic_ell_stack_points(const struct conic_ell_stack *st, const struct conic_ell *ce, int i,
                               fastf_t *out)
{
    point_t centre;
    vect_t A, B;

    KN_VJOIN1(centre, ce->V, st->t[i] * KN_MAGNITUDE(ce->H), st->hunit);
    KN_VSCALE(A, ce->Au, st->a[i]);
    KN_VSCALE(B, st->bunit, st->b[i]);
    rt_ell_loop(out, centre, A, B, (int)st->s[i]);
}

/* Commands of the tolerance-driven wireframe of st. */
static double cep_commands(const struct conic_ell_stack *st)
{
    double total = (double)st->s[st->n - 1] + 1.0 + 2.0 * (double)st->s[0];
    for (int i = 0; i < st->n - 1; i++)
        total += 3.0 * (double)st->s[i] + 1.0;
    return total;
}

/* A closed ellipse of s points: a move to point s - 1, draws to 0 .. s - 1. */
static void cep_closed(struct ku_list *vhead, struct ku_list *fr, const fastf_t *pts, long s)
{
    kn_vlist_append(vhead, fr, &pts[3 * (s - 1)], KN_VLIST_LINE_MOVE);
    for (long k = 0; k < s; k++)
        kn_vlist_append(vhead, fr, &pts[3 * k], KN_VLIST_LINE_DRAW);
}

int rt_conic_ell_plot(struct ku_list *vhead, const struct conic_ell *ce,
                      const struct kg_tess_tol *ttol, const char *who)
{
    struct conic_ell_stack st;
    struct ku_list *fr = rt_vlfree();

    rt_conic_ell_stack_make(&st, ce, ttol);
    if (!prim_plot_fits(who, cep_commands(&st))) {
        rt_conic_ell_stack_free(&st);
        return RT_CONIC_ELL_REFUSED;
    }
    long most = st.s[st.n - 1];
    fastf_t *outer = (fastf_t *)ku_malloc(3 * sizeof(fastf_t) * (most + 1), CEP_LABEL);
    fastf_t *inner = (fastf_t *)ku_malloc(3 * sizeof(fastf_t) * (most + 1), CEP_LABEL);
    rt_conic_ell_stack_points(&st, ce, st.n - 1, outer);
    cep_closed(vhead, fr, outer, st.s[st.n - 1]);
    for (int i = st.n - 2; i >= 0; i--) {
        long s = st.s[i];
        int step = st.doubled[i + 1] ? 2 : 1;
        rt_conic_ell_stack_points(&st, ce, i, inner);
        cep_closed(vhead, fr, inner, s);
        for (long k = 0; k < s; k++) {
            kn_vlist_append(vhead, fr, &inner[3 * k], KN_VLIST_LINE_MOVE);
            kn_vlist_append(vhead, fr, &outer[3 * step * k], KN_VLIST_LINE_DRAW);
        }
        fastf_t *swap = outer;
        outer = inner;
        inner = swap;
    }
    /* outer now holds ellipse 0 */
    point_t apex;
    KN_VADD2(apex, ce->V, ce->H);
    for (long k = 0; k < st.s[0]; k++) {
        kn_vlist_append(vhead, fr, apex, KN_VLIST_LINE_MOVE);
        kn_vlist_append(vhead, fr, &outer[3 * k], KN_VLIST_LINE_DRAW);
    }
    ku_free(outer, CEP_LABEL);
    ku_free(inner, CEP_LABEL);
    rt_conic_ell_stack_free(&st);
    return 0;
}

/* n points from the apex (0, 0, -h) to (0, breadth, 0) on the profile
 * curve, or NULL when the curve routine did not insert n - 2. */
static struct rt_pnt_node *cep_curve_points(const struct conic_ell *ce, double h, double breadth,
                                            int n)
{
    struct rt_pnt_node *list = rt_conic_node(0.0, -h);
    int got;

    list->next = rt_conic_node(breadth, 0.0);
    if (ce->hyperbolic)
        got = approximate_hyperbola(list, ce->c, ce->c * breadth / sqrt((2.0 * ce->c + h) * h),
                                    n - 2);
    else
        got = approximate_parabola(list, breadth * breadth / (4.0 * h), n - 2);
    if (got != n - 2) {
        rt_pnt_list_free(list);
        return NULL;
    }
    return list;
}

/* The profile curve along R scaled by scale, at the heights of list. */
static void cep_curve(struct ku_list *vhead, const struct conic_ell *ce, const vect_t hu,
                      const struct rt_pnt_node *list, const vect_t R, double scale)
{
    struct ku_list *fr = rt_vlfree();
    double h = KN_MAGNITUDE(ce->H);
    int cmd = KN_VLIST_LINE_MOVE;
    point_t p;

    for (; list; list = list->next) {
        double d = -list->p[CEP_Z];
        KN_VJOIN2(p, ce->V, d, hu, cep_factor(ce, h, -d) * scale, R);
        kn_vlist_append(vhead, fr, p, cmd);
        cmd = KN_VLIST_LINE_DRAW;
    }
}

int rt_conic_ell_adaptive_plot(struct ku_list *vhead, const struct conic_ell *ce,
                               const struct view_info *info, const char *who)
{
    double h = KN_MAGNITUDE(ce->H), rho = 0.5 * (ce->r1 + ce->r2);
    vect_t hu, bu, L;

    if (!prim_plot_view_ok(who, info, 1))
        return RT_CONIC_ELL_REFUSED;
    KN_VJOIN1(L, ce->H, -rho, ce->Au);
    int me = prim_plot_count(2.0 * M_PI * rho / info->sample_spacing, CEP_MIN_ELL_POINTS);
    int mp = prim_plot_count(2.0 * KN_MAGNITUDE(L) / info->sample_spacing, CEP_MIN_PROF_POINTS);
    double q = h / info->curve_gap;
    int rings = q < 2.0 ? 2 : (q > PRIM_PLOT_MAX_CURVES ? PRIM_PLOT_MAX_CURVES : (int)q);
    if (!prim_plot_fits(who, (double)rings * (me + 1) + 4.0 * mp))
        return RT_CONIC_ELL_REFUSED;
    KN_VSCALE(hu, ce->H, 1.0 / h);
    KN_VCROSS(bu, ce->Au, hu);
    struct rt_pnt_node *p1 = cep_curve_points(ce, h, ce->r1, mp);
    struct rt_pnt_node *p2 = cep_curve_points(ce, h, ce->r2, mp);
    if (!p1 || !p2) {
        rt_pnt_list_free(p1);
        rt_pnt_list_free(p2);
        ku_log("%s: profile points not made\n", who);
        return RT_CONIC_ELL_REFUSED;
    }
    double spacing = h / rings;
    for (int j = 0; j < rings; j++) {
        double t = j * spacing, f = cep_factor(ce, h, -t);
        point_t centre;
        vect_t A, B;
        KN_VJOIN1(centre, ce->V, t, hu);
        KN_VSCALE(A, ce->Au, f * ce->r1);
        KN_VSCALE(B, bu, f * ce->r2);
        plot_ellipse(vhead, centre, A, B, me);
    }
    cep_curve(vhead, ce, hu, p1, ce->Au, ce->r1);
    cep_curve(vhead, ce, hu, p1, ce->Au, -ce->r1);
    cep_curve(vhead, ce, hu, p2, bu, ce->r2);
    cep_curve(vhead, ce, hu, p2, bu, -ce->r2);
    rt_pnt_list_free(p1);
    rt_pnt_list_free(p2);
    return 0;
}
