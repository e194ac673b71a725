/*
 * rec_ray.cpp: the ray-tracing slots of the right elliptical cylinder:
 * preparation (also the first step of the cone's), single and vector
 * shots, normal, curvature, surface parameters, print and free.
 *
 * Invariant: a rec_specific is built only for a record whose H, A and B
 * are non-zero and mutually perpendicular and whose top ellipse equals its
 * base; preparation never writes the caller's record.  The per-ray slots
 * only read the prepared record and take segments from the caller's
 * resource.
 */
#include <math.h>
#include <stdio.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/rec.h"
#include "virer/primitives/tgc.h"
#include "virer/primitives/common/prim.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* Vector lengths below this, and differences of the ends at least this,
 * keep a record from being a cylinder. */
#define REC_LEN_MIN 1e-8
/* Cosines of at least this between the axes mean "not perpendicular". */
#define REC_COS_MAX 0.001
/* rt_debug bit of the merged repeat-hit lines. */
#define REC_DEBUG_REPEATS 0x80U

// Stands in for the rt_i tolerance in two places: preparation called with a null rtip, and shots
// at a soltab whose st_rtip is null.
static const struct kn_tol rec_default_tol = KN_TOL_INIT_DEFAULT;

/* One candidate hit. */
struct rec_hit {
    // Ray parameter, the same number in unit space and in model space, because rec_to_unit never
    // renormalises the direction.
    double dist;
    int surfno;
    point_t upt; /* unit-space point */
};

static const char *rec_name(const struct soltab *stp)
{
    return stp->st_dp && stp->st_dp->d_namep ? stp->st_dp->d_namep : "?";
}

/* Whether tip is a right elliptical cylinder. */
static int rec_qualifies(const struct rt_tgc_internal *tip)
{
    double mh = KN_MAGNITUDE(tip->h), ma = KN_MAGNITUDE(tip->a), mb = KN_MAGNITUDE(tip->b);
    vect_t dif;
    double f;

    // The tests are written as !(x >= limit) so that a NaN length is rejected too. Passing this
    // line also makes the divisions below well defined.
    if (!(mh >= REC_LEN_MIN && ma >= REC_LEN_MIN && mb >= REC_LEN_MIN))
        return 0;
    KN_VSUB2(dif, tip->a, tip->c);
    if (!(KN_MAGNITUDE(dif) < REC_LEN_MIN))
        return 0;
    KN_VSUB2(dif, tip->b, tip->d);
    if (!(KN_MAGNITUDE(dif) < REC_LEN_MIN))
        return 0;
    // Dividing by both lengths leaves the cosine, so the limit does not depend on size: 0.001
    // allows the axes to be about 0.06 degrees off square.
    f = KN_VDOT(tip->a, tip->b) / (ma * mb);
    if (!(fabs(f) < REC_COS_MAX))
        return 0;
    f = KN_VDOT(tip->a, tip->h) / (ma * mh);
    if (!(fabs(f) < REC_COS_MAX))
        return 0;
    f = KN_VDOT(tip->b, tip->h) / (mb * mh);
    return fabs(f) < REC_COS_MAX;
}

/* The frame of the unit cylinder: R's rows are the unit axes, S scales
 * each by the reciprocal length. */
static void rec_frame(struct rec_specific *rec, const struct rt_tgc_internal *tip)
{
    mat_t R, Rt, S;
    vect_t ua, ub;
    double ma = KN_MAGNITUDE(tip->a), mb = KN_MAGNITUDE(tip->b), mh = KN_MAGNITUDE(tip->h);
    int k;

    KN_VSCALE(ua, tip->a, 1.0 / ma);
    KN_VSCALE(ub, tip->b, 1.0 / mb);
    KN_VMOVE(rec->h_unit, tip->h);
    kn_vec_unitize(rec->h_unit);
    KN_MAT_IDN(R);
    for (k = 0; k < 3; k++) {
        R[k] = ua[k];
        R[4 + k] = ub[k];
        R[8 + k] = rec->h_unit[k];
    }
    KN_MAT_IDN(S);
    S[0] = 1.0 / ma;
    S[5] = 1.0 / mb;
    S[10] = 1.0 / mh;
    // Rotate first, then scale: with A of length 2, a point 2 along A from the vertex becomes 2
    // after R and 1 after S. Neither matrix translates, so callers subtract the vertex first.
    kn_mat_mul(rec->to_unit, S, R);
    kn_mat_transpose(Rt, R);
    // Normals need the transpose of to_unit, which is Rt times S because S is diagonal. With
    // semi-axes 2 and 1, the unit normal (0.6, 0.8, 0) becomes 0.3 along A and 0.8 along B,
    // leaning towards the short axis as an ellipse's normal does. The result is not of unit
    // length.
    kn_mat_mul(rec->normal_xform, Rt, S);
    KN_VMOVE(rec->vertex, tip->v);
    KN_VMOVE(rec->axis_a, tip->a);
    KN_VMOVE(rec->axis_b, tip->b);
    rec->inv_a_sq = 1.0 / (ma * ma);
    rec->inv_b_sq = 1.0 / (mb * mb);
}

int rt_rec_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct kn_tol *tol = rtip ? &rtip->rti_tol : &rec_default_tol;
    const struct rt_tgc_internal *tip;
    struct rec_specific *rec;

    if (!stp || !ip)
        return RT_REC_PREP_NO_ARG;
    RT_CK_SOLTAB(stp);
    RT_CK_DB_INTERNAL(ip);
    if (rtip)
        RT_CK_RTI(rtip);
    tip = (const struct rt_tgc_internal *)ip->idb_ptr;
    RT_CK_TGC(tip);
    // A record that does not qualify leaves here before stp is written, so the caller can still
    // prepare the soltab as something else.
    if (!rec_qualifies(tip))
        return RT_REC_PREP_NOT_REC;

    // The type and its function table are set before the box is computed, since ft_bbox is called
    // through that table.
    stp->st_id = ID_REC;
    stp->st_functab = &OBJ[ID_REC];
    rec = (struct rec_specific *)ku_calloc(1, sizeof(*rec), "rec_specific");
    rec_frame(rec, tip);
    stp->st_specific = rec;
    if (stp->st_functab->ft_bbox(ip, &stp->st_min, &stp->st_max, tol) != 0)
        return RT_REC_PREP_NOT_REC;
    rt_prim_bound_spheres(stp);
    return RT_REC_PREP_OK;
}

/* Ray start and direction in unit space. */
static void rec_to_unit(const struct rec_specific *rec, const struct xray *rp, vect_t pprime,
                        vect_t dprime)
{
    vect_t rel;

    // The direction is a difference of points, so the vertex is not subtracted. It keeps its
    // scaled length: for a height of 4, a unit direction along H gets z = 0.25, and crossing from
    // z = 0 to z = 1 still takes t = 4.
    KN_MAT4X3VEC(dprime, rec->to_unit, rp->r_dir);
    KN_VSUB2(rel, rp->r_pt, rec->vertex);
    KN_MAT4X3VEC(pprime, rec->to_unit, rel);
}

// Appends without a bounds check, so callers must leave room. The table in rec_find has four
// places; each of the two finders adds at most two hits.
static void rec_add_hit(struct rec_hit *hits, int *n, double t, int surfno, const vect_t p,
                        const vect_t d)
{
    struct rec_hit *h = &hits[(*n)++];

    h->dist = t;
    h->surfno = surfno;
    KN_VJOIN1(h->upt, p, t, d);
}

/* Plate candidates: base then top, each inside the unit disc. */
static void rec_plates(struct rec_hit *hits, int *n, const vect_t p, const vect_t d)
{
    double t, x, y;

    // A ray running parallel to the end planes has no plate hit, and dividing by d[2] would blow
    // up.
    if (!(fabs(d[2]) >= KN_NEAR_ZERO))
        return;
    // The base is z = 0 and the top z = 1 in unit space. With p[2] = -2 and d[2] = 0.5 the base is
    // met at t = 4 and the top at t = 6.
    t = -p[2] / d[2];
    x = p[0] + t * d[0];
    y = p[1] + t * d[1];
    // The small slack counts a point on the rim as inside the disc.
    if (x * x + y * y - 1.0 < KN_NEAR_ZERO)
        rec_add_hit(hits, n, t, RT_TGC_SURF_BASE, p, d);
    t = (1.0 - p[2]) / d[2];
    x = p[0] + t * d[0];
    y = p[1] + t * d[1];
    if (x * x + y * y - 1.0 < KN_NEAR_ZERO)
        rec_add_hit(hits, n, t, RT_TGC_SURF_TOP, p, d);
}

/* Side candidates, kept between the end planes. */
static void rec_side(struct rec_hit *hits, int *n, const vect_t p, const vect_t d)
{
    double dd = d[0] * d[0] + d[1] * d[1], k, b, disc, roots[2];
    int nr = 0, i;

    // A ray exactly along the axis never crosses the side, and the reciprocal below would be
    // infinite.
    if (dd == 0.0)
        return;
    // Scaling by 1/dd makes the quadratic t*t + b*t + c. For p = (-3, 0) and d = (1, 0), b is -6,
    // disc is 36 - 32 = 4, and the roots are 4 and 2, where x is 1 and -1.
    k = 1.0 / dd;
    b = 2.0 * (p[0] * d[0] + p[1] * d[1]) * k;
    disc = b * b - 4.0 * (p[0] * p[0] + p[1] * p[1] - 1.0) * k;
    // A grazing ray gives one root; rec_find later doubles a lone hit into a segment of no length.
    if (KN_ZERO(disc)) {
        roots[nr++] = -b * 0.5;
    } else if (disc > KN_NEAR_ZERO) {
        roots[nr++] = (sqrt(disc) - b) * 0.5;
        roots[nr++] = (-b - sqrt(disc)) * 0.5;
    }
    for (i = 0; i < nr; i++) {
        double z = p[2] + roots[i] * d[2];
        // The roots belong to an endless cylinder, so those beyond either end plane are discarded,
        // with slack so that a hit on the rim is not lost to rounding.
        if (-KN_NEAR_ZERO < z && z - 1.0 < KN_NEAR_ZERO)
            rec_add_hit(hits, n, roots[i], RT_TGC_SURF_SIDE, p, d);
    }
}

// Keeps hit i and removes hit j by moving the last hit into its place, so the table's order is not
// preserved. Callers pass i less than j.
static void rec_drop(struct rec_hit *hits, int *n, int i, int j, const char *name)
{
    if (rt_debug & REC_DEBUG_REPEATS)
        ku_log("rt_rec_shot(%s): repeat hit, collapsing %d&%d\n", name, i, j); /* fixed text */
    if (j < *n - 1)
        hits[j] = hits[*n - 1];
    (*n)--;
}

/* Collapse hits closer than tol: at most two distinct ones remain, or
 * more with a message. */
static void rec_collapse(struct rec_hit *hits, int *n, double tol, const char *name)
{
#define REC_EQ(i, j) (fabs(hits[i].dist - hits[j].dist) < tol)
    if (*n == 4) {
        if (REC_EQ(0, 3))
            rec_drop(hits, n, 0, 3, name);
        else if (REC_EQ(1, 3))
            rec_drop(hits, n, 1, 3, name);
        else if (REC_EQ(2, 3))
            rec_drop(hits, n, 2, 3, name);
    }
    // With three hits, the first is a plate hit and the others are side hits, so a ray through the
    // rim keeps the plate's surface number. Distances 5, 9, 5 match as 0 and 2, leaving 5 and 9.
    // Two hits are never merged, however close.
    if (*n == 3) {
        if (REC_EQ(0, 2))
            rec_drop(hits, n, 0, 2, name);
        else if (REC_EQ(1, 2))
            rec_drop(hits, n, 1, 2, name);
        else if (REC_EQ(0, 1))
            rec_drop(hits, n, 0, 1, name); /* hit 2 moves into place 1 */
    }
#undef REC_EQ
    if (*n == 3)
        ku_log("rt_rec_shot(%s): %d unique hits?!?  %g, %g, %g\n", name, *n, /* fixed text */
               hits[0].dist, hits[1].dist, hits[2].dist);
    else if (*n == 4)
        ku_log("rt_rec_shot(%s): %d unique hits?!?  %g, %g, %g, %g\n", name, *n, /* fixed text */
               hits[0].dist, hits[1].dist, hits[2].dist, hits[3].dist);
}

/* The ray's in and out hits: 1, or 0 for a miss. */
static int rec_find(const struct rec_specific *rec, const struct xray *rp, double tol,
                    const char *name, struct rec_hit *in, struct rec_hit *out)
{
    struct rec_hit hits[4];
    vect_t p, d;
    int n = 0;

    rec_to_unit(rec, rp, p, d);
    rec_plates(hits, &n, p, d);
    // The body is convex, so a ray that crosses both plates has no other crossing that matters and
    // the side is skipped. Otherwise the side supplies what the plates did not.
    if (n < 2)
        rec_side(hits, &n, p, d);
    if (n == 0)
        return 0;
    rec_collapse(hits, &n, tol, name);
    // A lone hit serves as both in and out, giving a segment of zero length instead of a miss.
    if (n == 1)
        hits[n++] = hits[0];
    // The finders do not sort, so the nearer hit is chosen here. Signs are not tested: a start
    // inside the cylinder gives a negative in distance.
    if (hits[0].dist < hits[1].dist) {
        *in = hits[0];
        *out = hits[1];
    } else {
        *in = hits[1];
        *out = hits[0];
    }
    return 1;
}

// Leaves hit_point and hit_normal unset. rt_rec_norm fills them and must run before rt_rec_curve
// or rt_rec_uv reads them.
static void rec_store(struct hit *h, const struct rec_hit *rh)
{
    h->hit_magic = RT_HIT_MAGIC;
    h->hit_dist = rh->dist;
    h->hit_surfno = rh->surfno;
    KN_VMOVE(h->hit_vpriv, rh->upt);
}

// Returns the number of hits, 2 for the one segment added to seghead, or 0 for a miss or a null
// argument. A segment is taken from the resource only once a hit is certain.
int rt_rec_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    struct rec_hit in, out;
    struct seg *segp;
    double tol;

    if (!stp || !rp || !ap || !seghead)
        return 0;
    tol = stp->st_rtip ? stp->st_rtip->rti_tol.dist : rec_default_tol.dist;
    if (!rec_find((const struct rec_specific *)stp->st_specific, rp, tol, rec_name(stp), &in, &out))
        return 0;
    segp = rt_seg_take(ap->a_resource);
    rec_store(&segp->seg_in, &in);
    rec_store(&segp->seg_out, &out);
    segp->seg_stp = stp;
    ku_list_insert(&seghead->l, &segp->l);
    return 2;
}

// Writes result i straight into segp[i], without taking segments or linking a list. A null seg_stp
// marks a miss or an empty slot, and the rest of that entry is then left as it was.
void rt_rec_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap)
{
    int i;

    for (i = 0; i < n; i++) {
        struct rec_hit in, out;
        double tol;

        if (!stp[i]) {
            segp[i].seg_stp = NULL;
            continue;
        }
        tol = stp[i]->st_rtip ? stp[i]->st_rtip->rti_tol.dist : rec_default_tol.dist;
        if (!rec_find((const struct rec_specific *)stp[i]->st_specific, rp[i], tol,
                      rec_name(stp[i]), &in, &out)) {
            segp[i].seg_stp = NULL;
            continue;
        }
        rec_store(&segp[i].seg_in, &in);
        rec_store(&segp[i].seg_out, &out);
        segp[i].seg_stp = stp[i];
    }
}

void rt_rec_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct rec_specific *rec = (const struct rec_specific *)stp->st_specific;

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    switch (hitp->hit_surfno) {
    case RT_TGC_SURF_SIDE:
        // The side's normal has no part along the axis. Leaving the height in would tilt it
        // towards H, more so nearer the top. This changes the stored hit, but a repeated call
        // gives the same normal.
        hitp->hit_vpriv[2] = 0.0;
        KN_MAT4X3VEC(hitp->hit_normal, rec->normal_xform, hitp->hit_vpriv);
        kn_vec_unitize(hitp->hit_normal);
        break;
    case RT_TGC_SURF_TOP: KN_VMOVE(hitp->hit_normal, rec->h_unit); break;
    case RT_TGC_SURF_BASE: KN_VREVERSE(hitp->hit_normal, rec->h_unit); break;
    // An unknown surface number leaves hit_normal as it was, though hit_point has already been
    // written.
    default:
        ku_log("rt_rec_norm: surfno=%d bad\n", hitp->hit_surfno); /* fixed text */
        break;
    }
}

void rt_rec_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    const struct rec_specific *rec = (const struct rec_specific *)stp->st_specific;
    vect_t rel;
    double u, w, s;

    switch (hitp->hit_surfno) {
    case RT_TGC_SURF_SIDE:
        // The side is straight along the axis, so that direction has curvature c1 = 0 and all the
        // bending is in c2.
        KN_VMOVE(cvp->pdir, rec->h_unit);
        cvp->c1 = 0.0;
        KN_VSUB2(rel, hitp->hit_point, rec->vertex);
        // u and w are the unit-space x and y of the hit, recovered from the model-space point.
        u = KN_VDOT(rel, rec->axis_a) * rec->inv_a_sq;
        w = KN_VDOT(rel, rec->axis_b) * rec->inv_b_sq;
        s = u * u * rec->inv_a_sq + w * w * rec->inv_b_sq;
        // The curvature of an ellipse, negative because the surface bends away from the outward
        // normal. For a circle of radius 2, s is 1/4 and c2 is -(1/16) / (1/8) = -1/2, that is
        // -1/radius. With semi-axes 2 and 1, at the tip of A, it is -2.
        cvp->c2 = -rec->inv_a_sq * rec->inv_b_sq / pow(s, 1.5);
        break;
    case RT_TGC_SURF_TOP:
    case RT_TGC_SURF_BASE:
        // A flat end curves in no direction, so any vector perpendicular to the normal will do.
        kn_vec_ortho(cvp->pdir, hitp->hit_normal);
        cvp->c1 = cvp->c2 = 0.0;
        break;
    default:
        ku_log("rt_rec_curve: bad surfno %d\n", hitp->hit_surfno); /* fixed text */
        break;
    }
}

// Keeps acos within its domain when rounding pushes a cosine just past 1, and holds u and v to
// 0..1.
static double rec_clamp(double t, double lo, double hi)
{
    return t < lo ? lo : (t > hi ? hi : t);
}

void rt_rec_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    const struct rec_specific *rec = (const struct rec_specific *)stp->st_specific;
    vect_t rel, p;
    double r;

    KN_VSUB2(rel, hitp->hit_point, rec->vertex);
    KN_MAT4X3VEC(p, rec->to_unit, rel);
    switch (hitp->hit_surfno) {
    case RT_TGC_SURF_SIDE:
        // The angle is measured from B, and acos covers only half a turn, giving u from 0 to 0.5.
        // The p[0] test below supplies the other half.
        uvp->u = acos(rec_clamp(p[1], -1.0, 1.0)) / KN_TWO_PI;
        uvp->v = p[2];
        break;
    case RT_TGC_SURF_TOP:
    case RT_TGC_SURF_BASE:
        r = sqrt(p[0] * p[0] + p[1] * p[1]);
        /* the centre has no direction: read it as u = 0 */
        uvp->u = r > 0.0 ? acos(rec_clamp(p[1] / r, -1.0, 1.0)) / KN_TWO_PI : 0.0;
        // Both rims agree with the side's v: the top's rim has v = 1 and the base's rim v = 0. The
        // centres take the opposite values, 0 on the top and 1 on the base.
        uvp->v = hitp->hit_surfno == RT_TGC_SURF_TOP ? r : 1.0 - r;
        break;
    default: return;
    }
    // Mirrors u for hits on the far side of B from A: +A gives 0.25, while -A gives 1 - 0.25 =
    // 0.75.
    if (p[0] < 0.0)
        uvp->u = 1.0 - uvp->u;
    uvp->u = rec_clamp(uvp->u, 0.0, 1.0);
    uvp->v = rec_clamp(uvp->v, 0.0, 1.0);
    uvp->du = uvp->dv = 0.0;
}

void rt_rec_print(const struct soltab *stp)
{
    const struct rec_specific *rec = (const struct rec_specific *)stp->st_specific;

    /* fixed text */
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", rec->vertex[0], rec->vertex[1], rec->vertex[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Hunit", rec->h_unit[0], rec->h_unit[1],
            rec->h_unit[2]);
    kn_mat_print("S o R", rec->to_unit);
    kn_mat_print("invR o S", rec->normal_xform);
}

void rt_rec_free(struct soltab *stp)
{
    // The label is the same one rt_rec_prep gave ku_calloc; keep the two in step.
    rt_prim_free_specific(stp, "rec_specific");
}
