/*
 * pole_fan.cpp: edge flips round a face's poles in its parameter-space
 * triangulation.  A pole is one point in space but a line of points in
 * parameter space, so the 2-D Delaunay choice there says nothing about the
 * triangles in space: a fan triangle whose other two corners lie on nearly
 * one meridian stands across the surface, and two of them on one meridian
 * overlap, which the repair's growth cannot always undo.  An edge from a
 * pole point is flipped when one of its two triangles faces the surface
 * below the repair's cosine and the pair across the quad's other diagonal
 * faces it better.
 *
 * Invariant: a flip is made only in a quad that is strictly convex in
 * parameter space, so the triangulation stays planar; it never joins two
 * vertices joined in space already; each flip takes one edge from a pole
 * point away and adds none, so the flipping ends.
 */
#include "brep_mesh/pole_fan.h"

#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace kbm {

/* Only a pair with a triangle facing the surface worse than this is
 * flipped: the cosine below which the repair takes a triangle for a seed.  Fans that face well stay as the 2-D
 * triangulation made them (a flip there trades thin triangles along a
 * meridian for wider ones that stand further off the surface). */
static const double POLE_FAN_MAX_COS = 0.1;
/* A flip must raise the worse cosine of the pair by more than this. */
static const double POLE_FAN_MIN_GAIN = 1e-6;
/* A quad corner whose sine is below this is not strictly convex. */
static const double POLE_FAN_MIN_SINE = 1e-9;

namespace {

typedef std::pair<int, int> pole_fan_edge; /* directed, 2-D indices */

/* The triangulation being flipped, with its edge and vertex maps. */
struct pole_fan_state {
    const face_tri_mesh &m;
    std::vector<mesh_tri> &tris;
    std::vector<int> vert;                 /* 2-D index -> vertex, or -1 */
    std::vector<char> pole;                /* 2-D index on a singular trim */
    std::map<pole_fan_edge, size_t> owner; /* directed edge -> triangle */
    std::map<mesh_uedge, int> space_edges; /* vertex pair -> uses */
    double facing = 1.0;                   /* +1: the triangles' order faces out */

    pole_fan_state(const face_tri_mesh &mesh, std::vector<mesh_tri> &t)
        : m(mesh), tris(t), vert(mesh.points_2d.size(), -1), pole(mesh.points_2d.size(), 0)
    {}
    bool valid(int p) const
    {
        return p >= 0 && (size_t)p < vert.size() && vert[p] >= 0;
    }
};

} // namespace

/* The vertex of 2-D point p, or -1. */
static int pole_fan_vertex(const face_tri_mesh &m, int p)
{
    auto v3 = m.p2d_to_3d.find(p);
    if (v3 == m.p2d_to_3d.end() || v3->second < 0 || (size_t)v3->second >= m.points.size())
        return -1;
    auto pi = m.point_index.find(m.points[v3->second]);
    return pi == m.point_index.end() ? -1 : pi->second;
}

/* How well the 2-D triangle (a, b, c), taken in space in that order,
 * faces its vertices' surface normal: the cosine, -1 for a triangle of no
 * area, NAN when no vertex has a normal. */
static double pole_fan_cos(const pole_fan_state &s, int a, int b, int c)
{
    if (!s.valid(a) || !s.valid(b) || !s.valid(c))
        return NAN;
    mesh_tri t(s.vert[a], s.vert[b], s.vert[c]);
    ON_3dVector sn = s.m.surface_normal(t);
    if (sn.Length() == 0.0)
        return NAN;
    ON_3dVector tn = s.m.tri_normal(t);
    return tn.Length() == 0.0 ? -1.0 : s.facing * (tn * sn);
}

/* The sine of the turn a -> b -> c in parameter space. */
static double pole_fan_turn(const face_tri_mesh &m, int a, int b, int c)
{
    const ON_2dPoint &pa = m.points_2d[a], &pb = m.points_2d[b], &pc = m.points_2d[c];
    double ux = pb.x - pa.x, uy = pb.y - pa.y, vx = pc.x - pb.x, vy = pc.y - pb.y;
    double lu = std::sqrt(ux * ux + uy * uy), lv = std::sqrt(vx * vx + vy * vy);
    if (!(lu > 0.0 && lv > 0.0))
        return 0.0;
    return (ux * vy - uy * vx) / (lu * lv);
}

/* Enters triangle i's edges in the maps (use +1) or takes them out (-1). */
static void pole_fan_enter(pole_fan_state &s, size_t i, int use)
{
    const mesh_tri &t = s.tris[i];
    for (int k = 0; k < 3; k++) {
        int a = t.v[k], b = t.v[(k + 1) % 3];
        if (use > 0)
            s.owner[pole_fan_edge(a, b)] = i;
        else
            s.owner.erase(pole_fan_edge(a, b));
        if (!s.valid(a) || !s.valid(b) || s.vert[a] == s.vert[b])
            continue;
        int &n = s.space_edges[mesh_uedge(s.vert[a], s.vert[b])];
        n += use;
    }
}

/* The corner of triangle i that follows the directed edge (a, b), or -1. */
static int pole_fan_third(const pole_fan_state &s, size_t i, int a, int b)
{
    const mesh_tri &t = s.tris[i];
    for (int k = 0; k < 3; k++)
        if (t.v[k] == a && t.v[(k + 1) % 3] == b)
            return t.v[(k + 2) % 3];
    return -1;
}

/* Flips the edge from pole point q to a when that helps: true when made. */
static bool pole_fan_try(pole_fan_state &s, int q, int a)
{
    auto o1 = s.owner.find(pole_fan_edge(q, a)), o2 = s.owner.find(pole_fan_edge(a, q));
    if (o1 == s.owner.end() || o2 == s.owner.end())
        return false; /* a loop edge */
    size_t t1 = o1->second, t2 = o2->second;
    int b = pole_fan_third(s, t1, q, a), c = pole_fan_third(s, t2, a, q);
    if (!s.valid(b) || !s.valid(c) || s.pole[b] || s.pole[c] || s.vert[b] == s.vert[c])
        return false; /* a triangle on the pole line is no triangle in space */
    auto joined = s.space_edges.find(mesh_uedge(s.vert[b], s.vert[c]));
    if (joined != s.space_edges.end() && joined->second > 0)
        return false;
    /* t1 = (q, a, b), t2 = (a, q, c): the quad runs q, c, a, b */
    const int quad[4] = { q, c, a, b };
    double sense = pole_fan_turn(s.m, q, a, b) > 0.0 ? 1.0 : -1.0;
    for (int k = 0; k < 4; k++)
        if (sense * pole_fan_turn(s.m, quad[k], quad[(k + 1) % 4], quad[(k + 2) % 4]) <
            POLE_FAN_MIN_SINE)
            return false;
    const double k[4] = { pole_fan_cos(s, q, a, b), pole_fan_cos(s, a, q, c),
                          pole_fan_cos(s, q, c, b), pole_fan_cos(s, c, a, b) };
    for (double x : k)
        if (std::isnan(x))
            return false; /* nothing to judge by */
    double before = std::fmin(k[0], k[1]), after = std::fmin(k[2], k[3]);
    if (!(before < POLE_FAN_MAX_COS && after > before + POLE_FAN_MIN_GAIN))
        return false;
    pole_fan_enter(s, t1, -1);
    pole_fan_enter(s, t2, -1);
    s.tris[t1] = mesh_tri(q, c, b);
    s.tris[t2] = mesh_tri(c, a, b);
    pole_fan_enter(s, t1, 1);
    pole_fan_enter(s, t2, 1);
    return true;
}

/* Marks the 2-D points of singular trims; false when there are none. */
static bool pole_fan_mark(pole_fan_state &s, const std::vector<const std::vector<int> *> &rings)
{
    bool any = false;
    for (const std::vector<int> *r : rings) {
        for (size_t k = 0; r && k + 1 < r->size(); k++) {
            int a = (*r)[k], b = (*r)[k + 1];
            if (a != b && s.valid(a) && s.valid(b) && s.vert[a] == s.vert[b]) {
                s.pole[a] = s.pole[b] = 1;
                any = true;
            }
        }
    }
    return any;
}

/* Enters every triangle in the maps and finds which way their order faces;
 * false when they are not one sheet of triangles over these points. */
static bool pole_fan_load(pole_fan_state &s)
{
    double sum = 0.0;
    for (size_t i = 0; i < s.tris.size(); i++) {
        const mesh_tri &t = s.tris[i];
        for (int k = 0; k < 3; k++)
            if (t.v[k] < 0 || (size_t)t.v[k] >= s.vert.size() ||
                s.owner.count(pole_fan_edge(t.v[k], t.v[(k + 1) % 3])))
                return false; /* a point it does not have, or an edge run twice */
        double c = pole_fan_cos(s, t.v[0], t.v[1], t.v[2]);
        if (!std::isnan(c))
            sum += c;
        pole_fan_enter(s, i, 1);
    }
    s.facing = sum < 0.0 ? -1.0 : 1.0;
    return true;
}

size_t pole_fan_flip(const face_tri_mesh &m, const std::vector<const std::vector<int> *> &rings,
                     std::vector<mesh_tri> &tris)
{
    pole_fan_state s(m, tris);
    for (size_t p = 0; p < m.points_2d.size(); p++)
        s.vert[p] = pole_fan_vertex(m, (int)p);
    if (!pole_fan_mark(s, rings))
        return 0;
    if (!pole_fan_load(s))
        return 0;

    /* Every edge from a pole point to another point, in index order. */
    std::set<pole_fan_edge> fan;
    for (const auto &kv : s.owner) {
        int a = kv.first.first, b = kv.first.second;
        if (s.pole[a] && !s.pole[b])
            fan.insert(pole_fan_edge(a, b));
    }
    size_t flips = 0;
    for (bool again = true; again;) {
        again = false;
        for (auto it = fan.begin(); it != fan.end();) {
            if (pole_fan_try(s, it->first, it->second)) {
                flips++;
                again = true;
                it = fan.erase(it);
            } else {
                ++it;
            }
        }
    }
    return flips;
}

} // namespace kbm
