/*
 * pole_fan.cpp: edge flips round a face's poles in its parameter-space
 * triangulation.  A pole is one point in space but a line of points in
 * parameter space, so the 2-D Delaunay choice there says nothing about the
 * triangles in space: a fan triangle whose other two corners lie on nearly
 * one meridian stands across the surface, and two of them on one meridian
 * overlap, which the repair's growth cannot always undo.  An edge from a
 * pole point is flipped when one of the two triangles beside it in space
 * faces the surface below the repair's cosine and the pair across the
 * other diagonal faces it better.  Beside it in space may mean across
 * triangles over two pole points, which are points in space.  A triangle
 * from the pole along the boundary (its other corners the next two points
 * of one meridian) counts as facing away whatever its corners' normals
 * say: where the meridian is a crease those lie across its plane.
 *
 * Invariant: a flip is made only when every new triangle runs the 2-D
 * order's way strictly (for two triangles: the quad is strictly convex),
 * so the triangulation stays planar; it never joins two vertices joined in
 * space already; each flip takes one more edge from a pole point away than
 * it adds, so the flipping ends.
 */
#include "brep_mesh/pole_fan.h"

#include "brep_mesh/edge_key_map.h"

#include <cmath>
#include <set>
#include <utility>

namespace kbm {

/* Only a pair with a triangle facing the surface worse than this is
 * flipped: the cosine below which the repair takes a triangle for a seed.
 * Fans that face well stay as the 2-D triangulation made them (a flip
 * there trades thin triangles along a meridian for wider ones that stand
 * further off the surface). */
static const double POLE_FAN_MAX_COS = 0.1;
/* A flip must raise the worse cosine of the pair by more than this. */
static const double POLE_FAN_MIN_GAIN = 1e-6;
/* A bound on a cosine of two unit normals as rounded (1 + 2^-20). */
static const double POLE_FAN_COS_BOUND = 1.0 + 1.0 / 1048576.0;
/* A corner of a new triangle whose turn's sine is below this does not
 * run the 2-D order's way strictly. */
static const double POLE_FAN_MIN_SINE = 1e-9;

namespace {

typedef std::pair<int, int> pole_fan_edge; /* directed, 2-D indices */

/* The triangulation being flipped, with its edge and vertex maps. */
struct pole_fan_state {
    const face_tri_mesh &m;
    std::vector<mesh_tri> &tris;
    std::vector<int> vert;                 /* 2-D index -> vertex, or -1 */
    std::vector<char> pole;                /* 2-D index on a singular trim */
    /* directed edge (2-D) -> triangle; vertex pair (mesh_uedge's order)
     * -> uses.  Only looked up: the fan edges are walked in their own
     * order (pole_fan_edges). */
    edge_key_map<size_t> owner;
    edge_key_map<int> space_edges;
    std::set<mesh_uedge> loop_edges;       /* the rings' edges in space */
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

/* Whether the triangle on vertices x, y, z lies along the face's boundary:
 * two of its edges are edges of the loops in space that meet at a corner
 * other than the pole p (the pole and the next two points of one
 * meridian). */
static bool pole_fan_flap(const pole_fan_state &s, int p, int x, int y, int z)
{
    const int v[3] = { x, y, z };
    for (int k = 0; k < 3; k++) {
        int mid = v[k], u = v[(k + 1) % 3], w = v[(k + 2) % 3];
        if (mid != p && s.loop_edges.count(mesh_uedge(mid, u)) &&
            s.loop_edges.count(mesh_uedge(mid, w)))
            return true;
    }
    return false;
}

/* How well the 2-D triangle (a, b, c), taken in space in that order,
 * faces its vertices' surface normal: the cosine, -1 for a triangle of no
 * area or one at a pole lying along the boundary (its corners' normals,
 * across a crease there, say nothing of it), NAN when no vertex has a
 * normal. */
static double pole_fan_cos(const pole_fan_state &s, int a, int b, int c)
{
    if (!s.valid(a) || !s.valid(b) || !s.valid(c))
        return NAN;
    for (int p : { a, b, c })
        if (s.pole[p] && pole_fan_flap(s, s.vert[p], s.vert[a], s.vert[b], s.vert[c]))
            return -1.0;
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
            s.owner(a, b) = i;
        else
            s.owner.erase(a, b);
        if (!s.valid(a) || !s.valid(b) || s.vert[a] == s.vert[b])
            continue;
        mesh_uedge e(s.vert[a], s.vert[b]);
        s.space_edges(e.v[0], e.v[1]) += use;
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

/* Whether every triangle of t runs the 2-D order's way, strictly. */
static bool pole_fan_sound(const pole_fan_state &s, const std::vector<mesh_tri> &t, double sense)
{
    for (const mesh_tri &x : t)
        for (int k = 0; k < 3; k++)
            if (sense * pole_fan_turn(s.m, x.v[k], x.v[(k + 1) % 3], x.v[(k + 2) % 3]) <
                POLE_FAN_MIN_SINE)
                return false;
    return true;
}

/* The triangles round a from the edge (a, q) on, while their third corner
 * is q's pole: their indices into chain, their pole points after q into
 * line; the corner after the last into *c.  False at a loop edge. */
static bool pole_fan_walk(const pole_fan_state &s, int q, int a, std::vector<size_t> &chain,
                          std::vector<int> &line, int *c)
{
    for (int cur = q;;) {
        const size_t *o = s.owner.find(a, cur);
        if (!o || chain.size() > s.tris.size())
            return false;
        chain.push_back(*o);
        int x = pole_fan_third(s, *o, a, cur);
        if (!s.valid(x) || !s.pole[x]) {
            *c = x;
            return s.valid(x);
        }
        if (s.vert[x] != s.vert[q])
            return false; /* another pole: that triangle is one in space */
        line.push_back(x);
        cur = x;
    }
}

/* Flips the edge from pole point q to a when that helps: true when made.
 * In space the triangles on either side of the edge from the pole to a
 * are t1 = (q, a, b) and the last of those round a from (a, q) whose
 * other corners lie on the pole line; the ones between are points in
 * space.  They all give way to (c, a, b) and a fan from b (else from c)
 * over the pole points and the other corner. */
static bool pole_fan_try(pole_fan_state &s, int q, int a)
{
    const size_t *o1 = s.owner.find(q, a);
    if (!o1)
        return false; /* a loop edge */
    size_t t1 = *o1;
    int b = pole_fan_third(s, t1, q, a), c = -1;
    std::vector<size_t> chain;
    std::vector<int> line = { q };
    if (!s.valid(b) || s.pole[b] || !pole_fan_walk(s, q, a, chain, line, &c))
        return false;
    if (s.vert[b] == s.vert[c])
        return false;
    mesh_uedge bc(s.vert[b], s.vert[c]);
    const int *joined = s.space_edges.find(bc.v[0], bc.v[1]);
    if (joined && *joined > 0)
        return false;
    int qe = line.back();
    const double k[4] = { pole_fan_cos(s, q, a, b), pole_fan_cos(s, a, qe, c),
                          pole_fan_cos(s, qe, c, b), pole_fan_cos(s, c, a, b) };
    for (double x : k)
        if (std::isnan(x))
            return false; /* nothing to judge by */
    double before = std::fmin(k[0], k[1]), after = std::fmin(k[2], k[3]);
    if (!(before < POLE_FAN_MAX_COS && after > before + POLE_FAN_MIN_GAIN))
        return false;

    /* The region runs b, q, ..., qe, c, a: fan it from b, else from c. */
    double sense = pole_fan_turn(s.m, q, a, b) > 0.0 ? 1.0 : -1.0;
    std::vector<mesh_tri> fresh = { mesh_tri(c, a, b) };
    for (size_t i = 0; i + 1 < line.size(); i++)
        fresh.push_back(mesh_tri(b, line[i], line[i + 1]));
    fresh.push_back(mesh_tri(b, qe, c));
    if (!pole_fan_sound(s, fresh, sense)) {
        fresh = { mesh_tri(c, a, b), mesh_tri(c, b, q) };
        for (size_t i = 0; i + 1 < line.size(); i++)
            fresh.push_back(mesh_tri(c, line[i], line[i + 1]));
        if (!pole_fan_sound(s, fresh, sense))
            return false;
    }
    chain.push_back(t1); /* the slots the new triangles take, as many */
    for (size_t t : chain)
        pole_fan_enter(s, t, -1);
    for (size_t i = 0; i < chain.size(); i++) {
        s.tris[chain[i]] = fresh[i];
        pole_fan_enter(s, chain[i], 1);
    }
    return true;
}

/* Every edge from a pole point to another point, in index order. */
static std::set<pole_fan_edge> pole_fan_edges(const pole_fan_state &s)
{
    std::set<pole_fan_edge> fan;
    s.owner.for_each([&](int a, int b, size_t) {
        if (s.pole[a] && !s.pole[b])
            fan.insert(pole_fan_edge(a, b));
    });
    return fan;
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
            } else if (s.valid(a) && s.valid(b) && s.vert[a] != s.vert[b]) {
                s.loop_edges.insert(mesh_uedge(s.vert[a], s.vert[b]));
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
    s.owner.reserve(3 * s.tris.size());
    s.space_edges.reserve(3 * s.tris.size());
    for (size_t i = 0; i < s.tris.size(); i++) {
        const mesh_tri &t = s.tris[i];
        for (int k = 0; k < 3; k++)
            if (t.v[k] < 0 || (size_t)t.v[k] >= s.vert.size() ||
                s.owner.contains(t.v[k], t.v[(k + 1) % 3]))
                return false; /* a point it does not have, or an edge run twice */
        bool on_line = s.vert[t.v[0]] == s.vert[t.v[1]] || s.vert[t.v[1]] == s.vert[t.v[2]] ||
                       s.vert[t.v[0]] == s.vert[t.v[2]];
        /* Each cosine (of unit normals) lies in [-1, 1] but for rounding:
         * once the sum exceeds the triangles left, with a margin for it,
         * its sign is settled and their normals need not be made. */
        bool settled = std::fabs(sum) > POLE_FAN_COS_BOUND * (double)(s.tris.size() - i);
        double c = on_line || settled ? NAN : pole_fan_cos(s, t.v[0], t.v[1], t.v[2]);
        if (!std::isnan(c))
            sum += c; /* a triangle that is a point or a line in space says nothing */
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
        s.vert[p] = m.vertex_of_2d((int)p);
    if (!pole_fan_mark(s, rings))
        return 0;
    if (!pole_fan_load(s))
        return 0;

    /* Each flip takes one more edge from a pole point away than it adds. */
    size_t flips = 0;
    for (bool again = true; again;) {
        again = false;
        for (const pole_fan_edge &e : pole_fan_edges(s)) {
            if (pole_fan_try(s, e.first, e.second)) {
                flips++;
                again = true;
            }
        }
    }
    return flips;
}

} // namespace kbm
