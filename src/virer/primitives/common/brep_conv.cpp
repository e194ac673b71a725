/*
 * brep_conv.cpp: the checks and the hand-over the shapes' B-rep
 * converters share (see brep_conv.h).
 *
 * Invariant: nothing here changes the caller's B-rep unless the whole
 * scratch B-rep is valid.
 */
#include "virer/primitives/common/brep_conv.h"

#include <math.h>

#include "ku/log.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_brep_cap.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_plane_surface.h"
#include "nurbs/kon_textlog.h"

// Gives shape converters their common checks, solid builders and final hand-over. A converter
// confirms that there is a B-rep to add to and that its numbers are finite, has a builder put
// faces into a scratch B-rep, and passes that to rt_brep_conv_finish, which appends it to the
// caller's. One builder extrudes a conic section; the other sweeps a conic profile round an axis,
// and the dome is a thin layer over it. Builders may return a refusal with the scratch half built,
// so it should then be dropped.
int rt_brep_conv_target(kon::ON_Brep **b, const char *who)
{
    if (b && *b)
        return RT_BREP_CONV_OK;
    ku_log("%s(): no B-rep to add to\n", who);
    return RT_BREP_CONV_REFUSED;
}

// Stops at the first NaN or infinity and logs once; an n of 0 passes.
int rt_brep_conv_finite(const char *who, const double *v, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (!isfinite(v[i])) {
            ku_log("%s(): record holds a number that is not finite\n", who);
            return RT_BREP_CONV_REFUSED;
        }
    return RT_BREP_CONV_OK;
}

/* The first line of the validity report, without its newline. */
static void brep_conv_first_fault(const kon::ON_Brep &scratch, kon::ON_String &out)
{
    kon::ON_wString ws;
    kon::ON_TextLog log(ws);
    scratch.IsValid(&log);
    // Holds the whole report; rt_brep_conv_finish cuts it at the first newline when logging.
    out = kon::ON_String(ws);
}

int rt_brep_conv_finish(kon::ON_Brep **b, const kon::ON_Brep &scratch, const char *who)
{
    if (rt_brep_conv_target(b, who) != RT_BREP_CONV_OK)
        return RT_BREP_CONV_REFUSED;
    // The plain check comes first, so the text report is only produced for a scratch that failed.
    if (!scratch.IsValid()) {
        kon::ON_String fault;
        brep_conv_first_fault(scratch, fault);
        const char *s = fault.Array();
        int n = 0;
        while (s[n] && s[n] != '\n')
            n++;
        ku_log("%s(): conversion failed: %.*s\n", who, n, s);
        return RT_BREP_CONV_REFUSED;
    }
    if (!(*b)->Append(scratch)) {
        ku_log("%s(): conversion failed: the B-rep could not be appended\n", who);
        return RT_BREP_CONV_REFUSED;
    }
    return RT_BREP_CONV_OK;
}

// Builds the solid under a conic arc by extruding its flat section along h. The arc runs from v -
// x to v + x, with x of length r across h and b. Here depth belongs to the middle control point,
// not the curve: the arc's peak lies at depth * w / (1 + w), so depth 10 with w = 1 peaks at 5.
int rt_brep_conv_conic_cyl(kon::ON_Brep &scratch, const double v[3], const double h[3],
                           const double b[3], double r, double depth, double w)
{
    double x[3], ub[3];
    KN_VCROSS(x, h, b);
    kn_vec_unitize(x);
    KN_VSCALE(x, x, r);
    KN_VMOVE(ub, b);
    kn_vec_unitize(ub);
    kon::ON_3dPoint o(v), ep1 = o - kon::ON_3dVector(x), ep3 = o + kon::ON_3dVector(x);
    kon::ON_3dPoint ep2 = o + depth * kon::ON_3dVector(ub);
    // With b square to h, x cross b points along -h, so the base face already looks away from the
    // sweep. A zero r makes x null, and no valid plane comes of it.
    kon::ON_Plane pl(o, kon::ON_3dVector(x), kon::ON_3dVector(b));
    if (!pl.IsValid())
        return RT_BREP_CONV_REFUSED;

    // Weight 1 is a parabola, which needs no rational form; below 1 the arc is elliptic, above 1
    // hyperbolic.
    bool rat = w != 1.0;
    kon::ON_NurbsCurve arc;
    if (!arc.Create(3, rat, 3, 3))
        return RT_BREP_CONV_REFUSED;
    // openNURBS keeps order + count - 2 knots, here 4; doubling the end values makes the arc start
    // and stop on its outer control points.
    arc.SetKnot(0, 0.0), arc.SetKnot(1, 0.0), arc.SetKnot(2, 1.0), arc.SetKnot(3, 1.0);
    arc.SetCV(0, kon::ON_4dPoint(ep1.x, ep1.y, ep1.z, 1.0));
    arc.SetCV(1, kon::ON_4dPoint(w * ep2.x, w * ep2.y, w * ep2.z, w));
    arc.SetCV(2, kon::ON_4dPoint(ep3.x, ep3.y, ep3.z, 1.0));
    // Runs back from the arc's end to its start, closing the loop.
    kon::ON_LineCurve chord(ep3, ep1);
    kon::ON_SimpleArray<kon::ON_Curve *> boundary;
    boundary.Append(&arc);
    boundary.Append(&chord);

    /* the plane's coordinates of the loop: x over [-r, r], depth up to
     * the control point's */
    kon::ON_PlaneSurface *ps = new kon::ON_PlaneSurface(pl);
    // The final true ties the parameter domain to the extents, so trim coordinates are plain
    // distances in the plane.
    if (!ps->SetExtents(0, kon::ON_Interval(-r, r), true) ||
        !ps->SetExtents(1, kon::ON_Interval(0.0, depth), true)) {
        delete ps;
        return RT_BREP_CONV_REFUSED;
    }
    int si = scratch.AddSurface(ps);
    // The scratch owns the surface only once AddSurface succeeds; until then each failure must
    // delete it.
    if (si < 0) {
        delete ps;
        return RT_BREP_CONV_REFUSED;
    }
    int fi = scratch.NewFace(si).m_face_index;
    // The true asks for copies of the curves, which is needed because arc and chord live on this
    // stack frame.
    if (!scratch.NewPlanarFaceLoop(fi, kon::ON_BrepLoop::outer, boundary, true))
        return RT_BREP_CONV_REFUSED;
    scratch.SetTrimIsoFlags(scratch.m_F[fi]);
    kon::ON_3dPoint top = o + kon::ON_3dVector(h);
    kon::ON_LineCurve path(o, top);
    return kon::ON_BrepExtrudeFace(scratch, fi, path, true) ? RT_BREP_CONV_OK
                                                            : RT_BREP_CONV_REFUSED;
}

/* The trim of face fi's outer loop on side iso, or null. */
static const kon::ON_BrepTrim *brep_conv_side(const kon::ON_Brep &b, int fi,
                                              kon::ON_BrepTrim::ISO iso)
{
    const kon::ON_BrepLoop *l = b.m_F[fi].OuterLoop();
    for (int k = 0; l && k < l->TrimCount(); k++)
        if (l->Trim(k)->m_iso == iso)
            return l->Trim(k);
    return nullptr;
}

// Makes a surface from nine control points round the axis by three along it, and caps each end
// that is not a point. ax and ay carry the semi-axis lengths, and each ring scales them by rho.
// The middle ring is a control row that shapes the profile, generally not a section of the
// surface.
int rt_brep_conv_swept_conic(kon::ON_Brep &scratch, const double ax[3], const double ay[3],
                             const struct rt_brep_conv_ring ring[3])
{
    // The corners and side midpoints of a square round the unit circle; odd entries are corners
    // and take weight sqrt(0.5), which makes the quadratic pieces exact circular arcs.
    static const double cu[9] = { 1, 1, 0, -1, -1, -1, 0, 1, 1 };
    static const double su[9] = { 0, 1, 1, 1, 0, -1, -1, -1, 0 };
    const double h = sqrt(0.5);
    kon::ON_NurbsSurface ns;
    if (!ns.Create(3, true, 3, 3, 9, 3))
        return RT_BREP_CONV_REFUSED;
    // Ten knots, 0 0 1 1 2 2 3 3 4 4: one unit per quarter turn.
    for (int k = 0; k < 10; k++)
        ns.SetKnot(0, k, (double)(k / 2));
    for (int k = 0; k < 4; k++)
        ns.SetKnot(1, k, k < 2 ? 0.0 : 1.0);
    for (int i = 0; i < 9; i++)
        for (int j = 0; j < 3; j++) {
            // Weights of the two directions multiply, and the point is stored already multiplied
            // by the result: a corner on a ring of weight 0.5 gets about 0.354.
            double w = (i % 2 ? h : 1.0) * ring[j].w, p[3];
            KN_VJOIN2(p, ring[j].centre, ring[j].rho * cu[i], ax, ring[j].rho * su[i], ay);
            ns.SetCV(i, j, kon::ON_4dPoint(w * p[0], w * p[1], w * p[2], w));
        }
    kon::ON_BrepFace *f = scratch.NewFace(ns);
    if (!f)
        return RT_BREP_CONV_REFUSED;
    // Keeps the index, not the pointer, because adding cap faces can move the face array.
    int fi = f->m_face_index;
    for (int end = 0; end < 2; end++) {
        const struct rt_brep_conv_ring &r = ring[end ? 2 : 0];
        // An end shrunk to a point has no edge to cap. The test is exact, so callers must pass a
        // true 0.0.
        if (r.rho == 0.0)
            continue;
        const kon::ON_BrepTrim *t =
            brep_conv_side(scratch, fi, end ? kon::ON_BrepTrim::N_iso : kon::ON_BrepTrim::S_iso);
        if (!t || !t->Edge())
            return RT_BREP_CONV_REFUSED;
        int ei = t->m_ei;
        kon::ON_Plane pl(kon::ON_3dPoint(r.centre), kon::ON_3dVector(ax), kon::ON_3dVector(ay));
        int ci = kon::ON_BrepNewPlanarCap(scratch, pl, &ei, 1);
        if (ci < 0)
            return RT_BREP_CONV_REFUSED;
        /* the plane's normal is along the axis: the first end faces back */
        if (end == 0)
            scratch.FlipFace(scratch.m_F[ci]);
    }
    return RT_BREP_CONV_OK;
}

// au must be of unit length and square to h, as it is scaled by r1 without being normalised. rho
// and w choose the profile: rho 1 with w = sqrt(0.5) gives half an ellipsoid, rho 0.5 with w = 1 a
// paraboloid.
int rt_brep_conv_dome(kon::ON_Brep &scratch, const double v[3], const double h[3],
                      const double au[3], double r1, double r2, double rho, double w)
{
    double hu[3], ax[3], ay[3];
    KN_VMOVE(hu, h);
    kn_vec_unitize(hu);
    KN_VSCALE(ax, au, r1);
    // This order makes ax cross ay point along h, the direction the sweep relies on when it flips
    // the first cap.
    KN_VCROSS(ay, hu, au);
    kn_vec_unitize(ay);
    KN_VSCALE(ay, ay, r2);
    struct rt_brep_conv_ring ring[3];
    KN_VMOVE(ring[0].centre, v);
    ring[0].rho = 1.0, ring[0].w = 1.0;
    // The middle ring shares the apex's plane, so the surface meets the apex flat, without a peak.
    KN_VADD2(ring[1].centre, v, h);
    ring[1].rho = rho, ring[1].w = w;
    KN_VMOVE(ring[2].centre, ring[1].centre);
    ring[2].rho = 0.0, ring[2].w = 1.0;
    return rt_brep_conv_swept_conic(scratch, ax, ay, ring);
}
