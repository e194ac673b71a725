/*
 * hole_fill.cpp: closing the holes of a face mesh before its repair.  The
 * loop growth only ever absorbs existing triangles, so a patch never
 * reaches across a hole; a hole whose rim is one simple ring is therefore
 * triangulated on its own, in the plane its rim's area vector faces.
 *
 * Invariant: a hole is filled entirely or not at all; new triangles run
 * every rim edge against the triangle already on it, so the edges pair
 * up.  Messages go through ku_log.
 */
#include "brep_mesh/face_mesh.h"

#include "kg/tri.h"
#include "ku/log.h"

#include <map>

namespace kbm {

/* How a hole's rim goes on from a vertex. */
enum hole_fill_step { HOLE_FILL_OPEN, HOLE_FILL_UNCOVERED, HOLE_FILL_LOST };

/* Rims as the hole sees them: an open edge runs against its one triangle;
 * a B-rep edge no live triangle uses (a hole reaching the face's
 * boundary) runs either way. */
struct hole_fill_rims {
    std::map<int, std::vector<int>> open;
    std::map<int, std::vector<int>> uncovered;
};

/* The one live triangle running from a to b; null when none or several. */
static const mesh_tri *hole_fill_tri_along(const face_tri_mesh &m, int a, int b)
{
    auto it = m.vertex_tris.find(a);
    if (it == m.vertex_tris.end())
        return nullptr;
    const mesh_tri *found = nullptr;
    for (uint64_t i : it->second) {
        const mesh_tri &t = m.tris[i];
        for (int k = 0; k < 3; k++) {
            if (t.v[k] == a && t.v[(k + 1) % 3] == b) {
                if (found)
                    return nullptr;
                found = &t;
            }
        }
    }
    return found;
}

static void hole_fill_collect(face_tri_mesh &m, hole_fill_rims &r)
{
    m.refresh_boundary_sets();
    for (const mesh_uedge &e : m.bad_boundary_edges) {
        if (hole_fill_tri_along(m, e.v[0], e.v[1]))
            r.open[e.v[1]].push_back(e.v[0]);
        else if (hole_fill_tri_along(m, e.v[1], e.v[0]))
            r.open[e.v[0]].push_back(e.v[1]);
    }
    for (const mesh_uedge &e : m.brep_edges) {
        auto it = m.uedge_tris.find(e);
        if (it != m.uedge_tris.end() && !it->second.empty())
            continue;
        r.uncovered[e.v[0]].push_back(e.v[1]);
        r.uncovered[e.v[1]].push_back(e.v[0]);
    }
}

/* The only entry of list other than skip, or -1. */
static int hole_fill_only(const std::map<int, std::vector<int>> &lists, int v, int skip)
{
    auto it = lists.find(v);
    if (it == lists.end())
        return -1;
    int found = -1;
    for (int w : it->second) {
        if (w == skip)
            continue;
        if (found != -1)
            return -1;
        found = w;
    }
    return found;
}

/* The open edge out of cur reached by turning through the triangles round
 * cur from the one on edge prev -> cur; -1 when the turn ends elsewhere. */
static int hole_fill_turn(const face_tri_mesh &m, int prev, int cur)
{
    const mesh_tri *t = hole_fill_tri_along(m, cur, prev);
    auto fan = m.vertex_tris.find(cur);
    size_t limit = fan == m.vertex_tris.end() ? 0 : fan->second.size();
    for (size_t step = 0; t && step < limit; step++) {
        int k = t->v[0] == cur ? 0 : (t->v[1] == cur ? 1 : 2);
        int x = t->v[(k + 2) % 3]; /* t runs x -> cur */
        mesh_uedge e(x, cur);
        if (m.bad_boundary_edges.count(e))
            return x;
        if (m.boundary_brep_edges.count(e))
            return -1;
        t = hole_fill_tri_along(m, cur, x);
    }
    return -1;
}

/* After the rim ran prev -> cur along an open edge.  Where two holes meet
 * at cur, turning through the triangles from the incoming edge reaches
 * the other hole's rim, so this one goes on along the other open edge;
 * with no open edge out the hole reaches the face's boundary and goes on
 * along the uncovered B-rep edge. */
static hole_fill_step hole_fill_after_open(const face_tri_mesh &m, const hole_fill_rims &r,
                                           int prev, int cur, int &next)
{
    auto o = r.open.find(cur);
    size_t outs = o == r.open.end() ? 0 : o->second.size();
    bool uncovered = r.uncovered.count(cur) != 0;
    next = -1;
    if (outs == 1 && !uncovered) {
        next = o->second[0];
        return HOLE_FILL_OPEN;
    }
    if (outs == 0) {
        next = hole_fill_only(r.uncovered, cur, -1);
        return next == -1 ? HOLE_FILL_LOST : HOLE_FILL_UNCOVERED;
    }
    if (outs == 2 && !uncovered) {
        int other = hole_fill_turn(m, prev, cur);
        if (other == o->second[0])
            next = o->second[1];
        else if (other == o->second[1])
            next = o->second[0];
        return next == -1 ? HOLE_FILL_LOST : HOLE_FILL_OPEN;
    }
    return HOLE_FILL_LOST;
}

/* After the rim ran prev -> cur along an uncovered B-rep edge. */
static hole_fill_step hole_fill_after_uncovered(const hole_fill_rims &r, int prev, int cur,
                                                int &next)
{
    auto o = r.open.find(cur);
    if (o != r.open.end()) {
        next = o->second.size() == 1 ? o->second[0] : -1;
        return next == -1 ? HOLE_FILL_LOST : HOLE_FILL_OPEN;
    }
    next = hole_fill_only(r.uncovered, cur, prev);
    return next == -1 ? HOLE_FILL_LOST : HOLE_FILL_UNCOVERED;
}

/* The rim ring that starts along open edge a -> b, in the direction new
 * triangles must run; empty when it is lost or repeats a vertex.  Open
 * edges walked go into used. */
static std::vector<int> hole_fill_ring_from(const face_tri_mesh &m, const hole_fill_rims &r, int a,
                                            int b, std::set<mesh_edge> &used)
{
    std::vector<int> ring(1, a);
    std::set<int> on_ring(ring.begin(), ring.end());
    used.insert(mesh_edge(a, b));
    int prev = a, cur = b;
    hole_fill_step via = HOLE_FILL_OPEN;
    size_t limit = m.bad_boundary_edges.size() + m.brep_edges.size() + 1;
    while (cur != a) {
        if (ring.size() > limit || !on_ring.insert(cur).second)
            return std::vector<int>();
        ring.push_back(cur);
        int next = -1;
        via = via == HOLE_FILL_OPEN ? hole_fill_after_open(m, r, prev, cur, next)
                                    : hole_fill_after_uncovered(r, prev, cur, next);
        if (via == HOLE_FILL_LOST)
            return std::vector<int>();
        if (via == HOLE_FILL_OPEN)
            used.insert(mesh_edge(cur, next));
        prev = cur;
        cur = next;
    }
    return ring.size() >= 3 ? ring : std::vector<int>();
}

/* Triangulates one hole ring in the plane its own area vector faces, each
 * triangle turned to run the ring's way; false (nothing added) when the
 * projected ring is not a simple polygon or does not triangulate fully. */
static bool hole_fill_ring(face_tri_mesh &m, const std::vector<int> &ring)
{
    for (int v : ring)
        if (v < 0 || (size_t)v >= m.points.size() || !m.points[v])
            return false;
    ON_3dVector area(0.0, 0.0, 0.0);
    ON_3dVector centre(0.0, 0.0, 0.0);
    for (size_t i = 0; i < ring.size(); i++) {
        const ON_3dPoint &p = *m.points[ring[i]], &q = *m.points[ring[(i + 1) % ring.size()]];
        area += kon::ON_CrossProduct(ON_3dVector(p.x, p.y, p.z), ON_3dVector(q.x, q.y, q.z));
        centre += ON_3dVector(p.x, p.y, p.z);
    }
    centre = centre / (double)ring.size();
    ON_Plane plane(ON_3dPoint(centre.x, centre.y, centre.z), area);
    if (!plane.IsValid())
        return false;
    loop_polygon lp;
    for (int v : ring) {
        double s = 0.0, t = 0.0;
        plane.ClosestPointTo(*m.points[v], &s, &t);
        lp.add_polygon_point(ON_2dPoint(s, t), v);
    }
    for (size_t i = 0; i < ring.size(); i++)
        lp.add_ordered_edge((int)i, (int)((i + 1) % ring.size()));
    if (!lp.cdt(KG_TRI_CONSTRAINED_DELAUNAY) || lp.patch_tris_2d.size() != ring.size() - 2)
        return false;
    for (const mesh_tri &t2 : lp.patch_tris_2d) {
        const ON_2dPoint &a = lp.poly_points[t2.v[0]], &b = lp.poly_points[t2.v[1]],
                         &c = lp.poly_points[t2.v[2]];
        bool ccw = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y) > 0.0;
        mesh_tri t(ring[t2.v[0]], ring[ccw ? t2.v[1] : t2.v[2]], ring[ccw ? t2.v[2] : t2.v[1]]);
        m.add_triangle(t);
    }
    ku_log("%d: filled a hole of %zu edges\n", m.face_index, ring.size());
    return true;
}

/* Takes the triangles that face against the surface on a hole's rim into
 * the hole: they run the rim the wrong way and would break its ring, and
 * the fill replaces them anyway.  Each round removes one triangle at
 * least, so the rounds are bounded by the mesh.  Returns the triangles
 * facing away that are left (bad_normal_tris of the mesh as it leaves). */
static std::vector<mesh_tri> hole_fill_take_facing_away(face_tri_mesh &m)
{
    for (;;) {
        std::vector<mesh_tri> away = m.bad_normal_tris();
        if (away.empty())
            return away;
        mesh_tri_set away_set(away.begin(), away.end());
        std::vector<mesh_tri> on_rim;
        for (const mesh_tri &t : m.bad_boundary_tris())
            if (away_set.count(t))
                on_rim.push_back(t);
        if (on_rim.empty())
            return away;
        for (const mesh_tri &t : on_rim)
            m.remove_triangle(t);
    }
}

std::vector<mesh_tri> face_tri_mesh::fill_holes()
{
    std::vector<mesh_tri> facing_away = hole_fill_take_facing_away(*this);
    hole_fill_rims rims;
    hole_fill_collect(*this, rims);
    std::set<mesh_edge> used;
    std::vector<std::vector<int>> rings;
    for (const auto &kv : rims.open) {
        for (int b : kv.second) {
            if (used.count(mesh_edge(kv.first, b)))
                continue;
            std::vector<int> ring = hole_fill_ring_from(*this, rims, kv.first, b, used);
            if (!ring.empty())
                rings.push_back(ring);
        }
    }
    bool filled = false;
    for (const std::vector<int> &ring : rings)
        filled = hole_fill_ring(*this, ring) || filled;
    /* A ring not filled adds nothing, so without a fill the list stands. */
    return filled ? bad_normal_tris() : facing_away;
}

} // namespace kbm
