/*
 * metaball_field.cpp: the metaball's scalar field: its value, the inside
 * test, the radius that provably bounds the solid, the check every walk
 * of the field makes first, the crossing bisection and the normal.
 *
 * Invariant: rt_metaball_bounding_radius returns a radius beyond which
 * the field is below the threshold (or INFINITY when none exists), so
 * marches started outside it start outside the solid, and every loop here
 * has a fixed bound.
 */
#include "virer/primitives/metaball.h"

#include <math.h>

#include "ku/log.h"

/* Halvings of a crossing bracket: far past the 53 bits of a double. */
#define METABALL_MAX_HALVINGS 200

static const char *const metaball_field_names[3] = { "Metaball", "Isopotential", "Blob" };

int rt_metaball_count(const struct rt_metaball_internal *mb)
{
    const struct ku_list *lp;
    int n = 0;

    if (mb->metaball_ctrl_head.magic == 0 || !mb->metaball_ctrl_head.forw)
        return 0;
    for (lp = mb->metaball_ctrl_head.forw; lp && lp != &mb->metaball_ctrl_head; lp = lp->forw)
        n++;
    return n;
}

fastf_t rt_metaball_point_value(const point_t p, const struct rt_metaball_internal *mb)
{
    const struct wdb_metaball_pnt *mp;
    fastf_t v = 0.0;

    RT_CK_METABALL(mb);
    if (mb->method == METABALL_METABALL) {
        ku_log("ERROR: rt_metaball_point_value_metaball() is not implemented\n");
        return 0.0;
    }
    KU_LIST_FOR(mp, const struct wdb_metaball_pnt, &mb->metaball_ctrl_head)
    {
        vect_t d;
        KN_VSUB2(d, p, mp->coord);
        double d2 = KN_MAGSQ(d);
        if (mb->method == METABALL_ISOPOTENTIAL)
            v += fabs(mp->strength) * mp->strength / d2;
        else if (mb->method == METABALL_BLOB)
            v += exp(mp->blobbiness * (1.0 - d2 / (mp->strength * mp->strength)));
    }
    return v;
}

int rt_metaball_point_inside(const point_t p, const struct rt_metaball_internal *mb)
{
    return rt_metaball_point_value(p, mb) >= mb->threshold;
}

/* The middle of the control points' box into c. */
static void metaball_field_center(point_t c, const struct rt_metaball_internal *mb)
{
    const struct wdb_metaball_pnt *mp;
    point_t lo = { INFINITY, INFINITY, INFINITY }, hi = { -INFINITY, -INFINITY, -INFINITY };

    KU_LIST_FOR(mp, const struct wdb_metaball_pnt, &mb->metaball_ctrl_head)
    KN_VMINMAX(lo, hi, mp->coord);
    KN_VSET(c, 0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2]));
}

fastf_t rt_metaball_bounding_radius(point_t *center, fastf_t t,
                                    const struct rt_metaball_internal *mb)
{
    const struct wdb_metaball_pnt *mp;
    double far = 0.0, sum_sq = 0.0, reach = 0.0;
    int n;

    RT_CK_METABALL(mb);
    n = rt_metaball_count(mb);
    if (n == 0)
        return -1.0;
    metaball_field_center(*center, mb);
    if (!(t > 0.0))
        return INFINITY;
    KU_LIST_FOR(mp, const struct wdb_metaball_pnt, &mb->metaball_ctrl_head)
    {
        vect_t d;
        KN_VSUB2(d, mp->coord, *center);
        far = fmax(far, KN_MAGNITUDE(d));
        switch (mb->method) {
        case METABALL_ISOPOTENTIAL:
            /* each term is below s^2 / rho^2 beyond rho of its point */
            if (mp->strength > 0.0)
                sum_sq += mp->strength * mp->strength;
            break;
        case METABALL_BLOB:
            /* each term is at most t / n beyond this reach of its point */
            if (!(mp->blobbiness > 0.0))
                return INFINITY;
            reach = fmax(reach,
                         fabs(mp->strength) * sqrt(fmax(0.0, 1.0 + log(n / t) / mp->blobbiness)));
            break;
        default: reach = fmax(reach, fabs(mp->strength) / t); break;
        }
    }
    if (mb->method == METABALL_ISOPOTENTIAL)
        reach = sqrt(sum_sq / t);
    return far + reach;
}

/* 1 when every number mb holds is finite. */
static int metaball_field_finite(const struct rt_metaball_internal *mb)
{
    const struct wdb_metaball_pnt *mp;

    if (!isfinite(mb->threshold))
        return 0;
    KU_LIST_FOR(mp, const struct wdb_metaball_pnt, &mb->metaball_ctrl_head)
    {
        if (!isfinite(mp->strength) || !isfinite(mp->blobbiness) ||
            !isfinite(mp->coord[0] + mp->coord[1] + mp->coord[2]) || !isfinite(KN_MAGSQ(mp->coord)))
            return 0;
    }
    return 1;
}

int rt_metaball_check(const struct rt_metaball_internal *mb, const char *who)
{
    point_t c;
    double r;

    RT_CK_METABALL(mb);
    if (rt_metaball_count(mb) == 0) {
        ku_log("%s: metaball has no control points\n", who);
        return RT_METABALL_REFUSED;
    }
    if (mb->method < METABALL_ISOPOTENTIAL || mb->method > METABALL_BLOB) {
        ku_log("%s: method %d (%s) has no field function\n", who, mb->method,
               mb->method == METABALL_METABALL ? metaball_field_names[0] : "unknown");
        return RT_METABALL_REFUSED;
    }
    if (!metaball_field_finite(mb)) {
        ku_log("%s: metaball holds a number that is not finite\n", who);
        return RT_METABALL_REFUSED;
    }
    if (!(mb->threshold > 0.0)) {
        ku_log("%s: threshold %g is not positive: the solid is unbounded\n", who, mb->threshold);
        return RT_METABALL_REFUSED;
    }
    r = rt_metaball_bounding_radius(&c, mb->threshold, mb);
    if (!isfinite(r) || !isfinite(KN_MAGSQ(c))) {
        ku_log("%s: the field has no bound (a blobbiness that is not positive)\n", who);
        return RT_METABALL_REFUSED;
    }
    if (!(r > 0.0)) {
        ku_log("%s: the field reaches the threshold nowhere\n", who);
        return RT_METABALL_REFUSED;
    }
    return 0;
}

void rt_metaball_find_crossing(point_t *out, const struct rt_metaball_internal *mb, const point_t a,
                               const point_t b, fastf_t step, fastf_t final_step)
{
    point_t lo, hi, mid;
    int i, lo_in;

    KN_VMOVE(lo, a);
    KN_VMOVE(hi, b);
    lo_in = rt_metaball_point_inside(lo, mb);
    if (lo_in == rt_metaball_point_inside(hi, mb)) {
        /* the march's strict tests let a step land on the surface itself
         * (V(a) == threshold, judged inside here): that end is the crossing */
        KN_VMOVE(*out, lo);
        return;
    }
    for (i = 0;; i++) {
        KN_VSET(mid, 0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2]));
        if (step < final_step || i >= METABALL_MAX_HALVINGS)
            break;
        /* keep the half whose ends differ */
        if (rt_metaball_point_inside(mid, mb) == lo_in)
            KN_VMOVE(lo, mid);
        else
            KN_VMOVE(hi, mid);
        step *= 0.5;
    }
    KN_VMOVE(*out, mid);
}

void rt_metaball_gradient(vect_t *n, const point_t p, const struct rt_metaball_internal *mb)
{
    const struct wdb_metaball_pnt *mp;
    vect_t g = { 0, 0, 0 };
    double m2;

    RT_CK_METABALL(mb);
    if (mb->method == METABALL_METABALL) {
        ku_log("Sorry, strict metaballs are not yet implemented\n");
    } else if (mb->method != METABALL_ISOPOTENTIAL && mb->method != METABALL_BLOB) {
        ku_log("unknown metaball method\n");
    } else {
        KU_LIST_FOR(mp, const struct wdb_metaball_pnt, &mb->metaball_ctrl_head)
        {
            vect_t d;
            double d2, f;
            KN_VSUB2(d, p, mp->coord);
            d2 = KN_MAGSQ(d);
            if (mb->method == METABALL_ISOPOTENTIAL) {
                f = fabs(mp->strength) * mp->strength / (d2 * d2);
            } else {
                double s2 = mp->strength * mp->strength;
                f = (2.0 * mp->blobbiness / s2) * exp(mp->blobbiness * (1.0 - d2 / s2));
            }
            KN_VJOIN1(g, g, f, d);
        }
    }
    m2 = KN_MAGSQ(g);
    if (sqrt(m2) < 1.0 / 4503599627370496.0) /* shorter than 2^-52 */
        KN_VSETALL(g, 0.0);
    else if (!(fabs(m2 - 1.0) <= 1.0 / 8388608.0)) /* 2^-23 */
        KN_VSCALE(g, g, 1.0 / sqrt(m2));
    KN_VMOVE(*n, g);
}
