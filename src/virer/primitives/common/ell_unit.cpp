/*
 * ell_unit.cpp: the unit-sphere frame shared by the ellipsoid and sphere
 * ray slots (see ell_unit.h).
 *
 * Invariant: pure functions of their arguments; the only side effect is
 * the log line of a failed semi-axis check.
 */
#include "virer/primitives/common/ell_unit.h"

#include <math.h>

#include "ku/log.h"
#include "kn/mat.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* 1/(2 pi) and 1/pi, as the parameters are scaled. */
#define ELL_UNIT_INV_TWO_PI 0.15915494309189535
#define ELL_UNIT_INV_PI     0.3183098861837907

// The lengths arrive already squared, hence the comparison with dist_sq. rt_ell_unit_matrix
// divides by the same squares, so this check has to pass before that matrix is built.
int rt_ell_axes_nonzero(const char *label, const char *name, double a2, double b2, double c2,
                        const struct kn_tol *tol)
{
    if (tol->dist_sq > a2 || tol->dist_sq > b2 || tol->dist_sq > c2) {
        /* fixed text */
        ku_log("rt_%s_prep():  %s(%s) zero length A(%g), B(%g), or C(%g) vector\n", label, label,
               name, a2, b2, c2);
        return RT_ELL_AXES_BAD;
    }
    return RT_ELL_AXES_OK;
}

/* 1 when f lies strictly inside (-tol->dist, tol->dist). */
static int ell_unit_small(double f, const struct kn_tol *tol)
{
    // A NaN fails both comparisons and so counts as not small, which makes the perpendicularity
    // check reject it.
    return f > -tol->dist && f < tol->dist;
}

// The raw dot products are tested, so the tolerance bounds the cosine of the angle only when ua,
// ub and uc have unit length.
int rt_ell_axes_perpendicular(const char *label, const char *name, const vect_t ua, const vect_t ub,
                              const vect_t uc, const struct kn_tol *tol)
{
    double f;

    f = KN_VDOT(ua, ub);
    if (!ell_unit_small(f, tol)) {
        /* fixed text */
        ku_log("rt_%s_prep():  %s(%s) A not perpendicular to B, f=%f\n", label, label, name, f);
        return RT_ELL_AXES_BAD;
    }
    f = KN_VDOT(ub, uc);
    if (!ell_unit_small(f, tol)) {
        /* fixed text */
        ku_log("rt_%s_prep():  %s(%s) B not perpendicular to C, f=%f\n", label, label, name, f);
        return RT_ELL_AXES_BAD;
    }
    f = KN_VDOT(ua, uc);
    if (!ell_unit_small(f, tol)) {
        /* fixed text */
        ku_log("rt_%s_prep():  %s(%s) A not perpendicular to C, f=%f\n", label, label, name, f);
        return RT_ELL_AXES_BAD;
    }
    return RT_ELL_AXES_OK;
}

void rt_ell_unit_matrix(mat_t to_unit, const vect_t a, const vect_t b, const vect_t c)
{
    const fastf_t *axes[3] = { a, b, c };
    int row, k;

    // Only the upper 3x3 part is overwritten below, so the matrix carries no translation;
    // rt_ell_unit_uv subtracts the centre itself.
    KN_MAT_IDN(to_unit);
    for (row = 0; row < 3; row++) {
        // One factor of the length makes the axis a unit direction, the other scales its tip to 1:
        // a = (2, 0, 0) gives the row (0.5, 0, 0), which takes (2, 0, 0) to 1.
        double inv = 1.0 / KN_MAGSQ(axes[row]);
        for (k = 0; k < 3; k++)
            to_unit[4 * row + k] = axes[row][k] * inv;
    }
}

void rt_ell_unit_uv(fastf_t *u, fastf_t *v, const mat_t to_unit, const point_t center,
                    const point_t hit_point)
{
    vect_t rel, p;
    double uu;

    KN_VSUB2(rel, hit_point, center);
    KN_MAT4X3VEC(p, to_unit, rel);
    // Both angles depend only on ratios of p, so a hit point slightly off the surface needs no
    // normalizing. Here p = (0, -1, 0) gives -0.25, which the wrap below turns into 0.75.
    uu = kn_atan2(p[1], p[0]) * ELL_UNIT_INV_TWO_PI;
    if (uu < 0.0)
        uu += 1.0;
    *u = uu;
    *v = kn_atan2(p[2], sqrt(p[0] * p[0] + p[1] * p[1])) * ELL_UNIT_INV_PI + 0.5;
}

double rt_ell_uv_spread(double beam_radius, double beam_divergence, double dist, double bradius)
{
    // The beam's radius at dist as a fraction of the bounding sphere's circumference: radius 1,
    // divergence 0.01, dist 100 and bradius 1 give 2 / 6.283, about 0.318. bradius must not be
    // zero.
    return (beam_radius + beam_divergence * dist) / (KN_TWO_PI * bradius);
}

void rt_ell_unit_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                       struct application *ap, rt_ell_unit_roots_t roots)
{
    int i;

    if (ap)
        RT_CK_APPLICATION(ap);
    for (i = 0; i < n; i++) {
        double in, out;
        // segp[i] keeps its old contents here, unlike a miss, which clears seg_stp.
        if (!stp[i])
            continue;
        if (!roots(stp[i]->st_specific, rp[i], &in, &out)) {
            segp[i].seg_stp = NULL;
            continue;
        }
        rt_seg_fill(&segp[i], stp[i], in, out);
    }
}

// Reads hit_point and hit_dist, so both must be set in hitp beforehand.
void rt_ell_unit_hit_uv(struct application *ap, const struct soltab *stp, const struct hit *hitp,
                        const mat_t to_unit, const point_t center, struct hit_uv *uvp)
{
    double beam = 0.0, diverge = 0.0;

    if (ap) {
        RT_CK_APPLICATION(ap);
        beam = ap->a_beam_radius;
        diverge = ap->a_beam_divergence;
    }
    rt_ell_unit_uv(&uvp->u, &uvp->v, to_unit, center, hitp->hit_point);
    uvp->du = uvp->dv = rt_ell_uv_spread(beam, diverge, hitp->hit_dist, stp->st_bradius);
}
