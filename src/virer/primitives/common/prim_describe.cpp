/*
 * prim_describe.cpp: the number formatting of the shapes' describe texts:
 * snapped %g triples, lengths, and the direction, rotation and fallback
 * angles of a vector in whole degrees.
 *
 * Invariant: the texts written here are read back by people and compared
 * by tests byte for byte; a shape's own describe slot adds only its title
 * and the order of its lines.
 */
#include <math.h>
#include <stdio.h>

#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/primitives/common/prim.h"

double rt_prim_snap(double x)
{
    double r = nearbyint(x);
    /* + 0.0 so that a value snapped to zero prints without a sign */
    return fabs(x - r) < 1.1920928955078125e-7 ? r + 0.0 : x;
}

/* Angle in degrees whose cosine is c, with c outside [-1, 1] clamped. */
static double prim_describe_dir_angle(double c)
{
    if (c <= -1.0)
        return 180.0;
    if (c >= 1.0)
        return 0.0;
    return acos(c) * 180.0 / M_PI;
}

void rt_find_fallback_angle(double angles[5], const vect_t u)
{
    double elev;

    angles[0] = prim_describe_dir_angle(u[0]);
    angles[1] = prim_describe_dir_angle(u[1]);
    angles[2] = prim_describe_dir_angle(u[2]);
    if (u[2] >= 1.0)
        elev = M_PI / 2.0;
    else if (u[2] <= -1.0)
        elev = 3.0 * M_PI / 2.0;
    else
        elev = asin(u[2]);
    angles[4] = elev * 180.0 / M_PI;
    if (fabs(cos(elev)) <= 1e-16) {
        angles[3] = 0.0;
    } else {
        angles[3] = prim_describe_dir_angle(u[0] / cos(elev));
        if (u[1] < 0.0)
            angles[3] = 360.0 - angles[3];
    }
}

/* "\t<label> (x, y, z)" without the line end. */
static void prim_describe_triple(struct ku_vls *str, const char *label, const fastf_t *p,
                                 double mm2local)
{
    /* fixed text */
    ku_vls_printf(str, "\t%s (%g, %g, %g)", label, rt_prim_snap(p[0] * mm2local),
                  rt_prim_snap(p[1] * mm2local), rt_prim_snap(p[2] * mm2local));
}

void rt_prim_pr_point(struct ku_vls *str, const char *label, const fastf_t *p, double mm2local)
{
    prim_describe_triple(str, label, p, mm2local);
    ku_vls_strcat(str, "\n");
}

void rt_prim_pr_vector(struct ku_vls *str, const char *label, const fastf_t *v, double mm2local)
{
    prim_describe_triple(str, label, v, mm2local);
    ku_vls_printf(str, " mag=%g\n", rt_prim_snap(KN_MAGNITUDE(v) * mm2local)); /* fixed text */
}

void rt_pr_fallback_angle(struct ku_vls *str, const char *prefix, const double angles[5])
{
    ku_vls_printf(str, "%s direction cosines=(%1.f, %1.f, %1.f)\n", prefix, /* fixed text */
                  rt_prim_snap(angles[0]), rt_prim_snap(angles[1]), rt_prim_snap(angles[2]));
    ku_vls_printf(str, "%s rotation angle=%1.f, fallback angle=%1.f\n", prefix, /* fixed text */
                  rt_prim_snap(angles[3]), rt_prim_snap(angles[4]));
}

void rt_prim_pr_direction(struct ku_vls *str, const char *label, const fastf_t *v)
{
    char prefix[64];
    double ang[5];
    vect_t u;

    KN_VSCALE(u, v, 1.0 / KN_MAGNITUDE(v));
    rt_find_fallback_angle(ang, u);
    snprintf(prefix, sizeof(prefix), "\t%s", label);
    rt_pr_fallback_angle(str, prefix, ang);
}
