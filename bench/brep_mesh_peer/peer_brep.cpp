/*
 * peer_brep.cpp: our B-rep carried over into the peer kernel's topology,
 * and the peer's mass, tolerance, validity and mesh facts of a shape.
 *
 * Invariant: the translation takes every surface and curve from its exact
 * NURBS form; the only change of parameterisation is affine (a trim's
 * domain onto its edge's, reversed where the trim runs against it), and
 * the peer's same-parameter pass settles what differs between an edge's
 * 3-D curve and its pcurves (an arc's NURBS form does not run with its
 * angle).  A surface whose form runs otherwise than the face is accepted
 * only where every trim lies on a side of the domain from corner to
 * corner, where the two parameterisations meet exactly.
 */
#include "peer_brep.h"

#include <math.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <Bnd_Box.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Surface.hxx>
#include <Poly_Triangle.hxx>
#include <Poly_Triangulation.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

#include "quadrature.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_nurbs_surface.h"

namespace peer_brep {

namespace {

using kon::ON_Brep;
using kon::ON_BrepEdge;
using kon::ON_BrepFace;
using kon::ON_BrepLoop;
using kon::ON_BrepTrim;
using kon::ON_Interval;
using kon::ON_NurbsCurve;
using kon::ON_NurbsSurface;

/* The distinct knots and their multiplicities of a knot vector of ours
 * (order + count - 2 values): the peer's vectors carry one more knot at
 * each end, which the curve never reads inside its domain, so the end
 * values are repeated once more. */
struct knots {
    // Strictly distinct neighbours in the order of the source vector; mult[i] belongs to value[i],
    // so the two vectors stay equally long.
    std::vector<double> value;
    std::vector<int> mult;
};

// Turns a flat knot vector into distinct values with counts. A quadratic with three points has
// ours = 0, 0, 1, 1; flat becomes 0, 0, 0, 1, 1, 1 and the result is values 0, 1 with
// multiplicities 3, 3. Their sum, 6, is points plus degree plus one, which the peer's constructors
// demand. The input must not be empty, since front() and back() are read at once.
knots knots_of(const std::vector<double> &ours)
{
    std::vector<double> flat;
    flat.reserve(ours.size() + 2);
    flat.push_back(ours.front());
    flat.insert(flat.end(), ours.begin(), ours.end());
    flat.push_back(ours.back());
    knots k;
    for (double t : flat) {
        // The comparison is exact: knots that differ in the last bit become two knots. Equal knots
        // stay equal through affine, which gives the same result for the same input, so
        // multiplicities survive a change of domain.
        if (!k.value.empty() && t == k.value.back())
            k.mult.back()++;
        else {
            k.value.push_back(t);
            k.mult.push_back(1);
        }
    }
    return k;
}

// The peer's arrays count from 1, hence the shift. Both must already be sized to k.value.size().
void fill(const knots &k, TColStd_Array1OfReal &v, TColStd_Array1OfInteger &m)
{
    for (size_t i = 0; i < k.value.size(); i++) {
        v.SetValue((int)i + 1, k.value[i]);
        m.SetValue((int)i + 1, k.mult[i]);
    }
}

/* t of [from] onto [to] (reversed: from's start onto to's end). */
double affine(const ON_Interval &from, const ON_Interval &to, double t, bool reversed)
{
    // from must have a length other than zero. With from = [0, 2], to = [10, 20] and t = 0.5, s is
    // 0.25 and the result is 12.5, or 17.5 when reversed.
    const double s = (t - from[0]) / (from[1] - from[0]);
    return reversed ? to[1] - s * (to[1] - to[0]) : to[0] + s * (to[1] - to[0]);
}

// Exact on purpose of choice: a weight that is off by one bit keeps the curve or surface rational,
// so no shape is altered by dropping weights.
bool all_weights_one(const std::vector<double> &w)
{
    for (double x : w)
        if (x != 1.0)
            return false;
    return true;
}

/* A curve's Euclidean points, weights and knots over the range to
 * (reversed when asked), each point's first dim coordinates. */
struct curve_data {
    int degree = 0;
    std::vector<double> pts; /* 3 a point */
    // One weight a point, already divided out of pts.
    std::vector<double> w;
    // Still in our layout of order + count - 2 values; knots_of adds the two end knots when the
    // peer's curve is built.
    std::vector<double> k;
};

// Reads the control points, which are stored multiplied by their weights, and moves the knots from
// the curve's own domain onto to. On false, why is set and d may be partly filled, so it must not
// be used.
bool curve_data_of(const ON_NurbsCurve &nc, const ON_Interval &to, bool reversed, curve_data *d,
                   std::string *why)
{
    const int n = nc.CVCount(), order = nc.Order();
    // Besides empty forms this rejects a knot count that does not fit, which the loops below and
    // knots_of rely on.
    if (order < 2 || n < order || nc.KnotCount() != n + order - 2) {
        *why = "a curve's NURBS form is empty";
        return false;
    }
    const ON_Interval from = nc.Domain();
    d->degree = order - 1;
    // Coordinates the curve does not have stay zero, so a 2-D trim gets z = 0 and can share this
    // structure with 3-D edges.
    d->pts.assign(3 * n, 0.0);
    d->w.assign(n, 1.0);
    d->k.assign(n + order - 2, 0.0);
    for (int i = 0; i < n; i++) {
        // Running a curve backwards takes its points and weights in opposite order; the knots are
        // turned to match further down.
        const int j = reversed ? n - 1 - i : i;
        const double *cv = nc.CV(j);
        // In a rational curve the weight follows the coordinates, so its index is the dimension: 2
        // for a planar trim, 3 for a space curve.
        const double w = nc.IsRational() ? cv[nc.Dimension()] : 1.0;
        // Written as a negation so that a NaN weight is refused along with zero and negative ones,
        // before the division.
        if (!(w > 0.0)) {
            *why = "a curve has a weight that is not positive";
            return false;
        }
        for (int c = 0; c < nc.Dimension() && c < 3; c++)
            d->pts[3 * i + c] = cv[c] / w;
        d->w[i] = w;
    }
    const int nk = nc.KnotCount();
    for (int i = 0; i < nk; i++) {
        const int j = reversed ? nk - 1 - i : i;
        // Reading the knots from the last and mirroring them keeps them ascending. For 0, 0, 1, 3,
        // 3 reversed onto [0, 3] this gives 0, 0, 2, 3, 3: the inner knot at 1 from the start
        // lands at 1 from the end.
        d->k[i] = affine(from, to, nc.Knot(j), reversed);
    }
    return true;
}

// Expects data that curve_data_of accepted. The peer's constructor throws if it finds points,
// knots and degree inconsistent, and translate catches that.
Handle(Geom_BSplineCurve) curve3d(const curve_data &d)
{
    const int n = (int)d.w.size();
    TColgp_Array1OfPnt poles(1, n);
    TColStd_Array1OfReal w(1, n);
    for (int i = 0; i < n; i++) {
        poles.SetValue(i + 1, gp_Pnt(d.pts[3 * i], d.pts[3 * i + 1], d.pts[3 * i + 2]));
        w.SetValue(i + 1, d.w[i]);
    }
    const knots k = knots_of(d.k);
    TColStd_Array1OfReal kv(1, (int)k.value.size());
    TColStd_Array1OfInteger km(1, (int)k.value.size());
    fill(k, kv, km);
    // With unit weights the constructor without weights gives a polynomial curve of the same
    // shape.
    if (all_weights_one(d.w))
        return new Geom_BSplineCurve(poles, kv, km, d.degree);
    return new Geom_BSplineCurve(poles, w, kv, km, d.degree);
}

/* A pcurve whose points pass through map (face parameters onto the
 * surface's), each coordinate on its own. */
Handle(Geom2d_BSplineCurve)
    curve2d(const curve_data &d, const ON_Interval map_from[2], const ON_Interval map_to[2])
{
    const int n = (int)d.w.size();
    TColgp_Array1OfPnt2d poles(1, n);
    TColStd_Array1OfReal w(1, n);
    for (int i = 0; i < n; i++) {
        // Moving only the control points moves the whole curve exactly, because an affine map
        // commutes with the weighted averaging of a B-spline. Where both domains agree the map
        // changes nothing beyond rounding.
        poles.SetValue(i + 1, gp_Pnt2d(affine(map_from[0], map_to[0], d.pts[3 * i], false),
                                       affine(map_from[1], map_to[1], d.pts[3 * i + 1], false)));
        w.SetValue(i + 1, d.w[i]);
    }
    const knots k = knots_of(d.k);
    TColStd_Array1OfReal kv(1, (int)k.value.size());
    TColStd_Array1OfInteger km(1, (int)k.value.size());
    fill(k, kv, km);
    if (all_weights_one(d.w))
        return new Geom2d_BSplineCurve(poles, kv, km, d.degree);
    return new Geom2d_BSplineCurve(poles, w, kv, km, d.degree);
}

// Copies points, weights and knots without any reparameterisation, so the result lives on the
// NURBS form's own domain, not necessarily the face's. A null handle means failure with why set.
Handle(Geom_BSplineSurface) surface_of(const ON_NurbsSurface &ns, std::string *why)
{
    const int nu = ns.CVCount(0), nv = ns.CVCount(1), dim = ns.Dimension();
    if (dim != 3 || nu < ns.Order(0) || nv < ns.Order(1)) {
        *why = "a surface's NURBS form is empty";
        return nullptr;
    }
    TColgp_Array2OfPnt poles(1, nu, 1, nv);
    TColStd_Array2OfReal w(1, nu, 1, nv);
    // A flat copy of the weights, kept only because all_weights_one takes a vector and not the
    // peer's 2-D array.
    std::vector<double> all_w;
    for (int i = 0; i < nu; i++)
        for (int j = 0; j < nv; j++) {
            const double *cv = ns.CV(i, j);
            // The dimension was checked to be 3, so the weight sits at index 3.
            const double wt = ns.IsRational() ? cv[3] : 1.0;
            if (!(wt > 0.0)) {
                *why = "a surface has a weight that is not positive";
                return nullptr;
            }
            poles.SetValue(i + 1, j + 1, gp_Pnt(cv[0] / wt, cv[1] / wt, cv[2] / wt));
            w.SetValue(i + 1, j + 1, wt);
            all_w.push_back(wt);
        }
    knots k[2];
    for (int d = 0; d < 2; d++) {
        std::vector<double> ours(ns.KnotCount(d));
        for (int i = 0; i < ns.KnotCount(d); i++)
            ours[i] = ns.Knot(d, i);
        k[d] = knots_of(ours);
    }
    TColStd_Array1OfReal ku(1, (int)k[0].value.size()), kv(1, (int)k[1].value.size());
    TColStd_Array1OfInteger mu(1, (int)k[0].value.size()), mv(1, (int)k[1].value.size());
    fill(k[0], ku, mu);
    fill(k[1], kv, mv);
    if (all_weights_one(all_w))
        return new Geom_BSplineSurface(poles, ku, kv, mu, mv, ns.Order(0) - 1, ns.Order(1) - 1);
    return new Geom_BSplineSurface(poles, w, ku, kv, mu, mv, ns.Order(0) - 1, ns.Order(1) - 1);
}

/* Whether trim t of a face on domain dom runs along one side from corner
 * to corner (where a form of another parameterisation meets ours). */
bool corner_to_corner(const ON_BrepTrim &t, const ON_Interval dom[2])
{
    // Only trims marked as lying on a side of the domain go on; an isoparametric trim in the
    // interior is refused like a free one, since the two parameterisations need not agree there.
    if (t.m_iso < ON_BrepTrim::W_iso || t.m_iso > ON_BrepTrim::N_iso)
        return false;
    const kon::ON_3dPoint a = t.PointAtStart(), b = t.PointAtEnd();
    auto at_end = [&](double x, int d) {
        // Scaled to the size of the parameters, so that large domains are not judged by an
        // absolute figure. For a domain of [0, 1] it is 1e-12 * (0 + 1 + 1) = 2e-12.
        const double tol = 1e-12 * (fabs(dom[d][0]) + fabs(dom[d][1]) + dom[d].Length());
        return fabs(x - dom[d][0]) <= tol || fabs(x - dom[d][1]) <= tol;
    };
    return at_end(a.x, 0) && at_end(a.y, 1) && at_end(b.x, 0) && at_end(b.y, 1);
}

// The tolerance given to faces and pcurves, the fallback for vertices and edges, and the target of
// the same-parameter pass.
const double kTol = 1e-7;

double tolerance_of(double ours)
{
    // Our figure is kept only strictly between 1e-7 and 1e-2: 1e-4 stays, while 0, 0.5, a NaN or
    // the unset value all become 1e-7.
    return ours != kon::ON_UNSET_VALUE && ours > kTol && ours < 1e-2 ? ours : kTol;
}

/* The translation's state: the peer's vertices, edges and faces by our
 * index. */
struct builder {
    // translate fills this struct by position, so the order of the fields matters. The calls have
    // an order too: vertices, then edges, then each face, since each step indexes what the one
    // before it built.
    const ON_Brep &b;
    BRep_Builder bb;
    std::vector<TopoDS_Vertex> v;
    std::vector<TopoDS_Edge> e;
    std::vector<TopoDS_Face> f;
    // Each edge's domain, set by edges(). Every trim of the edge is mapped onto this range, and
    // translate applies it to the finished edge.
    std::vector<ON_Interval> e_range;
    // The caller's string; it must be empty at the start, because edges() tests it to see whether
    // a reason was already given.
    std::string *why;

    bool vertices();
    bool edges();
    bool face(int fi);
    bool trim_pcurve(const ON_BrepTrim &t, const ON_Interval &range, bool reversed,
                     const ON_Interval map_from[2], const ON_Interval map_to[2],
                     Handle(Geom2d_BSplineCurve) * pc);
};

bool builder::vertices()
{
    v.resize(b.m_V.Count());
    for (int i = 0; i < b.m_V.Count(); i++) {
        const kon::ON_3dPoint &p = b.m_V[i].point;
        if (!p.IsValid()) {
            *why = "a vertex has no point";
            return false;
        }
        bb.MakeVertex(v[i], gp_Pnt(p.x, p.y, p.z), tolerance_of(b.m_V[i].m_tolerance));
    }
    return true;
}

// Needs vertices() to have run, as the index checks are made against the size of v.
bool builder::edges()
{
    e.resize(b.m_E.Count());
    e_range.resize(b.m_E.Count());
    for (int i = 0; i < b.m_E.Count(); i++) {
        const ON_BrepEdge &be = b.m_E[i];
        if (be.m_vi[0] < 0 || be.m_vi[1] < 0 || be.m_vi[0] >= (int)v.size() ||
            be.m_vi[1] >= (int)v.size()) {
            *why = "an edge lacks a vertex";
            return false;
        }
        ON_NurbsCurve nc;
        curve_data d;
        const ON_Interval range = be.Domain();
        // The curve goes onto the edge's own domain, which differs from the form's domain only if
        // the form was parameterised otherwise.
        if (!be.GetNurbForm(nc) || !curve_data_of(nc, range, false, &d, why)) {
            // An empty string here means that GetNurbForm failed; curve_data_of would have left
            // its own, more exact message.
            if (why->empty())
                *why = "an edge's curve has no NURBS form";
            return false;
        }
        e_range[i] = range;
        bb.MakeEdge(e[i], curve3d(d), tolerance_of(be.m_tolerance));
        // The peer tells an edge's start from its end by orientation: forward is the start,
        // reversed the end. A closed edge therefore holds the same vertex twice, once each way.
        bb.Add(e[i], v[be.m_vi[0]].Oriented(TopAbs_FORWARD));
        bb.Add(e[i], v[be.m_vi[1]].Oriented(TopAbs_REVERSED));
    }
    return true;
}

// Builds the pcurve over the parameter range of the edge, not of the trim, so that equal
// parameters at least begin and end at the same places on both curves. pc is written only on
// success.
bool builder::trim_pcurve(const ON_BrepTrim &t, const ON_Interval &range, bool reversed,
                          const ON_Interval map_from[2], const ON_Interval map_to[2],
                          Handle(Geom2d_BSplineCurve) * pc)
{
    ON_NurbsCurve nc;
    curve_data d;
    if (!t.GetNurbForm(nc) || nc.Dimension() < 2) {
        *why = "a trim's curve has no NURBS form";
        return false;
    }
    if (!curve_data_of(nc, range, reversed, &d, why))
        return false;
    *pc = curve2d(d, map_from, map_to);
    return true;
}

// Builds one face in the natural orientation of its surface; m_bRev is left to translate. Expects
// f to be sized already, and adds pcurves to the shared edges in e as it goes.
bool builder::face(int fi)
{
    const ON_BrepFace &bf = b.m_F[fi];
    ON_NurbsSurface ns;
    // A return of 1 lets every trim through; another nonzero value makes each trim pass
    // corner_to_corner, singular ones included.
    const int rc = bf.GetNurbForm(ns);
    if (!rc) {
        *why = "a face's surface has no NURBS form";
        return false;
    }
    Handle(Geom_BSplineSurface) s = surface_of(ns, why);
    if (s.IsNull())
        return false;
    // Pcurve points are carried from the face's domain to the form's, because the peer's surface
    // is built on the latter.
    const ON_Interval dom[2] = { bf.Domain(0), bf.Domain(1) };
    const ON_Interval form[2] = { ns.Domain(0), ns.Domain(1) };
    TopoDS_Face &F = f[fi];
    bb.MakeFace(F, s, kTol);
    for (int li = 0; li < bf.m_li.Count(); li++) {
        const ON_BrepLoop &l = b.m_L[bf.m_li[li]];
        TopoDS_Wire W;
        bb.MakeWire(W);
        for (int k = 0; k < l.m_ti.Count(); k++) {
            const ON_BrepTrim &t = b.m_T[l.m_ti[k]];
            if (rc != 1 && !corner_to_corner(t, dom)) {
                *why = "a trim inside a surface whose NURBS form runs otherwise";
                return false;
            }
            Handle(Geom2d_BSplineCurve) pc;
            if (t.m_type == ON_BrepTrim::singular) {
                /* No edge of ours: a degenerate edge at the trim's vertex,
                   over the trim's own domain. */
                if (t.m_vi[0] < 0 || t.m_vi[0] >= (int)v.size()) {
                    *why = "a singular trim lacks its vertex";
                    return false;
                }
                const ON_Interval range = t.Domain();
                if (!trim_pcurve(t, range, false, dom, form, &pc))
                    return false;
                TopoDS_Edge E;
                bb.MakeEdge(E);
                // Marks an edge that has no 3-D curve and shrinks to one point, such as a pole. It
                // is still needed so that the wire closes in the parameter plane, and its two ends
                // are the same vertex.
                bb.Degenerated(E, Standard_True);
                bb.Add(E, v[t.m_vi[0]].Oriented(TopAbs_FORWARD));
                bb.Add(E, v[t.m_vi[0]].Oriented(TopAbs_REVERSED));
                bb.UpdateEdge(E, pc, F, kTol);
                // Set after UpdateEdge, since the range is recorded on the curves the edge holds
                // at that moment.
                bb.Range(E, range[0], range[1]);
                bb.Add(W, E.Oriented(TopAbs_FORWARD));
                continue;
            }
            if (t.m_ei < 0 || t.m_ei >= (int)e.size()) {
                *why = "a trim lacks its edge";
                return false;
            }
            const ON_BrepEdge &be = b.m_E[t.m_ei];
            if (!trim_pcurve(t, e_range[t.m_ei], t.m_bRev3d, dom, form, &pc))
                return false;
            // A reference to the stored edge, so the pcurves from all the faces that meet here
            // gather on one shared edge.
            TopoDS_Edge &E = e[t.m_ei];
            /* A seam: both of its trims lie in this loop; the one that runs
               with the edge gives the forward pcurve. */
            int mate = -1;
            // Finds another trim of the same edge in the same loop. Two trims of an edge in
            // different loops or faces are no seam, and each adds its own pcurve.
            for (int j = 0; j < be.m_ti.Count(); j++) {
                const int tj = be.m_ti[j];
                if (tj != t.m_trim_index && b.m_T[tj].m_li == t.m_li)
                    mate = tj;
            }
            if (mate >= 0) {
                // Both pcurves of a seam go in with one call, made when the trim running with the
                // edge is visited. Its mate writes nothing and is only added to the wire.
                if (!t.m_bRev3d) {
                    Handle(Geom2d_BSplineCurve) pm;
                    if (!trim_pcurve(b.m_T[mate], e_range[t.m_ei], b.m_T[mate].m_bRev3d, dom, form,
                                     &pm))
                        return false;
                    bb.UpdateEdge(E, pc, pm, F, kTol);
                }
            } else
                bb.UpdateEdge(E, pc, F, kTol);
            // A seam edge enters the wire twice, once in each orientation, and the orientation is
            // what later selects its pcurve.
            bb.Add(W, E.Oriented(t.m_bRev3d ? TopAbs_REVERSED : TopAbs_FORWARD));
        }
        bb.Add(F, W);
    }
    return true;
}

} // namespace

// Failures come back either as false from a builder step or as an exception of the peer, and both
// end with a reason in why. out is assigned only at the end, so it is untouched on failure.
bool translate(const ON_Brep &b, TopoDS_Shape *out, std::string *why)
{
    why->clear();
    try {
        builder t{ b, BRep_Builder(), {}, {}, {}, {}, why };
        if (!t.vertices() || !t.edges())
            return false;
        t.f.resize(b.m_F.Count());
        for (int i = 0; i < b.m_F.Count(); i++)
            if (!t.face(i))
                return false;
        // Waits until all faces are built, because Range writes to the curves present on an edge
        // and the pcurves were added face by face.
        for (int i = 0; i < (int)t.e.size(); i++)
            t.bb.Range(t.e[i], t.e_range[i][0], t.e_range[i][1]);
        TopoDS_Shell shell;
        t.bb.MakeShell(shell);
        // The pcurves follow the surface's own normal, so a face of ours that is flipped is turned
        // here as a whole, wires included, to make it face outward.
        for (int i = 0; i < b.m_F.Count(); i++)
            t.bb.Add(shell, b.m_F[i].m_bRev ? t.f[i].Reversed() : t.f[i]);
        // This only sets a flag; the call does not examine whether the faces really meet.
        shell.Closed(Standard_True);
        TopoDS_Solid solid;
        t.bb.MakeSolid(solid);
        t.bb.Add(solid, shell);
        // The same-parameter pass leaves alone edges that already claim to agree, so the claim is
        // withdrawn first. Degenerate edges have no 3-D curve to compare with and are passed over.
        for (TopExp_Explorer x(solid, TopAbs_EDGE); x.More(); x.Next()) {
            const TopoDS_Edge &E = TopoDS::Edge(x.Current());
            if (!BRep_Tool::Degenerated(E))
                t.bb.SameParameter(E, Standard_False);
        }
        BRepLib::SameParameter(solid, kTol, Standard_True);
        // Comes after the same-parameter pass, which can raise edge tolerances; vertices must then
        // be widened to cover the edges that end in them.
        BRepLib::UpdateTolerances(solid);
        *out = solid;
        return true;
    } catch (const Standard_Failure &f) {
        *why = std::string("the peer refused it: ") + f.GetMessageString();
        return false;
    }
}

// The peer's own integration, with eps as the relative error asked for. With unit density the mass
// of the surface properties is the area and that of the volume properties the volume.
void mass(const TopoDS_Shape &s, double eps, double *area, double *volume)
{
    GProp_GProps a, v;
    BRepGProp::SurfaceProperties(s, a, eps);
    BRepGProp::VolumeProperties(s, v, eps);
    *area = a.Mass();
    *volume = v.Mass();
}

namespace {

/* The knots of a B-spline pcurve or surface direction (where the
 * integrand may break), none for another kind. */
std::vector<double> breaks_of(const Handle(Geom2d_Curve) & c)
{
    std::vector<double> k;
    Handle(Geom2d_BSplineCurve) bs = Handle(Geom2d_BSplineCurve)::DownCast(c);
    if (!bs.IsNull())
        for (int i = 1; i <= bs->NbKnots(); i++)
            k.push_back(bs->Knot(i));
    return k;
}

// Only the u direction is needed, because the inner integral of green_mass runs along u at a fixed
// v.
std::vector<double> u_breaks_of(const Handle(Geom_Surface) & s)
{
    std::vector<double> k;
    Handle(Geom_BSplineSurface) bs = Handle(Geom_BSplineSurface)::DownCast(s);
    if (!bs.IsNull())
        for (int i = 1; i <= bs->NbUKnots(); i++)
            k.push_back(bs->UKnot(i));
    return k;
}

} // namespace

// Sums, over every face, the loop integral of G dv along its pcurves, where G is an inner integral
// along u. It uses the shape's geometry and pcurves, not its mesh or the peer's mass routines.
void green_mass(const TopoDS_Shape &s, double *area, double *volume)
{
    double a = 0, vol = 0;
    Bnd_Box box;
    BRepBndLib::Add(s, box);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    // Any reference point gives the same volume for a closed shape; a central one keeps the terms
    // small. For a unit cube each face lies 0.5 away and adds 0.5 * 1 / 3 = 1/6, and six of them
    // give 1.
    const gp_Pnt c(0.5 * (x0 + x1), 0.5 * (y0 + y1), 0.5 * (z0 + z1));
    for (TopExp_Explorer xf(s, TopAbs_FACE); xf.More(); xf.Next()) {
        const TopoDS_Face &F = TopoDS::Face(xf.Current());
        TopLoc_Location loc;
        const Handle(Geom_Surface) &surf = BRep_Tool::Surface(F, loc);
        const gp_Trsf tr = loc.Transformation();
        double u0, u1, v0, v1;
        // u0 is the fixed lower limit of G. Another choice would add a function of v alone, which
        // cancels around a closed loop.
        surf->Bounds(u0, u1, v0, v1);
        const std::vector<double> ub = u_breaks_of(surf);
        double fa = 0, fv = 0;
        /* Edges come out oriented in the face as it lies in the shell: the
           domain on their left for a forward face, on their right for a
           reversed one, whose normal is reversed too. */
        for (TopExp_Explorer xe(F, TopAbs_EDGE); xe.More(); xe.Next()) {
            const TopoDS_Edge &E = TopoDS::Edge(xe.Current());
            double t0, t1;
            // For a seam the peer returns one of two pcurves according to the edge's orientation,
            // so the edge must be passed just as the explorer gave it.
            Handle(Geom2d_Curve) pc = BRep_Tool::CurveOnSurface(E, F, t0, t1);
            if (pc.IsNull())
                continue;
            // Swapping the limits makes the integral follow the loop. The derivative d is still
            // taken for rising t, so the change of direction rests on the limits alone.
            const bool back = E.Orientation() == TopAbs_REVERSED;
            quadrature::over(back ? t1 : t0, back ? t0 : t1, breaks_of(pc),
                             [&](double t, double w) {
                                 gp_Pnt2d q;
                                 gp_Vec2d d;
                                 pc->D1(t, q, d);
                                 // A stretch at constant v adds nothing to an integral in dv, so
                                 // the costly inner integral is skipped.
                                 if (d.Y() == 0.0)
                                     return true;
                                 double ga = 0, gv = 0;
                                 quadrature::over(u0, q.X(), ub, [&](double x, double wx) {
                                     gp_Pnt p;
                                     gp_Vec su, sv;
                                     surf->D1(x, q.Y(), p, su, sv);
                                     // The surface is evaluated in its local frame; point and
                                     // derivatives are moved by the face's location to agree with
                                     // c, which is in the shape's frame.
                                     p.Transform(tr);
                                     su.Transform(tr);
                                     sv.Transform(tr);
                                     // Left unnormalised: its length is the area density of the
                                     // parameterisation.
                                     const gp_Vec n = su.Crossed(sv);
                                     ga += wx * n.Magnitude();
                                     gv += wx * gp_Vec(c, p).Dot(n) / 3.0;
                                     return true;
                                 });
                                 fa += w * ga * d.Y();
                                 fv += w * gv * d.Y();
                                 return true;
                             });
        }
        // On a reversed face the loop runs backwards, so a face of area 4 gives fa = -4 and the
        // sign is turned back. The volume keeps its sign, because the backward loop already stands
        // for the reversed normal.
        a += F.Orientation() == TopAbs_REVERSED ? -fa : fa;
        vol += fv;
    }
    *area = a;
    *volume = vol;
}

// The largest tolerance of the edges and vertices; those of faces are not looked at. A shape with
// neither gives 0.
double max_tolerance(const TopoDS_Shape &s)
{
    double m = 0;
    for (TopExp_Explorer x(s, TopAbs_EDGE); x.More(); x.Next())
        m = std::max(m, BRep_Tool::Tolerance(TopoDS::Edge(x.Current())));
    for (TopExp_Explorer x(s, TopAbs_VERTEX); x.More(); x.Next())
        m = std::max(m, BRep_Tool::Tolerance(TopoDS::Vertex(x.Current())));
    return m;
}

bool valid(const TopoDS_Shape &s)
{
    return BRepCheck_Analyzer(s).IsValid();
}

namespace {

/* One node per place: corners within merge of one another share a
 * number (a hash of cells of side merge, the 27 around each looked at). */
struct node_merge {
    // Both the side of a grid cell and the merging distance, so it must be positive.
    double cell;
    std::unordered_map<long long, std::vector<int>> grid;
    // The first point seen for each number, the index being the number. It is never moved or
    // averaged by later points.
    std::vector<gp_Pnt> at;

    // Different cells may share a key. That costs only extra comparisons, since number() tests the
    // real distance before it merges.
    long long key(long long i, long long j, long long k) const
    {
        return (i * 73856093LL) ^ (j * 19349663LL) ^ (k * 83492791LL);
    }
    int number(const gp_Pnt &p)
    {
        const long long i = (long long)floor(p.X() / cell), j = (long long)floor(p.Y() / cell),
                        k = (long long)floor(p.Z() / cell);
        // Points within reach may lie in adjoining cells: with cell = 1, x = 0.9 and x = 1.1 fall
        // in cells 0 and 1. As the reach equals the side, one cell further each way is enough.
        for (long long a = -1; a <= 1; a++)
            for (long long b = -1; b <= 1; b++)
                for (long long c = -1; c <= 1; c++) {
                    auto it = grid.find(key(i + a, j + b, k + c));
                    if (it == grid.end())
                        continue;
                    // The first point within reach wins, not the nearest, so the numbering can
                    // depend on the order of the nodes.
                    for (int n : it->second)
                        if (at[n].Distance(p) <= cell)
                            return n;
                }
        at.push_back(p);
        grid[key(i, j, k)].push_back((int)at.size() - 1);
        return (int)at.size() - 1;
    }
};

} // namespace

// Welds the triangulations of all faces by position and checks that the triangles close up. If a
// face has no triangulation or a triangle has a bad index, it returns early, before any edge is
// judged.
mesh_facts mesh_of(const TopoDS_Shape &s, double merge)
{
    mesh_facts m;
    node_merge nodes{ merge > 0 ? merge : 1e-12, {}, {} };
    // How often each directed edge, from node to node, is used by the triangles of all faces. One
    // numbering serves all faces, so triangles meeting across a face border name the same edge.
    std::map<std::pair<int, int>, int> directed;
    for (TopExp_Explorer x(s, TopAbs_FACE); x.More(); x.Next()) {
        const TopoDS_Face &F = TopoDS::Face(x.Current());
        TopLoc_Location loc;
        const Handle(Poly_Triangulation) &tri = BRep_Tool::Triangulation(F, loc);
        if (tri.IsNull())
            return m;
        Handle(TColgp_HArray1OfPnt) pts = tri->MapNodeArray();
        Handle(Poly_HArray1OfTriangle) tt = tri->MapTriangleArray();
        if (pts.IsNull() || tt.IsNull())
            return m;
        // Triangles refer to nodes from 1, so the table has one extra place and num[0] is not
        // used.
        std::vector<int> num(pts->Length() + 1);
        for (int i = pts->Lower(); i <= pts->Upper(); i++)
            num[i - pts->Lower() + 1] =
                nodes.number(pts->Value(i).Transformed(loc.Transformation()));
        const bool rev = F.Orientation() == TopAbs_REVERSED;
        for (int i = tt->Lower(); i <= tt->Upper(); i++) {
            int a, b, c;
            tt->Value(i).Get(a, b, c);
            if (std::min({ a, b, c }) < 1 || std::max({ a, b, c }) >= (int)num.size())
                return m;
            // Swapping two corners turns the triangle round, so that neighbours across a flipped
            // face still run their common edge in opposite directions.
            if (rev)
                std::swap(b, c);
            const int n[3] = { num[a], num[b], num[c] };
            // Merging can bring corners together, as at a pole. Such a triangle has no area, and
            // its edges would upset the count.
            if (n[0] == n[1] || n[1] == n[2] || n[2] == n[0])
                continue;
            for (int k = 0; k < 3; k++)
                directed[{ n[k], n[(k + 1) % 3] }]++;
        }
    }
    // A sound edge is used once in each direction. The count is by direction: a border edge used
    // by one triangle adds 1, while an edge used twice one way and once the other adds 2.
    for (const auto &d : directed) {
        auto back = directed.find({ d.first.second, d.first.first });
        if (d.second != 1 || back == directed.end() || back->second != 1)
            m.bad_edges++;
    }
    // Without the second test a mesh with no triangles left would pass as closed.
    m.closed = m.bad_edges == 0 && !directed.empty();
    return m;
}

// Drops the triangulation stored in the shape, which is shared by its copies despite the const.
// The shape must be meshed again before mesh_of can report on it.
void clean(const TopoDS_Shape &s)
{
    BRepTools::Clean(s);
}

} // namespace peer_brep
