/*
 * cline_ray.cpp: the line element's ray slots: preparation, the shot by
 * the line element's closest-approach rules, normal, curvature, surface
 * parameters, print, free and box.
 *
 * Invariant: the prepared element's axis is at least the distance
 * tolerance long, so the closest-approach routine always gets a direction;
 * the per-ray slots only read the cline_specific and take segments from
 * the caller's resource.
 */
#include "virer/primitives/cline_ray.h"

#include <math.h>
#include <stdio.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/line.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/cline.h"
#include "virer/primitives/common/prim.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* Rays whose |cos| to the axis lies within this of 1 miss. */
#define CLINE_PARALLEL 0.001
/* A coordinate's rounding, 2^-52 of it, with a margin of 2^8. */
#define CLINE_ROUNDING (256.0 * 2.220446049250313e-16)

// Turns a line element (a point, a height vector, a radius and an optional wall thickness) into
// something rays can be shot at. Preparation refuses records whose numbers cannot be resolved,
// then hangs a cline_specific on the soltab, which the shot reads and the free slot gives back.
// The shot works from the closest approach of ray and axis, and leaves the axis direction and a
// surface number in its hits. The normal is built from those and the ray, and the curvature needs
// that normal, so the order is prep, shot, normal, curvature.
static const struct kn_tol cline_ray_default_tol = KN_TOL_INIT_DEFAULT;

static const char *cline_ray_name(const struct soltab *stp)
{
    return stp->st_dp ? stp->st_dp->d_namep : "?";
}

int rt_cline_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    // Without an rt_i the file's default tolerance stands in, so tol is usable in every check
    // below.
    const struct kn_tol *tol = rtip ? &rtip->rti_tol : &cline_ray_default_tol;
    const struct rt_cline_internal *cli;
    struct cline_specific *cs;
    double len;

    RT_CK_DB_INTERNAL(ip);
    cli = (const struct rt_cline_internal *)ip->idb_ptr;
    RT_CK_CLINE(cli);
    if (rtip)
        RT_CK_RTI(rtip);
    {
        const fastf_t vals[8] = { cli->v[0], cli->v[1], cli->v[2],   cli->h[0],
                                  cli->h[1], cli->h[2], cli->radius, cli->thickness };
        if (!rt_prim_finite(vals, 8, "rt_cline_prep")) {
            ku_log("rt_cline_prep: line element %s refused\n", cline_ray_name(stp));
            return RT_CLINE_REFUSED;
        }
    }
    len = KN_MAGNITUDE(cli->h);
    // Finite components can still overflow when squared: a height of 1e200 gives an infinite
    // length. The second test is the very expression stored later as the bounding radius.
    if (!isfinite(len) || !isfinite(sqrt(cli->radius * cli->radius + len * len / 4.0))) {
        ku_log("rt_cline_prep: line element %s is too large to trace\n", cline_ray_name(stp));
        return RT_CLINE_REFUSED;
    }
    {
        // |V| + len bounds the distance of both axis ends from the origin. With a distance
        // tolerance of 0.0005, far must stay below about 8.8e9. The negated comparison also
        // refuses a NaN.
        double far = fmax(fabs(cli->radius), KN_MAGNITUDE(cli->v) + len);
        if (!(far * CLINE_ROUNDING < tol->dist)) {
            ku_log("rt_cline_prep: line element %s lies beyond what the distance tolerance "
                   "resolves\n",
                   cline_ray_name(stp));
            return RT_CLINE_REFUSED;
        }
    }
    if (!(len >= tol->dist)) {
        ku_log("rt_cline_prep: line element %s has an axis of length %g, below the distance "
               "tolerance %g\n",
               cline_ray_name(stp), len, tol->dist);
        return RT_CLINE_REFUSED;
    }
    // Every refusal returns above this point, so a refused element has no allocation to release
    // and its st_specific is left as it was.
    cs = (struct cline_specific *)ku_calloc(1, sizeof(*cs), "cline_specific");
    KN_VMOVE(cs->V, cli->v);
    KN_VMOVE(cs->height, cli->h);
    cs->radius = cli->radius;
    cs->thickness = cli->thickness;
    KN_VMOVE(cs->unit_height, cli->h);
    // Cannot divide by zero: far is at least 0, so passing the rounding test means tol->dist is
    // positive, and len is no smaller than that.
    kn_vec_unitize(cs->unit_height);
    stp->st_specific = cs;
    KN_VJOIN1(stp->st_center, cli->v, 0.5, cli->h);
    // The sphere about the axis midpoint reaches the end rims: radius 3 and length 8 give sqrt(9 +
    // 16) = 5.
    stp->st_aradius = stp->st_bradius = sqrt(cli->radius * cli->radius + len * len / 4.0);
    rt_cline_bbox(ip, &stp->st_min, &stp->st_max, tol);
    return 0;
}

/* Append the segment in .. out to seghead. */
static void cline_ray_seg(struct seg *seghead, struct soltab *stp, struct application *ap,
                          const struct cline_specific *cs, double in, double out)
{
    struct seg *segp = rt_seg_take(ap->a_resource);
    rt_seg_append(seghead, segp, stp, in, out);
    // The sign of the surface number tells rt_cline_norm which way to turn the normal, and
    // hit_vpriv carries the axis to it, so it needs nothing from the soltab.
    segp->seg_in.hit_surfno = RT_CLINE_SURF_IN;
    segp->seg_out.hit_surfno = RT_CLINE_SURF_OUT;
    KN_VMOVE(segp->seg_in.hit_vpriv, cs->unit_height);
    KN_VMOVE(segp->seg_out.hit_vpriv, cs->unit_height);
}

// Returns the number of segments appended: 0 for a miss, 1 for a solid element, 2 when a thickness
// is set. The ray direction must be of unit length, since c is taken as a cosine and distances as
// lengths along the ray.
int rt_cline_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct cline_specific *cs = (const struct cline_specific *)stp->st_specific;
    fastf_t dist[3];
    point_t pt1, pt2, top;
    vect_t rel;
    double c, q, half, L, w0, w1, lo, hi, a, b;

    KU_ASSERT(seghead != NULL);
    c = KN_VDOT(rp->r_dir, cs->unit_height);
    // Keeps the division by sqrt(1 - c * c) below bounded: at |c| = 0.999 the divisor is still
    // about 0.045.
    if (fabs(fabs(c) - 1.0) < CLINE_PARALLEL)
        return 0;
    kn_distsq_line3_line3(dist, cs->V, cs->height, rp->r_pt, rp->r_dir, pt1, pt2);
    q = dist[2];
    // dist[0] is a fraction of the height vector, so 0 to 1 spans the element. A ray whose closest
    // approach falls beyond an end misses, even if it would cross the end disc.
    if (q > cs->radius * cs->radius || dist[0] < 0.0 || dist[0] > 1.0)
        return 0;
    // Half the chord across the circular section, then stretched by the ray's slant. With radius 5
    // and q = 9, half is 4; at 30 degrees to the axis the sine is 0.5 and L is 8.
    half = q > 0.0 ? sqrt(cs->radius * cs->radius - q) : cs->radius;
    L = half / sqrt(1.0 - c * c);
    KN_VADD2(top, cs->V, cs->height);
    KN_VSUB2(rel, cs->V, rp->r_pt);
    w0 = KN_VDOT(rel, rp->r_dir);
    KN_VSUB2(rel, top, rp->r_pt);
    w1 = KN_VDOT(rel, rp->r_dir);
    // Limits the chord near the ends to the axis ends' projections on the ray, widened by the
    // radius. Continuing the example with dist[1] = 20 and a height of 2 centred there, 12..28 is
    // cut to about 14.13..25.87.
    lo = fmin(w0, w1) - cs->radius;
    hi = fmax(w0, w1) + cs->radius;
    a = fmax(dist[1] - L, lo);
    b = fmin(dist[1] + L, hi);
    if (cs->thickness <= 0.0) {
        cline_ray_seg(seghead, stp, ap, cs, a, b);
        return 1;
    }
    // The thickness is laid off along the ray, not square to the wall: a chord 12..28 with
    // thickness 1 gives 12..13 and 27..28.
    cline_ray_seg(seghead, stp, ap, cs, a, a + cs->thickness);
    cline_ray_seg(seghead, stp, ap, cs, b - cs->thickness, b);
    return 2;
}

void rt_cline_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    vect_t across;
    double dot;

    (void)stp;
    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    KN_VCROSS(across, rp->r_dir, hitp->hit_vpriv);
    // (dir x axis) x axis is the ray direction's part across the axis, reversed. It depends on the
    // ray and axis but not on where the hit lies. The shot's parallel test keeps it from
    // vanishing.
    KN_VCROSS(hitp->hit_normal, across, hitp->hit_vpriv);
    kn_vec_unitize(hitp->hit_normal);
    dot = KN_VDOT(hitp->hit_normal, rp->r_dir);
    // A positive surface number ends with a normal against the ray, a negative one with a normal
    // along it.
    if ((hitp->hit_surfno > 0 && dot > 0.0) || (hitp->hit_surfno < 0 && dot < 0.0))
        KN_VREVERSE(hitp->hit_normal, hitp->hit_normal);
}

void rt_cline_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    (void)stp;
    cvp->c1 = cvp->c2 = 0.0;
    // Reads hit_normal, so rt_cline_norm must have run on this hit first. With both curvatures
    // zero, any direction across the normal serves.
    kn_vec_ortho(cvp->pdir, hitp->hit_normal);
}

void rt_cline_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    (void)ap;
    (void)stp;
    (void)hitp;
    uvp->u = uvp->v = 0.0;
    uvp->du = uvp->dv = 0.0;
}

void rt_cline_print(const struct soltab *stp)
{
    const struct cline_specific *cs = (const struct cline_specific *)stp->st_specific;

    /* fixed texts, to the end of the function */
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", cs->V[0], cs->V[1], cs->V[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Height", cs->height[0], cs->height[1],
            cs->height[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Unit Height", cs->unit_height[0],
            cs->unit_height[1], cs->unit_height[2]);
    ku_log("Radius: %g\n", cs->radius);
    if (cs->thickness > 0.0)
        ku_log("Plate Mode Thickness: %g\n", cs->thickness);
    else
        ku_log("Volume mode\n");
}

void rt_cline_free(struct soltab *stp)
{
    rt_prim_free_specific(stp, "cline_specific");
}

// Widens the box of the two axis ends by the radius on every axis, whatever the tilt, so it
// encloses the cylinder but may be loose. V at the origin, height (0, 0, 10) and radius 2 give z
// from -2 to 12.
int rt_cline_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    const struct rt_cline_internal *cli;
    point_t top;

    (void)tol;
    RT_CK_DB_INTERNAL(ip);
    cli = (const struct rt_cline_internal *)ip->idb_ptr;
    RT_CK_CLINE(cli);
    KN_VADD2(top, cli->v, cli->h);
    for (int k = 0; k < 3; k++) {
        (*min)[k] = fmin(cli->v[k], top[k]) - cli->radius;
        (*max)[k] = fmax(cli->v[k], top[k]) + cli->radius;
    }
    return 0;
}
