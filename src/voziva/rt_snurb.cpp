/*
 * rt_snurb.cpp: a ray against a face carrying a NURBS surface: the
 * surface's Bezier patches are intersected (a flat parallelogram patch
 * directly, any other by plane-pair subdivision), the (u, v) hits inside
 * the face's trimming loops become face hits.
 *
 * Invariant: a face gets at most one record per distinct crossing: hits
 * of one face with the same state within dist of each other (a seam
 * found by two patches) are recorded once.  A touch tangent to the
 * surface is no entry or exit: it is recorded ANY_ANY and makes a
 * classifying ray inconclusive.
 */
#include <math.h>

#include "kn/line.h"
#include "kn/plane.h"
#include "kn/mat.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_rt.h"
#include "voziva/nurb.h"
#include "voziva/nurb_bezier.h"
#include "voziva/nurb_util.h"

static int rt_snurb_trace(void)
{
    return (nmg_debug & NMG_DEBUG_RT_ISECT) != 0;
}

/* Control point i of a patch as a 3-D point; 0 when its coordinate count
 * is unusable (0, or more than 3 plain / 4 rational). */
static int rt_snurb_ctl(point_t p, const struct face_g_snurb *srf, int i)
{
    int nc = srf->pt_type >> 5;
    int rat = srf->pt_type & 1;
    if (nc < 1 || nc > (rat ? 4 : 3))
        return 0;
    const fastf_t *c = srf->ctl_points + (size_t)i * nc;
    int n3 = rat ? nc - 1 : nc;
    KN_VSETALL(p, 0.0);
    for (int k = 0; k < n3; k++)
        p[k] = c[k];
    if (rat) {
        if (c[nc - 1] == 0)
            return 0;
        KN_VSCALE(p, p, 1.0 / c[nc - 1]);
    }
    return 1;
}

/* The (u, v) hit of a flat patch P0..P3 (P3 = P1 + P2 - P0): 1 with t
 * (line parameter), X and the plane normal, or 0. */
static int rt_snurb_flat(const struct ray_data *rd, const struct face_g_snurb *srf,
                         point_t P[4], fastf_t *t, point_t X, vect_t n, fastf_t *u, fastf_t *v)
{
    vect_t a, b;
    KN_VSUB2(a, P[1], P[0]);
    KN_VSUB2(b, P[2], P[0]);
    KN_VCROSS(n, a, b);
    nmg_rt_unitize(n);
    plane_t pl;
    KN_VMOVE(pl, n);
    pl[3] = KN_VDOT(n, P[0]);
    if (kn_isect_line3_plane(t, rd->rd_ray->r_pt, rd->rd_ray->r_dir, pl, rd->rd_tol) < 1)
        return 0;
    KN_VJOIN1(X, rd->rd_ray->r_pt, *t, rd->rd_ray->r_dir);
    vect_t xp;
    KN_VSUB2(xp, X, P[0]);
    const fastf_t *ku = srf->u.knots, *kv = srf->v.knots;
    fastf_t umin = ku[0], umax = ku[srf->u.k_size - 1];
    fastf_t vmin = kv[0], vmax = kv[srf->v.k_size - 1];
    *u = umin + (umax - umin) * KN_VDOT(xp, a) / KN_MAGSQ(a);
    *v = vmin + (vmax - vmin) * KN_VDOT(xp, b) / KN_MAGSQ(b);
    return umin <= *u && *u <= umax && vmin <= *v && *v <= vmax;
}

/* 1 when (u, v) lies inside fu's trimming loops. */
static int rt_snurb_trimmed_in(const struct faceuse *fu, fastf_t u, fastf_t v)
{
    int in = 0, holes = 0;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        if (lu->orientation == OT_SAME) {
            in += nmg_uv_in_lu(u, v, lu);
        } else if (lu->orientation == OT_OPPOSITE) {
            holes += nmg_uv_in_lu(u, v, lu);
        } else {
            ku_log("isect_ray_snurb_face: lu orientation = %s!!\n",
                   nmg_orientation(lu->orientation));
            ku_bomb("isect_ray_snurb_face: bad lu orientation\n");
        }
    }
    return in != 0 && in != holes;
}

/* An equal hit of the same face already listed. */
static int rt_snurb_dup(const struct ray_data *rd, const struct face *f,
                        const struct nmg_hitmiss *a)
{
    const struct nmg_hitmiss *b;
    KU_LIST_FOR(b, const struct nmg_hitmiss, &rd->rd_hit)
    {
        if (b->hit.hit_private == f && b->in_out == a->in_out &&
            fabs(b->hit.hit_dist - a->hit.hit_dist) <= rd->rd_tol->dist)
            return 1;
    }
    return 0;
}

/* Sets the state of a face hit from its normal; records it. */
static void rt_snurb_record(struct ray_data *rd, const struct faceuse *fu, struct nmg_hitmiss *a)
{
    const struct face *f = fu->f_p;
    if (f->flip)
        KN_VREVERSE(a->hit.hit_normal, a->hit.hit_normal);
    vect_t d;
    KN_VMOVE(d, rd->rd_ray->r_dir);
    nmg_rt_unitize(d);
    double c = KN_VDOT(a->hit.hit_normal, d);
    if (fu->orientation != OT_SAME && fu->orientation != OT_OPPOSITE) {
        ku_log("%s %d:face orientation not SAME/OPPOSITE\n", __FILE__, __LINE__);
        ku_bomb("record_face_hit() Crash and burn\n");
    }
    int exit = c > 1e-77;
    if (fabs(c) <= rd->rd_tol->perp) {
        /* tangent touch: no state to give */
        rd->rd_trouble = 1;
        if (rt_snurb_trace())
            ku_log("isect_ray_snurb_face: tangent hit at dist %g\n", a->hit.hit_dist);
        a->in_out = HMG_HIT_ANY_ANY;
    } else if (fu->orientation == OT_OPPOSITE) {
        if (exit) {
            a->in_out = HMG_HIT_OUT_IN;
            KN_VREVERSE(a->in_normal, a->hit.hit_normal);
        } else {
            a->in_out = HMG_HIT_IN_OUT;
            KN_VREVERSE(a->out_normal, a->hit.hit_normal);
        }
    } else if (exit) {
        a->in_out = HMG_HIT_IN_OUT;
        KN_VMOVE(a->out_normal, a->hit.hit_normal);
    } else {
        a->in_out = HMG_HIT_OUT_IN;
        KN_VMOVE(a->in_normal, a->hit.hit_normal);
    }
    if (rt_snurb_trace())
        ku_log("\thit at dist = %g (%g %g %g), norm = (%g %g %g)\n", a->hit.hit_dist,
               a->hit.hit_point[0], a->hit.hit_point[1], a->hit.hit_point[2],
               a->hit.hit_normal[0], a->hit.hit_normal[1], a->hit.hit_normal[2]);
    if (rt_snurb_dup(rd, f, a)) {
        nmg_hitmiss_put(a);
        return;
    }
    rd->rd_table[f->index] = a;
    hit_ins(rd, a);
}

static struct nmg_hitmiss *rt_snurb_new(struct ray_data *rd, const struct faceuse *fu)
{
    struct nmg_hitmiss *a = nmg_hitmiss_get();
    a->hit.hit_private = (void *)fu->f_p;
    a->hit.hit_rayp = rd->rd_ray;
    a->hit.hit_surfno = fu->f_p->index;
    a->in_use = a->out_use = &fu->l.magic;
    return a;
}

/* A patch is flat when it is a bilinear 2 x 2 parallelogram within dist. */
static int rt_snurb_is_flat(const struct ray_data *rd, const struct face_g_snurb *p,
                            point_t P[4])
{
    if (p->order[0] != 2 || p->order[1] != 2 || p->s_size[0] != 2 || p->s_size[1] != 2)
        return 0;
    for (int i = 0; i < 4; i++)
        if (!rt_snurb_ctl(P[i], p, i))
            return 0;
    point_t q;
    KN_VADD2(q, P[1], P[2]);
    KN_VSUB2(q, q, P[0]);
    return kn_dist_pnt3_pnt3(q, P[3]) <= rd->rd_tol->dist;
}

static void rt_snurb_flat_patch(struct ray_data *rd, const struct faceuse *fu,
                                const struct face_g_snurb *p, point_t P[4])
{
    fastf_t t, u, v;
    point_t X;
    vect_t n;
    if (rt_snurb_trace())
        ku_log("isect_ray_snurb_face: face is planar\n");
    if (!rt_snurb_flat(rd, p, P, &t, X, n, &u, &v)) {
        if (rt_snurb_trace())
            ku_log("\tNo intersection\n");
        return;
    }
    if (rt_snurb_trace())
        ku_log("\thit at uv=(%g %g), xyz=(%g %g %g)\n", u, v, X[0], X[1], X[2]);
    if (!rt_snurb_trimmed_in(fu, u, v))
        return;
    struct nmg_hitmiss *a = rt_snurb_new(rd, fu);
    KN_VMOVE(a->hit.hit_point, X);
    a->hit.hit_dist = t * KN_MAGNITUDE(rd->rd_ray->r_dir); /* a distance, as on planar faces */
    KN_VMOVE(a->hit.hit_normal, n);
    rt_snurb_record(rd, fu, a);
}

static void rt_snurb_general_patch(struct ray_data *rd, const struct faceuse *fu,
                                   const struct face_g_snurb *p, const plane_t pl1,
                                   const plane_t pl2)
{
    point_t bmin, bmax;
    nmg_nurb_s_bound(p, bmin, bmax);
    if (!nmg_ray_in_rpp(rd->rd_ray, rd->rd_inv_dir, bmin, bmax))
        return;
    struct nmg_nurb_uv_hit *hp = nmg_nurb_intersect(p, pl2, pl1, 1e-6, NULL);
    vect_t d;
    KN_VMOVE(d, rd->rd_ray->r_dir);
    nmg_rt_unitize(d);
    int nc = p->pt_type >> 5, rat = p->pt_type & 1;
    while (hp) {
        struct nmg_nurb_uv_hit *o = hp;
        hp = hp->next;
        if (rt_snurb_trace())
            ku_log("\tintersect snurb surface at uv=(%g %g)\n", o->u, o->v);
        if (rt_snurb_trimmed_in(fu, o->u, o->v)) {
            fastf_t pt[8] = { 0 };
            if (nc <= 8)
                nmg_nurb_s_eval(p, o->u, o->v, pt);
            struct nmg_hitmiss *a = rt_snurb_new(rd, fu);
            int n3 = rat ? nc - 1 : nc;
            for (int k = 0; k < 3 && k < n3; k++)
                a->hit.hit_point[k] = rat && pt[nc - 1] != 0 ? pt[k] / pt[nc - 1] : pt[k];
            vect_t w;
            KN_VSUB2(w, a->hit.hit_point, rd->rd_ray->r_pt);
            a->hit.hit_dist = KN_VDOT(w, d);
            nmg_nurb_s_norm(p, o->u, o->v, a->hit.hit_normal);
            rt_snurb_record(rd, fu, a);
        } else if (rt_snurb_trace()) {
            ku_log("\tNot a hit\n");
        }
        nmg_free(o, "hit");
    }
}

void isect_ray_snurb_face(struct ray_data *rd, const struct faceuse *fu,
                          const struct face_g_snurb *fg)
{
    KU_CK_MAGIC(rd, NMG_RAY_DATA_MAGIC, "ray data");
    NMG_CK_FACEUSE(fu);
    NMG_CK_FACE_G_SNURB(fg);
    plane_t pl1, pl2;
    vect_t d;
    KN_VMOVE(d, rd->rd_ray->r_dir);
    nmg_rt_unitize(d);
    kn_vec_ortho(pl1, d);
    pl1[3] = KN_VDOT(pl1, rd->rd_ray->r_pt);
    KN_VCROSS(pl2, pl1, d);
    pl2[3] = KN_VDOT(pl2, rd->rd_ray->r_pt);
    if (rt_snurb_trace())
        ku_log("isect_ray_snurb_face: using planes (%g %g %g %g) (%g %g %g %g)\n", pl1[0],
               pl1[1], pl1[2], pl1[3], pl2[0], pl2[1], pl2[2], pl2[3]);
    struct ku_list bezier;
    ku_list_init(&bezier);
    nmg_nurb_bezier(&bezier, fg);
    while (!ku_list_is_empty(&bezier)) {
        struct face_g_snurb *p = (struct face_g_snurb *)bezier.forw;
        ku_list_dequeue(&p->l);
        point_t P[4];
        if (rt_snurb_is_flat(rd, p, P))
            rt_snurb_flat_patch(rd, fu, p, P);
        else
            rt_snurb_general_patch(rd, fu, p, pl1, pl2);
        nmg_nurb_free_snurb(p);
    }
}
