/*
 * bot_tri.h: the one ray/triangle test of every triangle-mesh shot path
 * (whole mesh, pieces, engine) and the hit it records, for both record
 * precisions.  Private to the bot folder.
 *
 * Invariant: the test is watertight: a vertex enters it only through
 * bot_tri_vertex_2d, which depends on the vertex and the ray alone, so two
 * triangles that share an edge compute that edge's function from the very
 * same numbers (up to sign) and a ray can slip between them only when it
 * is parallel to both.  Vertices are the prepared state's copy, widened to
 * double; the arithmetic is double for both precisions.
 */
#ifndef VIRER_PRIMITIVES_BOT_BOT_TRI_H
#define VIRER_PRIMITIVES_BOT_BOT_TRI_H

#include <math.h>

#include "virer/primitives/bot_ray.h"
#include "virer/rt_ray.h"

/* A triangle parallel to the ray within this |N . d| is never hit. */
#define BOT_TRI_PARALLEL 1e-9

/* A ray prepared for the test: the axis of the largest direction component
 * becomes the depth axis kz, and the shear (sx, sy) takes the direction
 * onto it; kx, ky are ordered to keep the winding. */
struct bot_tri_ray {
    double o[3];
    double d[3];
    int kx, ky, kz;
    double sx, sy, sz;
};

/* Prepare r for the ray from o along d (any non-zero length). */
static inline void bot_tri_ray_init(struct bot_tri_ray *r, const double o[3], const double d[3])
{
    for (int i = 0; i < 3; i++) {
        r->o[i] = o[i];
        r->d[i] = d[i];
    }
    int kz = 0;
    if (fabs(d[1]) > fabs(d[kz]))
        kz = 1;
    if (fabs(d[2]) > fabs(d[kz]))
        kz = 2;
    int kx = (kz + 1) % 3, ky = (kx + 1) % 3;
    if (d[kz] < 0) {
        int s = kx;
        kx = ky;
        ky = s;
    }
    r->kx = kx;
    r->ky = ky;
    r->kz = kz;
    r->sx = d[kx] / d[kz];
    r->sy = d[ky] / d[kz];
    r->sz = 1.0 / d[kz];
}

/* The vertex p relative to the ray start, sheared into the ray's frame:
 * q[0], q[1] across the ray, q[2] the unscaled depth. */
template <class V>
static inline void bot_tri_vertex_2d(const struct bot_tri_ray *r, const V *p, double q[3])
{
    double px = (double)p[r->kx] - r->o[r->kx];
    double py = (double)p[r->ky] - r->o[r->ky];
    double pz = (double)p[r->kz] - r->o[r->kz];
    q[0] = px - r->sx * pz;
    q[1] = py - r->sy * pz;
    q[2] = pz;
}

/* Whether a triangle owns the points of its edge p -> q (edge function f)
 * that the ray meets: always off the edge; on it (f exactly 0) only when
 * the edge, turned to the triangle's facing in the ray's view, points
 * into a fixed half-plane.  Two triangles that share the edge see it in
 * opposite directions when they face alike, so exactly one owns it, and
 * in one direction when the surface folds there, so both or neither do:
 * a ray through an edge or a vertex crosses once or touches evenly. */
static inline int bot_tri_owns(double f, const double p[3], const double q[3], double det)
{
    if (f != 0)
        return 1;
    double dx = q[0] - p[0], dy = q[1] - p[1];
    if (det < 0) {
        dx = -dx;
        dy = -dy;
    }
    return dy > 0 || (dy == 0 && dx > 0);
}

/* 1 when the ray meets triangle (a, b, c): *t the distance in units of the
 * direction's length, *u and *v the weights of b and c.  slack > 0 (an
 * oriented solid's edge slack, in the units of (B - A) x (C - A) . d)
 * also accepts points just outside the edges, but never farther than los
 * outside the triangle's box. */
template <class V>
static inline int bot_tri_test(const struct bot_tri_ray *r, const V *a, const V *b, const V *c,
                               double slack, double los, double *t, double *u, double *v)
{
    double qa[3], qb[3], qc[3];
    bot_tri_vertex_2d(r, a, qa);
    bot_tri_vertex_2d(r, b, qb);
    bot_tri_vertex_2d(r, c, qc);
    double U = qc[0] * qb[1] - qc[1] * qb[0];
    double W = qb[0] * qa[1] - qb[1] * qa[0];
    double Vw = qa[0] * qc[1] - qa[1] * qc[0];
    double det = U + Vw + W;
    if (!(det > 0 || det < 0))
        return 0; /* parallel, or not a number */
    double e = slack * fabs(r->sz);
    int outside;
    if (det > 0) {
        if (U < -e || Vw < -e || W < -e)
            return 0;
        outside = U < 0 || Vw < 0 || W < 0;
    } else {
        if (U > e || Vw > e || W > e)
            return 0;
        outside = U > 0 || Vw > 0 || W > 0;
    }
    if (e == 0 && !(bot_tri_owns(U, qc, qb, det) && bot_tri_owns(Vw, qa, qc, det) &&
                    bot_tri_owns(W, qb, qa, det)))
        return 0;
    double T = r->sz * (U * qa[2] + Vw * qb[2] + W * qc[2]);
    double inv = 1.0 / det;
    *t = T * inv;
    *u = Vw * inv;
    *v = W * inv;
    if (outside) {
        /* slack used: the point must stay within los of the triangle's box */
        for (int i = 0; i < 3; i++) {
            double p = r->o[i] + *t * r->d[i];
            double lo = fmin((double)a[i], fmin((double)b[i], (double)c[i])) - los;
            double hi = fmax((double)a[i], fmax((double)b[i], (double)c[i])) + los;
            if (!(p >= lo && p <= hi))
                return 0;
        }
    }
    return 1;
}

/* N . d of prepared triangle tri. */
template <class TRI> static inline double bot_tri_dn(const struct bot_tri_ray *r, const TRI *tri)
{
    return (double)tri->tri_N[0] * r->d[0] + (double)tri->tri_N[1] * r->d[1] +
           (double)tri->tri_N[2] * r->d[2];
}

/* The hit of triangle tri at distance t + corr with weights u, v. */
template <class TRI>
static inline void bot_tri_fill(struct hit *h, const TRI *tri, double dn, double t, double u,
                                double v, double corr, struct xray *rayp)
{
    h->hit_magic = RT_HIT_MAGIC;
    h->hit_dist = t + corr;
    h->hit_vpriv[0] = dn;
    h->hit_vpriv[1] = u;
    h->hit_vpriv[2] = v;
    h->hit_private = (void *)tri;
    h->hit_surfno = tri->tri_surfno;
    h->hit_rayp = rayp;
}

/* Test prepared triangle tri (vertices from verts) against r; on a hit
 * fill *h (distance t + corr) and return 1. */
template <class TRI, class V>
static inline int bot_tri_shoot(const struct bot_tri_ray *r, const TRI *tri, const V *verts,
                                double slack, double los, double corr, struct xray *rayp,
                                struct hit *h)
{
    double dn = bot_tri_dn(r, tri);
    if (fabs(dn) < BOT_TRI_PARALLEL)
        return 0;
    double t, u, v;
    if (!bot_tri_test(r, verts + 3 * (size_t)tri->tri_v[0], verts + 3 * (size_t)tri->tri_v[1],
                      verts + 3 * (size_t)tri->tri_v[2], slack, los, &t, &u, &v))
        return 0;
    bot_tri_fill(h, tri, dn, t, u, v, corr, rayp);
    return 1;
}

/* The resource's scratch hit table, emptied (made on first use). */
struct rt_htbl *bot_tri_scratch(struct resource *resp);

#endif /* VIRER_PRIMITIVES_BOT_BOT_TRI_H */
