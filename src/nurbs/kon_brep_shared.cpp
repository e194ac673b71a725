/*
 * kon_brep_shared.cpp: planar loops on edges the B-rep already holds
 * (ON_BrepNewPlanarLoopOnEdges, and kon_brep_planar_edge_loop, which the
 * planar caps build on too).
 *
 * Invariant: the builder takes a mark first and rolls back to it on any
 * failure, so the B-rep holds exactly what it held before a refused call.
 */
#include "nurbs/kon_brep_shared.h"

#include <cmath>
#include <vector>

#include "kon_brep_build.h"
#include "nurbs/kon_plane_surface.h"

namespace kon {

/* The start and end vertex of edge e run backwards when rev. */
static int brep_shared_end(const ON_BrepEdge &e, bool rev, int end)
{
    return e.m_vi[(end != 0) != rev ? 1 : 0];
}

/* True when the edges exist and chain end to start, closing the loop. */
static bool brep_shared_chain(const ON_Brep &b, const int *edges, const bool *rev, int n)
{
    for (int k = 0; k < n; k++) {
        const ON_BrepEdge *e = b.Edge(edges[k]), *f = b.Edge(edges[(k + 1) % n]);
        if (!e || !f || !e->EdgeCurveOf())
            return false;
        if (brep_shared_end(*e, rev[k], 1) != brep_shared_end(*f, rev[(k + 1) % n], 0))
            return false;
    }
    return true;
}

static void brep_shared_free(std::vector<ON_Curve *> &img)
{
    for (size_t k = 0; k < img.size(); k++)
        delete img[k];
    img.clear();
}

/* The images of the chain's edges in parameters, in chain order; false
   (nothing kept) when one has no NURBS form. */
static bool brep_shared_images(const ON_Brep &b, const ON_Xform &x, const std::vector<int> &ei,
                               const std::vector<bool> &rv, std::vector<ON_Curve *> &img)
{
    for (size_t k = 0; k < ei.size(); k++) {
        ON_Curve *c = kon_brep_planar_image(*b.Edge(ei[k]), x, rv[k]);
        if (!c) {
            brep_shared_free(img);
            return false;
        }
        img.push_back(c);
    }
    return true;
}

/* The images of the chain (ei, rv), wound as type wants: counter-clockwise
   for an outer loop, clockwise for a hole (the chain turned round, each
   edge run the other way, when it winds the other way); false, nothing
   kept, when an image cannot be made or the loop encloses no area. */
static bool brep_shared_wound(const ON_Brep &b, const ON_Xform &x, ON_BrepLoop::TYPE type,
                              std::vector<int> &ei, std::vector<bool> &rv,
                              std::vector<ON_Curve *> &img)
{
    if (!brep_shared_images(b, x, ei, rv, img))
        return false;
    double area = kon_brep_planar_area(img);
    if (!(std::fabs(area) > 0.0) || !std::isfinite(area)) {
        brep_shared_free(img);
        return false;
    }
    if ((area > 0.0) == (type == ON_BrepLoop::outer))
        return true;
    brep_shared_free(img);
    std::vector<int> e2(ei.rbegin(), ei.rend());
    std::vector<bool> r2;
    for (size_t k = rv.size(); k-- > 0;)
        r2.push_back(!rv[k]);
    ei = e2;
    rv = r2;
    return brep_shared_images(b, x, ei, rv, img);
}

int kon_brep_planar_edge_loop(ON_Brep &b, int fi, ON_BrepLoop::TYPE type, const ON_Xform &x,
                              std::vector<int> ei, std::vector<bool> rv)
{
    const int n = (int)ei.size();
    std::vector<ON_Curve *> img;
    if (n < 1 || rv.size() != ei.size() || !b.Face(fi) || !brep_shared_wound(b, x, type, ei, rv, img))
        return -1;
    kon_brep_mark mark = kon_brep_mark_take(b);
    int li = b.NewLoop(type, *b.Face(fi)).m_loop_index;
    bool ok = true;
    for (int k = 0; k < n && ok; k++) {
        int c2i = b.AddTrimCurve(img[(size_t)k]);
        if (c2i < 0) {
            ok = false;
            break;
        }
        img[(size_t)k] = nullptr; /* the B-rep owns it now */
        ON_BrepTrim &t = b.NewTrim(b.m_E[ei[(size_t)k]], rv[(size_t)k], b.m_L[li], c2i);
        t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
        b.SetTrimIsoFlags(t);
    }
    ok = ok && b.m_T.Count() == mark.t + n && b.m_L.Count() == mark.l + 1;
    brep_shared_free(img);
    if (!ok) {
        kon_brep_rollback(b, mark);
        return -1;
    }
    return li;
}

bool ON_BrepNewPlanarLoopOnEdges(ON_Brep &b, int face_index, ON_BrepLoop::TYPE type,
                                 const int *edges, const bool *rev, int n)
{
    ON_BrepFace *face = b.Face(face_index);
    const ON_PlaneSurface *ps = face ? ON_PlaneSurface::Cast(face->SurfaceOf()) : nullptr;
    ON_Xform x;
    if (!ps || n < 1 || (type != ON_BrepLoop::outer && type != ON_BrepLoop::inner) ||
        !kon_brep_planar_map(*ps, x) || !brep_shared_chain(b, edges, rev, n))
        return false;
    return kon_brep_planar_edge_loop(b, face_index, type, x, std::vector<int>(edges, edges + n),
                                     std::vector<bool>(rev, rev + n)) >= 0;
}

} // namespace kon
