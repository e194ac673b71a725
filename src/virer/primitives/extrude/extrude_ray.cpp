/*
 * extrude_ray.cpp: the extrusion's ray slots: preparation into the local
 * frame, the shot that crosses the ray's projection with every profile
 * segment and decides the caps by parity, normals, curvature, surface
 * parameters, print and free.
 *
 * Invariant: the prepared record is read-only after preparation.  A shot
 * keeps its crossings in the calling resource's scratch hit table (it
 * grows and keeps its capacity, so a ray allocates nothing once warm; only
 * Bezier segments allocate), each crossing a hit whose hit_point[0]
 * carries the vertex it lies at (-1 none) until the crossings are final.
 * Crossings follow the vertex rule of extrude_xing.h, so a closed profile
 * always yields an even count and no hit is ever dropped to mend parity.
 */
#include "virer/primitives/extrude.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/internal.h"
#include "virer/resource.h"
#include "virer/rt_htbl.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/common/primitive_util.h"
#include "extrude_xing.h"

// Below RAY_TINY the ray counts as parallel to the caps, and RAY_FAR then stands for cap distances
// that no real crossing reaches.
#define RAY_TINY     1e-77
#define RAY_FAR      1e73
// Compared with 1 - |z| of the unit local direction. Since the cosine of a small angle a is about
// 1 - a*a/2, 1e-8 accepts rays within about 1.4e-4 radians of h.
#define RAY_PARALLEL 1e-8

// Used only when rt_extrude_prep is called without an rt_i to take tolerances from.
static const struct kn_tol extrude_prep_tol = { KN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6,
                                                1 - 1e-6 };

// Yields an empty string rather than NULL when any link to the name is absent, so the result can
// go straight into a log format.
static const char *extrude_ray_name(const struct soltab *stp)
{
    return stp && stp->st_dp && stp->st_dp->d_namep ? stp->st_dp->d_namep : "";
}

int rt_extrude_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    RT_CK_DB_INTERNAL(ip);
    const struct rt_extrude_internal *eip = (const struct rt_extrude_internal *)ip->idb_ptr;
    RT_CK_EXTRUDE(eip);
    const struct kn_tol *tol = rtip ? &rtip->rti_tol : &extrude_prep_tol;
    // The record must start zeroed: the frame build can fail before it allocates anything, and
    // extrude_frame_free then relies on null pointers.
    struct extrude_specific *es =
        (struct extrude_specific *)ku_calloc(1, sizeof(*es), "struct extrude_specific (KU_GET)");
    // The build also writes the model-space box into st_min and st_max, which must be there before
    // the bounding spheres are made.
    if (extrude_frame_build(es, eip, tol, extrude_ray_name(stp), stp->st_min, stp->st_max) !=
        RT_EXTRUDE_OK) {
        /* the engine frees only what prepared: release it here */
        extrude_frame_free(es);
        ku_free(es, "struct extrude_specific (KU_PUT)");
        return RT_EXTRUDE_FAIL;
    }
    // Set only on success, so a failed preparation leaves no pointer to the released record.
    stp->st_specific = es;
    rt_prim_bound_spheres(stp);
    // Copies the bounding radius, so it has to follow the call that computes the spheres.
    stp->st_aradius = stp->st_bradius;
    return RT_EXTRUDE_OK;
}

/* ---- the shot ---- */

/* The calling thread's crossing table, emptied. */
static struct rt_htbl *extrude_scratch(struct application *ap)
{
    // Shots without a resource of their own all share the table of rt_uniresource, so they must
    // not run at the same time.
    struct resource *resp = ap && ap->a_resource ? ap->a_resource : &rt_uniresource;
    if (!resp->re_shot_hits) {
        resp->re_shot_hits = (struct rt_htbl *)ku_calloc(1, sizeof(struct rt_htbl), "re_shot_hits");
        rt_htbl_init(resp->re_shot_hits, 64, "re_shot_hits hits");
    }
    // Only the count is reset; the storage stays for the next ray. Whatever the table held before
    // this call is lost.
    resp->re_shot_hits->end = 0;
    return resp->re_shot_hits;
}

/* One crossing as a hit of the table. */
static void extrude_put(struct rt_htbl *tbl, const struct extrude_xing *x, int surf,
                        const fastf_t *vpriv, const void *priv)
{
    // What hit_vpriv holds depends on surf: a line's direction or a Bezier normal in the local
    // frame, or an arc's centre in model space. rt_extrude_norm and rt_extrude_curve read it on
    // that basis.
    struct hit *h = rt_htbl_get(tbl);
    h->hit_magic = RT_HIT_MAGIC;
    h->hit_dist = x->t;
    h->hit_surfno = surf;
    h->hit_private = (void *)priv;
    if (vpriv)
        KN_VMOVE(h->hit_vpriv, vpriv);
    else
        KN_VSETALL(h->hit_vpriv, 0.0);
    // The vertex index borrows this slot until extrude_shot_cancel has run; rt_extrude_norm later
    // overwrites it with the real point.
    h->hit_point[0] = (fastf_t)x->vertex;
    h->hit_point[1] = h->hit_point[2] = 0.0;
    h->hit_rayp = NULL;
}

/* The crossings of one arc of the prepared curve. */
static void extrude_shot_arc(struct rt_htbl *tbl, const struct extrude_specific *es,
                             const struct extrude_probe *pr, const struct carc_seg *c,
                             const fastf_t *bound)
{
    // Full circles carry a negative radius in the prepared curve, so the size is taken without its
    // sign.
    fastf_t r = fabs(c->radius);
    // A and B are the semi-axes of the ellipse the arc projects to along h. With radius 2 and a
    // sketch normal 60 degrees from h, A has length 2 and B has length 1.
    fastf_t A[2] = { r * es->rotation_axis[0], r * es->rotation_axis[1] };
    fastf_t B[2] = { r * es->axis_perp[0], r * es->axis_perp[1] };
    int full = c->radius <= 0.0;
    // A full circle is centred on its end vertex; other arcs use the centre that frame_arc
    // appended to verts.
    const fastf_t *C = es->verts[full ? c->end : c->center];
    /* a line that passes the arc's enclosing circle cannot cross it */
    fastf_t side = pr->D[0] * (bound[1] - pr->P[1]) - pr->D[1] * (bound[0] - pr->P[0]);
    // side is the centre's distance from the line times the length of D, so comparing squares
    // needs neither root nor division. With D (2, 0), the centre 3 off the line and a bound of 2,
    // 36 exceeds 16 and the arc is skipped.
    if (side * side > bound[2] * bound[2] * (pr->D[0] * pr->D[0] + pr->D[1] * pr->D[1]))
        return;
    struct extrude_xing x[2];
    int n = extrude_xing_arc(pr, C, A, B, es->verts[c->start], es->verts[c->end], c->start, c->end,
                             c->orientation, full, x);
    if (n <= 0)
        return;
    point_t cm;
    // The centre goes back to model space because the normal and curvature code subtracts it from
    // a model-space hit point.
    KN_MAT4X3PNT(cm, es->inverse_rotation, C);
    for (int i = 0; i < n; i++)
        extrude_put(tbl, &x[i], RT_EXTRUDE_SURF_ARC, cm, c);
}

// Gathers the control points in the local frame and lets the crossing routine allocate its result,
// which is released here along with them.
static void extrude_shot_bezier(struct rt_htbl *tbl, const struct extrude_specific *es,
                                const struct extrude_probe *pr, const struct bezier_seg *b)
{
    point2d_t *ctl =
        (point2d_t *)ku_malloc(sizeof(point2d_t) * ((size_t)b->degree + 1), "Bezier verts");
    for (int i = 0; i <= b->degree; i++) {
        ctl[i][0] = es->verts[b->ctl_points[i]][0];
        ctl[i][1] = es->verts[b->ctl_points[i]][1];
    }
    struct extrude_xing *x = NULL;
    int n = extrude_xing_bezier(pr, ctl, b->degree, b->ctl_points[0], b->ctl_points[b->degree], &x);
    for (int i = 0; i < n; i++) {
        // The side wall runs along h, which is local z, so its normal has no z component.
        vect_t nv = { x[i].normal[0], x[i].normal[1], 0.0 };
        extrude_put(tbl, &x[i], RT_EXTRUDE_SURF_BEZIER, nv, NULL);
    }
    if (x)
        ku_free(x, "extrude bezier crossings");
    ku_free(ctl, "Bezier verts");
}

/* Every crossing of the probe with the profile, into tbl. */
static void extrude_shot_collect(struct rt_htbl *tbl, const struct extrude_specific *es,
                                 const struct extrude_probe *pr)
{
    // arc_bound is indexed like the curve's segments, so i must stay the segment index here.
    for (size_t i = 0; i < es->curve.count; i++) {
        const void *seg = es->curve.segment[i];
        switch (*(const uint32_t *)seg) {
        case CURVE_LSEG_MAGIC: {
            const struct line_seg *l = (const struct line_seg *)seg;
            struct extrude_xing x;
            if (extrude_xing_line(pr, es->verts[l->start], es->verts[l->end], l->start, l->end,
                                  &x)) {
                vect_t d;
                // The z of both vertices is kept, so d is the true edge direction even when the
                // sketch plane is tilted to h.
                KN_VSUB2(d, es->verts[l->end], es->verts[l->start]);
                extrude_put(tbl, &x, RT_EXTRUDE_SURF_LINE, d, NULL);
            }
            break;
        }
        case CURVE_CARC_MAGIC:
            extrude_shot_arc(tbl, es, pr, (const struct carc_seg *)seg, es->arc_bound[i]);
            break;
        case CURVE_BEZIER_MAGIC:
            extrude_shot_bezier(tbl, es, pr, (const struct bezier_seg *)seg);
            break;
        default: break; /* NURBS sides give no crossings */
        }
    }
}

/* Drops every pair of crossings at one vertex (a touch); order kept. */
static void extrude_shot_cancel(struct rt_htbl *tbl)
{
    struct hit *h = tbl->hits;
    size_t n = tbl->end, k = 0;
    for (size_t i = 0; i < n; i++) {
        // A negative value means the crossing is not at a vertex and cannot belong to a pair.
        if (h[i].hit_point[0] < 0.0)
            continue;
        for (size_t j = 0; j < i; j++) {
            // Pairing is two by two, which keeps parity: of three crossings at vertex 5, the first
            // two are marked -2 and the third no longer finds a match, so it stays.
            if (h[j].hit_point[0] == h[i].hit_point[0]) {
                h[i].hit_point[0] = h[j].hit_point[0] = -2.0;
                break;
            }
        }
    }
    // Compaction happens in place; k never runs ahead of i, so no unread hit is overwritten.
    for (size_t i = 0; i < n; i++)
        if (h[i].hit_point[0] != -2.0)
            h[k++] = h[i];
    tbl->end = k;
}

/* The caps of one ray. */
struct extrude_caps {
    // enter and leave are distances along the ray with enter not greater than leave; bottom is the
    // distance to the bottom plane, whichever cap comes first.
    fastf_t enter, leave, bottom;
    int enter_surf, leave_surf;
};

/* 0 when the ray misses the slab between the caps. */
static int extrude_shot_caps(struct extrude_caps *cp, const struct extrude_specific *es,
                             const struct xray *rp)
{
    const fastf_t *N = es->bottom_plane;
    // g is the rate at which the ray moves along the unit normal of the caps, np the height of its
    // start on that normal.
    fastf_t g = KN_VDOT(N, rp->r_dir), np = KN_VDOT(N, rp->r_pt);
    if (fabs(g) < RAY_TINY) {
        fastf_t b = np - es->bottom_plane[3], t = np - es->top_plane[3];
        // The same sign on both offsets puts the whole ray on one side of the slab. A ray lying
        // exactly in a cap plane has a zero offset and is kept.
        if ((b < 0.0 && t < 0.0) || (b > 0.0 && t > 0.0))
            return 0;
        // With no cap to meet, the limits are set so wide that each side crossing falls between
        // them.
        cp->enter = -RAY_FAR;
        cp->leave = RAY_FAR;
        cp->bottom = 0.0;
        cp->enter_surf = RT_EXTRUDE_SURF_BOTTOM;
        cp->leave_surf = RT_EXTRUDE_SURF_TOP;
        return 1;
    }
    // Solves N . (P + w D) = plane distance for each cap. For caps at 0 and 10 and a ray from -5
    // straight up the normal, w is 5 and top is 15.
    fastf_t w = -(np - es->bottom_plane[3]) / g, top = -(np - es->top_plane[3]) / g;
    cp->bottom = w;
    // The order cannot be assumed: it depends on the ray's direction, and h may run against the
    // normal, which follows u x v.
    if (w <= top) {
        cp->enter = w;
        cp->leave = top;
        cp->enter_surf = RT_EXTRUDE_SURF_BOTTOM;
        cp->leave_surf = RT_EXTRUDE_SURF_TOP;
    } else {
        cp->enter = top;
        cp->leave = w;
        cp->enter_surf = RT_EXTRUDE_SURF_TOP;
        cp->leave_surf = RT_EXTRUDE_SURF_BOTTOM;
    }
    return 1;
}

static void extrude_cap_hit(struct hit *h, fastf_t dist, int surf,
                            const struct extrude_specific *es)
{
    // Clearing the hit leaves hit_vpriv and hit_private empty, as a cap needs neither.
    memset(h, 0, sizeof(*h));
    h->hit_magic = RT_HIT_MAGIC;
    h->hit_dist = dist;
    h->hit_surfno = surf;
    // Both caps get the same unturned normal here; rt_extrude_norm orients it by the ray.
    KN_VMOVE(h->hit_normal, es->bottom_plane);
}

static void extrude_add_seg(struct soltab *stp, struct application *ap, struct seg *seghead,
                            const struct hit *in, const struct hit *out)
{
    struct seg *segp = rt_seg_take(ap ? ap->a_resource : NULL);
    // Hits are copied by value, so the scratch table can be emptied once the segments are made.
    segp->seg_in = *in;
    segp->seg_out = *out;
    // The negative surface number marks the leaving hit; rt_extrude_norm uses the sign to choose
    // which way the normal points.
    segp->seg_out.hit_surfno = -out->hit_surfno;
    segp->seg_stp = stp;
    ku_list_insert(&seghead->l, &segp->l);
}

/* Along h: inside the profile when the probe across it from where the ray
 * meets the bottom crosses the outline an odd number of times behind. */
static int extrude_shot_parallel(struct soltab *stp, const struct xray *rp, struct application *ap,
                                 struct seg *seghead, const struct extrude_caps *cp)
{
    const struct extrude_specific *es = (const struct extrude_specific *)stp->st_specific;
    point_t f, lf;
    KN_VJOIN1(f, rp->r_pt, cp->bottom, rp->r_dir);
    KN_MAT4X3PNT(lf, es->rotation, f);
    // The ray's own x and y nearly vanish here and give no usable direction. The projection of u
    // does, since h leaves the sketch plane and so cannot be parallel to u.
    struct extrude_probe pr = { { lf[0], lf[1] }, { es->u_vec[0], es->u_vec[1] } };
    struct rt_htbl *tbl = extrude_scratch(ap);
    extrude_shot_collect(tbl, es, &pr);
    extrude_shot_cancel(tbl);
    size_t behind = 0;
    // A closed outline is crossed an even number of times in all, so counting behind the point
    // gives the same parity as counting ahead.
    for (size_t i = 0; i < tbl->end; i++)
        if (tbl->hits[i].hit_dist < 0.0)
            behind++;
    tbl->end = 0;
    if (!(behind & 1))
        return 0;
    // Inside the profile a ray along h meets no side wall, so the two caps form the whole segment.
    struct hit in, out;
    extrude_cap_hit(&in, cp->enter, cp->enter_surf, es);
    extrude_cap_hit(&out, cp->leave, cp->leave_surf, es);
    extrude_add_seg(stp, ap, seghead, &in, &out);
    return 2;
}

/* Keeps the side hits between the caps, counting those before and after. */
static void extrude_shot_split(struct rt_htbl *tbl, const struct extrude_caps *cp, size_t *before,
                               size_t *after)
{
    size_t k = 0;
    *before = *after = 0;
    // Crossings belong to the endless prism, so those outside the caps are no hits, but their
    // number tells whether the ray is inside the profile when it reaches a cap. A crossing exactly
    // at a cap distance is kept as a side hit.
    for (size_t i = 0; i < tbl->end; i++) {
        struct hit *h = &tbl->hits[i];
        if (h->hit_dist < cp->enter)
            (*before)++;
        else if (h->hit_dist > cp->leave)
            (*after)++;
        else
            tbl->hits[k++] = *h;
    }
    tbl->end = k;
}

// Only logs; rt_extrude_shot drops the last hit itself.
static void extrude_shot_report_odd(const struct soltab *stp, const struct xray *rp,
                                    const struct hit *last, size_t n)
{
    ku_log("ERROR: rt_extrude_shot(): odd number of hits (%zu) (ignoring last hit)\n", n);
    ku_log("ray start = (%20.10f %20.10f %20.10f)\n", rp->r_pt[0], rp->r_pt[1], rp->r_pt[2]);
    ku_log("\tray dir = (%20.10f %20.10f %20.10f)", rp->r_dir[0], rp->r_dir[1], rp->r_dir[2]);
    point_t p;
    KN_VJOIN1(p, rp->r_pt, last->hit_dist, rp->r_dir);
    ku_log("\tignored hit at (%g %g %g)\n", p[0], p[1], p[2]);
    (void)stp;
}

int rt_extrude_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                    struct seg *seghead)
{
    const struct extrude_specific *es = (const struct extrude_specific *)stp->st_specific;
    struct extrude_caps cp;
    // Tested first because it needs no walk over the profile.
    if (!extrude_shot_caps(&cp, es, rp))
        return 0;
    vect_t ld;
    KN_MAT4X3VEC(ld, es->rotation, rp->r_dir);
    // Relies on r_dir having unit length, since local z is then the cosine of the angle to h.
    if (fabs(fabs(ld[2]) - 1.0) < RAY_PARALLEL)
        return extrude_shot_parallel(stp, rp, ap, seghead, &cp);
    point_t lp;
    KN_MAT4X3PNT(lp, es->rotation, rp->r_pt);
    // Dropping z projects the ray along h. The parameter along the probe is unchanged by this, so
    // a 2-D crossing's t is directly the hit distance on the ray.
    struct extrude_probe pr = { { lp[0], lp[1] }, { ld[0], ld[1] } };
    struct rt_htbl *tbl = extrude_scratch(ap);
    extrude_shot_collect(tbl, es, &pr);
    // Touches must go before the split; a pair left in would still occupy the hit list as a
    // segment of no length.
    extrude_shot_cancel(tbl);
    size_t before, after;
    extrude_shot_split(tbl, &cp, &before, &after);
    primitive_hit_sort(tbl->hits, (int)tbl->end);
    // An odd count before the entry cap means the ray is already inside the profile there, so the
    // cap is the entry. With side crossings at 2 and 12 and caps at 5 and 20, the result is one
    // segment from 5 to 12.
    if (before & 1) {
        (void)rt_htbl_get(tbl);
        // The slot is taken first because the table may grow; end then includes it, so end - 1 old
        // hits move up. Doing this after the sort puts the nearest hit in front without sorting
        // again.
        memmove(tbl->hits + 1, tbl->hits, sizeof(struct hit) * (tbl->end - 1));
        extrude_cap_hit(&tbl->hits[0], cp.enter, cp.enter_surf, es);
    }
    // An odd count beyond the exit cap means the ray is still inside when it gets there, so the
    // cap closes the last segment.
    if (after & 1)
        extrude_cap_hit(rt_htbl_get(tbl), cp.leave, cp.leave_surf, es);
    // For a closed profile n is even: before, kept and after add up to an even number, and each
    // odd outer count has been replaced by one cap hit.
    size_t n = tbl->end;
    if (n & 1) {
        /* an open profile: its last crossing has no partner */
        if (n != 1)
            extrude_shot_report_odd(stp, rp, &tbl->hits[n - 1], n);
        n--;
    }
    // In sorted order the hits alternate between entering and leaving, so neighbours pair up.
    for (size_t i = 0; i + 1 < n; i += 2)
        extrude_add_seg(stp, ap, seghead, &tbl->hits[i], &tbl->hits[i + 1]);
    tbl->end = 0;
    // The return value counts hits, two for each segment added.
    return (int)n;
}

/* ---- at a hit ---- */

void rt_extrude_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct extrude_specific *es = (const struct extrude_specific *)stp->st_specific;
    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    vect_t n;
    // Leaving hits carry a negated surface number, so the sign is stripped to find the surface.
    switch (hitp->hit_surfno < 0 ? -hitp->hit_surfno : hitp->hit_surfno) {
    case RT_EXTRUDE_SURF_TOP:
    case RT_EXTRUDE_SURF_BOTTOM: KN_VMOVE(n, es->bottom_plane); break;
    case RT_EXTRUDE_SURF_LINE: {
        vect_t s;
        KN_MAT4X3VEC(s, es->inverse_rotation, hitp->hit_vpriv);
        // The wall contains both h and the edge, so their cross product is perpendicular to it.
        KN_VCROSS(n, es->h_unit, s);
        break;
    }
    case RT_EXTRUDE_SURF_ARC: {
        const fastf_t *N = es->bottom_plane;
        // m moves the hit along h down to the sketch plane, where the arc is a true circle. The
        // divisor is not zero, as preparation refuses an h lying in that plane.
        fastf_t m = -(KN_VDOT(N, hitp->hit_point) - N[3]) / KN_VDOT(es->h_unit, N);
        point_t f;
        vect_t w, t;
        KN_VJOIN1(f, hitp->hit_point, m, es->h_unit);
        KN_VSUB2(w, f, hitp->hit_vpriv);
        // N x w is the circle's tangent, and its cross product with h is the wall's normal. With N
        // and h along z, the centre at the origin and a hit at (2, 0, 7), w is (2, 0, 0), t is (0,
        // 2, 0) and n is (2, 0, 0), pointing outward.
        KN_VCROSS(t, N, w);
        KN_VCROSS(n, t, es->h_unit);
        break;
    }
    case RT_EXTRUDE_SURF_BEZIER: KN_MAT4X3VEC(n, es->inverse_rotation, hitp->hit_vpriv); break;
    default: ku_bomb("ERROR: rt_extrude_norm(): unrecognized surf_no in hit structure!\n");
    }
    fastf_t len = KN_MAGNITUDE(n);
    if (len > 0.0)
        KN_VSCALE(n, n, 1.0 / len);
    fastf_t nd = KN_VDOT(n, rp->r_dir);
    // An entering normal must face against the ray and a leaving one along it, so the stored
    // direction of a segment does not matter.
    if ((hitp->hit_surfno < 0 && nd < 0.0) || (hitp->hit_surfno > 0 && nd > 0.0))
        KN_VREVERSE(n, n);
    KN_VMOVE(hitp->hit_normal, n);
}

void rt_extrude_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    const struct extrude_specific *es = (const struct extrude_specific *)stp->st_specific;
    int surf = hitp->hit_surfno < 0 ? -hitp->hit_surfno : hitp->hit_surfno;
    // A wall over a straight edge is flat, so both curvatures are zero.
    if (surf == RT_EXTRUDE_SURF_LINE) {
        /* the segment's direction, in model space */
        vect_t d;
        KN_MAT4X3VEC(d, es->inverse_rotation, hitp->hit_vpriv);
        fastf_t len = KN_MAGNITUDE(d);
        KN_VSCALE(cvp->pdir, d, len > 0.0 ? 1.0 / len : 0.0);
        cvp->c1 = cvp->c2 = 0.0;
        return;
    }
    // Caps and Bezier walls return with cvp untouched.
    if (surf != RT_EXTRUDE_SURF_ARC)
        return;
    // The pointer leads into the prepared curve, so the hit may be used only while the solid stays
    // prepared.
    const struct carc_seg *c = (const struct carc_seg *)hitp->hit_private;
    // Needs hit_normal, and hit_point below, so rt_extrude_norm must have run on this hit.
    KN_VCROSS(cvp->pdir, es->h_unit, hitp->hit_normal);
    fastf_t r = fabs(c->radius);
    fastf_t A[2] = { r * es->rotation_axis[0], r * es->rotation_axis[1] };
    fastf_t B[2] = { r * es->axis_perp[0], r * es->axis_perp[1] };
    /* the offset from the centre, turned into the local frame */
    vect_t wm, w;
    KN_VSUB2(wm, hitp->hit_point, hitp->hit_vpriv);
    KN_MAT4X3VEC(w, es->rotation, wm);
    fastf_t a2 = A[0] * A[0] + A[1] * A[1], b2 = B[0] * B[0] + B[1] * B[1];
    fastf_t bw = B[0] * w[0] + B[1] * w[1], aw = A[0] * w[0] + A[1] * w[1];
    // With w = A cos s + B sin s, D comes to a2 sin^2 s + b2 cos^2 s, and the ellipse's curvature
    // is ab / D^1.5. For a circle of radius 2, D is 4 and k is 4 / 8 = 0.5. For axes 2 and 1 at
    // the tip of A, D is 1 and k is 2.
    fastf_t D = (a2 / (b2 * b2)) * bw * bw + (b2 / (a2 * a2)) * aw * aw;
    fastf_t k = sqrt(a2 * b2) / (D * sqrt(D));
    // The sign is positive where the normal points away from the arc's centre.
    cvp->c1 = KN_VDOT(wm, hitp->hit_normal) > 0.0 ? k : -k;
    cvp->c2 = 0.0;
}

void rt_extrude_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    // Either pointer may be null; the magic number is checked only on one that is given.
    if (ap)
        KU_CK_MAGIC(ap, RT_AP_MAGIC, "struct application");
    if (stp)
        KU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    uvp->u = hitp->hit_vpriv[0];
    uvp->v = hitp->hit_vpriv[1];
    uvp->du = uvp->dv = 0.0;
}

void rt_extrude_print(const struct soltab *stp)
{
    const struct extrude_specific *es = (const struct extrude_specific *)stp->st_specific;
    if (!es)
        return;
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "u vector", es->u_vec[0], es->u_vec[1],
            es->u_vec[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "v vector", es->v_vec[0], es->v_vec[1],
            es->v_vec[2]);
    // h_unit is kept in model space and at unit length, while the u and v printed above are in the
    // local frame with their own lengths.
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "h vector", es->h_unit[0], es->h_unit[1],
            es->h_unit[2]);
    kn_mat_print("rotation matrix", es->rotation);
    kn_mat_print("inverse rotation matrix", es->inverse_rotation);
}

void rt_extrude_free(struct soltab *stp)
{
    struct extrude_specific *es = (struct extrude_specific *)stp->st_specific;
    if (!es)
        return;
    // The arrays are reached through es, so they must go before the record itself is released.
    extrude_frame_free(es);
    rt_prim_free_specific(stp, "struct extrude_specific (KU_PUT)");
}
