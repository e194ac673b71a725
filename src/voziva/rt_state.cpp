/*
 * rt_state.cpp: the in/out state of a ray hit on a vertex or inside an
 * edge, chosen from the faces around it.
 *
 * An edge hit looks at the left vectors of the 3-manifold faces of the
 * edge's radial fan; a vertex hit measures, for each face corner at the
 * vertex, how near that corner comes to a pole on the ray before and after
 * the vertex.  Invariant: only the record handed in is written.
 */
#include <math.h>
#include <stdio.h>

#include "kn/line.h"
#include "kn/plot.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_rt.h"

static int rt_state_trace(void)
{
    return (nmg_debug & NMG_DEBUG_RT_ISECT) != 0;
}

/* The unit ray direction of rd. */
static void rt_state_dir(vect_t d, const struct ray_data *rd)
{
    KN_VMOVE(d, rd->rd_ray->r_dir);
    nmg_rt_unitize(d);
}

/* One face of the radial fan: the OT_SAME faceuse and its edgeuse, or 0
 * when the edgeuse is passed over. */
static int rt_state_fan_face(const struct ray_data *rd, const struct edgeuse *r,
                             const struct shell *s, const struct faceuse **fup,
                             const struct edgeuse **eup, vect_t left)
{
    const struct faceuse *fu = nmg_find_fu_of_eu(r);
    if (!fu)
        return 0;
    const struct edgeuse *cand = r;
    if (fu->orientation == OT_OPPOSITE && fu->fumate_p->orientation == OT_SAME) {
        fu = fu->fumate_p;
        cand = r->eumate_p;
    }
    if (fu->orientation != OT_SAME) {
        ku_log("%s[%d]: I can't seem to find an OT_SAME faceuse\nThis must be a `dangling' "
               "face.  I'll skip it\n",
               __FILE__, __LINE__);
        return 0;
    }
    if (fu->s_p != s)
        return 0;
    if (nmg_find_eu_leftvec(left, cand) < 0) {
        ku_log("edgeuse not part of faceuse");
        return 0;
    }
    if (!nmg_rt_is_3manifold(rd, fu)) {
        ku_log("This is not a 3-Manifold face.  I'll skip it\n");
        return 0;
    }
    *fup = fu;
    *eup = cand;
    return 1;
}

int edge_hit_ray_state(struct ray_data *rd, const struct edgeuse *eu, struct nmg_hitmiss *rec)
{
    vect_t d;
    rt_state_dir(d, rd);
    rec->in_out = 0;
    const struct shell *s = nmg_find_s_of_eu(eu);
    const struct faceuse *in_fu = NULL, *out_fu = NULL;
    const struct edgeuse *in_eu = NULL, *out_eu = NULL;
    double best_in = 2.0, best_out = -1.0;
    const struct edgeuse *start = eu->e_p->eu_p, *r = start;
    do {
        const struct faceuse *fu;
        const struct edgeuse *cand;
        vect_t left;
        if (rt_state_fan_face(rd, r, s, &fu, &cand, left)) {
            double c = KN_VDOT(left, d);
            if (c < best_in) {
                best_in = c;
                in_eu = cand;
                in_fu = fu;
            }
            if (c > best_out) {
                best_out = c;
                out_eu = cand;
                out_fu = fu;
            }
        }
        r = r->eumate_p->radial_p;
    } while (r != start);
    if (!in_fu || !out_fu) {
        rec->in_out = HMG_HIT_ANY_ANY;
        rec->hit.hit_private = (void *)eu;
        rec->in_use = rec->out_use = &eu->l.magic;
        return 0;
    }
    nmg_rt_fu_normal(rec->in_normal, in_fu);
    if (KN_MAGSQ(rec->in_normal) < 2.220446049250313e-16) {
        if (rt_state_trace())
            ku_log("edge_hit_ray_state() null normal!\n");
        return -1;
    }
    double tp = rd->rd_tol->perp;
    double ci = KN_VDOT(rec->in_normal, d);
    int hi = fabs(ci) <= tp ? 0x20 : (ci < -1e-77 ? 0x40 : 0x10);
    nmg_rt_fu_normal(rec->out_normal, out_fu);
    double co = KN_VDOT(rec->out_normal, d);
    int lo = fabs(co) <= tp ? 0x02 : (co > 1e-77 ? 0x04 : 0x01);
    rec->in_out = hi | lo;
    switch (rec->in_out) {
    case HMG_HIT_OUT_IN:
    case HMG_HIT_OUT_ON:
        rec->hit.hit_private = (void *)in_eu;
        rec->in_use = rec->out_use = &in_eu->l.magic;
        break;
    case HMG_HIT_IN_OUT:
    case HMG_HIT_ON_OUT:
        rec->hit.hit_private = (void *)out_eu;
        rec->in_use = rec->out_use = &out_eu->l.magic;
        break;
    default:
        rec->hit.hit_private = (void *)in_eu;
        rec->in_use = &in_eu->l.magic;
        rec->out_use = &out_eu->l.magic;
        break;
    }
    return 0;
}

/* ---- Vertex hits ---- */

/* One face corner at a vertex V: the points A, B at distance h along its
 * two edges and their left vectors. */
struct rt_state_corner {
    point_t A, B;
    vect_t leftA, leftB;
};

/* The distance from pole P (its projection Q on the corner's plane) to
 * the corner: the height when Q lies on an edge, 0 beyond the pole's
 * foot when Q lies inside the corner, else to the nearest edge point. */
static double rt_state_pole_dist(const struct ray_data *rd, const point_t V, const point_t P,
                                 const point_t Q, struct rt_state_corner *c, const vect_t H,
                                 const char *name)
{
    double dA, dB;
    point_t pA, pB;
    int sA = kn_dist_pnt3_lseg3(&dA, pA, V, c->A, Q, rd->rd_tol);
    if (sA <= 2)
        return KN_MAGNITUDE(H);
    int sB = kn_dist_pnt3_lseg3(&dB, pB, V, c->B, Q, rd->rd_tol);
    if (sB <= 2)
        return KN_MAGNITUDE(H);
    vect_t VQ;
    KN_VSUB2(VQ, Q, V);
    const fastf_t *close = Q;
    if (sA == 3 && sB == 3) {
        double a = KN_VDOT(VQ, c->leftA), b = KN_VDOT(VQ, c->leftB);
        if (b <= a)
            close = b > -1e-77 ? Q : pB;
        else
            close = a > -1e-77 ? Q : pA;
    } else if (sA == 3 && sB == 5) {
        close = KN_VDOT(VQ, c->leftB) > -1e-77 ? Q : pB;
    } else if (sA == 5 && sB == 3) {
        close = KN_VDOT(VQ, c->leftA) > -1e-77 ? Q : pA;
    } else if (sA == 5 && sB == 5) {
        nmg_rt_unitize(VQ);
        if (dA < dB) {
            nmg_rt_unitize(c->leftA);
            close = KN_VDOT(VQ, c->leftA) > -1e-77 ? Q : pA;
        } else {
            nmg_rt_unitize(c->leftB);
            close = KN_VDOT(VQ, c->leftB) > -1e-77 ? Q : pB;
        }
    } else {
        ku_log("%s %d: So-called 'Impossible' status codes\n", __FILE__, __LINE__);
        ku_bomb("get_pole_dist_to_face() Pretending NOT to bomb\n");
    }
    double dist = kn_dist_pnt3_pnt3(P, close);
    if (rt_state_trace())
        ku_log("\t%s pole dist %g (status %d %d)\n", name, dist, sA, sB);
    return dist;
}

/* The point V + h unit(w - V). */
static void rt_state_toward(point_t out, const point_t V, const point_t w, double h)
{
    vect_t d;
    KN_VSUB2(d, w, V);
    nmg_rt_unitize(d);
    KN_VJOIN1(out, V, h, d);
}

/* Fills c for the corner of u (a vertexuse of an edgeuse of a loop). */
static void rt_state_corner_of(struct rt_state_corner *c, const struct vertexuse *u,
                               const point_t V, double h)
{
    const struct edgeuse *eu = u->up.eu_p;
    const struct ku_list *hd = &eu->up.lu_p->down_hd;
    const struct vertex *v = u->v_p;
    const struct ku_list *p = eu->l.forw;
    const struct edgeuse *e = eu;
    for (;; p = p->forw) {
        if (p == hd)
            continue;
        e = (const struct edgeuse *)p;
        if (e == eu || e->vu_p->v_p != v)
            break;
    }
    rt_state_toward(c->A, V, e->vu_p->v_p->vg_p->coord, h);
    if (nmg_find_eu_leftvec(c->leftA, eu) < 0)
        KN_VZERO(c->leftA);
    p = eu->l.back;
    for (;; p = p->back) {
        if (p == hd)
            continue;
        e = (const struct edgeuse *)p;
        if (e == eu || e->vu_p->v_p != v)
            break;
    }
    rt_state_toward(c->B, V, e->vu_p->v_p->vg_p->coord, h);
    if (nmg_find_eu_leftvec(c->leftB, e) < 0)
        KN_VZERO(c->leftB);
}

/* Under the ray trace bit, one measured corner in "vert%03d.plot3": the
 * pole line, the corner's two edges, the poles' projections labelled "N"
 * and "S", the face normal and the two left vectors.  A file that cannot
 * be made is logged and skipped. */
static void rt_state_plot_corner(const point_t NP, const point_t SP, const point_t V,
                                 const struct rt_state_corner *c, const point_t QN,
                                 const point_t QS, const vect_t N, double h)
{
    static int rt_state_plot_count = 0;
    char name[NMG_PLOT_NAME_MAX];
    FILE *fp = nmg_plot_open(name, sizeof name, "vert%03d.plot3", &rt_state_plot_count, NULL);
    if (!fp)
        return;
    double e = h / 8;
    point_t p;
    kn_plot_color(fp, 255, 55, 55);
    kn_plot3_vline(fp, NP, SP);
    kn_plot_color(fp, 55, 255, 55);
    kn_plot3_vmove(fp, c->A);
    kn_plot3_vcont(fp, V);
    kn_plot3_vcont(fp, c->B);
    kn_plot_color(fp, 255, 255, 55);
    kn_plot3_vline(fp, NP, QN);
    KN_VJOIN1(p, QN, e, N);
    kn_plot3_vmove(fp, p);
    kn_plot_label(fp, "N");
    kn_plot_color(fp, 55, 255, 255);
    kn_plot3_vline(fp, SP, QS);
    KN_VJOIN1(p, QS, -e, N);
    kn_plot3_vmove(fp, p);
    kn_plot_label(fp, "S");
    kn_plot_color(fp, 128, 128, 128);
    KN_VJOIN1(p, V, e, N);
    kn_plot3_vline(fp, V, p);
    kn_plot_color(fp, 192, 192, 192);
    KN_VJOIN1(p, c->A, e, c->leftA);
    kn_plot3_vline(fp, c->A, p);
    KN_VJOIN1(p, c->B, e, c->leftB);
    kn_plot3_vline(fp, c->B, p);
    fclose(fp);
}

int vertex_neighborhood(struct ray_data *rd, const struct vertexuse *vu, struct nmg_hitmiss *rec)
{
    vect_t d;
    rt_state_dir(d, rd);
    const fastf_t *V = vu->v_p->vg_p->coord;
    point_t mmin, mmax;
    nmg_model_bb(mmin, mmax, rd->rd_model);
    double h = -1e73;
    for (int i = 0; i < 3; i++)
        if (mmax[i] - mmin[i] > h)
            h = mmax[i] - mmin[i];
    point_t NP, SP;
    KN_VJOIN1(NP, V, -h, d);
    KN_VJOIN1(SP, V, h, d);
    vect_t H;
    KN_VSUB2(H, V, NP);
    rec->in_out = 0;
    double north_min = 1e73, south_min = 1e73;
    const struct faceuse *north_fu = NULL, *south_fu = NULL;
    const struct vertexuse *north_vu = NULL, *south_vu = NULL;
    int face_met = 0;
    const struct vertexuse *u;
    KU_LIST_FOR(u, const struct vertexuse, &vu->v_p->vu_hd)
    {
        const struct faceuse *fu = nmg_find_fu_of_vu(u);
        if (!fu) {
            if (!face_met)
                north_vu = south_vu = u;
            continue;
        }
        face_met = 1;
        if (*u->up.magic_p != NMG_EDGEUSE_MAGIC || fu->orientation != OT_SAME)
            continue;
        vect_t N;
        nmg_rt_fu_normal(N, fu);
        vect_t vn;
        KN_VSUB2(vn, V, NP);
        double t = KN_VDOT(N, vn);
        point_t QN, QS;
        KN_VJOIN1(QN, NP, t, N);
        KN_VJOIN1(QS, SP, -t, N);
        struct rt_state_corner c;
        rt_state_corner_of(&c, u, V, h);
        double dN = rt_state_pole_dist(rd, V, NP, QN, &c, H, "North");
        if (dN < north_min) {
            north_min = dN;
            north_fu = fu;
            north_vu = u;
        }
        double dS = rt_state_pole_dist(rd, V, SP, QS, &c, H, "South");
        if (rt_state_trace())
            rt_state_plot_corner(NP, SP, V, &c, QN, QS, N, h);
        if (dS < south_min) {
            south_min = dS;
            south_fu = fu;
            south_vu = u;
        }
    }
    if (!face_met || !north_fu || !south_fu) {
        /* wire uses only, or faces without a measurable corner */
        rec->in_out = HMG_HIT_ANY_ANY;
        if (!north_vu)
            north_vu = vu;
        rec->in_use = rec->out_use = &north_vu->l.magic;
        KN_VREVERSE(rec->hit.hit_normal, d);
        return 0;
    }
    double tp = rd->rd_tol->perp;
    vect_t w;
    nmg_rt_fu_normal(rec->in_normal, north_fu);
    KN_VSUB2(w, NP, V);
    double sN = KN_VDOT(rec->in_normal, w);
    int hi = fabs(sN) <= tp ? 0x20 : (sN > 1e-77 ? 0x40 : 0x10);
    nmg_rt_fu_normal(rec->out_normal, south_fu);
    KN_VSUB2(w, SP, V);
    double sS = KN_VDOT(rec->out_normal, w);
    int lo = fabs(sS) <= tp ? 0x02 : (sS > 1e-77 ? 0x04 : 0x01);
    rec->in_out = hi | lo;
    rec->in_use = &north_vu->l.magic;
    rec->out_use = &south_vu->l.magic;
    if (rec->in_out == HMG_HIT_IN_OUT || rec->in_out == HMG_HIT_ON_OUT)
        rec->hit.hit_private = (void *)south_vu;
    else
        rec->hit.hit_private = (void *)north_vu;
    if (rt_state_trace())
        ku_log("vertex_neighborhood: %s\n", nmg_rt_inout_str(rec->in_out));
    return 0;
}
