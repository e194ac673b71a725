/*
 * seeded_solid.h: one solid of a seeded shooter scene, written to a
 * database: a sphere, ellipsoid, torus, cylinder, truncated cone, box,
 * parallelepiped or half-space at a point, of a size, in a frame drawn
 * from the scene's random stream.  The same stream gives the same solid.
 */
#ifndef SEEDED_SOLID_H
#define SEEDED_SOLID_H

#include <random>
#include <string>

#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/half.h"
#include "virer/primitives/tor.h"
#include "virer/wdb.h"
#include "zovavo/wdb.h"

/* Kinds of seeded_solid. */
enum {
    SEEDED_SPHERE,
    SEEDED_ELLIPSOID,
    SEEDED_TORUS,
    SEEDED_CYLINDER,
    SEEDED_CONE,
    SEEDED_BOX,
    SEEDED_PARALLELEPIPED,
    SEEDED_HALF_NEAR,   /* a half-space through c, moved by up to 0.3 r */
    SEEDED_HALF_BEHIND, /* a half-space whose plane lies 4 r behind c */
    SEEDED_FINITE_KINDS = SEEDED_HALF_NEAR
};

/* Store solid name of kind at c of size r, in a frame drawn from rng
 * (the same draws whatever the kind): 0, or the writer's negative answer. */
static inline int seeded_solid(struct rt_wdb *wdbp, const std::string &name, std::mt19937 &rng,
                               int kind, const double c[3], double r)
{
    std::uniform_real_distribution<double> u(-1, 1);
    double a[3] = { u(rng), u(rng), u(rng) }, b[3], n[3];
    kn_vec_unitize(a);
    double t[3] = { a[1], a[2] - 0.3, a[0] + 0.7 };
    KN_VCROSS(b, a, t);
    kn_vec_unitize(b);
    KN_VCROSS(n, a, b);
    switch (kind) {
    case SEEDED_SPHERE:
    case SEEDED_ELLIPSOID: {
        struct rt_ell_internal *ell =
            (struct rt_ell_internal *)ku_calloc(1, sizeof(*ell), "test ell");
        ell->magic = RT_ELL_INTERNAL_MAGIC;
        KN_VMOVE(ell->v, c);
        if (kind == SEEDED_SPHERE) {
            KN_VSET(ell->a, r, 0, 0);
            KN_VSET(ell->b, 0, r, 0);
            KN_VSET(ell->c, 0, 0, r);
        } else {
            KN_VSCALE(ell->a, a, r);
            KN_VSCALE(ell->b, b, 0.6 * r);
            KN_VSCALE(ell->c, n, 0.4 * r);
        }
        return wdb_export(wdbp, name.c_str(), ell, kind == SEEDED_SPHERE ? ID_SPH : ID_ELL, 1.0);
    }
    case SEEDED_TORUS: {
        struct rt_tor_internal *tor =
            (struct rt_tor_internal *)ku_calloc(1, sizeof(*tor), "test tor");
        tor->magic = RT_TOR_INTERNAL_MAGIC;
        KN_VMOVE(tor->v, c);
        KN_VMOVE(tor->h, n);
        tor->r_a = tor->r_b = r;
        tor->r_h = r * 0.3;
        KN_VSCALE(tor->a, a, r);
        KN_VSCALE(tor->b, b, r);
        return wdb_export(wdbp, name.c_str(), tor, ID_TOR, 1.0);
    }
    case SEEDED_CYLINDER:
    case SEEDED_CONE: {
        point_t base;
        vect_t h;
        KN_VJOIN1(base, c, -r, n);
        KN_VSCALE(h, n, 2 * r);
        if (kind == SEEDED_CYLINDER)
            return mk_rcc(wdbp, name.c_str(), base, h, 0.6 * r);
        return mk_trc_h(wdbp, name.c_str(), base, h, 0.8 * r, 0.3 * r);
    }
    case SEEDED_BOX: {
        point_t lo = { c[0] - r, c[1] - 0.7 * r, c[2] - 0.4 * r };
        point_t hi = { c[0] + r, c[1] + 0.7 * r, c[2] + 0.4 * r };
        return mk_rpp(wdbp, name.c_str(), lo, hi);
    }
    case SEEDED_PARALLELEPIPED: {
        /* Corners in the order of mk_rpp: the face at v + ea, then the
         * face at v. */
        vect_t ea, eb, ec;
        KN_VSCALE(ea, a, 1.5 * r);
        KN_VSCALE(eb, b, r);
        KN_VSCALE(ec, n, 0.7 * r);
        fastf_t pt[8][3];
        for (int k = 0; k < 3; k++) {
            double v = c[k] - 0.5 * (ea[k] + eb[k] + ec[k]);
            pt[0][k] = v + ea[k];
            pt[1][k] = v + ea[k] + eb[k];
            pt[2][k] = v + ea[k] + eb[k] + ec[k];
            pt[3][k] = v + ea[k] + ec[k];
            pt[4][k] = v;
            pt[5][k] = v + eb[k];
            pt[6][k] = v + eb[k] + ec[k];
            pt[7][k] = v + ec[k];
        }
        return mk_arb8(wdbp, name.c_str(), &pt[0][0]);
    }
    default: {
        struct rt_half_internal *hf =
            (struct rt_half_internal *)ku_calloc(1, sizeof(*hf), "test half");
        hf->magic = RT_HALF_INTERNAL_MAGIC;
        KN_VMOVE(hf->eqn, a);
        hf->eqn[3] = KN_VDOT(a, c) + (kind == SEEDED_HALF_BEHIND ? -4 * r : 0.3 * r * u(rng));
        return wdb_export(wdbp, name.c_str(), hf, ID_HALF, 1.0);
    }
    }
}

#endif
