/*
 * rhc.cpp: the right hyperbolic cylinder's storage slots (version 5 and
 * version 4 bodies), validity, describe, params, bbox and its measures.
 * The ray slots are in rhc_ray.cpp, the wireframes and the tessellation in
 * rhc_plot.cpp; what it shares with the parabolic twin lives in
 * primitives/common/conic_cyl.
 *
 * Invariant: stored bytes are outside input: a body of the wrong size or
 * kind, or r or c not positive after the matrix, is a negative result with
 * a message and leaves no record on ip.  A writer stores only what
 * rhc_is_valid accepts, so whatever it writes its readers take back.
 */
#include "virer/primitives/rhc.h"

#include <math.h>
#include <stddef.h>

#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parse.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/conic_cyl.h"
#include "virer/primitives/common/prim.h"

/* V, H, B, r, c: the stored values of both versions. */
#define RHC_NVALUES (RT_RHC_V5_BYTES / 8)
/* The version 4 record is read as four float triples: V, H, B, (r, c, .). */
#define RHC_V4_TRIPLES 4
/* r and c at or below this after the matrix are refused. */
#define RHC_MIN_LENGTH 1e-77
/* Simpson intervals of the arc length. */
#define RHC_ARC_INTERVALS 1000000

const struct ku_structparse rt_rhc_parsetab[] = {
    { "%f", 3, "V", offsetof(struct rt_rhc_internal, V), NULL, NULL, NULL },
    { "%f", 3, "H", offsetof(struct rt_rhc_internal, H), NULL, NULL, NULL },
    { "%f", 3, "B", offsetof(struct rt_rhc_internal, B), NULL, NULL, NULL },
    { "%f", 1, "r", offsetof(struct rt_rhc_internal, r), NULL, NULL, NULL },
    { "%f", 1, "c", offsetof(struct rt_rhc_internal, c), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

/* The shared view of rhc. */
static struct conic_cyl rhc_shape(const struct rt_rhc_internal *rhc)
{
    struct conic_cyl cc = { rhc->V, rhc->H, rhc->B, rhc->r, rhc->c, 1 };
    return cc;
}

int rhc_is_valid(const struct rt_rhc_internal *rhc)
{
    struct conic_cyl cc;
    double dot;

    RT_CK_RHC(rhc);
    cc = rhc_shape(rhc);
    return rt_conic_cyl_check(&cc, &dot) == RT_CONIC_CYL_OK;
}

/* The record of ip, checked. */
static const struct rt_rhc_internal *rhc_record(const struct rt_db_internal *ip)
{
    const struct rt_rhc_internal *rhc;

    RT_CK_DB_INTERNAL(ip);
    rhc = (const struct rt_rhc_internal *)ip->idb_ptr;
    RT_CK_RHC(rhc);
    return rhc;
}

/* vec as stored, placed through mat and hung on ip: 0, or RT_RHC_FAIL
 * with the message and nothing on ip. */
static int rhc_place(struct rt_db_internal *ip, const fastf_t vec[RHC_NVALUES + 1],
                     const fastf_t *mat)
{
    struct rt_rhc_internal *rhc;
    double w = mat ? mat[15] : 1.0;
    double r = vec[9] / w, c = vec[10] / w;

    if (!(r > RHC_MIN_LENGTH) || !(c > RHC_MIN_LENGTH)) {
        ku_log("rt_rhc_import4: r or c are zero\n"); /* fixed text */
        return RT_RHC_FAIL;
    }
    rhc = (struct rt_rhc_internal *)rt_prim_new_internal(ip, ID_RHC);
    {
        fastf_t *const dst[3] = { rhc->V, rhc->H, rhc->B };
        rt_prim_place(dst, vec, 3, 1, mat);
    }
    rhc->r = r;
    rhc->c = c;
    return RT_PRIM_OK;
}

int rt_rhc_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[RHC_NVALUES + 1];

    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    KU_CK_EXTERNAL(ep);
    if (rt_prim_v5_get_doubles(vec, ep, RHC_NVALUES, "rt_rhc_import5") != RT_PRIM_OK)
        return RT_RHC_FAIL;
    RT_CK_DB_INTERNAL(ip);
    return rhc_place(ip, vec, mat);
}

int rt_rhc_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[3 * RHC_V4_TRIPLES];

    if (rt_prim_v4_get_points(vec, ep, RHC_V4_TRIPLES, dbip, "rt_rhc_import4") != RT_PRIM_OK)
        return RT_RHC_FAIL;
    RT_CK_DB_INTERNAL(ip);
    return rhc_place(ip, vec, mat);
}

/* ip's values scaled by local2mm into vec, when ip is a record the
 * readers take back: 1; 0 for another row or, with the reason logged, an
 * invalid record (which the readers would refuse). */
static int rhc_export_values(fastf_t vec[RHC_NVALUES], const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip, const char *who)
{
    const struct rt_rhc_internal *rhc;
    struct conic_cyl cc;
    double dot;

    if (!rt_prim_export_mine(ip, dbip, ID_RHC, ID_RHC))
        return 0;
    rhc = rhc_record(ip);
    cc = rhc_shape(rhc);
    switch (rt_conic_cyl_check(&cc, &dot)) {
    case RT_CONIC_CYL_OK: break;
    case RT_CONIC_CYL_NOT_FINITE: ku_log("%s: not all values finite!\n", who); return 0;
    case RT_CONIC_CYL_TOO_SMALL: ku_log("%s: not all dimensions positive!\n", who); return 0;
    default: ku_log("%s: B and H are not perpendicular! (dot = %g)\n", who, dot); return 0;
    }
    KN_VSCALE(&vec[0], rhc->V, local2mm);
    KN_VSCALE(&vec[3], rhc->H, local2mm);
    KN_VSCALE(&vec[6], rhc->B, local2mm);
    vec[9] = rhc->r * local2mm;
    vec[10] = rhc->c * local2mm;
    return 1;
}

/* Either stored form of ip: 0, or RT_RHC_FAIL with ep untouched. */
static int rhc_export(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, int version)
{
    fastf_t vec[RHC_NVALUES];

    if (!rhc_export_values(vec, ip, local2mm, dbip,
                           version == 5 ? "rt_rhc_export5" : "rt_rhc_export4"))
        return RT_RHC_FAIL;
    rt_prim_put_values(ep, version, RT_RHC_V4_CODE, vec, RHC_NVALUES, "rhc external");
    return RT_PRIM_OK;
}

RT_PRIM_EXPORT_SLOTS(rhc, rhc_export)

void rt_rhc_ifree(struct rt_db_internal *ip)
{
    struct rt_rhc_internal *rhc;

    RT_CK_DB_INTERNAL(ip);
    rhc = (struct rt_rhc_internal *)ip->idb_ptr;
    RT_CK_RHC(rhc);
    rhc->magic = 0;
    rt_prim_ifree(ip, "rhc ifree");
}

int rt_rhc_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    const struct rt_rhc_internal *rhc = rhc_record(ip);

    ku_vls_strcat(str, "Right Hyperbolic Cylinder (RHC)\n"); /* fixed text */
    if (!verbose)
        return RT_PRIM_OK;
    rt_prim_pr_point(str, "V", rhc->V, mm2local);
    rt_prim_pr_vector(str, "B", rhc->B, mm2local);
    rt_prim_pr_vector(str, "H", rhc->H, mm2local);
    ku_vls_printf(str, "\tr=%g\n", rt_prim_snap(rhc->r * mm2local));
    ku_vls_printf(str, "\tc=%g\n", rt_prim_snap(rhc->c * mm2local));
    return RT_PRIM_OK;
}

int rt_rhc_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

int rt_rhc_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    struct conic_cyl cc = rhc_shape(rhc_record(ip));

    rt_conic_cyl_bbox(&cc, min, max);
    return RT_PRIM_OK;
}

/*
 * The end face: with the conjugate half-axis h = c r / sqrt(b (b + 2c))
 * (b = |B|) the hyperbola is z = -b - c + (c / h) w(y), w = sqrt(y^2 + h^2),
 * and the face's depth from the chord is (c / h) (s - w(y)) with
 * s = sqrt(r^2 + h^2) = w(r).  Integrated over [-r, r], with x = r / s:
 *   area   A = (c / h) s^2 g1(x),      g1 = x - (1 - x^2) atanh x,
 *   moment M = (c / h)^2 s^3 g2(x),    g2 = g1 - (2/3) x^3,
 * M being half the integral of the squared depth, the first moment about
 * the chord.  These are the usual closed forms (A = 2r(b + c) - (c/h) I,
 * I the integral of w) written so that the differences of nearly equal
 * terms, large for shallow faces (x small), are summed as series instead.
 */
struct rhc_face {
    double b, r, c, h, s, area, moment;
};

/* Below this x the series are used. */
#define RHC_SERIES_BELOW 0.6
#define RHC_SERIES_TERMS 48

/* g1(x) = sum over k >= 1 of 2 x^(2k+1) / ((2k - 1)(2k + 1)), and g2 the
 * same sum from k = 2; direct forms above RHC_SERIES_BELOW, with
 * (1 - x^2) = (h / s)^2 and atanh x = ln((s + r) / h) kept exact. */
static void rhc_face_sums(const struct rhc_face *f, double *g1, double *g2)
{
    double x = f->r / f->s;

    if (x >= RHC_SERIES_BELOW) {
        double q = f->h / f->s;
        *g1 = x - q * q * log((f->s + f->r) / f->h);
        *g2 = *g1 - 2.0 / 3.0 * x * x * x;
        return;
    }
    double x2 = x * x, term = x * x2, sum = 0.0, first = 0.0;
    for (int k = 1; k <= RHC_SERIES_TERMS; k++) {
        double t = 2.0 * term / ((2.0 * k - 1.0) * (2.0 * k + 1.0));
        if (k == 1)
            first = t;
        sum += t;
        term *= x2;
    }
    *g1 = sum;
    *g2 = sum - first;
}

static void rhc_face_of(const struct rt_rhc_internal *rhc, struct rhc_face *f)
{
    double g1, g2, k;

    f->b = KN_MAGNITUDE(rhc->B);
    f->r = rhc->r;
    f->c = rhc->c;
    f->h = f->c * f->r / sqrt(f->b * (f->b + 2.0 * f->c));
    f->s = sqrt(f->r * f->r + f->h * f->h);
    rhc_face_sums(f, &g1, &g2);
    k = f->c / f->h;
    f->area = k * f->s * f->s * g1;
    f->moment = k * k * f->s * f->s * f->s * g2;
}

void rt_rhc_volume(fastf_t *vol, const struct rt_db_internal *ip)
{
    const struct rt_rhc_internal *rhc;
    struct rhc_face f;

    if (!vol || !ip)
        return;
    rhc = rhc_record(ip);
    rhc_face_of(rhc, &f);
    *vol = f.area * KN_MAGNITUDE(rhc->H);
}

/* The hyperbola's arc element at y. */
static double rhc_arc_element(const struct rhc_face *f, double y)
{
    double h2 = f->h * f->h;
    return sqrt(1.0 + f->c * f->c * y * y / (h2 * y * y + h2 * h2));
}

void rt_rhc_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    const struct rt_rhc_internal *rhc;
    struct rhc_face f;
    double e, odd = 0.0, even = 0.0, arc, hmag;
    int j;

    if (!area || !ip)
        return;
    rhc = rhc_record(ip);
    rhc_face_of(rhc, &f);
    hmag = KN_MAGNITUDE(rhc->H);
    e = 2.0 * f.r / RHC_ARC_INTERVALS;
    for (j = 1; j <= RHC_ARC_INTERVALS / 2; j++)
        odd += rhc_arc_element(&f, -f.r + (2 * j - 1) * e);
    for (j = 1; j < RHC_ARC_INTERVALS / 2; j++)
        even += rhc_arc_element(&f, -f.r + 2 * j * e);
    arc = e / 3.0 * (2.0 * rhc_arc_element(&f, f.r) + 4.0 * odd + 2.0 * even);
    *area = arc * hmag + 2.0 * f.r * hmag + 2.0 * f.area;
}

void rt_rhc_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    const struct rt_rhc_internal *rhc;
    struct rhc_face f;

    if (!cent || !ip)
        return;
    rhc = rhc_record(ip);
    rhc_face_of(rhc, &f);
    KN_VJOIN2(*cent, rhc->V, f.moment / (f.area * f.b), rhc->B, 0.5, rhc->H);
}
