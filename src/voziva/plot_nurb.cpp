/*
 * plot_nurb.cpp: curved edges and NURBS faces drawn as vector-list
 * commands: a curve through points evaluated on its face's surface, a
 * surface as the control net of a refined copy.
 *
 * Invariant: only appends to the destination list and frees everything it
 * made.  Every evaluation result is sized from the record it comes from: a
 * curve or surface whose points the drawing cannot read (parameter curves
 * of other than 2 or 3 coordinates, surfaces of other than 3 or 4, a
 * rational one without its weight) is reported and skipped.
 */
#include <math.h>
#include <string.h>

#include "kn/vlist.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_plot.h"
#include "voziva/nurb.h"

/* 1 when a curve's points are (u, v) or homogeneous (u, v, w). */
static int plot_nurb_uv_curve_ok(const struct edge_g_cnurb *c)
{
    int nc = c->pt_type >> 5;
    return (c->pt_type & 1) ? nc == 3 : (nc == 2 || nc == 3);
}

/* 1 when a surface's points are (x, y, z) or homogeneous (x, y, z, w). */
static int plot_nurb_surface_ok(const struct face_g_snurb *s)
{
    int nc = s->pt_type >> 5;
    return (s->pt_type & 1) ? nc == 4 : (nc == 3 || nc == 4);
}

/* The (u, v) parameters of vu's vertexuse_a_cnurb attribute. */
static const fastf_t *plot_nurb_vu_param(const struct vertexuse *vu)
{
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_VERTEXUSE_A_CNURB(vu->a.magic_p);
    return vu->a.cnurb_p->param;
}

/* n points of the parameter curve c mapped onto srf, each with cmd. */
static void plot_nurb_on_surface(struct ku_list *vhead, const struct edge_g_cnurb *c,
                                 const struct face_g_snurb *srf, int n, int cmd,
                                 struct ku_list *vlfree)
{
    if (!plot_nurb_uv_curve_ok(c)) {
        ku_log("nmg_cnurb_to_vlist() coords=%d\n", c->pt_type >> 5);
        return;
    }
    if (!plot_nurb_surface_ok(srf)) {
        ku_log("nmg_cnurb_to_vlist() surface coords=%d\n", srf->pt_type >> 5);
        return;
    }
    double k0 = c->k.knots[0], k1 = c->k.knots[c->k.k_size - 1];
    double step = (k1 - k0) / (n + 1);
    for (int i = 1; i <= n; i++) {
        fastf_t uvw[3], h[4];
        nmg_nurb_c_eval(c, k0 + i * step, uvw);
        double u = uvw[0], v = uvw[1];
        if (c->pt_type & 1) {
            u /= uvw[2];
            v /= uvw[2];
        }
        nmg_nurb_s_eval(srf, u, v, h);
        point_t p = { h[0], h[1], h[2] };
        if (srf->pt_type & 1)
            KN_VSCALE(p, p, 1.0 / h[3]);
        kn_vlist_append(vhead, vlfree, p, cmd);
    }
}

/* The straight parameter-space edge from eu's start to its end, as a
 * temporary order-2 curve, drawn on srf. */
static void plot_nurb_order0(struct ku_list *vhead, const struct edgeuse *eu,
                             const struct face_g_snurb *srf, int n, int cmd,
                             struct ku_list *vlfree)
{
    const fastf_t *a = plot_nurb_vu_param(eu->vu_p);
    const fastf_t *b = plot_nurb_vu_param(eu->eumate_p->vu_p);
    struct edge_g_cnurb line;
    memset(&line, 0, sizeof(line));
    line.l.magic = NMG_EDGE_G_CNURB_MAGIC;
    line.order = 2;
    nmg_nurb_gen_knot_vector(&line.k, 2, 0.0, 1.0);
    line.c_size = 2;
    line.pt_type = 70; /* (u, v), parameter points, not rational */
    line.ctl_points = (fastf_t *)nmg_malloc(4 * sizeof(fastf_t),
                                            "nmg_cnurb_to_vlist() order0 ctl_points[]");
    line.ctl_points[0] = a[0];
    line.ctl_points[1] = a[1];
    line.ctl_points[2] = b[0];
    line.ctl_points[3] = b[1];
    plot_nurb_on_surface(vhead, &line, srf, n, cmd, vlfree);
    nmg_free(line.k.knots, "nmg_cnurb_to_vlist() n.knot.knots");
    nmg_free(line.ctl_points, "nmg_cnurb_to_vlist() ctl_points");
}

void nmg_cnurb_to_vlist(struct ku_list *vhead, const struct edgeuse *eu, int n, int cmd,
                        struct ku_list *vlfree)
{
    NMG_CK_EDGEUSE(eu);
    const struct edge_g_cnurb *c = eu->g.cnurb_p;
    NMG_CK_EDGE_G_CNURB(c);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_cnurb_to_vlist() eu=%p, n=%d, order=%d\n", (const void *)eu, n, c->order);
    const struct faceuse *fu = nmg_find_fu_of_eu(eu);
    NMG_CK_FACEUSE(fu);
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    int on_surface = f->g.magic_p && *f->g.magic_p == NMG_FACE_G_SNURB_MAGIC;
    if (on_surface)
        NMG_CK_FACE_G_SNURB(f->g.snurb_p);
    if (c->order <= 0) {
        if (on_surface)
            plot_nurb_order0(vhead, eu, f->g.snurb_p, n, cmd, vlfree);
        return;
    }
    if (on_surface) {
        plot_nurb_on_surface(vhead, c, f->g.snurb_p, n, cmd, vlfree);
        return;
    }
    /* a planar face's curve lies in model space: its interior control
     * points, each read as its first three coordinates */
    int nc = c->pt_type >> 5;
    if (nc < 3) {
        ku_log("nmg_cnurb_to_vlist() coords=%d\n", nc);
        return;
    }
    for (int i = 1; i < c->c_size - 1; i++)
        kn_vlist_append(vhead, vlfree, &c->ctl_points[i * nc], cmd);
}

void nmg_snurb_to_vlist(struct ku_list *vhead, const struct face_g_snurb *fg, int n,
                        struct ku_list *vlfree)
{
    NMG_CK_FACE_G_SNURB(fg);
    if (!plot_nurb_surface_ok(fg)) {
        ku_log("nmg_snurb_to_vlist() coords=%d\n", fg->pt_type >> 5);
        return;
    }
    struct knot_vector tau_u, tau_v, ku, kv;
    nmg_nurb_kvgen(&tau_u, fg->u.knots[0], fg->u.knots[fg->u.k_size - 1], n);
    nmg_nurb_kvgen(&tau_v, fg->v.knots[0], fg->v.knots[fg->v.k_size - 1], n);
    nmg_nurb_kvmerge(&ku, &tau_u, &fg->u);
    nmg_nurb_kvmerge(&kv, &tau_v, &fg->v);
    struct face_g_snurb *r1 = nmg_nurb_s_refine(fg, 1, &kv);
    struct face_g_snurb *r2 = nmg_nurb_s_refine(r1, 0, &ku);
    int nc = r2->pt_type >> 5, rows = r2->s_size[0], cols = r2->s_size[1];
    fastf_t *pts = r2->ctl_points;
    if ((r2->pt_type & 1) && rows > 0 && cols > 0)
        for (int i = 0; i < rows * cols; i++) {
            fastf_t *p = &pts[i * nc];
            double w = p[3];
            for (int k = 0; k < 4; k++)
                p[k] /= w;
        }
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++)
            kn_vlist_append(vhead, vlfree, &pts[(i * cols + j) * nc],
                            j == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
    for (int j = 0; j < cols; j++)
        for (int i = 0; i < rows; i++)
            kn_vlist_append(vhead, vlfree, &pts[(i * cols + j) * nc],
                            i == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
    nmg_nurb_free_snurb(r2);
    nmg_nurb_free_snurb(r1);
    nmg_free(tau_u.knots, "nmg_snurb_to_vlist() tau_u");
    nmg_free(tau_v.knots, "nmg_snurb_to_vlist() tau_v");
    nmg_free(ku.knots, "nmg_snurb_to_vlist() ku");
    nmg_free(kv.knots, "nmg_snurb_to_vlist() kv");
}

void nmg_snurb_fu_to_vlist(struct ku_list *vhead, const struct faceuse *fu, int flags,
                           struct ku_list *vlfree)
{
    NMG_CK_FACEUSE(fu);
    NMG_CK_FACE(fu->f_p);
    const struct face_g_snurb *fg = fu->f_p->g.snurb_p;
    NMG_CK_FACE_G_SNURB(fg);
    nmg_snurb_to_vlist(vhead, fg, 10, vlfree);
    if (!(flags & NMG_DRAW_NORMALS))
        return;
    double u0 = fg->u.knots[0], v0 = fg->v.knots[0];
    double um = 0.5 * (u0 + fg->u.knots[fg->u.k_size - 1]);
    double vm = 0.5 * (v0 + fg->v.knots[fg->v.k_size - 1]);
    vect_t norm;
    point_t mid, corner, tip;
    nmg_snurb_fu_get_norm(fu, um, vm, norm);
    nmg_snurb_fu_eval(fu, um, vm, mid);
    nmg_snurb_fu_eval(fu, u0, v0, corner);
    double f = 0.5 * sqrt((corner[0] - mid[0]) * (corner[0] - mid[0]) +
                          (corner[1] - mid[1]) * (corner[1] - mid[1]) +
                          (corner[2] - mid[2]) * (corner[2] - mid[2]));
    KN_VJOIN1(tip, mid, f, norm);
    kn_vlist_append(vhead, vlfree, mid, KN_VLIST_LINE_MOVE);
    kn_vlist_append(vhead, vlfree, tip, KN_VLIST_LINE_DRAW);
}
