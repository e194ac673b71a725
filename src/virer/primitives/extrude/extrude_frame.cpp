/*
 * extrude_frame.cpp: the local frame of an extrusion, in which h runs
 * along +Z and V is the origin: its planes, the sketch's vertices and arc
 * centres placed in it, the curve copy whose arcs carry model-space radii
 * and centre indices, and the solid's box.  Preparation and the bbox slot
 * both build it.
 *
 * Invariant: a frame is built only for a record that can be traced: a
 * sketch that passes the check and has vertices, finite values, u of
 * non-zero length, u and v spanning a plane that h leaves, and arcs with
 * a circle (radius not zero, ends apart, radius at least half the chord
 * up to 1e-8).  Arcs project along h onto ellipses whose first axis lies
 * on the sketch plane's line in the plane across h (it keeps its length),
 * the second foreshortened by the sketch normal's h component.
 */
#include "virer/primitives/extrude.h"

#include <math.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/primitives/common/prim.h"

#define FRAME_UNIT_SQ   1.1920928955078125e-7
#define FRAME_UNIT_MIN  2.220446049250313e-16
#define FRAME_ARC_SLACK 1e-8
/* |n . h| below this (unit vectors) leaves no solid: h in the plane. */
#define FRAME_MIN_SINE 1e-12

static void frame_unit(vect_t out, const vect_t in)
{
    fastf_t sq = KN_MAGSQ(in);
    if (fabs(sq - 1.0) < FRAME_UNIT_SQ) {
        KN_VMOVE(out, in);
        return;
    }
    fastf_t len = sqrt(sq);
    if (len < FRAME_UNIT_MIN)
        KN_VSETALL(out, 0.0);
    else
        KN_VSCALE(out, in, 1.0 / len);
}

/* The model point of sketch point p. */
static void frame_place(point_t out, const struct rt_extrude_internal *eip, const fastf_t *p)
{
    KN_VJOIN2(out, eip->V, p[0], eip->u_vec, p[1], eip->v_vec);
}

static void frame_grow(point_t min, point_t max, const point_t p)
{
    KN_VMINMAX(min, max, p);
}

/* Grows the box by p and p + h. */
static void frame_grow2(point_t min, point_t max, const point_t p, const vect_t h)
{
    point_t t;
    frame_grow(min, max, p);
    KN_VADD2(t, p, h);
    frame_grow(min, max, t);
}

/* The refusals that need no curve walk: 0 or RT_EXTRUDE_FAIL (logged). */
static int frame_check_record(const struct rt_extrude_internal *eip, const char *name)
{
    const struct rt_sketch_internal *sk = eip->sketch;
    const char *nm = name ? name : (eip->sketch_name ? eip->sketch_name : "");
    if (!sk) {
        ku_log("extrusion (%s) has no sketch (%s)\n", nm, eip->sketch_name ? eip->sketch_name : "");
        return RT_EXTRUDE_FAIL;
    }
    RT_CK_SKETCH(sk);
    if (rt_check_sketch_curve(&sk->curve, sk, 1) != 0 || sk->vert_count == 0 || !sk->verts) {
        ku_log("ERROR: referenced sketch (%s) is bad!\n", eip->sketch_name ? eip->sketch_name : "");
        return RT_EXTRUDE_FAIL;
    }
    const fastf_t *vals[4] = { eip->V, eip->h, eip->u_vec, eip->v_vec };
    for (int i = 0; i < 4; i++)
        if (!rt_prim_finite(vals[i], 3, "extrusion"))
            return RT_EXTRUDE_FAIL;
    if (!rt_prim_finite(&sk->verts[0][0], 2 * sk->vert_count, "extrusion sketch"))
        return RT_EXTRUDE_FAIL;
    vect_t n, hu;
    KN_VCROSS(n, eip->u_vec, eip->v_vec);
    fastf_t nl = KN_MAGNITUDE(n), hl = KN_MAGNITUDE(eip->h), ul = KN_MAGNITUDE(eip->u_vec);
    if (!(ul > 0.0) || !(nl > 0.0) || !(hl > 0.0) || !isfinite(ul) || !isfinite(nl) ||
        !isfinite(hl)) {
        ku_log("extrusion (%s): u, v and h must have finite, non-zero length and u, v a plane\n",
               nm);
        return RT_EXTRUDE_FAIL;
    }
    KN_VSCALE(hu, eip->h, 1.0 / hl);
    if (!(fabs(KN_VDOT(n, hu)) > FRAME_MIN_SINE * nl)) {
        ku_log("extrusion (%s): h lies in the sketch plane\n", nm);
        return RT_EXTRUDE_FAIL;
    }
    return RT_EXTRUDE_OK;
}

/* Frame, planes and the two ellipse axes. */
static void frame_axes(struct extrude_specific *es, const struct rt_extrude_internal *eip,
                       const struct kn_tol *tol)
{
    static const vect_t zaxis = { 0.0, 0.0, 1.0 };
    vect_t n;
    frame_unit(es->h_unit, eip->h);
    es->radius_scale = KN_MAGNITUDE(eip->u_vec);
    kn_mat_fromto(es->rotation, es->h_unit, zaxis, tol);
    for (int r = 0; r < 3; r++)
        es->rotation[4 * r + 3] = -KN_VDOT(&es->rotation[4 * r], eip->V);
    /* a rigid motion: its inverse is the transpose and V, never singular */
    memset(es->inverse_rotation, 0, sizeof(mat_t));
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            es->inverse_rotation[4 * i + j] = es->rotation[4 * j + i];
        es->inverse_rotation[4 * i + 3] = eip->V[i];
    }
    es->inverse_rotation[15] = 1.0;
    KN_VCROSS(n, eip->u_vec, eip->v_vec);
    frame_unit(es->bottom_plane, n);
    es->bottom_plane[3] = KN_VDOT(es->bottom_plane, eip->V);
    KN_VMOVE(es->top_plane, es->bottom_plane);
    point_t top;
    KN_VADD2(top, eip->V, eip->h);
    es->top_plane[3] = KN_VDOT(es->top_plane, top);
    KN_MAT4X3VEC(es->u_vec, es->rotation, eip->u_vec);
    KN_MAT4X3VEC(es->v_vec, es->rotation, eip->v_vec);
    KN_VCROSS(n, es->u_vec, es->v_vec);
    frame_unit(es->local_plane, n);
    /* the sketch plane's line across h keeps its length when projected
     * along h; the in-plane direction across it shrinks by |n.z| */
    vect_t a;
    KN_VCROSS(a, zaxis, es->local_plane);
    fastf_t al = KN_MAGNITUDE(a);
    if (al < 1e-12) {
        KN_VSET(es->rotation_axis, 1.0, 0.0, 0.0);
    } else {
        KN_VSCALE(es->rotation_axis, a, 1.0 / al);
    }
    KN_VCROSS(es->axis_perp, es->local_plane, es->rotation_axis);
    es->local_plane[3] = 0.0;
}

/* Circle extents of radius R about centre c (model), along each axis
 * R |n x e_k| for the sketch normal n, at the bottom and moved by h. */
static void frame_circle_box(const struct extrude_specific *es,
                             const struct rt_extrude_internal *eip, const point_t c, fastf_t R,
                             point_t min, point_t max)
{
    for (int k = 0; k < 3; k++) {
        fastf_t nk = es->bottom_plane[k];
        fastf_t e = R * sqrt(fmax(0.0, 1.0 - nk * nk));
        point_t p;
        KN_VMOVE(p, c);
        p[k] = c[k] - e;
        frame_grow2(min, max, p, eip->h);
        p[k] = c[k] + e;
        frame_grow2(min, max, p, eip->h);
    }
}

/* One arc of the copy: its radius and centre, and the box; 0, or
 * RT_EXTRUDE_FAIL (logged). */
/* A circle in the local x, y enclosing the arc of centre C and radius R
 * from S to E about the sketch normal (clockwise when cw): about the
 * chord's middle for an arc of at most half a turn, else the whole circle.
 * Projection along h shrinks no distance, so it encloses the image too. */
static void frame_arc_bound(fastf_t out[3], const struct extrude_specific *es, const point_t S,
                            const point_t E, const point_t C, fastf_t R, int cw)
{
    vect_t e1, e2, w;
    KN_VSUB2(e1, S, C);
    KN_VSCALE(e1, e1, 1.0 / R);
    KN_VCROSS(e2, es->bottom_plane, e1);
    KN_VSUB2(w, E, C);
    fastf_t a = atan2(KN_VDOT(w, e2), KN_VDOT(w, e1));
    if (a < 0.0)
        a += 2.0 * M_PI;
    fastf_t sweep = cw ? 2.0 * M_PI - a : a;
    point_t c, lc;
    fastf_t r = R;
    KN_VMOVE(c, C);
    if (sweep <= M_PI) {
        KN_VADD2(c, S, E);
        KN_VSCALE(c, c, 0.5);
        KN_VSUB2(w, E, S);
        r = 0.5 * KN_MAGNITUDE(w);
    }
    KN_MAT4X3PNT(lc, es->rotation, c);
    out[0] = lc[0];
    out[1] = lc[1];
    out[2] = r * (1.0 + 1e-9) + 1e-300;
}

static int frame_arc(struct extrude_specific *es, const struct rt_extrude_internal *eip,
                     struct carc_seg *csg, size_t *next, const char *name, point_t min, point_t max,
                     fastf_t bound[3])
{
    const struct rt_sketch_internal *sk = eip->sketch;
    point_t S, E, C;
    frame_place(S, eip, sk->verts[csg->start]);
    frame_place(E, eip, sk->verts[csg->end]);
    fastf_t R;
    if (csg->radius <= 0.0) {
        {
            vect_t se;
            KN_VSUB2(se, S, E);
            R = KN_MAGNITUDE(se);
        }
        if (!(R > 0.0)) {
            ku_log("extrusion (%s): a full circle of radius 0\n", name ? name : "");
            return RT_EXTRUDE_FAIL;
        }
        csg->center = csg->end;
        csg->radius = -R;
        KN_VMOVE(C, E);
        bound[0] = es->verts[csg->end][0];
        bound[1] = es->verts[csg->end][1];
        bound[2] = R * (1.0 + 1e-9);
    } else {
        point_t M;
        vect_t d, p, t;
        KN_VADD2(M, S, E);
        KN_VSCALE(M, M, 0.5);
        KN_VSUB2(d, M, S);
        KN_VCROSS(t, es->bottom_plane, d);
        frame_unit(p, t);
        R = csg->radius * es->radius_scale;
        fastf_t d2 = KN_MAGSQ(d), dl = sqrt(d2);
        if (!(dl > 0.0) || !(R > 0.0) || !isfinite(R)) {
            ku_log("extrusion (%s): an arc without a circle (ends together or radius 0)\n",
                   name ? name : "");
            return RT_EXTRUDE_FAIL;
        }
        if (d2 > R * R) {
            if (fabs(dl - R) < FRAME_ARC_SLACK) {
                R = dl;
            } else {
                if (name)
                    ku_log("Impossible radius for circular arc in extrusion (%s), is %g, cannot "
                           "be more than %g!\n",
                           name, R, dl);
                else
                    ku_log("Impossible radius for circular arc in extrusion - is %g, cannot be "
                           "more than %g!\n",
                           R, dl);
                ku_log("Difference is %g\n", dl - csg->radius);
                return RT_EXTRUDE_FAIL;
            }
        }
        csg->radius = R;
        fastf_t s = sqrt(fmax(0.0, R * R - d2));
        if (csg->center_is_left)
            KN_VJOIN1(C, M, s, p);
        else
            KN_VJOIN1(C, M, -s, p);
        KN_MAT4X3PNT(es->verts[*next], es->rotation, C);
        csg->center = (int)*next;
        (*next)++;
        frame_arc_bound(bound, es, S, E, C, R, csg->orientation);
    }
    frame_circle_box(es, eip, C, R, min, max);
    return RT_EXTRUDE_OK;
}

int extrude_frame_build(struct extrude_specific *es, const struct rt_extrude_internal *eip,
                        const struct kn_tol *tol, const char *name, point_t min, point_t max)
{
    RT_CK_EXTRUDE(eip);
    if (frame_check_record(eip, name) != RT_EXTRUDE_OK)
        return RT_EXTRUDE_FAIL;
    const struct rt_sketch_internal *sk = eip->sketch;
    frame_axes(es, eip, tol);
    size_t narcs = 0;
    for (size_t i = 0; i < sk->curve.count; i++) {
        const struct carc_seg *c = (const struct carc_seg *)sk->curve.segment[i];
        if (c->magic == CURVE_CARC_MAGIC && c->radius > 0.0)
            narcs++;
    }
    es->nverts = sk->vert_count + narcs;
    es->verts = (point_t *)ku_calloc(es->nverts, sizeof(point_t), "extrude->verts");
    KN_VSETALL(min, INFINITY);
    KN_VSETALL(max, -INFINITY);
    for (size_t k = 0; k < sk->vert_count; k++) {
        point_t p;
        frame_place(p, eip, sk->verts[k]);
        frame_grow2(min, max, p, eip->h);
        KN_MAT4X3PNT(es->verts[k], es->rotation, p);
    }
    rt_copy_curve(&es->curve, &sk->curve);
    es->arc_bound =
        (fastf_t(*)[3])ku_calloc(es->curve.count, sizeof(*es->arc_bound), "extrude arc bounds");
    size_t next = sk->vert_count;
    for (size_t i = 0; i < es->curve.count; i++) {
        struct carc_seg *c = (struct carc_seg *)es->curve.segment[i];
        if (c->magic != CURVE_CARC_MAGIC)
            continue;
        if (frame_arc(es, eip, c, &next, name, min, max, es->arc_bound[i]) != RT_EXTRUDE_OK)
            return RT_EXTRUDE_FAIL;
    }
    return RT_EXTRUDE_OK;
}

void extrude_frame_free(struct extrude_specific *es)
{
    if (es->verts)
        ku_free(es->verts, "extrude->verts");
    es->verts = NULL;
    es->nverts = 0;
    if (es->arc_bound)
        ku_free(es->arc_bound, "extrude arc bounds");
    es->arc_bound = NULL;
    rt_curve_free(&es->curve);
}
