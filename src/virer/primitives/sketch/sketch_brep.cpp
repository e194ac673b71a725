/*
 * sketch_brep.cpp: a sketch as one planar trimmed face: every segment it
 * draws (lines, full and partial arcs, Bezier and NURBS segments) becomes
 * a curve in the plane of a placement, the curves are chained into closed
 * loops in walk order, and every loop inside an even number of others
 * bounds a face whose holes are the loops it holds directly.
 *
 * Invariant: curves are made in the sketch's own coordinates and mapped
 * by the placement's affine map, so every kind follows the same map
 * exactly; a loop is closed when the walk comes back to its first curve.
 * A sketch whose outline does not close adds nothing.  Frames that own
 * NURBS-layer objects never reach the fatal path.
 */
#include "virer/primitives/sketch.h"

#include <math.h>

#include <vector>

#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "nurbs/kon_arc.h"
#include "nurbs/kon_bezier_curve.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_plane_surface.h"
#include "nurbs/kon_xform.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"

using kon::ON_3dPoint;
using kon::ON_Brep;
using kon::ON_Curve;
using kon::ON_NurbsCurve;

/* The most curves one sketch face takes. */
#define SKETCH_BREP_MAX_CURVES 1000000

/* Chain ends meet within this, relative to the sketch's size. */
#define SKETCH_BREP_MEET 1e-9

static ON_3dPoint sketch_brep_vert(const struct rt_sketch_internal *sp, int i)
{
    return ON_3dPoint(sp->verts[i][0], sp->verts[i][1], 0.0);
}

/* The degree-1 curve from vertex a to vertex b. */
static ON_NurbsCurve *sketch_brep_line(const struct rt_sketch_internal *sp, int a, int b)
{
    ON_NurbsCurve *nc = ON_NurbsCurve::New(3, false, 2, 2);
    if (!nc)
        return nullptr;
    nc->SetCV(0, sketch_brep_vert(sp, a));
    nc->SetCV(1, sketch_brep_vert(sp, b));
    nc->SetKnot(0, 0.0);
    nc->SetKnot(1, 1.0);
    return nc;
}

static ON_NurbsCurve *sketch_brep_from_arc(const kon::ON_Arc &arc)
{
    ON_NurbsCurve *nc = ON_NurbsCurve::New();
    if (nc && !arc.GetNurbForm(*nc)) {
        delete nc;
        return nullptr;
    }
    return nc;
}

/* A circle about vertex end through vertex start, or the arc from start
 * to end of the segment's radius, its centre and turn as stored. */
static ON_NurbsCurve *sketch_brep_arc(const struct rt_sketch_internal *sp, const struct carc_seg *cs)
{
    const double *s = sp->verts[cs->start], *e = sp->verts[cs->end];

    if (cs->radius < 0) {
        double r = hypot(s[0] - e[0], s[1] - e[1]);
        if (!(r > 0))
            return nullptr;
        kon::ON_Circle c(ON_3dPoint(e[0], e[1], 0.0), r);
        return sketch_brep_from_arc(kon::ON_Arc(c, 2.0 * M_PI));
    }
    point2d_t c;
    if (!rt_sketch_arc_center(sp, cs, c))
        return nullptr;
    double r = hypot(s[0] - c[0], s[1] - c[1]);
    double a0 = atan2(s[1] - c[1], s[0] - c[0]), a1 = atan2(e[1] - c[1], e[0] - c[0]);
    double sweep = cs->orientation == 0 ? a1 - a0 : a0 - a1;
    while (sweep <= 0)
        sweep += 2.0 * M_PI;
    double mid = cs->orientation == 0 ? a0 + sweep / 2 : a0 - sweep / 2;
    kon::ON_Arc arc(ON_3dPoint(s[0], s[1], 0.0),
                    ON_3dPoint(c[0] + r * cos(mid), c[1] + r * sin(mid), 0.0),
                    ON_3dPoint(e[0], e[1], 0.0));
    return sketch_brep_from_arc(arc);
}

static ON_NurbsCurve *sketch_brep_bezier(const struct rt_sketch_internal *sp,
                                         const struct bezier_seg *bs)
{
    kon::ON_3dPointArray pts;
    for (int i = 0; i <= bs->degree; i++)
        pts.Append(sketch_brep_vert(sp, bs->ctl_points[i]));
    kon::ON_BezierCurve bez(pts);
    ON_NurbsCurve *nc = ON_NurbsCurve::New();
    if (nc && !bez.GetNurbForm(*nc)) {
        delete nc;
        return nullptr;
    }
    return nc;
}

/* The segment's own knots without the two end knots, its points
 * homogeneous when rational. */
static ON_NurbsCurve *sketch_brep_nurb(const struct rt_sketch_internal *sp, const struct nurb_seg *ns)
{
    bool rat = (ns->pt_type & 1) != 0 && ns->weights;
    if (ns->k.k_size != ns->c_size + ns->order)
        return nullptr;
    ON_NurbsCurve *nc = ON_NurbsCurve::New(3, rat, ns->order, ns->c_size);
    if (!nc)
        return nullptr;
    for (int i = 0; i < nc->KnotCount(); i++)
        nc->SetKnot(i, ns->k.knots[i + 1]);
    for (int i = 0; i < ns->c_size; i++) {
        ON_3dPoint p = sketch_brep_vert(sp, ns->ctl_points[i]);
        double w = rat ? ns->weights[i] : 1.0;
        if (rat)
            nc->SetCV(i, kon::ON_4dPoint(w * p.x, w * p.y, 0.0, w));
        else
            nc->SetCV(i, p);
    }
    if (!nc->IsValid()) {
        delete nc;
        return nullptr;
    }
    return nc;
}

/* The curve segment seg draws, in sketch coordinates; null for a segment
 * that draws nothing. */
static ON_NurbsCurve *sketch_brep_curve(const struct rt_sketch_internal *sp, const void *seg)
{
    switch (*(const uint32_t *)seg) {
    case CURVE_LSEG_MAGIC: {
        const struct line_seg *ls = (const struct line_seg *)seg;
        return sketch_brep_line(sp, ls->start, ls->end);
    }
    case CURVE_CARC_MAGIC:
        return sketch_brep_arc(sp, (const struct carc_seg *)seg);
    case CURVE_BEZIER_MAGIC:
        return sketch_brep_bezier(sp, (const struct bezier_seg *)seg);
    case CURVE_NURB_MAGIC:
        return sketch_brep_nurb(sp, (const struct nurb_seg *)seg);
    default:
        return nullptr;
    }
}

/* The loops of a sketch's curves: per loop its curves in walk order, each
 * reversed where the walk runs against it. */
struct sketch_brep_loops {
    ON_NurbsCurve **c; /* n curves, in walk order once chained */
    int n;
    int *start;        /* loop k holds c[start[k]] .. c[start[k + 1] - 1] */
    int nloops;
};

static void sketch_brep_loops_free(struct sketch_brep_loops *lp)
{
    for (int i = 0; i < lp->n; i++)
        delete lp->c[i];
    if (lp->c)
        ku_free(lp->c, "sketch curves");
    if (lp->start)
        ku_free(lp->start, "sketch loops");
    lp->c = nullptr;
    lp->start = nullptr;
    lp->n = lp->nloops = 0;
}

static bool sketch_brep_meet(const ON_3dPoint &a, const ON_3dPoint &b, double size)
{
    return a.DistanceTo(b) <= SKETCH_BREP_MEET * size;
}

static void sketch_brep_swap(ON_NurbsCurve **c, int i, int j)
{
    ON_NurbsCurve *t = c[i];
    c[i] = c[j];
    c[j] = t;
}

/* Orders lp->c into closed loops, walking from each loop's first curve to
 * a curve that meets its end (reversed when it meets with its end) until
 * the walk returns to the loop's start.  NULL, or why not. */
static const char *sketch_brep_chain(struct sketch_brep_loops *lp, double size)
{
    int done = 0;

    lp->nloops = 0;
    while (done < lp->n) {
        lp->start[lp->nloops++] = done;
        ON_3dPoint first = lp->c[done]->PointAtStart();
        ON_3dPoint end = lp->c[done]->PointAtEnd();
        done++;
        while (!sketch_brep_meet(end, first, size)) {
            int k = done;
            while (k < lp->n && !sketch_brep_meet(lp->c[k]->PointAtStart(), end, size) &&
                   !sketch_brep_meet(lp->c[k]->PointAtEnd(), end, size))
                k++;
            if (k == lp->n)
                return "the outline is not closed";
            if (!sketch_brep_meet(lp->c[k]->PointAtStart(), end, size) && !lp->c[k]->Reverse())
                return "a curve cannot be reversed";
            sketch_brep_swap(lp->c, done, k);
            end = lp->c[done]->PointAtEnd();
            done++;
        }
    }
    lp->start[lp->nloops] = lp->n;
    return NULL;
}

/* The closed polygon of loop k's curves (in sketch coordinates), 64
 * samples a curve. */
static void sketch_brep_poly(const struct sketch_brep_loops *lp, int k,
                             std::vector<kon::ON_2dPoint> &poly)
{
    poly.clear();
    for (int i = lp->start[k]; i < lp->start[k + 1]; i++) {
        kon::ON_Interval d = lp->c[i]->Domain();
        for (int j = 0; j < 64; j++) {
            ON_3dPoint p = lp->c[i]->PointAt(d.ParameterAt(j / 64.0));
            poly.push_back(kon::ON_2dPoint(p.x, p.y));
        }
    }
}

static bool sketch_brep_in_poly(const std::vector<kon::ON_2dPoint> &poly, const kon::ON_2dPoint &p)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
            p.x < poly[j].x + (p.y - poly[j].y) * (poly[i].x - poly[j].x) / (poly[i].y - poly[j].y))
            in = !in;
    return in;
}

/* The nesting of the loops: parent[k] the innermost loop holding loop k
 * (-1 for none), depth[k] how many hold it.  A loop's probe is the middle
 * of its first curve, on its own outline and off the others'. */
static void sketch_brep_nest(const struct sketch_brep_loops *lp, std::vector<int> &parent,
                             std::vector<int> &depth)
{
    std::vector<std::vector<kon::ON_2dPoint>> polys((size_t)lp->nloops);
    for (int k = 0; k < lp->nloops; k++)
        sketch_brep_poly(lp, k, polys[(size_t)k]);
    parent.assign((size_t)lp->nloops, -1);
    depth.assign((size_t)lp->nloops, 0);
    for (int k = 0; k < lp->nloops; k++) {
        const ON_NurbsCurve *c = lp->c[lp->start[k]];
        ON_3dPoint m = c->PointAt(c->Domain().ParameterAt(0.5));
        kon::ON_2dPoint probe(m.x, m.y);
        for (int j = 0; j < lp->nloops; j++)
            if (j != k && sketch_brep_in_poly(polys[(size_t)j], probe))
                depth[(size_t)k]++;
    }
    for (int k = 0; k < lp->nloops; k++) {
        const ON_NurbsCurve *c = lp->c[lp->start[k]];
        ON_3dPoint m = c->PointAt(c->Domain().ParameterAt(0.5));
        kon::ON_2dPoint probe(m.x, m.y);
        for (int j = 0; j < lp->nloops; j++)
            if (j != k && depth[(size_t)j] == depth[(size_t)k] - 1 &&
                sketch_brep_in_poly(polys[(size_t)j], probe))
                parent[(size_t)k] = j;
    }
}

/* The affine map of sketch coordinates (x, y, 0) to V + x u + y v. */
static kon::ON_Xform sketch_brep_place(const point_t V, const vect_t u, const vect_t v)
{
    kon::ON_Xform x;
    vect_t n;

    KN_VCROSS(n, u, v);
    x.Identity();
    for (int k = 0; k < 3; k++) {
        x.m_xform[k][0] = u[k];
        x.m_xform[k][1] = v[k];
        x.m_xform[k][2] = n[k];
        x.m_xform[k][3] = V[k];
    }
    return x;
}

/* The curves of sp into lp (in sketch coordinates): NULL, or why not. */
static const char *sketch_brep_collect(const struct rt_sketch_internal *sp,
                                       struct sketch_brep_loops *lp)
{
    size_t count = sp->curve.count;

    if (count == 0)
        return "the sketch has no curves";
    if (count > SKETCH_BREP_MAX_CURVES)
        return "the sketch has too many curves";
    if (rt_check_sketch_curve(&sp->curve, sp, 0) != 0)
        return "a segment is not fit to draw";
    lp->c = (ON_NurbsCurve **)ku_calloc(count, sizeof(*lp->c), "sketch curves");
    lp->start = (int *)ku_calloc(count + 1, sizeof(int), "sketch loops");
    for (size_t i = 0; i < count; i++) {
        ON_NurbsCurve *nc = sketch_brep_curve(sp, sp->curve.segment[i]);
        if (!nc)
            return "a segment draws no curve";
        lp->c[lp->n++] = nc;
    }
    return NULL;
}

/* How far from V the placed curves reach (plus 1). */
static double sketch_brep_reach(const struct sketch_brep_loops *lp, const point_t V)
{
    kon::ON_BoundingBox box;
    ON_3dPoint o(V[0], V[1], V[2]);

    for (int i = 0; i < lp->n; i++)
        lp->c[i]->GetBBox(&box.m_min.x, &box.m_max.x, i > 0);
    return 1.0 + fmax(box.m_min.DistanceTo(o), box.m_max.DistanceTo(o));
}

/* A plane surface on the placement, its extents [-reach, reach] until
 * its face's loops are made. */
static int sketch_brep_surface(ON_Brep *b, double reach, const point_t V, const vect_t u,
                               const vect_t v)
{
    kon::ON_Plane pl(ON_3dPoint(V[0], V[1], V[2]), kon::ON_3dVector(u[0], u[1], u[2]),
                     kon::ON_3dVector(v[0], v[1], v[2]));
    kon::ON_PlaneSurface *ps = new kon::ON_PlaneSurface(pl);
    ps->SetExtents(0, kon::ON_Interval(-reach, reach), true);
    ps->SetExtents(1, kon::ON_Interval(-reach, reach), true);
    int si = b->AddSurface(ps);
    if (si < 0)
        delete ps;
    return si;
}

/* Loop k of lp (placed curves) as a loop of face fi; the B-rep takes the
 * curves on success (their slots in lp are emptied). */
static bool sketch_brep_add_loop(ON_Brep *b, int fi, struct sketch_brep_loops *lp, int k,
                                 kon::ON_BrepLoop::TYPE type)
{
    kon::ON_SimpleArray<ON_Curve *> loop;
    for (int i = lp->start[k]; i < lp->start[k + 1]; i++)
        loop.Append(lp->c[i]);
    if (!b->NewPlanarFaceLoop(fi, type, loop, false))
        return false;
    for (int i = lp->start[k]; i < lp->start[k + 1]; i++)
        lp->c[i] = nullptr;
    return true;
}

/* The faces of the chained, nested loops (placed) into b: one face per
 * loop held by an even number of others, its holes the loops it holds
 * directly, its plane cut to the outer loop's box.  The number of
 * faces, or -1 with why. */
static int sketch_brep_faces(ON_Brep *b, struct sketch_brep_loops *lp, const std::vector<int> &parent,
                             const std::vector<int> &depth, const point_t V, const vect_t u,
                             const vect_t v, const char **why)
{
    int made = 0;
    double reach = sketch_brep_reach(lp, V);

    for (int k = 0; k < lp->nloops; k++) {
        if (depth[(size_t)k] % 2)
            continue;
        int si = sketch_brep_surface(b, reach, V, u, v);
        int fi = si < 0 ? -1 : b->NewFace(si).m_face_index;
        if (fi < 0 || !sketch_brep_add_loop(b, fi, lp, k, kon::ON_BrepLoop::outer)) {
            *why = "an outer loop cannot be made";
            return -1;
        }
        for (int h = 0; h < lp->nloops; h++)
            if (parent[(size_t)h] == k && depth[(size_t)h] % 2 &&
                !sketch_brep_add_loop(b, fi, lp, h, kon::ON_BrepLoop::inner)) {
                *why = "a hole cannot be made";
                return -1;
            }
        /* the face's box is its surface's: fit it to the outline */
        if (!b->ShrinkSurface(b->m_F[fi])) {
            *why = "the face's plane cannot be fitted to its outline";
            return -1;
        }
        b->SetTrimIsoFlags(b->m_F[fi]);
        made++;
    }
    return made;
}

/* The collected curves of lp chained, nested, placed and made faces of
 * b; the number of faces, or -1 with why.  Reaches nothing fatal, so it
 * may keep containers. */
static int sketch_brep_build(ON_Brep *b, struct sketch_brep_loops *lp, const point_t V,
                             const vect_t u, const vect_t v, const char **why)
{
    kon::ON_Xform place = sketch_brep_place(V, u, v);
    double size = 1.0;
    std::vector<int> parent, depth;

    for (int i = 0; i < lp->n; i++) {
        ON_3dPoint p = lp->c[i]->PointAtStart();
        size = fmax(size, fabs(p.x) + fabs(p.y));
    }
    *why = sketch_brep_chain(lp, size);
    if (*why)
        return -1;
    sketch_brep_nest(lp, parent, depth);
    for (int i = 0; i < lp->n; i++)
        if (!lp->c[i]->Transform(place)) {
            *why = "a curve cannot be placed";
            return -1;
        }
    ON_Brep *scratch = ON_Brep::New();
    int made = scratch ? sketch_brep_faces(scratch, lp, parent, depth, V, u, v, why) : -1;
    if (made > 0 && !b->Append(*scratch)) {
        *why = "the faces cannot be appended";
        made = -1;
    }
    delete scratch;
    return made;
}

int rt_sketch_face_brep(ON_Brep *b, const struct rt_sketch_internal *sp, const point_t V,
                        const vect_t u, const vect_t v, const char *who)
{
    struct sketch_brep_loops lp = { nullptr, 0, nullptr, 0 };
    const char *why = sketch_brep_collect(sp, &lp);
    int made = why ? -1 : sketch_brep_build(b, &lp, V, u, v, &why);

    sketch_brep_loops_free(&lp);
    if (why || made <= 0) {
        ku_log("%s: %s: no boundary representation made\n", who, why ? why : "no face");
        return -1;
    }
    return made;
}

void rt_sketch_brep(ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    (void)tol;
    if (rt_brep_conv_target(b, "rt_sketch_brep") != RT_BREP_CONV_OK)
        return;
    RT_CK_DB_INTERNAL(ip);
    const struct rt_sketch_internal *sp = (const struct rt_sketch_internal *)ip->idb_ptr;
    RT_CK_SKETCH(sp);
    ON_Brep *scratch = ON_Brep::New();
    if (!scratch)
        return;
    int made = rt_sketch_face_brep(scratch, sp, sp->V, sp->u_vec, sp->v_vec, "rt_sketch_brep");
    if (made < 0) {
        delete scratch;
        return;
    }
    /* the faces look against u x v, as the profile is seen from its back */
    for (int fi = 0; fi < made; fi++)
        scratch->FlipFace(scratch->m_F[fi]);
    scratch->Compact();
    rt_brep_conv_finish(b, *scratch, "rt_sketch_brep");
    delete scratch;
}
