/*
 * hrt_plot.cpp: the heart's wireframe: thirteen fixed 24-point ellipses
 * outlining the body and the lobes, lines joining them, and the lower
 * body as a stack of ellipses whose sizes follow a hyperbolic profile
 * refined to the tessellation tolerance, joined to the bottom point.
 *
 * Invariant: every piece is laid in the heart's own frame (its unit axes
 * scaled by the axes' lengths), so the wireframe fits the traced surface
 * however the heart is turned; records that preparation refuses are not
 * drawn.
 */
#include "virer/primitives/hrt.h"

#include <math.h>
#include <string.h>

#include "ku/list.h"
#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "virer/internal.h"
#include "virer/primitives/common/conic.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/common/primitive_util.h"
#include "virer/rtg.h"

#define HRT_RING_POINTS 24
#define HRT_RINGS       13

static const struct kn_tol hrt_plot_tol = KN_TOL_INIT_DEFAULT;

/* The 24-point pattern: 20 directions 18 degrees apart, those at 90 and
 * 270 degrees three times each; the values are cut after five decimals. */
static const double hrt_alpha[HRT_RING_POINTS] = {
    1,  0.95105,  0.80901,  0.58778,  0.30901,  0, 0, 0, -0.30901, -0.58778, -0.80901, -0.95105,
    -1, -0.95105, -0.80901, -0.58778, -0.30901, 0, 0, 0, 0.30901,  0.58778,  0.80901,  0.95105
};
static const double hrt_beta[HRT_RING_POINTS] = {
    0, 0.30901,  0.58778,  0.80901,  0.95105,  1,  1,  1,  0.95105,  0.80901,  0.58778,  0.30901,
    0, -0.30901, -0.58778, -0.80901, -0.95105, -1, -1, -1, -0.95105, -0.80901, -0.58778, -0.30901
};

/* One fixed ellipse: its centre as multiples of X, Y, Z from V (ring 1
 * is centred on V), and its two axis vectors as multiples of the unit
 * axes, each scaled by the length of one axis (0 X, 1 Y, 2 Z). */
struct hrt_ring {
    double c[3];
    double a, b;      /* factors of the two axis vectors */
    int a_dir, b_dir; /* which unit axis each lies along */
    int a_len, b_len; /* which axis length scales each */
};

static const struct hrt_ring hrt_rings[HRT_RINGS] = {
    { { 0, 0, 0 }, 0.8, 0.5, 0, 1, 0, 1 },
    { { 0, 0, 0.3399 }, 0.99, 0.61, 0, 1, 0, 1 },
    { { 0, 0, 0.48357 }, 1.05, 0.61, 0, 1, 0, 1 },
    { { 0, 0, 0.64 }, 1.01, 0.53, 0, 1, 0, 1 },
    { { -0.77 * 0.64656, 0, 0.64656 }, 0.77 * 0.95 * 0.68, 0.77 * 0.95 * 0.71, 0, 1, 2, 2 },
    { { 0.77 * 0.64656, 0, 0.64656 }, 0.77 * 0.95 * 0.68, 0.77 * 0.95 * 0.71, 0, 1, 2, 2 },
    { { -0.63 * 0.80901, 0, 0.80901 }, 0.45 * 0.9035, 0.45 * 0.9035, 0, 1, 2, 2 },
    { { 0.63 * 0.80901, 0, 0.80901 }, 0.45 * 0.9035, 0.45 * 0.9035, 0, 1, 2, 2 },
    { { -0.55 * 0.9035, 0, 0.9035 }, 0.4 * 0.80901, 0.27 * 0.80901, 0, 1, 2, 2 },
    { { 0.55 * 0.9035, 0, 0.9035 }, 0.4 * 0.80901, 0.27 * 0.80901, 0, 1, 2, 2 },
    { { -0.5, 0, 1 }, 0.01 * 0.64656, 0.01 * 0.64656, 0, 1, 2, 2 },
    { { 0.5, 0, 1 }, 0.01 * 0.64656, 0.01 * 0.64656, 0, 1, 2, 2 },
    { { 0, 0, 0.64 }, 0.01 * 0.9035, 0.01 * 0.9035, 1, 1, 2, 2 },
};

/* Rings joined point by point (numbered from 1). */
static const int hrt_joins[8][2] = { { 2, 3 }, { 3, 4 },  { 5, 7 },  { 6, 8 },
                                     { 7, 9 }, { 8, 10 }, { 9, 11 }, { 10, 12 } };

/* The heart's frame: V, the axes, their unit vectors and lengths. */
struct hrt_frame {
    point_t v;
    const fastf_t *axis[3];
    vect_t unit[3];
    double len[3];
};

/* The 24 points C + alpha A + beta B of the pattern into out. */
static void rt_hrt_20_points(fastf_t *out, const point_t C, const vect_t A, const vect_t B)
{
    int k;

    for (k = 0; k < HRT_RING_POINTS; k++)
        KN_VJOIN2(&out[3 * k], C, hrt_alpha[k], A, hrt_beta[k], B);
}

static void hrt_ring_points(fastf_t *out, const struct hrt_frame *f, const struct hrt_ring *r)
{
    point_t c;
    vect_t A, B;
    int k;

    KN_VMOVE(c, f->v);
    for (k = 0; k < 3; k++)
        KN_VJOIN1(c, c, r->c[k], f->axis[k]);
    KN_VSCALE(A, f->unit[r->a_dir], r->a * f->len[r->a_len]);
    KN_VSCALE(B, f->unit[r->b_dir], r->b * f->len[r->b_len]);
    rt_hrt_20_points(out, c, A, B);
}

static void hrt_line(struct ku_list *vhead, struct ku_list *vlfree, const fastf_t *a,
                     const fastf_t *b)
{
    kn_vlist_append(vhead, vlfree, a, KN_VLIST_LINE_MOVE);
    kn_vlist_append(vhead, vlfree, b, KN_VLIST_LINE_DRAW);
}

/* Pieces 1 and 2: the thirteen rings and the lines joining them. */
static void hrt_plot_rings(struct ku_list *vhead, struct ku_list *vlfree, const struct hrt_frame *f)
{
    fastf_t pts[HRT_RINGS][3 * HRT_RING_POINTS];
    int r, k, j;

    for (r = 0; r < HRT_RINGS; r++) {
        hrt_ring_points(pts[r], f, &hrt_rings[r]);
        kn_vlist_append(vhead, vlfree, &pts[r][3 * (HRT_RING_POINTS - 1)], KN_VLIST_LINE_MOVE);
        for (k = 0; k < HRT_RING_POINTS; k++)
            kn_vlist_append(vhead, vlfree, &pts[r][3 * k], KN_VLIST_LINE_DRAW);
    }
    for (k = 1; k < HRT_RING_POINTS; k++)
        for (j = 0; j < 8; j++)
            hrt_line(vhead, vlfree, &pts[hrt_joins[j][0] - 1][3 * k],
                     &pts[hrt_joins[j][1] - 1][3 * k]);
}

/* The profile factor f(z), 0 at the bottom point, 1 at z = 0. */
static double hrt_profile(double z, double h, double c)
{
    return sqrt(((h + z + c) * (h + z + c) - c * c) / ((2 * c + h) * h));
}

/* One ellipse of the lower body: its point count and points (n + 1). */
struct hrt_level {
    int n;
    int doubled;
    fastf_t *pts;
};

/* The lower body: ellipses at the heights of the refined profile. */
struct hrt_body {
    struct hrt_level *lv;
    int m;
    point_t bottom;
    long commands; /* what drawing appends, the fixed rings included */
};

/* Piece 3's ellipses from the profile refined to ttol. */
static void hrt_body_build(struct hrt_body *body, const struct hrt_frame *f, double d,
                           const struct kg_tess_tol *ttol)
{
    double h = f->len[2], c = d, r1 = 0.8 * f->len[0], r2 = 0.61 * f->len[1];
    double dtol = primitive_get_abs_tolerance(ttol, 2 * r2);
    struct rt_pnt_node *prof = rt_conic_node(0, 0), *p;
    struct hrt_level *lv;
    double prev_theta = 0;
    int m = 1, k;

    body->commands = HRT_RINGS * (HRT_RING_POINTS + 1) + 2L * 8 * (HRT_RING_POINTS - 1);
    prof->next = rt_conic_node(r1 * hrt_profile(h / 3, h, c), h / 3);
    for (p = prof; p->next; p = p->next)
        m += rt_hyperbola_subdivide(p, r1, h, c, dtol, M_PI);
    lv = (struct hrt_level *)ku_calloc((size_t)m, sizeof(*lv), "hrt levels");
    for (k = 0, p = prof->next; k < m && p; k++, p = p->next) {
        double z = p->p[2], a = p->p[1], b = r2 * hrt_profile(z, h, c);
        point_t centre, p1 = { 0, b, 0 };
        vect_t A, B;
        double theta = ell_angle_for_tolerance(p1, a, b, dtol, M_PI);
        if (k == 0) {
            lv[k].n = 1 + (int)(2 * M_PI / theta);
        } else if (prev_theta > theta && 2 * lv[k - 1].n <= PRIM_PLOT_MAX_POINTS) {
            /* doubling stops at the cap of points on one curve */
            lv[k].n = 2 * lv[k - 1].n;
            lv[k].doubled = 1;
        } else {
            lv[k].n = lv[k - 1].n;
        }
        prev_theta = theta;
        KN_VJOIN1(centre, f->v, z, f->unit[2]);
        KN_VSCALE(A, f->unit[0], a);
        KN_VSCALE(B, f->unit[1], 0.8 * b);
        /* stop before the points of a plot past the limit are made */
        body->commands += lv[k].n + 1 + 2L * (lv[k].n - 1) + (k == 0 ? 2L * lv[0].n : 0);
        if (body->commands > PRIM_PLOT_MAX_COMMANDS)
            break;
        lv[k].pts = (fastf_t *)ku_malloc(3 * sizeof(fastf_t) * (size_t)(lv[k].n + 1), "hrt ring");
        rt_ell_loop(lv[k].pts, centre, A, B, lv[k].n);
    }
    rt_pnt_list_free(prof);
    body->lv = lv;
    body->m = k;
    KN_VJOIN1(body->bottom, f->v, -1.0, f->axis[2]);
}

/* Piece 3 drawn from the top down, each ellipse joined to the one above,
 * then lines from the bottom point to the lowest. */
static void hrt_body_draw(struct ku_list *vhead, struct ku_list *vlfree,
                          const struct hrt_body *body)
{
    const struct hrt_level *lv = body->lv;
    int m = body->m, k, i;

    for (k = m - 1; k >= 0; k--) {
        const struct hrt_level *e = &lv[k];
        kn_vlist_append(vhead, vlfree, &e->pts[3 * (e->n - 1)], KN_VLIST_LINE_MOVE);
        for (i = 0; i < e->n; i++)
            kn_vlist_append(vhead, vlfree, &e->pts[3 * i], KN_VLIST_LINE_DRAW);
        if (k == m - 1)
            continue;
        for (i = 1; i < e->n; i++)
            hrt_line(vhead, vlfree, &e->pts[3 * i],
                     &lv[k + 1].pts[3 * (lv[k + 1].doubled ? 2 * i : i)]);
    }
    for (i = 0; m > 0 && i < lv[0].n; i++)
        hrt_line(vhead, vlfree, body->bottom, &lv[0].pts[3 * i]);
}

static void hrt_body_free(struct hrt_body *body)
{
    int k;

    for (k = 0; k < body->m; k++)
        ku_free(body->lv[k].pts, "hrt ring");
    ku_free(body->lv, "hrt levels");
}

int rt_hrt_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    const struct rt_hrt_internal *hip;
    struct ku_list *vlfree = rt_vlfree();
    struct hrt_frame f;
    struct hrt_body body;
    int k;

    KU_CK_LIST_HEAD(vhead);
    RT_CK_DB_INTERNAL(ip);
    hip = (const struct rt_hrt_internal *)ip->idb_ptr;
    RT_CK_HRT(hip);
    if (rt_hrt_check(hip, "plot", tol ? tol : &hrt_plot_tol, f.unit[0], f.unit[1], f.unit[2]) != 0)
        return RT_HRT_PLOT_REFUSED;
    KN_VMOVE(f.v, hip->v);
    f.axis[0] = hip->xdir;
    f.axis[1] = hip->ydir;
    f.axis[2] = hip->zdir;
    for (k = 0; k < 3; k++)
        f.len[k] = KN_MAGNITUDE(f.axis[k]);
    hrt_body_build(&body, &f, hip->d, ttol);
    if (body.commands > PRIM_PLOT_MAX_COMMANDS) {
        ku_log("rt_hrt_plot: more than %ld commands asked for\n", /* own wording */
               (long)PRIM_PLOT_MAX_COMMANDS);
        hrt_body_free(&body);
        return RT_HRT_PLOT_TOO_MANY;
    }
    hrt_plot_rings(vhead, vlfree, &f);
    hrt_body_draw(vhead, vlfree, &body);
    hrt_body_free(&body);
    return 0;
}
