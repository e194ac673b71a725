/*
 * brep_plot.cpp: the B-rep row's wireframe slots and the edge and face
 * drawings they are made of: each face on a closed surface of revolution
 * or sum surface through a surface tree built for the occasion, then each
 * edge as a polyline at a distance tolerance, or adaptively, in pieces no
 * longer than the view's point spacing.
 *
 * Invariant: the B-rep is only read; a plot surface tree lives only inside
 * brep_plot_face; an adaptive edge holds at most
 * BREP_PLOT_ADAPTIVE_MAX_POINTS points and halves one step at most
 * BREP_PLOT_MAX_HALVINGS times, so no spacing or curve keeps it drawing.
 */
#include <math.h>

#include <algorithm>

#include "brep_curve_plot.h"
#include "brep_surface_tree.h"
#include "brep_wireframe.h"
#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "nurbs/kon_rev_surface.h"
#include "nurbs/kon_sum_surface.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/brep_plot.h"
#include "virer/rtg.h"
#include "virer/view_info.h"

using namespace kon;

#define BREP_PLOT_LINEAR_TOL   ON_ZERO_TOLERANCE /* 2^-32 */
#define BREP_PLOT_MAX_HALVINGS 64                /* a step is then below any ulp */

static void brep_plot_point(struct ku_list *vhead, const ON_3dPoint &p, int cmd)
{
    point_t pt = { p.x, p.y, p.z };
    kn_vlist_append(vhead, rt_vlfree(), pt, cmd);
}

/* The iso-lines of one face, when its surface is a closed surface of
   revolution or sum surface. */
static void brep_plot_face(struct ku_list *vhead, const ON_BrepFace &face, int index)
{
    const ON_Surface *s = face.SurfaceOf();
    if (!s) {
        ku_log("Surface index %d not defined.\n", index);
        return;
    }
    if (!s->IsClosed(0) && !s->IsClosed(1))
        return;
    int depth;
    if (ON_SumSurface::Cast(s))
        depth = BREP_PLOT_SUM_DEPTH;
    else if (ON_RevSurface::Cast(s))
        depth = BREP_PLOT_REV_DEPTH;
    else
        return;
    face_bv_tree *tree = face_bv_tree_new(face, true, depth, BREP_PLOT_TREE_TOL);
    if (!tree->estimate_failed)
        rt_brep_plot_leaves(vhead, tree, tree->root_node(), BREP_PLOT_ISO_RESOLUTION);
    face_bv_tree_free(tree, true);
}

void rt_brep_plot_faces(struct ku_list *vhead, const ON_Brep &brep)
{
    for (int fi = 0; fi < brep.m_F.Count(); fi++)
        brep_plot_face(vhead, brep.m_F[fi], fi);
}

void rt_brep_plot_edges(struct ku_list *vhead, const ON_Brep &brep, double dist)
{
    ON_3dPointArray pts;
    for (int ei = 0; ei < brep.m_E.Count(); ei++) {
        const ON_Curve *c = brep.m_E[ei].EdgeCurveOf();
        if (!c || brep_plot_curve(&pts, c, dist) < 2)
            continue;
        brep_plot_point(vhead, pts[0], KN_VLIST_LINE_MOVE);
        for (int i = 1; i < pts.Count(); i++)
            brep_plot_point(vhead, pts[i], KN_VLIST_LINE_DRAW);
    }
}

/* The point of edge e's vertex k, or the curve's end when the vertex is
   missing. */
static ON_3dPoint brep_plot_vertex(const ON_BrepEdge &e, const ON_Curve *c, int k)
{
    const ON_BrepVertex *v = e.Vertex(k);
    if (v)
        return v->Point();
    return k ? c->PointAtEnd() : c->PointAtStart();
}

/* The curved edge c drawn for spacing s: steps of 1 / (d + 1) of its
   domain, each halved until its piece is not longer than s, at least
   d + 1 of them, and a last piece to the end once that is near enough. */
static void brep_plot_adaptive_curve(struct ku_list *vhead, const ON_Curve *c, double s)
{
    const ON_Interval dom = c->Domain();
    const int d = std::max(1, c->Degree());
    const double b = 1.0 / (d + 1);
    const ON_3dPoint E = c->PointAt(dom.ParameterAt(1.0));
    ON_3dPoint last = c->PointAt(dom.ParameterAt(0.0));
    brep_plot_point(vhead, last, KN_VLIST_LINE_MOVE);
    double a = 0.0, p = b;
    for (int j = 0; j + 2 < BREP_PLOT_ADAPTIVE_MAX_POINTS; j++) {
        if (j >= d + 1 && last.DistanceTo(E) <= s)
            break;
        ON_3dPoint q = c->PointAt(dom.ParameterAt(p));
        for (int h = 0; last.DistanceTo(q) > s && h < BREP_PLOT_MAX_HALVINGS; h++) {
            p = a + (p - a) * 0.5;
            q = c->PointAt(dom.ParameterAt(p));
        }
        brep_plot_point(vhead, q, KN_VLIST_LINE_DRAW);
        last = q;
        a = p;
        p = std::min(1.0, p + b);
    }
    brep_plot_point(vhead, E, KN_VLIST_LINE_DRAW);
}

void rt_brep_adaptive_plot_edges(struct ku_list *vhead, const ON_Brep &brep, double s)
{
    for (int ei = 0; ei < brep.m_E.Count(); ei++) {
        const ON_BrepEdge &e = brep.m_E[ei];
        const ON_Curve *c = e.EdgeCurveOf();
        if (!c)
            continue;
        if (c->IsLinear(BREP_PLOT_LINEAR_TOL)) {
            brep_plot_point(vhead, brep_plot_vertex(e, c, 0), KN_VLIST_LINE_MOVE);
            brep_plot_point(vhead, brep_plot_vertex(e, c, 1), KN_VLIST_LINE_DRAW);
        } else {
            brep_plot_adaptive_curve(vhead, c, s);
        }
    }
}

/* The checked record's B-rep; null, with a message naming who, when the
   preparation took it. */
static const ON_Brep *brep_plot_brep(const struct rt_db_internal *ip, const char *who)
{
    RT_CK_DB_INTERNAL(ip);
    const struct rt_brep_internal *bi = static_cast<const struct rt_brep_internal *>(ip->idb_ptr);
    RT_BREP_CK_MAGIC(bi);
    if (!bi->brep)
        ku_log("%s: the B-rep has been taken by its preparation\n", who);
    return bi->brep;
}

int rt_brep_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                 const struct kn_tol *tol, const struct view_info *info)
{
    (void)ttol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    const ON_Brep *b = brep_plot_brep(ip, "rt_brep_plot");
    if (!b)
        return RT_BREP_FAIL;
    struct kn_tol def = KN_TOL_INIT_DEFAULT;
    if (tol)
        KN_CK_TOL(tol);
    rt_brep_plot_faces(vhead, *b);
    rt_brep_plot_edges(vhead, *b, tol ? tol->dist : def.dist);
    return RT_BREP_OK;
}

int rt_brep_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                          const struct view_info *info)
{
    if (!info) {
        ku_log("rt_brep_adaptive_plot: no view\n");
        return RT_BREP_FAIL;
    }
    struct ku_list *head = vhead ? vhead : info->vhead;
    KU_CK_LIST_HEAD(head);
    const ON_Brep *b = brep_plot_brep(ip, "rt_brep_adaptive_plot");
    if (!b)
        return RT_BREP_FAIL;
    rt_brep_plot_faces(head, *b);
    /* a spacing no step can meet would halve for ever: the plain edges */
    if (info->sample_spacing > 0.0)
        rt_brep_adaptive_plot_edges(head, *b, info->sample_spacing);
    else
        rt_brep_plot_edges(head, *b, info->tol.dist);
    return RT_BREP_OK;
}
