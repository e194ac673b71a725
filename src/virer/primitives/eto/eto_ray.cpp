/*
 * eto_ray.cpp: the ray-tracing slots of the elliptical torus: preparation,
 * the quartic shot, normal, principal curvature, surface parameters, print
 * and free.
 *
 * Invariant: the shot works in the own frame scaled by 1 / (r + |C|) and
 * centred at the ray's closest approach to V, so that the quartic's
 * coefficients stay of order one for tiny, huge and far-away solids; each
 * root is then polished on the implicit function in long double.  The
 * tilt of the ellipse keeps the sign of C's axial component, so the traced
 * solid is the one the wireframe draws.
 */
#include "virer/primitives/eto_ray.h"
#include "virer/primitives/common/prim.h"

#include <math.h>
#include <stdio.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/poly.h"
#include "kn/tol.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/eto.h"
#include "virer/roots.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

// Stands in for the tolerances of an rt_i when rt_eto_prep is called without one.
static const struct kn_tol eto_ray_default_tol = KN_TOL_INIT_DEFAULT;

/* Roots whose imaginary part lies within this are real. */
#define ETO_RAY_REAL_IM 1e-4

// Used in messages only; a solid with no directory entry is reported as "?".
static const char *eto_ray_name(const struct soltab *stp)
{
    return stp->st_dp ? stp->st_dp->d_namep : "?";
}

/* R: rows A, B, N unit with A orthogonal to N; invR its inverse. */
static void eto_ray_frame(struct eto_specific *eto, const vect_t nu)
{
    vect_t a, b;
    int k;

    // With b = nu x a the rows a, b, nu form a right-handed frame whose third axis is the torus
    // axis. R carries no translation, so V has to be subtracted from a point before R is applied.
    kn_vec_ortho(a, nu);
    kn_vec_unitize(a);
    KN_VCROSS(b, nu, a);
    KN_MAT_IDN(eto->R);
    for (k = 0; k < 3; k++) {
        eto->R[k] = a[k];
        eto->R[4 + k] = b[k];
        eto->R[8 + k] = nu[k];
    }
    kn_mat_transpose(eto->invR, eto->R); /* R is orthonormal */
}

// Returns 0 when the solid is ready and 1 when it is refused. The caller must have set st_functab
// already, because the bounding box is taken through its ft_bbox slot.
int rt_eto_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct kn_tol *tol = rtip ? &rtip->rti_tol : &eto_ray_default_tol;
    const struct rt_eto_internal *tip;
    struct eto_specific *eto;
    vect_t nu;
    double rc, m, t;

    RT_CK_DB_INTERNAL(ip);
    tip = (const struct rt_eto_internal *)ip->idb_ptr;
    RT_CK_ETO(tip);
    if (rtip)
        RT_CK_RTI(rtip);
    // Past this check |N|, |C|, r and rd are finite and at least 1e-8, so the divisions by rc and
    // by scale are well defined, and rd <= |C|.
    if (!eto_is_valid(tip))
        return 1;

    eto_unit_axis(nu, tip);
    rc = KN_MAGNITUDE(tip->c);
    m = KN_VDOT(tip->c, nu);
    // m is the signed axial part of C and t its radial part. For C along the axis rounding can
    // take the difference just below zero, which sqrt would turn into NaN, hence the clamp.
    t = rc * rc - m * m;
    t = t > 0.0 ? sqrt(t) : 0.0;
    // The quartic relies on this refusal: with the whole ellipse at rho >= 0, squaring rho away
    // brings in no roots from a mirrored section. For t = 3, m = 4, rd = 2.5 the section reaches
    // sqrt(9 + 4) = 3.606 from its centre, so r must be at least that.
    if (eto_overlaps_itself(tip)) {
        ku_log("eto(%s): revolved ellipse overlaps itself\n", eto_ray_name(stp)); /* fixed text */
        return 1;
    }

    eto = (struct eto_specific *)ku_calloc(1, sizeof(*eto), "eto_specific");
    KN_VMOVE(eto->V, tip->v);
    KN_VMOVE(eto->N, tip->n);
    KN_VMOVE(eto->C, tip->c);
    eto->r = tip->r;
    eto->rc = rc;
    eto->rd = tip->rd;
    eto_ray_frame(eto, nu);
    // Unit directions of the ellipse axes in the (rho, z) half-plane, the minor one being the
    // major one turned by 90 degrees. A C with radial part 3 and axial part 4 gives (0.6, 0.8) for
    // C and (-0.8, 0.6) for the minor axis.
    eto->c_dir_z = m / rc;
    eto->c_dir_rho = t / rc;
    eto->d_dir_rho = -eto->c_dir_z;
    eto->d_dir_z = eto->c_dir_rho;
    // No surface point is farther than r + |C| from V, since rd <= |C|. Dividing by this puts the
    // solid inside the unit sphere, and the same length serves as the bounding radius below.
    eto->scale = tip->r + rc;
    stp->st_specific = eto;

    KN_VMOVE(stp->st_center, tip->v);
    stp->st_aradius = stp->st_bradius = rc + tip->r;
    if (stp->st_functab->ft_bbox(ip, &stp->st_min, &stp->st_max, tol) != 0)
        return 1;
    return 0;
}

/* The ellipse's shape in units of the shot (lengths divided by scale). */
struct eto_ray_unit {
    long double r, rc, rd;
    // Direction cosines along rho and z, major axis then minor; having no length, they are not
    // divided by scale.
    long double cr, cz, dr, dz;
};

/* Implicit value rd^2 X^2 + rc^2 Y^2 - rc^2 rd^2 at c + t d and its
 * derivative along d. */
static void eto_ray_implicit(const struct eto_ray_unit *u, const long double c[3],
                             const long double d[3], long double t, long double *f, long double *df)
{
    long double x = c[0] + t * d[0], y = c[1] + t * d[1], z = c[2] + t * d[2];
    long double rho = sqrtl(x * x + y * y);
    // On the axis rho has no derivative; zero is used there instead of 0 / 0.
    long double drho = rho > 0.0L ? (x * d[0] + y * d[1]) / rho : 0.0L;
    // X and Y are the point's coordinates along the ellipse's major and minor axes, measured from
    // the section's centre at rho = r, z = 0.
    long double X = u->cr * (rho - u->r) + u->cz * z;
    long double Y = u->dr * (rho - u->r) + u->dz * z;
    long double dX = u->cr * drho + u->cz * d[2], dY = u->dr * drho + u->dz * d[2];
    long double rd2 = u->rd * u->rd, rc2 = u->rc * u->rc;

    *f = rd2 * X * X + rc2 * Y * Y - rc2 * rd2;
    *df = 2.0L * (rd2 * X * dX + rc2 * Y * dY);
}

/* Newton steps on the implicit function from t, each kept only while it
 * lowers the residual (a grazing root has no useful slope). */
static double eto_ray_polish(const struct eto_ray_unit *u, const long double c[3],
                             const long double d[3], double t0)
{
    long double t = t0, f, df;
    int i;

    eto_ray_implicit(u, c, d, t, &f, &df);
    for (i = 0; i < 4 && f != 0.0L && df != 0.0L; i++) {
        long double tn = t - f / df, fn, dfn;
        eto_ray_implicit(u, c, d, tn, &fn, &dfn);
        // A step that does not shrink the residual is dropped and the last good t is returned, so
        // the result is never worse than the start value by this measure.
        if (fabsl(fn) >= fabsl(f))
            break;
        t = tn;
        f = fn;
        df = dfn;
    }
    return (double)t;
}

/* The quartic in t along c + t d (unit frame, |d| = 1). */
static void eto_ray_quartic(kn_poly_t *q, const struct eto_ray_unit *u, const double c[3],
                            const double d[3])
{
    double r = (double)u->r, rc = (double)u->rc, rd = (double)u->rd;
    double cr = (double)u->cr, cz = (double)u->cz, dr = (double)u->dr, dz = (double)u->dz;
    // With rho the distance from the axis, rd X = C0 rho + w0 + w1 t and rc Y = D0 rho + m0 + m1
    // t, while rho^2 = J t^2 + B t + l. The implicit function then becomes E(t) + rho F(t), with E
    // = E2 t^2 + E1 t + E0 and F = F1 t + F0.
    double C0 = rd * cr, D0 = rc * dr;
    double J = d[0] * d[0] + d[1] * d[1];
    double B = 2.0 * (d[0] * c[0] + d[1] * c[1]);
    double l = c[0] * c[0] + c[1] * c[1];
    double w0 = rd * (cz * c[2] - r * cr), w1 = rd * cz * d[2];
    double m0 = rc * (dz * c[2] - r * dr), m1 = rc * dz * d[2];
    double K = C0 * C0 + D0 * D0;
    double E2 = K * J + w1 * w1 + m1 * m1;
    double E1 = K * B + 2.0 * (w0 * w1 + m0 * m1);
    double E0 = K * l + w0 * w0 + m0 * m0 - rc * rc * rd * rd;
    double F0 = 2.0 * (C0 * w0 + D0 * m0), F1 = 2.0 * (C0 * w1 + D0 * m1);

    q->magic = KN_POLY_MAGIC;
    q->degree = 4;
    // E = -rho F is squared to remove the square root in rho, leaving E^2 - F^2 rho^2 = 0.
    // Coefficients are stored with the highest power first, so coef[0] belongs to t^4.
    q->coef[0] = E2 * E2 - F1 * F1 * J;
    q->coef[1] = 2.0 * E1 * E2 - 2.0 * F0 * F1 * J - F1 * F1 * B;
    q->coef[2] = E1 * E1 + 2.0 * E0 * E2 - F0 * F0 * J - 2.0 * F0 * F1 * B - F1 * F1 * l;
    q->coef[3] = 2.0 * E0 * E1 - F0 * F0 * B - 2.0 * F0 * F1 * l;
    q->coef[4] = E0 * E0 - F0 * F0 * l;
}

// Returns the number of hits, 0, 2 or 4, and appends one segment for each pair. Segments behind
// the ray's start are appended too, with negative distances.
int rt_eto_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct eto_specific *eto = (const struct eto_specific *)stp->st_specific;
    double s = eto->scale, cor_proj, k[4];
    vect_t rel, p, d;
    double c[3];
    long double cl[3], dl[3];
    struct eto_ray_unit u;
    kn_poly_t q;
    kn_complex_t roots[4];
    int n, i, j, nk = 0;

    KU_ASSERT(seghead != NULL);
    // The projection below needs |d| = 1. The distances are measured along this unit d, so they
    // fit r_dir only if r_dir has unit length; rt_eto_norm multiplies the two.
    KN_MAT4X3VEC(d, eto->R, rp->r_dir);
    kn_vec_unitize(d);
    KN_VSUB2(rel, rp->r_pt, eto->V);
    KN_MAT4X3VEC(p, eto->R, rel);
    KN_VSCALE(p, p, 1.0 / s);
    // Signed distance from the closest approach c to the ray's start, so a root k lies at ray
    // distance (k - cor_proj) * s. For r = 3, a radial C of length 1 and a ray along x from -20
    // through V, s is 4 and cor_proj is -5; the root k = 1 gives 24, the outer surface at x = 4.
    cor_proj = KN_VDOT(p, d);
    for (i = 0; i < 3; i++) {
        c[i] = p[i] - cor_proj * d[i];
        cl[i] = c[i];
        dl[i] = d[i];
    }
    u.r = eto->r / s;
    u.rc = eto->rc / s;
    u.rd = eto->rd / s;
    u.cr = eto->c_dir_rho;
    u.cz = eto->c_dir_z;
    u.dr = eto->d_dir_rho;
    u.dz = eto->d_dir_z;
    eto_ray_quartic(&q, &u, c, d);

    n = rt_poly_roots(&q, roots, eto_ray_name(stp));
    // A negative or zero count is a silent miss; another wrong count is logged first.
    if (n != 4) {
        if (n > 0) {
            ku_log("eto:  rt_poly_roots() 4!=%d\n", n); /* fixed text */
            kn_print_roots(eto_ray_name(stp), roots, n);
        }
        return 0;
    }
    // The two roots of a nearly tangent ray can come out as a conjugate pair with a tiny imaginary
    // part; both pass this test together, which keeps the count even.
    for (i = 0; i < 4; i++)
        if (roots[i].im > -ETO_RAY_REAL_IM && roots[i].im < ETO_RAY_REAL_IM)
            k[nk++] = eto_ray_polish(&u, cl, dl, roots[i].re);
    if (nk == 0)
        return 0;
    // A line enters and leaves a closed solid in pairs, so an odd count cannot be made into
    // segments and the ray is treated as a miss.
    if (nk == 1 || nk == 3) {
        ku_log("rt_eto_shot: reduced 4 to %d roots\n", nk); /* fixed text */
        kn_print_roots(eto_ray_name(stp), roots, 4);
        return 0;
    }
    // Sorted after the polishing, which may move the roots. Neighbours then pair up as exit and
    // entry: 1, 0.5, -0.5, -1 gives the segments 0.5 to 1 and -1 to -0.5.
    for (i = 0; i < nk; i++) /* descending */
        for (j = i + 1; j < nk; j++)
            if (k[j] > k[i]) {
                double tmp = k[i];
                k[i] = k[j];
                k[j] = tmp;
            }
    for (i = 0; i < nk; i += 2) { /* the far pair first */
        struct seg *segp = rt_seg_take(ap->a_resource);
        double tin = (k[i + 1] - cor_proj) * s, tout = (k[i] - cor_proj) * s;
        rt_seg_append(seghead, segp, stp, tin, tout);
        for (j = 0; j < 3; j++) {
            // Hit point in the rotated frame, relative to V and scaled back to true length. The
            // normal, curvature and uv slots all start from it.
            segp->seg_in.hit_vpriv[j] = (c[j] + k[i + 1] * d[j]) * s;
            segp->seg_out.hit_vpriv[j] = (c[j] + k[i] * d[j]) * s;
        }
    }
    return nk;
}

void rt_eto_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct eto_specific *eto = (const struct eto_specific *)stp->st_specific;
    double x = hitp->hit_vpriv[0], y = hitp->hit_vpriv[1], z = hitp->hit_vpriv[2];
    double rho = sqrt(x * x + y * y);
    // a and b are the derivatives of the implicit function by Y and X. The chain rule turns them
    // into its slope along rho and z, and dividing by rho lets x and y spread the radial part. The
    // function grows outwards, so the normal points out.
    double a = 2.0 * eto->rc * eto->rc * (eto->d_dir_z * z + eto->d_dir_rho * (rho - eto->r));
    double b = 2.0 * eto->rd * eto->rd * (eto->c_dir_z * z + eto->c_dir_rho * (rho - eto->r));
    double k = (eto->d_dir_rho * a + eto->c_dir_rho * b) / rho;
    vect_t n;

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    KN_VSET(n, x * k, y * k, eto->d_dir_z * a + eto->c_dir_z * b);
    kn_vec_unitize(n);
    KN_MAT4X3VEC(hitp->hit_normal, eto->invR, n);
}

// Needs hit_normal, so rt_eto_norm must have run on this hit.
void rt_eto_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    const struct eto_specific *eto = (const struct eto_specific *)stp->st_specific;
    double x = hitp->hit_vpriv[0], y = hitp->hit_vpriv[1], z = hitp->hit_vpriv[2];
    double rho = sqrt(x * x + y * y), rc = eto->rc, rd = eto->rd;
    double X = eto->c_dir_rho * (rho - eto->r) + eto->c_dir_z * z;
    double Y = eto->d_dir_rho * (rho - eto->r) + eto->d_dir_z * z;
    // Squared speed of the ellipse's parametrisation at the hit. At the end of the major axis it
    // is rd^2, giving -rc / rd^2; for rc = 2, rd = 1 that is -2. The minus sign marks a surface
    // bending away from its outward normal.
    double g = rc * rc * Y * Y / (rd * rd) + rd * rd * X * X / (rc * rc);
    double c_ell = -rc * rd / (g * sqrt(g)); /* curvature of the ellipse */
    vect_t n, radial, par, mer, dir;
    double c_par;

    KN_MAT4X3VEC(n, eto->R, hitp->hit_normal);
    KN_VSET(radial, x / rho, y / rho, 0.0);
    KN_VSET(par, -radial[1], radial[0], 0.0); /* axis x radial */
    /* normal section along the parallel: -n_rho / rho */
    c_par = -KN_VDOT(n, radial) / rho;
    // Tangent along the cross section, the second principal direction. On the side facing the axis
    // the normal's radial part is negative, so c_par is positive there and the surface is a
    // saddle.
    KN_VCROSS(mer, n, par);
    kn_vec_unitize(mer);
    // c1 takes the curvature of smaller magnitude and pdir must be its direction; a tie goes to
    // the parallel.
    if (fabs(c_ell) < fabs(c_par)) {
        cvp->c1 = c_ell;
        cvp->c2 = c_par;
        KN_VMOVE(dir, mer);
    } else {
        cvp->c1 = c_par;
        cvp->c2 = c_ell;
        KN_VMOVE(dir, par);
    }
    KN_MAT4X3VEC(cvp->pdir, eto->invR, dir);
}

void rt_eto_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    const struct eto_specific *eto = (const struct eto_specific *)stp->st_specific;
    vect_t e, w;
    double s, t;

    if (ap)
        RT_CK_APPLICATION(ap);
    KN_VSET(e, hitp->hit_vpriv[0], hitp->hit_vpriv[1], 0.0);
    kn_vec_unitize(e);
    // Vector from the section's centre to the hit. Its angle s starts on the side facing the axis,
    // so u is 0 there, 0.25 straight above the centre and 0.5 on the outer side, while v runs
    // round the axis.
    KN_VJOIN1(w, hitp->hit_vpriv, -eto->r, e);
    s = atan2(w[2], -KN_VDOT(w, e));
    if (s < 0.0)
        s += 2.0 * M_PI;
    t = atan2(hitp->hit_vpriv[1], hitp->hit_vpriv[0]);
    if (t < 0.0)
        t += 2.0 * M_PI;
    uvp->u = s / (2.0 * M_PI);
    uvp->v = t / (2.0 * M_PI);
    uvp->du = uvp->dv = 0.0;
}

void rt_eto_print(const struct soltab *stp)
{
    const struct eto_specific *eto = (const struct eto_specific *)stp->st_specific;

    /* fixed text */
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", eto->V[0], eto->V[1], eto->V[2]);
    // N is printed with its stored length; the unit axis is the third row of R.
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "N", eto->N[0], eto->N[1], eto->N[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "C", eto->C[0], eto->C[1], eto->C[2]);
    ku_log("r = %f\n", eto->r);
    ku_log("rc = %f\n", eto->rc);
    ku_log("rd = %f\n", eto->rd);
    kn_mat_print("R", eto->R);
    kn_mat_print("invR", eto->invR);
    ku_log("rpp: (%g, %g, %g) to (%g, %g, %g)\n", stp->st_min[0], stp->st_min[1], stp->st_min[2],
           stp->st_max[0], stp->st_max[1], stp->st_max[2]);
}

void rt_eto_free(struct soltab *stp)
{
    rt_prim_free_specific(stp, "eto_specific");
}
