/*
 * boundary_normals.cpp: the directions of boundary points: a face's normal
 * at a B-rep vertex through one of its trims, the averaged normal of a
 * vertex that a singular trim touches, and an edge's tangent at a segment
 * end.
 *
 * Invariant: a direction that cannot be evaluated is the unset vector (or,
 * for a tangent whose trims were not asked, the zero vector); averaged
 * vertex normals are owned by `all_normals` and stored once per vertex.
 */
#include "virer/primitives/brep_eval.h"
#include "brep_mesh/crease_lines.h"
#include "brep_mesh/mesher_state.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kbm {

using kon::ON_BrepEdge;
using kon::ON_Plane;
using kon::ON_Surface;

static const double BOUNDARY_NORMALS_OPPOSITE = 1.1920928955078125e-7; /* 2^-23 */
/* How far toward the domain's middle a singular trim's normal samples
 * move, as a share of the way. */
static const double BOUNDARY_NORMALS_INSET = 1e-6;

static bool boundary_normals_unset(const ON_3dVector &v)
{
    return v.x == kon::ON_UNSET_VALUE || v.y == kon::ON_UNSET_VALUE || v.z == kon::ON_UNSET_VALUE;
}

static bool boundary_normals_planar(const ON_Surface *s)
{
    return s && s->IsPlanar(nullptr, MESH_SET_MIN);
}

/* Into mean, the unit mean of the distinct normals of surface s at the
 * trim ends of face f that lie at vertex vi, when there are two or more
 * (the face reaches the vertex on both sides of a seam, and the seam runs
 * along a crease); false otherwise, or when a trim there is singular (a
 * pole keeps its own normal).  Each trim end at the vertex gives the
 * same, so every registration of the point agrees: a closed trim's two
 * ends were one normal picked by a tie, and the turned triangles beside
 * the crease pointed the exported normal inward. */
static bool boundary_normals_seam_mean(const kon::ON_BrepFace &f, const ON_Surface *s, int vi,
                                       ON_3dVector &mean)
{
    std::vector<ON_3dVector> distinct;
    for (int li = 0; li < f.LoopCount(); li++) {
        const kon::ON_BrepLoop *l = f.Loop(li);
        for (int k = 0; l && k < l->TrimCount(); k++) {
            const ON_BrepTrim *t = l->Trim(k);
            if (!t || (t->m_vi[0] != vi && t->m_vi[1] != vi))
                continue;
            if (t->m_type == ON_BrepTrim::singular)
                return false;
            for (int end = 0; end < 2; end++) {
                if (t->m_vi[end] != vi)
                    continue;
                ON_3dPoint uv = t->PointAt(t->Domain()[end]), p;
                ON_3dVector n;
                if (!crease_surface_normal(s, uv.x, uv.y, p, n) || !n.Unitize())
                    continue;
                bool known = false;
                for (const ON_3dVector &d : distinct)
                    known = known || d * n > 1.0 - BOUNDARY_NORMALS_OPPOSITE;
                if (!known)
                    distinct.push_back(n);
            }
        }
    }
    if (distinct.size() < 2)
        return false;
    mean = ON_3dVector(0.0, 0.0, 0.0);
    for (const ON_3dVector &d : distinct)
        mean = mean + d;
    return mean.Unitize();
}

ON_3dVector brep_mesher_state::trim_vertex_normal(const ON_BrepVertex &vertex,
                                                  const ON_BrepTrim &trim) const
{
    ON_3dVector result = ON_3dVector::UnsetVector;
    const ON_Surface *s = trim.SurfaceOf();
    const kon::ON_BrepFace *f = trim.Face();
    if (!s || !f)
        return result;
    kon::ON_Interval d = trim.Domain();
    ON_3dPoint uv0 = trim.PointAt(d[0]), uv1 = trim.PointAt(d[1]);
    double tol = std::min(0.001 * s->BoundingBox().Diagonal().Length(), 0.05);
    ON_Plane plane;
    if (s->IsPlanar(&plane, tol)) {
        result = f->m_bRev ? -plane.zaxis : plane.zaxis;
        return result;
    }
    ON_3dVector seam;
    if (boundary_normals_seam_mean(*f, s, vertex.m_vertex_index, seam))
        return f->m_bRev ? -seam : seam;
    ON_3dPoint p0, p1;
    ON_3dVector n0, n1;
    bool ok0 = crease_surface_normal(s, uv0.x, uv0.y, p0, n0);
    bool ok1 = crease_surface_normal(s, uv1.x, uv1.y, p1, n1);
    if (f->m_bRev) {
        n0 = -n0;
        n1 = -n1;
    }
    if (ok0 && ok1)
        result = vertex.point.DistanceTo(p0) < vertex.point.DistanceTo(p1) ? n0 : n1;
    else if (ok0)
        result = n0;
    else if (ok1)
        result = n1;
    return result;
}

/* Surface normals sampled along the singular trims that end at vertex
 * vi: their mean (unit), or the zero vector when none evaluates.  Round a
 * cone's apex the side's normals differ with the direction; their mean is
 * the axis, outward for every triangle of the apex's fan, where the seam's
 * own normal leans to one side. */
static ON_3dVector boundary_normals_around(const ON_Brep &brep, int vi)
{
    const int samples = 16;
    ON_3dVector sum(0.0, 0.0, 0.0);
    int counted = 0;
    for (int ti = 0; ti < brep.m_T.Count(); ti++) {
        const ON_BrepTrim &T = brep.m_T[ti];
        const kon::ON_BrepFace *f = T.Face();
        const ON_Surface *srf = T.SurfaceOf();
        if (T.m_type != ON_BrepTrim::singular || T.m_vi[0] != vi || !f || !srf)
            continue;
        kon::ON_Interval d = T.Domain();
        /* Just inside the face: on the singular line itself the surface's
         * derivatives vanish and the normal is not to be trusted. */
        double cu = srf->Domain(0).Mid(), cv = srf->Domain(1).Mid();
        for (int k = 0; k < samples; k++) {
            ON_3dPoint uv = T.PointAt(d.ParameterAt((k + 0.5) / samples)), p;
            uv.x += BOUNDARY_NORMALS_INSET * (cu - uv.x);
            uv.y += BOUNDARY_NORMALS_INSET * (cv - uv.y);
            ON_3dVector n;
            if (!brep_surface_normal(srf, uv.x, uv.y, p, n) || boundary_normals_unset(n) ||
                !n.Unitize())
                continue;
            sum = sum + (f->m_bRev ? -n : n);
            counted++;
        }
    }
    if (counted == 0 || !sum.Unitize())
        return ON_3dVector(0.0, 0.0, 0.0);
    return sum;
}

void brep_mesher_state::singular_vertex_normal(int vi)
{
    const ON_BrepVertex *V = brep ? brep->Vertex(vi) : nullptr;
    auto vp = vertex_points.find(vi);
    if (!V || vp == vertex_points.end() || singular_normals.count(vp->second))
        return;
    ON_3dVector sum(0.0, 0.0, 0.0);
    bool counted = false;
    for (int k = 0; k < V->m_ei.Count(); k++) {
        const ON_BrepEdge *E = brep->Edge(V->m_ei[k]);
        if (!E || E->TrimCount() != 2)
            continue;
        const ON_BrepTrim *A = E->Trim(0), *B = E->Trim(1);
        if (!A || !B)
            continue;
        ON_3dVector nA = A->m_type == ON_BrepTrim::singular ? ON_3dVector::UnsetVector
                                                            : trim_vertex_normal(*V, *A);
        ON_3dVector nB = B->m_type == ON_BrepTrim::singular ? ON_3dVector::UnsetVector
                                                            : trim_vertex_normal(*V, *B);
        bool uA = boundary_normals_unset(nA), uB = boundary_normals_unset(nB);
        if (uA && uB)
            continue;
        if (uA) {
            if (!boundary_normals_planar(B->SurfaceOf()))
                continue;
            nA = nB;
        } else if (uB) {
            if (!boundary_normals_planar(A->SurfaceOf()))
                continue;
            nB = nA;
        }
        if (std::fabs(kon::ON_DotProduct(nA, nB) + 1.0) < BOUNDARY_NORMALS_OPPOSITE) {
            bool pA = boundary_normals_planar(A->SurfaceOf());
            bool pB = boundary_normals_planar(B->SurfaceOf());
            if (pA == pB)
                continue;
            if (pA)
                nB = nA;
            else
                nA = nB;
        }
        sum = sum + nA + nB;
        counted = true;
    }
    ON_3dVector around = boundary_normals_around(*brep, vi);
    if (!around.IsZero()) {
        sum = around;
        counted = true;
    }
    if (!counted)
        return;
    sum.Unitize();
    ON_3dVector *n = new ON_3dVector(sum);
    vertex_normals[vi] = n;
    singular_normals[vp->second] = n;
    all_normals.push_back(n);
}

ON_3dVector brep_mesher_state::edge_segment_tangent(const edge_segment &s, double t, double ta,
                                                    double tb) const
{
    ON_3dPoint p;
    ON_3dVector tangent(0.0, 0.0, 0.0);
    if (s.curve) {
        ON_3dVector d1;
        if (s.curve->Ev1Der(t, p, d1)) {
            s.curve->EvTangent(t, p, tangent);
            return tangent;
        }
    }
    if (!(ta < DBL_MAX) || !(tb < DBL_MAX))
        return ON_3dVector(0.0, 0.0, 0.0);
    const ON_BrepEdge *E = s.brep ? s.brep->Edge(s.edge_index) : nullptr;
    const ON_BrepTrim *T0 = E ? E->Trim(0) : nullptr;
    const ON_BrepTrim *T1 = E ? E->Trim(1) : nullptr;
    ON_3dVector a, b;
    if (T0 && T1 && T0->EvTangent(ta, p, a) && T1->EvTangent(tb, p, b))
        return (a + b) * 0.5;
    return ON_3dVector::UnsetVector;
}

} // namespace kbm
