/*
 * hyp.cpp: the hyperboloid of one sheet's storage slots (a version 5 body
 * of twelve big-endian doubles; there is no version 4 form), its parse
 * table, the validity rule every other slot applies, describe, params,
 * box, volume and centroid.
 *
 * Invariant: stored bytes are outside input: a body that is not 96 bytes
 * is RT_HYP_BAD with a message, never a fatal error.  The readers and the
 * writer take any values (so every record round-trips); rt_hyp_check
 * alone decides which make a solid.  bnr is a ratio and never scaled.
 */
#include "virer/primitives/hyp.h"

#include <math.h>
#include <stddef.h>

#include "ku/external.h"
#include "ku/log.h"
#include "ku/parse.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/hyp_ray.h"

// Slots 0 to 8 hold V, H and A in that order, 9 holds b, 10 holds bnr and 11 is reserved, so
// import and export must keep to the same indices.
#define HYP_NVALUES (RT_HYP_V5_BYTES / 8)
/* A matrix whose element 15 lies within this of 0 makes b infinite. */
#define HYP_TINY_W 1e-77

const struct ku_structparse rt_hyp_parsetab[] = {
    { "%f", 3, "V", offsetof(struct rt_hyp_internal, V), NULL, NULL, NULL },
    { "%f", 3, "H", offsetof(struct rt_hyp_internal, H), NULL, NULL, NULL },
    { "%f", 3, "A", offsetof(struct rt_hyp_internal, A), NULL, NULL, NULL },
    { "%f", 1, "b", offsetof(struct rt_hyp_internal, b), NULL, NULL, NULL },
    { "%f", 1, "bnr", offsetof(struct rt_hyp_internal, bnr), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

/* The prepared values that must be finite for the side's quadric and the
 * caps' test to be sound. */
static int hyp_derived_finite(const struct hyp_specific *sp)
{
    // Finite inputs are not enough: the squares and reciprocals behind kx, ky, kz and cap_limit
    // can still overflow to infinity.
    const double v[] = { sp->centre[0], sp->centre[1], sp->centre[2], sp->h_mag,    sp->c,
                         sp->kx,        sp->ky,        sp->kz,        sp->cap_limit };
    return rt_prim_finite(v, sizeof(v) / sizeof(v[0]), NULL);
}

// Returns the first reason found, and the order matters: the ratio is tested before the prepared
// values are derived, since c takes the square root of 1 - bnr^2.
int rt_hyp_check(const struct rt_hyp_internal *hyp)
{
    struct hyp_specific sp;

    RT_CK_HYP(hyp);
    {
        const double v[] = { hyp->V[0], hyp->V[1], hyp->V[2], hyp->H[0], hyp->H[1], hyp->H[2],
                             hyp->A[0], hyp->A[1], hyp->A[2], hyp->b,    hyp->bnr };
        if (!rt_prim_finite(v, sizeof(v) / sizeof(v[0]), NULL))
            return RT_HYP_NOT_FINITE;
    }
    // A ratio of exactly 1 is accepted: c is then 0 and the side is a straight elliptical
    // cylinder.
    if (!(hyp->bnr > 0.0 && hyp->bnr <= 1.0))
        return RT_HYP_BAD_RATIO;
    // A component of 1e200 is finite but its square is not, and the lengths used below are built
    // from these squares.
    if (!isfinite(KN_MAGSQ(hyp->H)) || !isfinite(KN_MAGSQ(hyp->A)))
        return RT_HYP_NOT_FINITE;
    hyp_internal_to_specific(&sp, hyp);
    // The neck's semi-axes are tested as well as the ends' because they are the smaller ones: |A|
    // = 2 with bnr = 0.25 gives r1 = 0.5. The negated comparisons also refuse a NaN.
    if (!(KN_MAGNITUDE(hyp->H) >= RT_HYP_MIN_LEN) || !(KN_MAGNITUDE(hyp->A) >= RT_HYP_MIN_LEN) ||
        !(hyp->b >= RT_HYP_MIN_LEN) || !(sp.r1 >= RT_HYP_MIN_LEN) || !(sp.r2 >= RT_HYP_MIN_LEN))
        return RT_HYP_TOO_SMALL;
    // half_h / h_mag and a_dir both have length 1, so this is the cosine of the angle between H
    // and A. It must follow the length test, which keeps h_mag from being 0.
    if (!(fabs(KN_VDOT(sp.half_h, sp.a_dir) / sp.h_mag) < RT_HYP_MAX_COS))
        return RT_HYP_NOT_PERP;
    if (!hyp_derived_finite(&sp))
        return RT_HYP_NOT_FINITE;
    return RT_HYP_OK;
}

// Prints one line prefixed with who; RT_HYP_OK and unknown codes print nothing.
void rt_hyp_log_refusal(const char *who, int why)
{
    switch (why) {
    case RT_HYP_NOT_FINITE: ku_log("%s: not all values finite\n", who); break;
    case RT_HYP_BAD_RATIO: ku_log("%s: neck to base ratio not in (0, 1]\n", who); break;
    case RT_HYP_TOO_SMALL: ku_log("%s: H, A, b or the neck below %g\n", who, RT_HYP_MIN_LEN); break;
    case RT_HYP_NOT_PERP: ku_log("%s: A is not perpendicular to H\n", who); break;
    default: break;
    }
}

// Checks the magic numbers only, not the geometry, so callers may receive a record that
// rt_hyp_check would refuse.
static const struct rt_hyp_internal *hyp_record(const struct rt_db_internal *ip)
{
    const struct rt_hyp_internal *hyp;

    RT_CK_DB_INTERNAL(ip);
    hyp = (const struct rt_hyp_internal *)ip->idb_ptr;
    RT_CK_HYP(hyp);
    return hyp;
}

int rt_hyp_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[HYP_NVALUES];
    struct rt_hyp_internal *hyp;

    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    KU_CK_EXTERNAL(ep);
    // The size is checked before a record is allocated, so a bad body leaves no new record in ip.
    if (rt_prim_v5_get_doubles(vec, ep, HYP_NVALUES, "rt_hyp_import5") != RT_PRIM_OK)
        return RT_HYP_BAD;
    if (!mat)
        mat = kn_mat_identity;
    hyp = (struct rt_hyp_internal *)rt_prim_new_internal(ip, ID_HYP);
    {
        fastf_t *const dst[3] = { hyp->V, hyp->H, hyp->A };
        rt_prim_place(dst, vec, 3, 1, mat);
    }
    // b is a bare length, so it is divided by the matrix's element 15 here: a stored 6 with
    // element 15 at 0.5 becomes 12. The infinity set for a near-zero divisor is later refused by
    // rt_hyp_check as not finite.
    if (mat[15] > -HYP_TINY_W && mat[15] < HYP_TINY_W)
        hyp->b = INFINITY;
    else
        hyp->b = vec[9] / mat[15];
    hyp->bnr = vec[10];
    return RT_PRIM_OK;
}

int rt_hyp_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp)
{
    const struct rt_hyp_internal *hyp;
    fastf_t vec[HYP_NVALUES];

    if (!rt_prim_export_mine(ip, dbip, ID_HYP, ID_HYP))
        return RT_HYP_BAD;
    hyp = hyp_record(ip);
    KU_CK_EXTERNAL(ep);
    {
        const fastf_t *const src[3] = { hyp->V, hyp->H, hyp->A };
        rt_prim_scaled(vec, src, 3, local2mm);
    }
    // b is a length and scales like the vectors: 2 with local2mm = 25.4 is stored as 50.8.
    vec[9] = hyp->b * local2mm;
    vec[10] = hyp->bnr;
    // Import reads this slot but does not use it.
    vec[11] = 0.0; /* reserved */
    rt_prim_v5_put_doubles(ep, vec, HYP_NVALUES, "hyp external");
    return RT_PRIM_OK;
}

void rt_hyp_ifree(struct rt_db_internal *ip)
{
    struct rt_hyp_internal *hyp;

    RT_CK_DB_INTERNAL(ip);
    hyp = (struct rt_hyp_internal *)ip->idb_ptr;
    RT_CK_HYP(hyp);
    // The magic is cleared before the release so that the record no longer passes RT_CK_HYP.
    hyp->magic = 0;
    rt_prim_ifree(ip, "hyp ifree");
}

int rt_hyp_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

int rt_hyp_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    const struct rt_hyp_internal *hyp = hyp_record(ip);

    ku_vls_strcat(str, "truncated general hyp (HYP)\n"); /* fixed text */
    if (!verbose)
        return RT_PRIM_OK;
    rt_prim_pr_point(str, "V", hyp->V, mm2local);
    rt_prim_pr_vector(str, "H", hyp->H, mm2local);
    rt_prim_pr_point(str, "A", hyp->A, mm2local);
    ku_vls_printf(str, "\tMag B=%g\n", rt_prim_snap(hyp->b * mm2local));     /* fixed text */
    ku_vls_printf(str, "\tNeck to Base Ratio=%g\n", rt_prim_snap(hyp->bnr)); /* fixed text */
    return RT_PRIM_OK;
}

// Bounds the eight corners of the box spanned by H, A and b. The side is nowhere wider than its
// ends, so the corners enclose it, though the result can be looser than the tightest box when the
// solid is tilted. Earlier contents of min and max are overwritten, and tol is not used.
int rt_hyp_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    const struct rt_hyp_internal *hyp = hyp_record(ip);
    vect_t h, a, w;
    int k;

    KN_VMOVE(h, hyp->H);
    kn_vec_unitize(h);
    KN_VMOVE(a, hyp->A);
    kn_vec_unitize(a);
    // w gets length b only when A is perpendicular to H, which this function does not check.
    KN_VCROSS(w, a, h);
    KN_VSCALE(w, w, hyp->b);
    // Starting inside out makes the first corner set both bounds.
    KN_VSETALL(*min, INFINITY);
    KN_VSETALL(*max, -INFINITY);
    // Bit 0 of k picks the end, bit 1 the sign of A and bit 2 the sign of w: k = 5 is V + H - A +
    // w.
    for (k = 0; k < 8; k++) {
        point_t p;
        KN_VMOVE(p, hyp->V);
        if (k & 1)
            KN_VADD2(p, p, hyp->H);
        KN_VJOIN2(p, p, (k & 2) ? 1.0 : -1.0, hyp->A, (k & 4) ? 1.0 : -1.0, w);
        KN_VMINMAX(*min, *max, p);
    }
    return RT_PRIM_OK;
}

// The result is pi |H| / 3 times twice the neck's semi-axis product plus the end's. With |A| = b =
// 1, |H| = 3 and bnr = 1 that gives 3 pi, the plain cylinder; bnr = 0.5 gives 1.5 pi. A null
// argument leaves vol unwritten.
void rt_hyp_volume(fastf_t *vol, const struct rt_db_internal *ip)
{
    const struct rt_hyp_internal *hyp;
    double amag, r1r2;

    if (!vol || !ip)
        return;
    hyp = hyp_record(ip);
    amag = KN_MAGNITUDE(hyp->A);
    /* the section's area pi r1 r2 (1 + c^2 z^2 / r1^2) integrated over
     * the height */
    r1r2 = amag * hyp->b * hyp->bnr * hyp->bnr;
    *vol = M_PI * KN_MAGNITUDE(hyp->H) / 3.0 * (2.0 * r1r2 + amag * hyp->b);
}

void rt_hyp_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    const struct rt_hyp_internal *hyp;

    if (!cent || !ip)
        return;
    hyp = hyp_record(ip);
    // The solid is symmetric about the neck's plane, so the centroid is half-way up H whatever A,
    // b and bnr are.
    KN_VJOIN1(*cent, hyp->V, 0.5, hyp->H);
}
