/*
 * conic_cyl.cpp: what the right parabolic and hyperbolic cylinders share
 * outside their curves: the validity rule, the box, the local ray frame,
 * the candidate hits and their hand-over as one segment, the flat faces'
 * normals and curvature, the surface parameters and the print.
 *
 * Invariant: the frame takes every such cylinder onto the same local
 * shape (-1 <= x <= 0, z <= 0, y across, the curve's vertex at z = -1);
 * nothing here allocates except the segment taken from the ray's resource.
 */
#include "virer/primitives/common/conic_cyl.h"

#include <math.h>
#include <stdio.h>

#include "ku/bomb.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

enum { CC_X = 0, CC_Y = 1, CC_Z = 2 };

int rt_conic_cyl_check(const struct conic_cyl *cc, double *dot)
{
    double hmag, bmag;
    int k;

    *dot = 0.0;
    for (k = 0; k < 3; k++)
        if (!isfinite(cc->V[k]) || !isfinite(cc->H[k]) || !isfinite(cc->B[k]))
            return RT_CONIC_CYL_NOT_FINITE;
    if (!isfinite(cc->r) || (cc->hyperbolic && !isfinite(cc->c)))
        return RT_CONIC_CYL_NOT_FINITE;
    hmag = KN_MAGNITUDE(cc->H);
    bmag = KN_MAGNITUDE(cc->B);
    /* lengths whose squares overflow make a box, a frame or a curve of
     * infinities (and a wireframe walk that never ends) */
    if (!isfinite(hmag * hmag) || !isfinite(bmag * bmag) || !isfinite(cc->r * cc->r) ||
        (cc->hyperbolic && !isfinite(bmag * (bmag + 2.0 * cc->c))))
        return RT_CONIC_CYL_NOT_FINITE;
    /* a negative r or c would make the chord tolerance negative and the
     * refinements never stop, so they must be positive lengths */
    if (!(hmag >= RT_CONIC_CYL_MIN_LEN) || !(bmag >= RT_CONIC_CYL_MIN_LEN) ||
        !(cc->r >= RT_CONIC_CYL_MIN_LEN) || (cc->hyperbolic && !(cc->c >= RT_CONIC_CYL_MIN_LEN)))
        return RT_CONIC_CYL_TOO_SMALL;
    *dot = KN_VDOT(cc->H, cc->B) / (hmag * bmag);
    if (!(*dot > -0.001 && *dot < 0.001))
        return RT_CONIC_CYL_NOT_PERP;
    return RT_CONIC_CYL_OK;
}

void rt_conic_cyl_bbox(const struct conic_cyl *cc, point_t *min, point_t *max)
{
    vect_t u, ru;
    point_t p;
    int i;

    KN_VCROSS(u, cc->H, cc->B);
    kn_vec_unitize(u);
    KN_VSCALE(ru, u, cc->r);
    KN_VSETALL(*min, INFINITY);
    KN_VSETALL(*max, -INFINITY);
    for (i = 0; i < 8; i++) {
        /* bit 0: -ru, bit 1: + H, bit 2: + B */
        KN_VJOIN1(p, cc->V, (i & 1) ? -1.0 : 1.0, ru);
        if (i & 2)
            KN_VADD2(p, p, cc->H);
        if (i & 4)
            KN_VADD2(p, p, cc->B);
        KN_VMINMAX(*min, *max, p);
    }
}

void rt_conic_cyl_frame(struct conic_cyl_frame *f, const struct conic_cyl *cc, struct soltab *stp)
{
    mat_t R, Rt, S;
    double hmag = KN_MAGNITUDE(cc->H), bmag = KN_MAGNITUDE(cc->B);
    int k;

    KN_VMOVE(f->V, cc->V);
    KN_VMOVE(f->Hunit, cc->H);
    kn_vec_unitize(f->Hunit);
    KN_VMOVE(f->Bunit, cc->B);
    kn_vec_unitize(f->Bunit);
    KN_VCROSS(f->Runit, f->Bunit, f->Hunit);
    f->B_mag = bmag;

    KN_MAT_IDN(R);
    for (k = 0; k < 3; k++) {
        R[k] = -f->Hunit[k];
        R[4 + k] = f->Runit[k];
        R[8 + k] = -f->Bunit[k];
    }
    kn_mat_transpose(Rt, R);
    KN_MAT_IDN(S);
    S[0] = 1.0 / hmag;
    S[5] = 1.0 / fabs(cc->r);
    S[10] = 1.0 / bmag;
    kn_mat_mul(f->SoR, S, R);
    kn_mat_mul(f->invRoS, Rt, S);

    KN_VJOIN2(stp->st_center, cc->V, hmag * 0.5, f->Hunit, bmag * 0.5, f->Bunit);
    stp->st_aradius = stp->st_bradius = sqrt(4.0 * cc->r * cc->r + hmag * hmag + bmag * bmag) * 0.5;
}

int rt_conic_cyl_face_normal(const struct conic_cyl_frame *f, int surfno, vect_t n)
{
    switch (surfno) {
    case RT_CONIC_CYL_RECT: KN_VREVERSE(n, f->Bunit); return 1;
    case RT_CONIC_CYL_END_V: KN_VREVERSE(n, f->Hunit); return 1;
    case RT_CONIC_CYL_END_H: KN_VMOVE(n, f->Hunit); return 1;
    default: return 0;
    }
}

void rt_conic_cyl_body_normal(const struct conic_cyl_frame *f, const vect_t g, vect_t n)
{
    KN_MAT4X3VEC(n, f->invRoS, g);
    kn_vec_unitize(n);
}

void rt_conic_cyl_flat_curve(struct hit_curvature *cvp, const struct hit *hitp)
{
    kn_vec_ortho(cvp->pdir, hitp->hit_normal);
    cvp->c1 = cvp->c2 = 0.0;
}

void rt_conic_cyl_uv(const struct conic_cyl_frame *f, const struct hit *hitp, struct hit_uv *uvp)
{
    vect_t rel, p;
    double len, u;

    KN_VSUB2(rel, hitp->hit_point, f->V);
    KN_MAT4X3VEC(p, f->SoR, rel);
    len = sqrt(p[CC_Y] * p[CC_Y] + p[CC_Z] * p[CC_Z]);
    /* at the middle of the rectangle's edge the angle is undefined:
     * take the middle rather than hand out a value that is not a number */
    u = len > 0.0 ? acos(fmax(-1.0, fmin(1.0, p[CC_Y] / len))) / M_PI : 0.5;
    switch (hitp->hit_surfno) {
    case RT_CONIC_CYL_BODY:
        uvp->u = u;
        uvp->v = -p[CC_X];
        break;
    case RT_CONIC_CYL_RECT:
        uvp->u = 0.5 - 0.5 * p[CC_Y];
        uvp->v = -p[CC_X];
        break;
    case RT_CONIC_CYL_END_V:
    case RT_CONIC_CYL_END_H:
        uvp->u = u;
        uvp->v = len;
        break;
    default: break;
    }
    uvp->du = uvp->dv = 0.0;
}

void rt_conic_cyl_print(const struct conic_cyl_frame *f)
{
    /* fixed texts */
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", f->V[0], f->V[1], f->V[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Bunit", f->Bunit[0], f->Bunit[1], f->Bunit[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Hunit", f->Hunit[0], f->Hunit[1], f->Hunit[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Runit", f->Runit[0], f->Runit[1], f->Runit[2]);
    kn_mat_print("S o R", f->SoR);
    kn_mat_print("invR o S", f->invRoS);
}
