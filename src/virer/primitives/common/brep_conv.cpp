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
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_plane_surface.h"
#include "nurbs/kon_textlog.h"

int rt_brep_conv_target(kon::ON_Brep **b, const char *who)
{
    if (b && *b)
        return RT_BREP_CONV_OK;
    ku_log("%s(): no B-rep to add to\n", who);
    return RT_BREP_CONV_REFUSED;
}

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
    out = kon::ON_String(ws);
}

int rt_brep_conv_finish(kon::ON_Brep **b, const kon::ON_Brep &scratch, const char *who)
{
    if (rt_brep_conv_target(b, who) != RT_BREP_CONV_OK)
        return RT_BREP_CONV_REFUSED;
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
    kon::ON_Plane pl(o, kon::ON_3dVector(x), kon::ON_3dVector(b));
    if (!pl.IsValid())
        return RT_BREP_CONV_REFUSED;

    bool rat = w != 1.0;
    kon::ON_NurbsCurve arc;
    if (!arc.Create(3, rat, 3, 3))
        return RT_BREP_CONV_REFUSED;
    arc.SetKnot(0, 0.0), arc.SetKnot(1, 0.0), arc.SetKnot(2, 1.0), arc.SetKnot(3, 1.0);
    arc.SetCV(0, kon::ON_4dPoint(ep1.x, ep1.y, ep1.z, 1.0));
    arc.SetCV(1, kon::ON_4dPoint(w * ep2.x, w * ep2.y, w * ep2.z, w));
    arc.SetCV(2, kon::ON_4dPoint(ep3.x, ep3.y, ep3.z, 1.0));
    kon::ON_LineCurve chord(ep3, ep1);
    kon::ON_SimpleArray<kon::ON_Curve *> boundary;
    boundary.Append(&arc);
    boundary.Append(&chord);

    /* the plane's coordinates of the loop: x over [-r, r], depth up to
     * the control point's */
    kon::ON_PlaneSurface *ps = new kon::ON_PlaneSurface(pl);
    if (!ps->SetExtents(0, kon::ON_Interval(-r, r), true) ||
        !ps->SetExtents(1, kon::ON_Interval(0.0, depth), true)) {
        delete ps;
        return RT_BREP_CONV_REFUSED;
    }
    int si = scratch.AddSurface(ps);
    if (si < 0) {
        delete ps;
        return RT_BREP_CONV_REFUSED;
    }
    int fi = scratch.NewFace(si).m_face_index;
    if (!scratch.NewPlanarFaceLoop(fi, kon::ON_BrepLoop::outer, boundary, true))
        return RT_BREP_CONV_REFUSED;
    scratch.SetTrimIsoFlags(scratch.m_F[fi]);
    kon::ON_3dPoint top = o + kon::ON_3dVector(h);
    kon::ON_LineCurve path(o, top);
    return kon::ON_BrepExtrudeFace(scratch, fi, path, true) ? RT_BREP_CONV_OK
                                                            : RT_BREP_CONV_REFUSED;
}
